// Taking up an interrupted test in the unit window; the rest of its
// behaviour is in unitwindow.cpp.
#include "unitwindow.h"
#include "livechart.h"
#include "realtime/unit.h"
#include "rheology/flowmodelstablemodel.h"
#include "rheology/resultstablemodel.h"
#include "rheology/ui/resultstabs.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "testinfo/ui/testinfoentrydialog.h"
#include <QLabel>

using namespace realtime;
using namespace store;

bool UnitWindow::resumeTest(const RunRecordRow &run)
{
    if (m_entry) {
        inform(QStringLiteral("Finish or cancel the test information first."));
        return false;
    }
    QString error;
    if (!m_core->resumeTest(run, &error)) {
        inform(error);
        return false;
    }
    const TestInfoRow &info = engine().testInfo();
    m_sequenceName = engine().sequence().name;
    lblSelectSeq->setText(m_sequenceName);
    lblTestName->setText(info.testName);
    showResumedTest();
    onProgress();
    return true;
}

void UnitWindow::showResumedTest()
{
    clearResults();
    const rheology::LiveRampEvaluator &live = engine().results();
    // Every interruption of the test, this one included (recorded by the
    // resume), so that no line is drawn across any of them.
    QList<RunGap> gaps;
    try {
        gaps = RunRecords(m_connection).gaps(engine().testInfo().testId);
    } catch (const StoreError &e) {
        if (!live.samples().empty())
            gaps << RunGap{live.samples().back().resultTime, double(engine().resumedAt())};
        onFault(RunEngine::Fault::Database,
                QStringLiteral("%1: the earlier interruptions of the test could not be read (%2); the chart may "
                               "draw a line across them.")
                    .arg(unitName(), e.description()));
    }
    liveChart->showSamples(live.samples(), gaps);
    const rheology::RampEvaluation evaluation = live.evaluation();
    m_results->showEvaluation(evaluation, m_results->unitSystem());
    resultsTabs->flowModels()->showEvaluation(evaluation, m_results->unitSystem());
}
