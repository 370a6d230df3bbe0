#pragma once
#include "store/records.h"
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace realtime {
class Clock;
}
namespace store {
class DatabaseConnection;
}
// What the monitor's pages and JSON interface show, read from the station
// database on one read-only connection. Answers that every client asks for
// (the units, a test's live tail) are read at most once per refresh period
// and shared, so the database work does not grow with the clients.
// Every read failure throws ReadError; nothing is ever written.
namespace monitor {

// A read of the database failed: the text says what and where, for the
// client (the server answers 503 with it).
class ReadError : public std::runtime_error
{
public:
    explicit ReadError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

struct SampleBatch
{
    std::vector<store::TestResultRow> rows; // time order
    double lastKey = 0;                     // the cursor for the next look
    bool thinned = false;
    qint64 total = 0; // samples of the test read for this answer
};

class MonitorData
{
public:
    static constexpr qint64 kRefreshMs = 1000;
    static constexpr int kChartBuckets = 1000; // slices across the chart's width

    // wallMs: ms since 1970 UTC (the heartbeat's clock); the default is the
    // system's.
    MonitorData(store::DatabaseConnection *connection, realtime::Clock *clock, std::function<qint64()> wallMs = {});

    // {"stations": [{"station", "name", "units": [...]}], "interrupted": [...], "time"}
    QJsonObject units();
    // [{"name", "time", "researcher"}], newest first.
    QJsonObject tests();
    // The test's information, additives, ramp results with flow models,
    // interruptions and its samples thinned for a chart; nothing when no
    // test has that name.
    std::optional<QJsonObject> test(const QString &name);
    // Samples stored after the key `afterKey` (0: the whole test, thinned
    // as for the chart); nothing when no test has that name.
    std::optional<SampleBatch> samplesAfter(const QString &name, double afterKey);

    // Viscosity in cP from stress (dyn/cm²) and rate (1/s); NaN at rate 0.
    static double viscosity(double shearStress, double shearRate);
    // Thins time-ordered samples as the review charts do: every peak and
    // trough of temperature, shear rate and viscosity stays.
    static std::vector<store::TestResultRow> thinForChart(const std::vector<store::TestResultRow> &rows, int buckets);
    static QJsonArray samplesJson(const std::vector<store::TestResultRow> &rows);

private:
    struct Tail
    {
        std::vector<store::TestResultRow> rows; // key order, at most kTailRows
        double baseKey = 0;                     // every sample after it is in rows
        double lastKey = 0;
        qint64 readAtMs = -1;
    };
    static constexpr size_t kTailRows = 4096;

    std::optional<qint64> testId(const QString &name);
    QJsonObject readUnits();
    std::optional<QJsonObject> readTest(const QString &name);
    std::optional<SampleBatch> readSamplesAfter(const QString &name, double afterKey);
    template<class F>
    auto guarded(F read) -> decltype(read());

    store::DatabaseConnection *m_connection;
    realtime::Clock *m_clock;
    std::function<qint64()> m_wallMs;
    QJsonObject m_units;
    qint64 m_unitsReadAtMs = -1;
    QHash<qint64, Tail> m_tails;
    QHash<QString, qint64> m_testIds;
};

} // namespace monitor
