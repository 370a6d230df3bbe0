#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace store {

class DatabaseConnection;

// What a station's unit is doing now, as a monitor elsewhere sees it: one
// row per station and unit, written over while the station runs.
struct LiveStateRow
{
    QString stationId;   // the station folder's identity
    QString stationName; // the host name where the station has no name of its own
    int unit = 0;
    std::optional<qint64> testId; // none while idle
    QString testName;
    QString sequenceName;
    QString state; // the unit's status text: "Running", "Ramped", "InActive", ...
    int stepNo = 0;
    int rampStepNo = 0;
    qint64 testSeconds = 0;
    // The latest stored sample's values; none before the first sample.
    std::optional<double> sampleTime; // its RESULT_TIME, test seconds
    std::optional<double> sampleTemp;
    std::optional<double> shearRate;
    std::optional<double> shearStress;
    std::optional<double> viscosity; // cP; none where the rate is 0
    std::optional<double> pH;
    QDateTime plannedEnd;   // invalid when there is none
    QString faultText;      // empty when none
    QDateTime heartbeat;    // when the station last wrote the row
    qint64 heartbeatMs = 0; // the same, ms since 1970 UTC

    // Apparent viscosity, 100 x stress / rate in cP; none at a rate of 0.
    static std::optional<double> viscosityOf(double shearStress, double shearRate);
    // ISO 8601 with the time's offset from UTC ("2026-03-02T10:00:00+01:00").
    static QString isoText(const QDateTime &time);
    static QDateTime fromIsoText(const QString &text);
};

// UNIT_LIVE_STATE, created when missing beside the test tables. Every call
// throws StoreError on failure; a write is committed or throws.
class LiveStateTable
{
public:
    static void ensureTable(DatabaseConnection *connection);
    // Inserts the row of (stationId, unit) or writes over it.
    static void upsert(DatabaseConnection *connection, const LiveStateRow &row);
    // Every row, by station and unit. A database without the table has none.
    static std::vector<LiveStateRow> readAll(DatabaseConnection *connection);
};

} // namespace store
