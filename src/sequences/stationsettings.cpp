/*
 * Reads and writes the station settings as a list of whole numbers: eight port numbers, then the
 * unit system. read() gathers integers until the first non-number, needs at least nine, and puts
 * each problem into a user message in ReadResult. write() renders the same nine values through
 * format() and stores them through QSaveFile.
 */
#include "stationsettings.h"
#include "store/wholefile.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace store;

namespace sequences {

StationSettings::ReadResult StationSettings::read(const QString &path, StationSettings &out)
{
    // Reset first, so every early return leaves all ports at 0 and the unit system at 1.
    out = StationSettings{};
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.message = QStringLiteral("The station settings file %1 was not found. All units are set to \"None\" "
                                        "and the unit system to CGS until the settings are saved.")
                             .arg(QFileInfo(path).absoluteFilePath());
        return result;
    }
    QList<int> values;
    QString unreadable; // the token that ended the readable part, with its line
    // Numbers may be split across lines in any way; "1 2\n3" gives three values.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int line = 0; line < lines.size() && unreadable.isEmpty(); ++line) {
        for (const QByteArray &t : lines.at(line).simplified().split(' ')) {
            if (t.isEmpty())
                continue;
            bool ok = false;
            const int v = t.toInt(&ok);
            if (!ok) {
                // A non-number ends the readable part.
                unreadable = QStringLiteral(" (line %1 holds \"%2\", not a whole number)")
                                 .arg(line + 1)
                                 .arg(QString::fromUtf8(t.left(40)));
                break;
            }
            values << v;
        }
    }
    // Only the first nine values are used, and any after them are ignored. Four numbers followed
    // by "x" report 4 of 9 numbers, plus the line holding "x".
    if (values.size() < 9) {
        result.message = QStringLiteral("The station settings file %1 holds %2 of its 9 numbers%3. All units are set "
                                        "to \"None\" and the unit system to CGS until the settings are saved.")
                             .arg(QFileInfo(path).absoluteFilePath())
                             .arg(values.size())
                             .arg(unreadable);
        return result;
    }
    for (std::size_t i = 0; i < out.ports.size(); ++i)
        out.ports[i] = values.at(int(i));
    out.unitSystem = values.at(8);
    // Anything but CGS, EI or SI would leave every unit label and
    // conversion blank: read it as CGS, as when the number is missing.
    if (out.unitSystem < 1 || out.unitSystem > 3) {
        result.message = QStringLiteral("The station settings file %1 gives the unit system as %2, which is not 1 "
                                        "(CGS), 2 (EI) or 3 (SI). The unit system is set to CGS until the settings "
                                        "are saved.")
                             .arg(QFileInfo(path).absoluteFilePath())
                             .arg(out.unitSystem);
        // ok stays false here, yet the eight ports read above are kept.
        out.unitSystem = 1;
        return result;
    }
    result.ok = true;
    return result;
}

QByteArray StationSettings::format(const StationSettings &s)
{
    QByteArray out;
    // Each value goes on its own line: 3 becomes " 3\r\n", and -1 becomes "-1\r\n".
    auto line = [&out](int v) {
        if (v >= 0)
            out += ' ';
        out += QByteArray::number(v);
        out += "\r\n";
    };
    for (int p : s.ports)
        line(p);
    line(s.unitSystem);
    return out;
}

bool StationSettings::write(const QString &path, QString *error) const
{
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
    } else if (file.write(format(*this)) < 0) {
        why = file.errorString();
        // Discards the temporary file, so the existing settings file is not replaced.
        file.cancelWriting();
    } else if (!commitWholeFile(file, &why) && why.isEmpty()) {
        why = QStringLiteral("the file could not be completed");
    }
    if (!why.isEmpty()) {
        // error may be null; the outcome then comes only through the return value.
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

} // namespace sequences
