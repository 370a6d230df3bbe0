/*
 * Holds the state of the saved-test view and keeps the charts, the results tables and the signals
 * in step with it. openTest reads a test into a local OpenedTest and then hands it to
 * showOpenedTest, which replaces m_test, drops the overlay, installs the first charts and
 * refreshes the results; reopen is openTest on the open test's name, and the filter takes effect
 * through it. Charts are built lazily: drawFirstCharts marks both pending, and chart2D() or
 * chart3D() builds the first chart on first access, while drawChartType builds the chosen type of
 * the current mode at once. Every change of the chart type goes through setChartType, which
 * announces changes in whether overlap is allowed.
 */
#include "reviewsession.h"
#include "chartseries.h"
#include "overlay.h"
#include "sequences/unitsystem.h"
#include "store/runrecords.h"
#include "store/testresulttable.h"
#include "store/storeerror.h"

using namespace sequences;
using namespace store;

namespace review {

ReviewSession::ReviewSession(DatabaseConnection *connection, QObject *parent)
    : QObject(parent),
      m_connection(connection),
      m_unitSystem(UnitSystem::CGS),
      m_chart2D(initialChart2D(m_unitSystem)),
      m_chart3D(initialChart3D())
{
    // The header depends on the units, so it is set before the grid is reset to it, in the same
    // order showResults uses.
    m_results.setResultsGridHeader(m_unitSystem);
    m_results.resetToHeader();
    m_flowModels.setUnitSystem(m_unitSystem);
}

void ReviewSession::setUnitSystem(int unitSystem)
{
    // Same units: nothing is rebuilt and no signal is sent.
    if (unitSystem == m_unitSystem)
        return;
    m_unitSystem = unitSystem;
    showResults();
    // With a test open, the type shown is rebuilt in the new units. Otherwise the no-test chart is
    // rebuilt, and the pending flag is dropped so no lazy build replaces it.
    if (isTestOpen()) {
        drawChartType(m_chartType);
    } else {
        m_chart2D = initialChart2D(m_unitSystem);
        m_chart2DPending = false;
        emit chart2DChanged(true);
    }
}

ReviewOutcome ReviewSession::openTest(const QString &name)
{
    // Ignored carries no message, so the caller shows nothing and the open test stays.
    if (name.isEmpty())
        return {ReviewError::Ignored, {}, {}};
    OpenedTest loaded;
    try {
        // The read fills a local, so on a missing name or a StoreError m_test, the charts and the
        // overlay are untouched.
        if (!loadOpenedTest(m_connection, name, loaded))
            return ReviewOutcome::nameNotFound();
    } catch (const StoreError &e) {
        return ReviewOutcome::database(e.text());
    }
    showOpenedTest(std::move(loaded));
    return ReviewOutcome::success();
}

void ReviewSession::showOpenedTest(OpenedTest test, FirstCharts charts)
{
    m_test = std::move(test);
    // The overlay belonged to the chart that drawFirstCharts is about to replace.
    m_overlayName.clear();
    drawFirstCharts(std::move(charts));
    showResults();
    emit testChanged();
}

ReviewOutcome ReviewSession::reopen()
{
    // With nothing open this is Ignored, not an error; setDataFilter still keeps its new filter.
    if (!isTestOpen())
        return {ReviewError::Ignored, {}, {}};
    // Through openTest, so a failed reread keeps the current test, and only a successful one
    // resets the chart type to 0.
    return openTest(m_test.name());
}

void ReviewSession::closeTest()
{
    m_test = OpenedTest{};
    m_overlayName.clear();
    setChartType(0);
    emit chartTypeChanged(0);
    m_chart2D = initialChart2D(m_unitSystem);
    m_chart3D = initialChart3D();
    // Without this, a later chart2D() or chart3D() would replace the no-test charts with a build
    // from the emptied test.
    m_chart2DPending = m_chart3DPending = false;
    showResults();
    emit chart2DChanged(true);
    emit chart3DChanged();
    emit testChanged();
}

ReviewOutcome ReviewSession::setDataFilter(DataFilter filter)
{
    // Changing the filter also makes isCurrent() false for charts built under the old one.
    m_filter = filter;
    return reopen();
}

void ReviewSession::setChartMode(ChartMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // The type goes first: whoever follows the mode change reads the
    // overlap state of the type shown in the new mode, not the old one.
    setChartType(0);
    emit chartModeChanged(mode);
    // With a test open, drawChartType builds type 0 of the new mode and emits chartTypeChanged
    // itself. Otherwise that mode's current chart is only announced.
    if (isTestOpen()) {
        drawChartType(0);
        return;
    }
    emit chartTypeChanged(0);
    if (mode == ChartMode::TwoD)
        emit chart2DChanged(true);
    else
        emit chart3DChanged();
}

ReviewOutcome ReviewSession::selectChartType(int type)
{
    // The selector is told to snap back to type 0 even when it already shows it.
    if (!isTestOpen() || !isValidChartType(m_mode, type)) {
        setChartType(0);
        emit chartTypeChanged(0);
        return {ReviewError::Ignored, {}, {}};
    }
    // The first type is got by reading the test again, which also picks up newly stored samples.
    if (type == 0)
        return reopen();
    setChartType(type);
    drawChartType(type);
    return ReviewOutcome::success();
}

ReviewOutcome ReviewSession::overlapRequest() const
{
    return isTestOpen() ? ReviewOutcome::success() : ReviewOutcome::noOpenTest();
}

ReviewOutcome ReviewSession::overlayTest(const QString &name)
{
    // An empty name is Ignored before the open test is checked, so it never yields noOpenTest.
    if (name.isEmpty())
        return {ReviewError::Ignored, {}, {}};
    if (!isTestOpen())
        return ReviewOutcome::noOpenTest();
    try {
        TestInfoRow info;
        if (!findTest(m_connection, name, info))
            return ReviewOutcome::nameNotFound();
        // The stored name found, not the text typed, is checked against the open test and later
        // kept as m_overlayName.
        const ReviewOutcome refusal = overlayRefusal(m_test.name(), info.testName, m_mode, m_chartType);
        if (!refusal.ok())
            return refusal;
        // Both reads come before m_chart2D is touched, so a StoreError leaves the chart as it was.
        const std::vector<TestResultRow> samples = TestResultTable::readSamples(m_connection, info.testId);
        const QList<RunGap> gaps = RunRecords(m_connection).gaps(info.testId);
        // This forces a pending first-chart build now; otherwise a later chart2D() call would
        // rebuild the chart and lose the overlay.
        chart2D();
        // Tests are compared one curve each: a flow curve drawn ramp by
        // ramp goes back to the open test's samples as one subset first.
        if (m_chart2D.byRamp)
            m_chart2D = curveChart2D(m_chartType, m_test.samples, m_unitSystem, m_test.name(), m_test.gaps);
        QVector<QPointF> curve = curve2D(m_chartType, samples, m_unitSystem);
        QVector<qsizetype> breaks = gapBreaks(m_chartType, curve, gaps);
        addOverlaySubset(m_chart2D, m_test.name(), info.testName, std::move(curve), std::move(breaks));
        // Joined in rate order, the points of a flow curve zig-zag between
        // ramps: each test is drawn as markers of its own colour.
        if (isFlowCurve(m_chartType))
            for (Subset2D &subset : m_chart2D.subsets)
                subset.style = Subset2D::Style::Markers;
        m_overlayName = info.testName;
    } catch (const StoreError &e) {
        return ReviewOutcome::database(e.text());
    }
    // Sent with newChart false: the chart gained a subset rather than being replaced.
    emit chart2DChanged(false);
    return ReviewOutcome::success();
}

void ReviewSession::setChartType(int type)
{
    m_chartType = type;
    // The value is compared with the one last announced, which starts false, so the signal fires
    // only on a change.
    if (overlapEnabled() != m_overlapShownEnabled) {
        m_overlapShownEnabled = overlapEnabled();
        emit overlapEnabledChanged(m_overlapShownEnabled);
    }
}

void ReviewSession::drawFirstCharts(FirstCharts charts)
{
    setChartType(0);
    emit chartTypeChanged(0);
    // Both charts start pending. Unless a prebuilt chart is taken below, each chart is built only
    // when first read.
    m_chart2DPending = m_chart3DPending = true;
    // Charts built with the read are taken unless the units or the filter
    // changed while it ran.
    if (isCurrent(charts.request)) {
        if (charts.has2D) {
            m_chart2D = std::move(charts.chart2D);
            m_chart2DPending = false;
        }
        if (charts.has3D) {
            m_chart3D = std::move(charts.chart3D);
            m_chart3DPending = false;
        }
    }
    emit chart2DChanged(true);
    emit chart3DChanged();
}

const Chart2D &ReviewSession::chart2D() const
{
    if (m_chart2DPending) {
        // A pending chart always stands for the first chart of the open test, so its type is fixed
        // here.
        m_chart2D = buildChart2D(ViscTempTime, m_test.samples, m_unitSystem, m_filter, m_test.name(), m_test.gaps);
        m_chart2DPending = false;
    }
    return m_chart2D;
}

const Chart3D &ReviewSession::chart3D() const
{
    if (m_chart3DPending) {
        m_chart3D = buildChart3D(ViscRateTime, m_test.samples, m_filter, m_test.name());
        m_chart3DPending = false;
    }
    return m_chart3D;
}

void ReviewSession::drawChartType(int type)
{
    if (m_mode == ChartMode::TwoD) {
        // The pending flag is cleared so a lazy first-chart build cannot overwrite this chart.
        m_chart2D = buildChart2D(type, m_test.samples, m_unitSystem, m_filter, m_test.name(), m_test.gaps);
        m_chart2DPending = false;
        emit chart2DChanged(true);
    } else {
        m_chart3D = buildChart3D(type, m_test.samples, m_filter, m_test.name());
        m_chart3DPending = false;
        emit chart3DChanged();
    }
    emit chartTypeChanged(type);
}

void ReviewSession::showResults()
{
    // The grid is reset every time and filled only for an open test. The flow-models table always
    // gets an evaluation: an empty one when no test is open.
    m_results.setResultsGridHeader(m_unitSystem);
    m_results.resetToHeader();
    if (isTestOpen())
        m_results.showEvaluation(m_test.evaluation, m_unitSystem);
    m_flowModels.showEvaluation(isTestOpen() ? m_test.evaluation : rheology::RampEvaluation{}, m_unitSystem);
}

} // namespace review
