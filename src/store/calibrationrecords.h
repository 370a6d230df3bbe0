#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace store {

class DatabaseConnection;

// One shear rate of a calibration check.
struct CalibrationReadingRow
{
    qint64 readingId = 0;
    qint64 checkId = 0;
    double shearRate = 0;          // mean measured shear rate, 1/s
    double meanTemperature = 0;    // mean sample temperature, °F
    double measuredViscosity = 0;  // cP
    double certifiedViscosity = 0; // cP, at meanTemperature
    double deviationPercent = 0;   // (measured - certified) / certified × 100
    bool passed = false;
};

// A calibration check of one unit with a certified Newtonian standard.
struct CalibrationCheckRow
{
    qint64 checkId = 0;
    int unit = 0;
    QDateTime date;
    QString standard;
    QString lot;
    QString operatorName;
    double tolerancePercent = 5.0;
    QString bob; // rotor/bob key, e.g. "R1B1"
    bool passed = false;
    QList<CalibrationReadingRow> readings;
};

// CALIBRATION_CHECK and CALIBRATION_READING: created when missing, beside
// (and independent of) the test tables. Every call throws StoreError on
// failure; a check and its readings are written in one transaction.
class CalibrationRecords
{
public:
    explicit CalibrationRecords(DatabaseConnection *connection);

    // Creates the two tables when missing (also done by every other call).
    void ensureTables();
    // Stores the check and its readings; sets the ids in row.
    void save(CalibrationCheckRow &row);
    // The unit's latest check, and its latest passing one (readings included).
    std::optional<CalibrationCheckRow> lastCheck(int unit);
    std::optional<CalibrationCheckRow> lastPassingCheck(int unit);
    // Every check of a unit, newest first, without readings.
    QList<CalibrationCheckRow> checks(int unit);
    QList<CalibrationReadingRow> readings(qint64 checkId);

    static QStringList sqliteStatements();
    static QStringList postgresStatements();

private:
    std::optional<CalibrationCheckRow> latest(int unit, bool passingOnly);
    QList<CalibrationCheckRow> selectChecks(int unit, bool passingOnly, int limit);

    DatabaseConnection *m_connection;
    int m_tablesGeneration = -1;
};

} // namespace store
