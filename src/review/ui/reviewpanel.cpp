/*
 * Assembles the review screen: chart controls and an additives grid at the side, and a stack with
 * the 2D and 3D charts above the result tabs, under a progress row for tests read in the
 * background. ReviewSession holds the opened test and the chart data; the panel forwards control
 * clicks to it, and the session's change signals redraw the chart on show and refresh the
 * controls, the additives and the qualification tab. A test is opened either synchronously through
 * the session or on TestLoader's worker, whose finished signal hands the test and its prepared
 * charts back to the session. Messages go through the Prompter, a DialogPrompter when none is
 * passed in.
 */
#include "reviewpanel.h"
#include "chart2dview.h"
#include "chart3dview.h"
#include "chartcontrols.h"
#include "chartprinting.h"
#include "qualificationtab.h"
#include "review/reviewsession.h"
#include "review/testloader.h"
#include "store/databaseconnection.h"
#include "store/outputtargetcheck.h"
#include "store/storeerror.h"
#include "rheology/ui/resultstabs.h"
#include "sequences/ui/prompter.h"
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

using namespace store;

namespace review {

namespace {

// Busy cursor while a test is read (a long test takes a second or two).
class WaitCursor
{
public:
    // Qt stacks override cursors; each constructor is matched by one restore in the destructor, so
    // the cursor returns to what it was on every way out of the scope.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

QTableWidget *makeAdditivesGrid(QWidget *parent)
{
    // Starts with no rows; fillAdditives sets the row count for each opened test.
    auto *grid = new QTableWidget(0, 4, parent);
    grid->setObjectName(QStringLiteral("MSFlexGrid2"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Additive Name"), QStringLiteral("Concentration"),
                                     QStringLiteral("Units"), QStringLiteral("Lot Number")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumWidth(240);
    return grid;
}

QTableView *makeResultsGrid(QAbstractItemModel *model, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("MSFlexGrid1"));
    // Shows the session's results model read-only; the grid does not own the model.
    grid->setModel(model);
    grid->setWordWrap(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // Columns as wide as their headers and values, so that at the window's
    // default size every column is in view.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sized from the rows in view and the next ones, not from every ramp of
    // a long test (a thousand ramps took a third of a second each time).
    grid->horizontalHeader()->setResizeContentsPrecision(100);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return grid;
}

} // namespace

ReviewPanel::ReviewPanel(DatabaseConnection *connection, QWidget *parent, std::shared_ptr<Prompter> prompter)
    : QWidget(parent),
      m_prompter(prompter ? std::move(prompter) : std::make_shared<DialogPrompter>()),
      m_session(new ReviewSession(connection, this)),
      m_controls(new ChartControls(this)),
      m_charts(new QStackedWidget(this)),
      m_chart2D(new Chart2DView(m_charts)),
      m_chart3D(new Chart3DView(m_charts)),
      m_results(makeResultsGrid(m_session->resultsModel(), this)),
      m_resultsTabs(new rheology::ResultsTabs(m_results, m_session->flowModelsModel(), this)),
      m_qualification(new QualificationTab(this)),
      m_additives(makeAdditivesGrid(this)),
      m_loader(new TestLoader(this)),
      m_opening(new QWidget(this)),
      m_openingLabel(new QLabel(m_opening)),
      m_openingBar(new QProgressBar(m_opening)),
      m_cancelOpening(new QPushButton(tr("Cancel"), m_opening))
{
    setObjectName(QStringLiteral("ReviewPanel"));
    m_charts->addWidget(m_chart2D);
    m_charts->addWidget(m_chart3D);
    // The qualification tab is added after the tabs ResultsTabs builds itself, as one more tab.
    m_resultsTabs->addTab(m_qualification, tr("Qualification"));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_charts);
    split->addWidget(m_resultsTabs);
    // The charts take three parts of the splitter's extra height for each one part given to the
    // result tabs.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(m_controls);
    auto *additivesLabel = new QLabel(tr("Additives:"), this);
    additivesLabel->setObjectName(QStringLiteral("lblAdditives"));
    side->addWidget(additivesLabel);
    side->addWidget(m_additives, 1);

    // Shown while a test is read on the worker thread.
    m_opening->setObjectName(QStringLiteral("fraOpening"));
    m_openingLabel->setObjectName(QStringLiteral("lblOpening"));
    m_openingBar->setObjectName(QStringLiteral("barOpening"));
    m_openingBar->setRange(0, 100);
    m_cancelOpening->setObjectName(QStringLiteral("cmdCancelOpen"));
    m_cancelOpening->setAutoDefault(false);
    auto *openingRow = new QHBoxLayout(m_opening);
    openingRow->setContentsMargins(0, 0, 0, 0);
    openingRow->addWidget(m_openingLabel);
    openingRow->addWidget(m_openingBar, 1);
    openingRow->addWidget(m_cancelOpening);
    m_opening->hide();
    connect(m_cancelOpening, &QPushButton::clicked, this, &ReviewPanel::cancelOpening);
    connect(m_loader, &TestLoader::progressChanged, this, [this](int percent) {
        // Busy until the samples are counted.
        m_openingBar->setRange(0, percent < 0 ? 0 : 100);
        m_openingBar->setValue(std::max(percent, 0));
    });
    connect(m_loader, &TestLoader::finished, this,
            [this](const ReviewOutcome &outcome, std::shared_ptr<LoadedTest> loaded) {
                // The progress row is hidden and openFinished is emitted whatever the outcome;
                // only a successful load with a result reaches the session.
                m_opening->hide();
                if (outcome.ok() && loaded) {
                    // Built and thinned on the worker: the chart component
                    // only takes the points.
                    if (m_session->isCurrent(loaded->charts.request))
                        m_readyDrawing = std::move(loaded->charts.drawn2D);
                    m_session->showOpenedTest(std::move(loaded->test), std::move(loaded->charts));
                    m_readyDrawing = {};
                }
                emit openFinished(outcome);
            });

    auto *chartsColumn = new QVBoxLayout;
    chartsColumn->addWidget(m_opening);
    chartsColumn->addWidget(split, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(chartsColumn, 1);
    layout->addLayout(side);

    connect(m_controls, &ChartControls::modeClicked, this, &ReviewPanel::setChartMode);
    connect(m_controls, &ChartControls::chartTypeClicked, this, &ReviewPanel::selectChartType);
    connect(m_controls, &ChartControls::xScaleClicked, this, &ReviewPanel::setXScale);
    connect(m_controls, &ChartControls::yScaleClicked, this, &ReviewPanel::setYScale);
    connect(m_controls, &ChartControls::filterClicked, this, &ReviewPanel::setDataFilter);
    connect(m_controls, &ChartControls::overlapClicked, this, &ReviewPanel::requestOverlap);
    connect(m_controls, &ChartControls::printChartClicked, this, &ReviewPanel::printChartWithDialog);

    connect(m_session, &ReviewSession::chart2DChanged, this, &ReviewPanel::showChart2D);
    // Only the chart on show is drawn; the other mode draws when chosen.
    connect(m_session, &ReviewSession::chart3DChanged, this, [this] {
        if (m_session->chartMode() == ChartMode::ThreeD)
            m_chart3D->showChart(m_session->chart3D());
    });
    connect(m_session, &ReviewSession::chartModeChanged, this, &ReviewPanel::showMode);
    connect(m_session, &ReviewSession::chartTypeChanged, m_controls, &ChartControls::showChartType);
    connect(m_session, &ReviewSession::overlapEnabledChanged, this, [this](bool enabled) {
        m_controls->showOverlapEnabled(enabled);
        emit overlapEnabledChanged(enabled);
    });
    connect(m_session, &ReviewSession::testChanged, this, [this] {
        fillAdditives();
        m_qualification->showTest(m_session->connection(), m_session->openedTest());
        emit testOpened(m_session->openedName());
    });

    // Starting draws: the 2D chart as a new chart type, so with a linear x axis, the 3D chart
    // whatever the mode, then the mode itself, which picks the page in the stack.
    showChart2D(true);
    m_chart3D->showChart(m_session->chart3D());
    showMode(m_session->chartMode());
}

ReviewPanel::~ReviewPanel() = default;

const OpenedTest &ReviewPanel::openedTest() const
{
    return m_session->openedTest();
}

QString ReviewPanel::openedTestName() const
{
    return m_session->openedName();
}

bool ReviewPanel::isTestOpen() const
{
    return m_session->isTestOpen();
}

QPushButton *ReviewPanel::overlapButton() const
{
    return m_controls->overlapButton();
}

QPushButton *ReviewPanel::printChartButton() const
{
    return m_controls->printChartButton();
}

ReviewOutcome ReviewPanel::openTestByName(const QString &name)
{
    const WaitCursor wait;
    return m_session->openTest(name);
}

ReviewOutcome ReviewPanel::startOpening(const QString &name)
{
    // An empty name is quietly ignored, with no progress row and no worker started.
    if (name.isEmpty())
        return {ReviewError::Ignored, {}, {}};
    // The name is checked here (one row): only the samples wait for the worker.
    DatabaseConnection *connection = m_session->connection();
    try {
        TestInfoRow info;
        // A missing connection is reported the same way as a name that is not found.
        if (!connection || !findTest(connection, name, info))
            return ReviewOutcome::nameNotFound();
    } catch (const StoreError &e) {
        return ReviewOutcome::database(e.text());
    }
    m_openingLabel->setText(tr("Opening \"%1\"...").arg(name));
    // Busy until the loader reports its first percentage.
    m_openingBar->setRange(0, 0);
    m_opening->show();
    // The request carries the settings the worker builds and thins the charts for, including the
    // 2D view's y scale and kDrawBuckets, which Chart2DView requires before it hands a prepared
    // drawing over unchanged.
    ChartRequest charts;
    charts.unitSystem = m_session->unitSystem();
    charts.filter = m_session->dataFilter();
    charts.mode = m_session->chartMode();
    charts.yScale = m_chart2D->yScale();
    charts.drawBuckets = Chart2DView::kDrawBuckets;
    m_loader->start(connection->config(), name, charts);
    return ReviewOutcome::success();
}

void ReviewPanel::cancelOpening()
{
    m_loader->cancel();
    // The row is hidden at once rather than left until the loader reports back.
    m_opening->hide();
}

bool ReviewPanel::isOpening() const
{
    return m_loader->isLoading();
}

ReviewOutcome ReviewPanel::reopenTest()
{
    const WaitCursor wait;
    return m_session->reopen();
}

void ReviewPanel::closeTest()
{
    m_session->closeTest();
}

ReviewOutcome ReviewPanel::overlayTestByName(const QString &name)
{
    const WaitCursor wait;
    return m_session->overlayTest(name);
}

void ReviewPanel::setDataFilter(DataFilter filter)
{
    // The control is shown first, and the busy cursor covers only the session's rebuild; any
    // message from the outcome is shown afterwards.
    m_controls->showFilter(filter);
    const WaitCursor wait;
    showOutcome(m_session->setDataFilter(filter));
}

void ReviewPanel::setChartMode(ChartMode mode)
{
    m_session->setChartMode(mode);
}

void ReviewPanel::selectChartType(int type)
{
    const WaitCursor wait;
    showOutcome(m_session->selectChartType(type));
}

void ReviewPanel::setXScale(AxisScale scale)
{
    m_controls->showXScale(scale);
    // Scales are held by the 2D view, not the session; the controls only mirror them.
    m_chart2D->setXScale(scale);
}

void ReviewPanel::setYScale(AxisScale scale)
{
    m_controls->showYScale(scale);
    m_chart2D->setYScale(scale);
}

void ReviewPanel::setUnitSystem(int unitSystem)
{
    m_session->setUnitSystem(unitSystem);
}

bool ReviewPanel::printChart(QPrinter *printer)
{
    if (m_session->chartMode() == ChartMode::TwoD)
        return printChart2D(m_chart2D, printer);
    return printChart3D(m_chart3D, printer);
}

void ReviewPanel::printChartWithDialog()
{
    // Made once and kept, so settings chosen in the dialog carry over to the next print, except
    // the orientation, which is set to landscape each time.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageOrientation(QPageLayout::Landscape);
    auto *dialog = new QPrintDialog(m_printer.get(), this);
    dialog->setObjectName(QStringLiteral("dlgPrintChart"));
    dialog->setWindowTitle(tr("Print Chart"));
    // With open() the dialog returns at once; the accepted handler does the printing, and the
    // dialog deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] {
        // "Print to file" must not replace the database or a station file.
        const QString file = m_printer->outputFileName();
        // An empty output file name means a printer rather than a file, so there is nothing to
        // check.
        if (const QString refusal = file.isEmpty() ? QString() : OutputTargetCheck::forCurrentStation().refusal(file);
            !refusal.isEmpty()) {
            m_prompter->inform(this, tr("Print Chart"), refusal);
            return;
        }
        if (!printChart(m_printer.get()))
            m_prompter->inform(this, tr("Print Chart"), tr("The chart could not be printed."));
    });
    dialog->open();
}

void ReviewPanel::requestOverlap()
{
    // The session decides whether an overlap is possible; only then does the panel emit
    // overlapRequested, and otherwise its message is shown.
    const ReviewOutcome outcome = m_session->overlapRequest();
    if (!outcome.ok()) {
        showOutcome(outcome);
        return;
    }
    emit overlapRequested();
}

void ReviewPanel::showOutcome(const ReviewOutcome &outcome)
{
    // Outcomes that need no message, such as an ignored request, produce no dialog.
    if (outcome.needsMessage())
        m_prompter->inform(this, outcome.title, outcome.message);
}

void ReviewPanel::fillAdditives()
{
    const QVector<TestAdditiveRow> &rows = m_session->openedTest().additives;
    // Rows left from a previous test are dropped; each setItem hands its new item to the table.
    m_additives->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TestAdditiveRow &a = rows[r];
        // Up to 15 significant digits without trailing zeros: 0.25 shows as "0.25", 1234.5 as
        // "1234.5".
        const QStringList cells = {a.additiveName, QString::number(a.concentration, 'g', 15), a.unit, a.lotNo};
        for (int c = 0; c < cells.size(); ++c)
            m_additives->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void ReviewPanel::showChart2D(bool newChartType)
{
    // In 3D mode a 2D change is not drawn here; showChart2D is not called when the mode changes
    // back.
    if (m_session->chartMode() != ChartMode::TwoD)
        return;
    // std::exchange hands the prepared drawing over once and leaves m_readyDrawing empty, so only
    // the first 2D draw during a load can use it.
    m_chart2D->showChart(m_session->chart2D(), newChartType, std::exchange(m_readyDrawing, {}));
    // showChart resets the x axis to linear for a new chart type, so the control is set from the
    // view afterwards.
    m_controls->showXScale(m_chart2D->xScale());
}

void ReviewPanel::showMode(ChartMode mode)
{
    m_controls->showMode(mode);
    m_controls->showOverlapEnabled(m_session->overlapEnabled());
    // The cast gives both branches of the conditional one pointer type.
    m_charts->setCurrentWidget(mode == ChartMode::TwoD ? static_cast<QWidget *>(m_chart2D) : m_chart3D);
}

} // namespace review
