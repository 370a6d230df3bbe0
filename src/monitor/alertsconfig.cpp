/*
 * Reads and validates the alerts settings file into an AlertsConfig, refusing the whole file with
 * one error message at the first problem. It first checks every key against a fixed table of
 * sections and allowed keys, then parses the webhook URL, the email block with its optional
 * password file, and the silence limit, each with its own range or format rule. A file that sets
 * up neither channel is refused too, so a returned config always has at least one channel.
 */
#include "alertsconfig.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace monitor {

namespace {

// Each entry lists the keys allowed in the section at the same index of kSections, so the two
// tables must stay in the same order.
const QStringList kKeys[] = {
    {QStringLiteral("url")},
    {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("from"), QStringLiteral("to"),
     QStringLiteral("starttls"), QStringLiteral("user"), QStringLiteral("passfile")},
    {QStringLiteral("silent-minutes")},
};
const QStringList kSections = {QStringLiteral("webhook"), QStringLiteral("email"), QStringLiteral("watch")};

bool isAddress(const QString &text)
{
    // One address, no line breaks that could add SMTP commands or headers.
    return text.contains(QLatin1Char('@')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('>')) && !text.contains(QLatin1Char(' '));
}

} // namespace

std::optional<AlertsConfig> AlertsConfig::read(const QString &path, QString *error)
{
    const QString file = QDir::toNativeSeparators(path);
    auto refuse = [&](const QString &where, const QString &what) -> std::optional<AlertsConfig> {
        if (error)
            *error = QStringLiteral("%1: %2 %3").arg(file, where, what);
        return std::nullopt;
    };
    QFile f(path);
    // Opening the file first yields a real read error for a missing or unreadable file; it is then
    // closed and left to QSettings.
    if (!f.open(QIODevice::ReadOnly))
        return refuse(QString(), QStringLiteral("cannot be read: %1").arg(f.errorString()));
    f.close();
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return refuse(QString(), QStringLiteral("is not a settings file."));

    // A misspelt key would silently mean "no alerts": refuse it instead.
    for (const QString &key : ini.allKeys()) {
        // A key with no slash sits outside any section and is refused, such as a top-level "url";
        // "email/hots" passes the section check but fails the key check, whose message lists the
        // allowed keys.
        const QString section = key.section(QLatin1Char('/'), 0, 0);
        const QString name = key.section(QLatin1Char('/'), 1);
        const qsizetype s = kSections.indexOf(section);
        if (!key.contains(QLatin1Char('/')) || s < 0)
            return refuse(QStringLiteral("key \"%1\"").arg(key),
                          QStringLiteral("is outside the sections [webhook], [email] and [watch]."));
        if (!kKeys[s].contains(name))
            return refuse(
                QStringLiteral("[%1] %2").arg(section, name),
                QStringLiteral("is not a key of [%1] (%2).").arg(section, kKeys[s].join(QStringLiteral(", "))));
    }

    AlertsConfig config;
    // QSettings splits a value at its commas; a URL may hold one.
    const auto text = [&ini](const char *key) {
        const QVariant v = ini.value(QLatin1String(key));
        return (v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString())
            .trimmed();
    };
    if (ini.contains(QStringLiteral("webhook/url"))) {
        const QUrl url(text("webhook/url"), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || url.host().isEmpty())
            return refuse(QStringLiteral("[webhook] url"), QStringLiteral("must be an http:// or https:// address."));
        config.webhook = url;
    }
    // Any key under [email] turns on the email channel, and then host, from and to become
    // required.
    if (ini.childGroups().contains(QStringLiteral("email"))) {
        Email email;
        email.host = text("email/host");
        if (email.host.isEmpty())
            return refuse(QStringLiteral("[email] host"), QStringLiteral("is missing."));
        if (ini.contains(QStringLiteral("email/port"))) {
            bool ok = false;
            email.port = text("email/port").toInt(&ok);
            // The port is checked only when set; otherwise the Email member keeps its initial
            // value.
            if (!ok || email.port < 1 || email.port > 65535)
                return refuse(QStringLiteral("[email] port"), QStringLiteral("must be a number from 1 to 65535."));
        }
        email.from = text("email/from");
        if (!isAddress(email.from))
            return refuse(QStringLiteral("[email] from"), QStringLiteral("must be one e-mail address."));
        const QVariant to = ini.value(QStringLiteral("email/to"));
        // "a@x, ,b@y" yields two addresses: blank items from stray commas are dropped, and every
        // remaining item must pass isAddress.
        const QStringList list =
            to.typeId() == QMetaType::QStringList ? to.toStringList() : to.toString().split(QLatin1Char(','));
        for (const QString &address : list)
            if (!address.trimmed().isEmpty())
                email.to << address.trimmed();
        if (email.to.isEmpty() || !std::all_of(email.to.begin(), email.to.end(), isAddress))
            return refuse(QStringLiteral("[email] to"),
                          QStringLiteral("must be one or more e-mail addresses, separated by commas."));
        if (ini.contains(QStringLiteral("email/starttls"))) {
            const QString v = text("email/starttls").toLower();
            if (v != QLatin1String("true") && v != QLatin1String("false") && v != QLatin1String("yes")
                && v != QLatin1String("no") && v != QLatin1String("1") && v != QLatin1String("0"))
                return refuse(QStringLiteral("[email] starttls"), QStringLiteral("must be true or false."));
            // Of the six accepted spellings, true, yes and 1 turn STARTTLS on; false, no and 0
            // turn it off.
            email.startTls = v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1");
        }
        email.user = text("email/user");
        const QString passfile = text("email/passfile");
        // user and passfile come as a pair: either one alone is refused.
        if (!email.user.isEmpty() && passfile.isEmpty())
            return refuse(QStringLiteral("[email] passfile"),
                          QStringLiteral("is needed with user= (a file holding the password)."));
        if (!passfile.isEmpty()) {
            if (email.user.isEmpty())
                return refuse(QStringLiteral("[email] user"), QStringLiteral("is needed with passfile=."));
            const QString passPath =
                QFileInfo(passfile).isAbsolute() ? passfile : QFileInfo(path).absoluteDir().filePath(passfile);
            QFile pass(passPath);
            if (!pass.open(QIODevice::ReadOnly))
                return refuse(QStringLiteral("[email] passfile"),
                              QStringLiteral("%1 cannot be read: %2")
                                  .arg(QDir::toNativeSeparators(passPath), pass.errorString()));
            // As for database.ini: a password others can read is no secret.
            if (pass.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
                return refuse(QStringLiteral("[email] passfile"),
                              QStringLiteral("%1 can be read by other users; make it readable by its owner only "
                                             "(chmod 600).")
                                  .arg(QDir::toNativeSeparators(passPath)));
            // Only the first line counts, trimmed, so a trailing newline or any later lines never
            // join the password.
            email.password = QString::fromUtf8(pass.readAll()).section(QLatin1Char('\n'), 0, 0).trimmed();
            if (email.password.isEmpty())
                return refuse(QStringLiteral("[email] passfile"),
                              QStringLiteral("%1 holds no password.").arg(QDir::toNativeSeparators(passPath)));
        }
        config.email = email;
    }
    if (ini.contains(QStringLiteral("watch/silent-minutes"))) {
        bool ok = false;
        config.silentMinutes = text("watch/silent-minutes").toInt(&ok);
        // From 1 minute to 1440, one day at most.
        if (!ok || config.silentMinutes < 1 || config.silentMinutes > 1440)
            return refuse(QStringLiteral("[watch] silent-minutes"),
                          QStringLiteral("must be a whole number from 1 to 1440."));
    }
    // A file holding only [watch] would parse; this makes sure some channel can receive alerts.
    if (!config.webhook && !config.email)
        return refuse(QString(), QStringLiteral("names no [webhook] url and no [email]: alerts would go nowhere."));
    return config;
}

} // namespace monitor
