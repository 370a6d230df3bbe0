/*
 * Reads and writes the audit switch in an INI file through QSettings, and checks a reason given
 * for a change. Loading starts from the default, where reasons are not asked. Only a recognized
 * true value turns the switch on.
 */
#include "auditsettings.h"
#include <QFile>
#include <QSettings>

namespace sequences {

namespace {
const QString kKey = QStringLiteral("audit/ask_reasons");
}

AuditSettings AuditSettings::load(const QString &path, QString *problem)
{
    AuditSettings settings;
    // A missing file or key gives the default and leaves problem untouched.
    if (!QFile::exists(path))
        return settings;
    QSettings ini(path, QSettings::IniFormat);
    if (!ini.contains(kKey))
        return settings;
    // Trimmed and lowercased first, so " TRUE " and "Yes" both count as true.
    const QString text = ini.value(kKey).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
        settings.askForReasons = true;
    else if (text != QLatin1String("false") && text != QLatin1String("0") && text != QLatin1String("no") && problem)
        *problem = QStringLiteral("%1: [audit] ask_reasons is \"%2\", not true or false; reasons are not asked.")
                       .arg(path, text);
    return settings;
}

bool AuditSettings::save(const QString &path, QString *error) const
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(kKey, askForReasons);
    // sync flushes now, so status() reports a failed write before the function returns.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("Cannot write %1.").arg(path);
        return false;
    }
    return true;
}

QString AuditSettings::reasonProblem(const QString &reason)
{
    // A reason of only blanks counts as empty.
    return reason.trimmed().isEmpty() ? QStringLiteral("Reason: a reason is needed; the station asks for one.")
                                      : QString();
}

} // namespace sequences
