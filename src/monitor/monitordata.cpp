/*
 * Turns station database rows into the JSON the monitor serves: the unit board, the test list, one
 * test's report, and sample batches that follow a cursor key. Public calls run their read through
 * guarded, which turns each StoreError into a ReadError carrying the connection's text. The unit
 * board and each test's live tail are reread only after kRefreshMs on the injected clock, while
 * heartbeat ages are judged against the wall clock, so the two clocks are kept apart. Long sample
 * series are thinned by index with min/max decimation before they reach a chart.
 */
#include "monitordata.h"
#include "realtime/clock.h"
#include "reports/reportdata.h"
#include "review/decimation.h"
#include "store/databaseconnection.h"
#include "store/livestate.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "store/testinfotable.h"
#include "store/testresulttable.h"
#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace realtime;
using namespace store;

namespace monitor {

namespace {

// JSON has no NaN or infinity, so any non-finite value, such as viscosity at rate 0, is written as
// null.
QJsonValue number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// An invalid time gives an empty string; a valid one is fixed at the UTC offset it had, so the ISO
// text carries that offset.
QString isoTime(const QDateTime &t)
{
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

QJsonObject sampleObject(const TestResultRow &r)
{
    return {{QStringLiteral("time"), r.resultTime},
            {QStringLiteral("temperature"), r.sampleTemp},
            {QStringLiteral("shearRate"), r.shearRate},
            {QStringLiteral("shearStress"), r.shearStress},
            {QStringLiteral("viscosity"), number(MonitorData::viscosity(r.shearStress, r.shearRate))},
            {QStringLiteral("pH"), r.pH},
            {QStringLiteral("ramp"), r.rampNo},
            {QStringLiteral("rampStep"), r.rampStepNo}};
}

QJsonObject estimate(const rheology::FlowEstimate &e)
{
    return {{QStringLiteral("value"), number(e.value)}, {QStringLiteral("ci95"), number(e.ci95)}};
}

// Status and point count are always written; the fitted estimates and rSquared are added only when
// that model's fit succeeded.
QJsonObject rampObject(const rheology::RampResult &r)
{
    const auto &b = r.flowModels.bingham;
    const auto &h = r.flowModels.herschelBulkley;
    QJsonObject bingham{{QStringLiteral("status"), QString::fromLatin1(rheology::flowFitStatusText(b.status))},
                        {QStringLiteral("points"), b.points}};
    if (b.fitted()) {
        bingham.insert(QStringLiteral("yieldStress"), estimate(b.yieldStress));
        bingham.insert(QStringLiteral("plasticViscosity"), estimate(b.plasticViscosity));
        bingham.insert(QStringLiteral("rSquared"), number(b.rSquared));
    }
    QJsonObject hb{{QStringLiteral("status"), QString::fromLatin1(rheology::flowFitStatusText(h.status))},
                   {QStringLiteral("points"), h.points}};
    if (h.fitted()) {
        hb.insert(QStringLiteral("yieldStress"), estimate(h.yieldStress));
        hb.insert(QStringLiteral("consistency"), estimate(h.consistency));
        hb.insert(QStringLiteral("flowIndex"), estimate(h.flowIndex));
        hb.insert(QStringLiteral("rSquared"), number(h.rSquared));
    }
    return {{QStringLiteral("ramp"), r.rampNo},
            {QStringLiteral("closingTime"), r.closingTime},
            {QStringLiteral("temperature"), r.temperature},
            {QStringLiteral("pH"), r.pH},
            {QStringLiteral("accepted"), r.accepted},
            {QStringLiteral("nPrime"), number(r.nPrime)},
            {QStringLiteral("kPrime"), number(r.kPrime)},
            {QStringLiteral("rSquared"), number(r.rSquared)},
            {QStringLiteral("kv"), number(r.kv)},
            {QStringLiteral("kSlot"), number(r.kSlot)},
            {QStringLiteral("visc40"), number(r.visc40)},
            {QStringLiteral("visc100"), number(r.visc100)},
            {QStringLiteral("visc170"), number(r.visc170)},
            {QStringLiteral("bingham"), bingham},
            {QStringLiteral("herschelBulkley"), hb}};
}

} // namespace

MonitorData::MonitorData(DatabaseConnection *connection, Clock *clock, std::function<qint64()> wallMs)
    : m_connection(connection),
      m_clock(clock),
      m_wallMs(std::move(wallMs))
{
    if (!m_wallMs)
        m_wallMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// A worked value: stress 2 dyn/cm² at rate 100 1/s gives 100 × 2 / 100 = 2 cP, since 1 dyn·s/cm²
// is 1 poise, or 100 cP. An exact zero rate gives NaN instead of infinity.
double MonitorData::viscosity(double shearStress, double shearRate)
{
    if (shearRate == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return 100.0 * shearStress / shearRate;
}

// Each sample becomes a positional array, not an object; viscosity comes out null where the rate
// is 0.
QJsonArray MonitorData::samplesJson(const std::vector<TestResultRow> &rows)
{
    // Columns: key, time s, temperature °F, shear rate 1/s, viscosity cP, pH.
    QJsonArray out;
    for (const TestResultRow &r : rows)
        out.append(QJsonArray{r.testResultId, r.resultTime, r.sampleTemp, r.shearRate,
                              number(viscosity(r.shearStress, r.shearRate)), r.pH});
    return out;
}

std::vector<TestResultRow> MonitorData::thinForChart(const std::vector<TestResultRow> &rows, int buckets)
{
    // Up to four rows per bucket pass unchanged; with 1000 buckets, 4000 rows come back as they
    // are and 4001 are thinned.
    if (rows.size() <= size_t(4 * buckets))
        return rows;
    // The review's min/max thinning per series; a sample stays when any of
    // its series keeps it, so the series still share one time axis.
    std::vector<char> keep(rows.size(), 0);
    const auto series = [&](auto value) {
        QVector<QPointF> points;
        points.reserve(qsizetype(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i)
            points.append(QPointF(double(i), value(rows[i])));
        // Points are placed at the row index, so each kept point's x maps straight back to the row
        // that produced it.
        for (const QPointF &p : review::decimateMinMax(points, buckets))
            keep[size_t(p.x())] = 1;
    };
    series([](const TestResultRow &r) { return r.sampleTemp; });
    series([](const TestResultRow &r) { return r.shearRate; });
    series([](const TestResultRow &r) { return viscosity(r.shearStress, r.shearRate); });
    // The first and last samples are always kept, so the thinned series spans the whole test.
    keep.front() = keep.back() = 1;
    std::vector<TestResultRow> out;
    for (size_t i = 0; i < rows.size(); ++i)
        if (keep[i])
            out.push_back(rows[i]);
    return out;
}

// Only StoreError is translated; a ReadError thrown inside read, or any other exception, passes
// through unchanged.
template<class F>
auto MonitorData::guarded(F read) -> decltype(read())
{
    try {
        return read();
    } catch (const StoreError &e) {
        throw ReadError(m_connection->readFailureText(e));
    }
}

QJsonObject MonitorData::units()
{
    return guarded([this] { return readUnits(); });
}

std::optional<QJsonObject> MonitorData::test(const QString &name)
{
    return guarded([&] { return readTest(name); });
}

std::optional<SampleBatch> MonitorData::samplesAfter(const QString &name, double afterKey)
{
    return guarded([&] { return readSamplesAfter(name, afterKey); });
}

namespace {

// A missing value and a non-finite value both become null.
QJsonValue optional(const std::optional<double> &v)
{
    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// A unit as its station last wrote it.
QJsonObject liveUnit(const LiveStateRow &row, bool silent)
{
    QJsonObject unit{{QStringLiteral("unit"), row.unit},
                     {QStringLiteral("test"), row.testName},
                     {QStringLiteral("sequence"), row.sequenceName},
                     {QStringLiteral("state"), row.state},
                     {QStringLiteral("step"), row.stepNo},
                     {QStringLiteral("rampStep"), row.rampStepNo},
                     {QStringLiteral("testSeconds"), row.testSeconds},
                     {QStringLiteral("plannedEnd"),
                      row.plannedEnd.isValid() ? LiveStateRow::isoText(row.plannedEnd) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("fault"), row.faultText},
                     {QStringLiteral("heartbeat"), LiveStateRow::isoText(row.heartbeat)},
                     {QStringLiteral("heartbeatMs"), row.heartbeatMs},
                     {QStringLiteral("silent"), silent}};
    // The sample object is added only when the station wrote a sample time; each of its fields may
    // still be null.
    if (row.sampleTime)
        unit.insert(QStringLiteral("sample"),
                    QJsonObject{{QStringLiteral("time"), optional(row.sampleTime)},
                                {QStringLiteral("temperature"), optional(row.sampleTemp)},
                                {QStringLiteral("shearRate"), optional(row.shearRate)},
                                {QStringLiteral("shearStress"), optional(row.shearStress)},
                                {QStringLiteral("viscosity"), optional(row.viscosity)},
                                {QStringLiteral("pH"), optional(row.pH)}});
    return unit;
}

} // namespace

QJsonObject MonitorData::readUnits()
{
    const qint64 now = m_clock->nowMs();
    // A board read within the last kRefreshMs on the injected clock is returned as is, so many
    // clients polling at once cost at most one database read per second.
    if (m_unitsReadAtMs >= 0 && now - m_unitsReadAtMs < kRefreshMs)
        return m_units;
    const qint64 wall = m_wallMs();
    QMap<QString, QJsonObject> stations;
    QMap<QString, QJsonArray> stationUnits;
    QSet<QString> shown; // "station/unit"
    // What each station writes of its units; a row not refreshed for a
    // while says so (the station stopped or lost the database).
    for (const LiveStateRow &row : LiveStateTable::readAll(m_connection)) {
        // Only a row with a test id can be silent; an idle unit with an old heartbeat is not
        // flagged.
        const bool silent = row.testId && wall - row.heartbeatMs > RunRecords::kHeartbeatTimeoutMs;
        stations[row.stationId] = {{QStringLiteral("station"), row.stationId},
                                   {QStringLiteral("name"), row.stationName}};
        stationUnits[row.stationId].append(liveUnit(row, silent));
        shown.insert(row.stationId + QLatin1Char('/') + QString::number(row.unit));
    }
    // Open runs: stations that write no live state still show their
    // running units; runs that no longer go on are listed as interrupted.
    RunRecords records(m_connection);
    QJsonArray interrupted;
    for (const RunRecordRow &run : records.everyStation()) {
        if (!run.isOpen() || run.testName.isEmpty())
            continue;
        // Runs with no station id are grouped under their host name.
        const QString station = run.stationId.isEmpty() ? run.hostName : run.stationId;
        // A run that never wrote a heartbeat (0) or whose heartbeat is older than the timeout
        // counts as not alive.
        const bool alive = run.heartbeatMs > 0 && wall - run.heartbeatMs <= RunRecords::kHeartbeatTimeoutMs;
        // An alive run already shown from live state is skipped, so the unit is not listed twice.
        // A dead run is not skipped this way and goes to the interrupted list even when its
        // station still shows the unit.
        if (alive && shown.contains(station + QLatin1Char('/') + QString::number(run.unit)))
            continue;
        QJsonObject unit{{QStringLiteral("unit"), run.unit},
                         {QStringLiteral("test"), run.testName},
                         {QStringLiteral("sequence"), run.sequenceName},
                         {QStringLiteral("state"), alive ? QStringLiteral("Running") : QStringLiteral("Interrupted")},
                         {QStringLiteral("started"), isoTime(run.startTime)},
                         {QStringLiteral("heartbeatMs"), run.heartbeatMs}};
        // This is one extra query per open run not already covered by live state.
        if (const auto last = TestResultTable::readLastSample(m_connection, run.testId)) {
            unit.insert(QStringLiteral("testSeconds"), last->resultTime);
            unit.insert(QStringLiteral("sample"), sampleObject(*last));
        }
        if (!alive) {
            unit.insert(QStringLiteral("station"), station);
            interrupted.append(unit);
            continue;
        }
        // A station known only from its run records gets an entry named after the run's host.
        if (!stations.contains(station))
            stations[station] = {{QStringLiteral("station"), station}, {QStringLiteral("name"), run.hostName}};
        stationUnits[station].append(unit);
    }
    QJsonArray list;
    // QMap iterates in key order, so stations come out sorted by station id.
    for (auto it = stations.begin(); it != stations.end(); ++it) {
        QJsonObject s = it.value();
        s.insert(QStringLiteral("units"), stationUnits.value(it.key()));
        list.append(s);
    }
    // The reported time is the wall clock in local time, not the injected clock.
    m_units = {{QStringLiteral("stations"), list},
               {QStringLiteral("interrupted"), interrupted},
               {QStringLiteral("time"), isoTime(QDateTime::fromMSecsSinceEpoch(wall).toLocalTime())}};
    m_unitsReadAtMs = now;
    return m_units;
}

QJsonObject MonitorData::tests()
{
    return guarded([this] {
        QJsonArray list;
        for (const TestListEntry &test : TestInfoTable(m_connection).list())
            list.append(QJsonObject{{QStringLiteral("name"), test.name},
                                    {QStringLiteral("time"), isoTime(test.time)},
                                    {QStringLiteral("researcher"), test.researcher}});
        return QJsonObject{{QStringLiteral("tests"), list}};
    });
}

std::optional<qint64> MonitorData::testId(const QString &name)
{
    // Only tests that were found are cached; a NoTest answer is not stored, so a test created
    // later is found on a later call.
    if (const auto it = m_testIds.constFind(name); it != m_testIds.constEnd())
        return *it;
    TestInfoRow info;
    const reports::ReportStatus found = reports::loadTestInfo(m_connection, name, info);
    if (found.error == reports::ReportError::NoTest)
        return std::nullopt;
    if (!found.ok())
        throw ReadError(found.detail);
    m_testIds.insert(name, info.testId);
    return info.testId;
}

std::optional<QJsonObject> MonitorData::readTest(const QString &name)
{
    reports::TestReportData data;
    std::vector<TestResultRow> samples;
    const reports::ReportStatus loaded = reports::loadTestReportData(m_connection, name, data, &samples);
    if (loaded.error == reports::ReportError::NoTest)
        return std::nullopt;
    if (!loaded.ok())
        throw ReadError(loaded.detail);
    QJsonArray additives;
    for (const TestAdditiveRow &a : data.additives)
        additives.append(QJsonObject{{QStringLiteral("name"), a.additiveName},
                                     {QStringLiteral("concentration"), a.concentration},
                                     {QStringLiteral("unit"), a.unit},
                                     {QStringLiteral("lot"), a.lotNo}});
    QJsonArray ramps;
    for (const rheology::RampResult &r : data.ramps.results)
        ramps.append(rampObject(r));
    QJsonArray gaps;
    for (const RunGap &g : data.gaps)
        gaps.append(QJsonObject{{QStringLiteral("from"), g.from},
                                {QStringLiteral("to"), g.to},
                                {QStringLiteral("fromTime"), isoTime(g.fromTime)},
                                {QStringLiteral("toTime"), isoTime(g.toTime)}});
    // The cursor is the largest key over all samples, not only the thinned ones, so the next
    // samplesAfter call starts after everything already counted.
    double lastKey = 0;
    for (const TestResultRow &r : samples)
        lastKey = std::max(lastKey, r.testResultId);
    const TestInfoRow &i = data.info;
    const std::vector<TestResultRow> thinned = thinForChart(samples, kChartBuckets);
    return QJsonObject{{QStringLiteral("name"), i.testName},
                       {QStringLiteral("fluid"), i.fluidId},
                       {QStringLiteral("time"), isoTime(i.testTime)},
                       {QStringLiteral("researcher"), i.researcherName},
                       {QStringLiteral("rotor"), i.rotorNo},
                       {QStringLiteral("bob"), i.bobNo},
                       {QStringLiteral("pretestPH"), i.pretestPH},
                       {QStringLiteral("posttestPH"), i.posttestPH},
                       {QStringLiteral("additives"), additives},
                       {QStringLiteral("ramps"), ramps},
                       {QStringLiteral("interruptions"), gaps},
                       {QStringLiteral("sampleCount"), qint64(samples.size())},
                       {QStringLiteral("thinned"), thinned.size() < samples.size()},
                       {QStringLiteral("lastKey"), lastKey},
                       {QStringLiteral("samples"), samplesJson(thinned)}};
}

std::optional<SampleBatch> MonitorData::readSamplesAfter(const QString &name, double afterKey)
{
    const std::optional<qint64> id = testId(name);
    if (!id)
        return std::nullopt;
    SampleBatch batch;
    // A cursor of 0 or below means the whole test: every sample is read, total counts them all,
    // and the rows are thinned as for the chart.
    if (afterKey <= 0) {
        std::vector<TestResultRow> all = TestResultTable::readSamples(m_connection, *id);
        batch.total = qint64(all.size());
        for (const TestResultRow &r : all)
            batch.lastKey = std::max(batch.lastKey, r.testResultId);
        batch.rows = thinForChart(all, kChartBuckets);
        batch.thinned = batch.rows.size() < all.size();
        return batch;
    }
    // The tail every client of this test shares, read once per period.
    Tail &tail = m_tails[*id];
    const qint64 now = m_clock->nowMs();
    if (tail.readAtMs < 0 || now - tail.readAtMs >= kRefreshMs) {
        // The first client's cursor seeds the tail, so the tail only holds samples after that key.
        if (tail.readAtMs < 0)
            tail.baseKey = tail.lastKey = afterKey;
        // Only rows after the tail's own last key are fetched, so each refresh reads just what is
        // new.
        for (const TestResultRow &r : TestResultTable::readSamplesAfterKey(m_connection, *id, tail.lastKey)) {
            tail.rows.push_back(r);
            tail.lastKey = std::max(tail.lastKey, r.testResultId);
        }
        // Trimming keeps the newest kTailRows rows and sets baseKey to the key of the last dropped
        // row. For example, with 4100 rows the cut is at index 4: baseKey becomes the key of index
        // 3 and indices 4 to 4099 stay, which keeps every key above baseKey in rows.
        if (tail.rows.size() > kTailRows) {
            const auto cut = tail.rows.end() - qsizetype(kTailRows);
            tail.baseKey = (cut - 1)->testResultId;
            tail.rows.erase(tail.rows.begin(), cut);
        }
        tail.readAtMs = now;
    }
    // A cursor at or past baseKey is served from the shared rows; the batch cursor never moves
    // backward, even if the tail's last key is behind the client's.
    if (afterKey >= tail.baseKey) {
        for (const TestResultRow &r : tail.rows)
            if (r.testResultId > afterKey)
                batch.rows.push_back(r);
        batch.lastKey = std::max(afterKey, tail.lastKey);
    } else {
        // A client further behind than the shared tail reads its own.
        batch.rows = TestResultTable::readSamplesAfterKey(m_connection, *id, afterKey);
        batch.lastKey = afterKey;
        for (const TestResultRow &r : batch.rows)
            batch.lastKey = std::max(batch.lastKey, r.testResultId);
    }
    // Rows are selected by key but returned in time order, as SampleBatch documents.
    std::sort(batch.rows.begin(), batch.rows.end(),
              [](const TestResultRow &a, const TestResultRow &b) { return a.resultTime < b.resultTime; });
    // For a cursor read, total counts only the rows returned in this batch, not the whole test.
    batch.total = qint64(batch.rows.size());
    return batch;
}

} // namespace monitor
