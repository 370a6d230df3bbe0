#pragma once
#include <QDateTime>
#include <QString>

namespace store {
class DatabaseConnection;
}

namespace realtime {

// How often the station wants each unit checked with a standard:
// "calibration.ini" beside initial.txt,
//
//   [calibration]
//   interval_days=30
//
// A missing file or value means 30 days; 0 turns the reminder off.
struct CalibrationSchedule
{
    static constexpr int kDefaultIntervalDays = 30;
    static QString fileName() { return QStringLiteral("calibration.ini"); }

    int intervalDays = kDefaultIntervalDays;

    static CalibrationSchedule load(const QString &path);
    bool save(const QString &path, QString *error = nullptr) const;

    // Empty when the unit's last passing check is recent enough; otherwise
    // the warning to show before a test starts (also when the records
    // cannot be read, saying so).
    QString dueWarning(store::DatabaseConnection *connection, int unit, const QDateTime &now) const;
};

} // namespace realtime
