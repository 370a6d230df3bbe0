/*
 * Reads and writes the reminder interval in an INI file, and turns a unit's latest passing
 * calibration check into a warning text shown before a test. load and save touch only the
 * calibration/interval_days key. dueWarning reads the records through the given database
 * connection and returns an empty string when nothing needs saying.
 */
#include "calibrationschedule.h"
#include "store/calibrationrecords.h"
#include "store/storeerror.h"

#include <QFile>
#include <QSettings>

using namespace store;

namespace realtime {

CalibrationSchedule CalibrationSchedule::load(const QString &path)
{
    CalibrationSchedule schedule;
    // A missing file keeps the 30-day default rather than failing.
    if (!QFile::exists(path))
        return schedule;
    QSettings ini(path, QSettings::IniFormat);
    bool ok = false;
    const int days = ini.value(QStringLiteral("calibration/interval_days")).toInt(&ok);
    // A non-numeric or negative value is ignored, so the default stays; 0 is accepted and turns
    // the reminder off.
    if (ok && days >= 0)
        schedule.intervalDays = days;
    return schedule;
}

bool CalibrationSchedule::save(const QString &path, QString *error) const
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("calibration/interval_days"), intervalDays);
    // sync writes now, so status can report a write failure to the caller instead of it passing
    // unnoticed at destruction.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("Cannot write %1.").arg(path);
        return false;
    }
    return true;
}

QString CalibrationSchedule::dueWarning(DatabaseConnection *connection, int unit, const QDateTime &now) const
{
    // An interval of 0 means the reminder is off, so the records are not read at all.
    if (intervalDays <= 0)
        return {};
    std::optional<CalibrationCheckRow> last;
    try {
        last = CalibrationRecords(connection).lastPassingCheck(unit);
    } catch (const StoreError &e) {
        return QStringLiteral("The calibration records of Unit %1 could not be read (%2).")
            .arg(unit)
            .arg(e.description());
    }
    if (!last)
        return QStringLiteral("Unit %1 has no passing calibration check on record; the station asks for one every "
                              "%2 days.")
            .arg(unit)
            .arg(intervalDays);
    // Counts whole days between the check and now: with a 30-day interval, a check 30 days ago is
    // still fine and one 31 days ago gives the warning.
    const qint64 age = last->date.daysTo(now);
    if (age <= intervalDays)
        return {};
    return QStringLiteral("The last passing calibration check of Unit %1 was on %2, %3 days ago; the station asks "
                          "for one every %4 days.")
        .arg(unit)
        .arg(last->date.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(age)
        .arg(intervalDays);
}

} // namespace realtime
