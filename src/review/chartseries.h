#pragma once
#include "chartdata.h"
#include "charttypes.h"
#include "store/records.h"
#include "store/runrecords.h"
#include <vector>

// Builds the series of every chart type from a test's samples (stored order).
namespace review {

// Titles and labels of a chart type with no points yet. Type 0 of the 2D
// chart has its three subsets, the other types one.
Chart2D chart2DLayout(int type, int unitSystem);
Chart3D chart3DLayout(int type);
// The charts before any test is opened.
Chart2D initialChart2D(int unitSystem);
Chart3D initialChart3D();

// The whole chart of a type for one test. The filter applies to type 0 (of
// either mode) only: the other types chart every sample. The lines of the
// charts against time break at the test's interruptions (gaps).
Chart2D buildChart2D(int type, const std::vector<store::TestResultRow> &samples, int unitSystem, DataFilter filter,
                     const QString &testName, const QList<store::RunGap> &gaps = {});
Chart3D buildChart3D(int type, const std::vector<store::TestResultRow> &samples, DataFilter filter,
                     const QString &testName);

// Shear stress and viscosity against shear rate are read ramp by ramp.
bool isFlowCurve(int type);

// The flow curve of a test (StressRate or ViscRate): one marker subset per
// evaluated shear ramp (three fit points or more), each followed by its
// fitted power law over the ramp's rate range when the fit is accepted, and
// last the other samples as faint markers.
Chart2D flowCurveChart2D(int type, const std::vector<store::TestResultRow> &samples, int unitSystem,
                         const QString &testName);
// A 2D type other than the first as one curve of every sample (the view
// before flow curves were drawn by ramp; overlays compare tests this way).
Chart2D curveChart2D(int type, const std::vector<store::TestResultRow> &samples, int unitSystem,
                     const QString &testName, const QList<store::RunGap> &gaps = {});

// The one curve of 2D types 1 to 5, sorted by ascending x (points with equal
// x keep their stored order). Used for the opened test and for overlays.
QVector<QPointF> curve2D(int type, const std::vector<store::TestResultRow> &samples, int unitSystem);

// 2D types whose x axis is the test time: their lines break at interruptions.
bool isTimeChart(int type);
// Where a curve of a type (as curve2D or the first type draws it, in time
// order) crosses an interruption: the indices of the points that come first
// after a gap. None for the types not drawn against time.
QVector<qsizetype> gapBreaks(int type, const QVector<QPointF> &points, const QList<store::RunGap> &gaps);

} // namespace review
