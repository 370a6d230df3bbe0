// The controls of the unit window and their layout; behaviour is in
// UnitWindow.cpp. The layout follows the window's size so that tiled
// windows (down to an eighth of a screen) keep every read-out readable.
#include "unitwindow.h"
#include "elidedlabel.h"
#include "livechart.h"
#include "rheology/resultstablemodel.h"
#include "rheology/ui/resultstabs.h"
#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

namespace {

// The header arrangements placeHeader can choose. reflow takes OneRow from 1000 px wide, TwoRows
// from 600 px, and ThreeRows below that.
enum HeaderMode { OneRow, TwoRows, ThreeRows };

// Below these sizes the results fold away and the header takes more rows.
constexpr int kResultsBesideWidth = 1500;
// The least chart height reflow keeps when it decides by itself to show the results below the
// chart.
constexpr int kChartLeastHeight = 220; // with the results below it
constexpr int kOneRowHeaderWidth = 1000;
constexpr int kTwoRowHeaderWidth = 600;
// Below this window height, readoutColumnsFor prefers more read-out columns with cut labels over a
// third row.
constexpr int kShortWindowHeight = 300;

// Every read-out is read-only, right-aligned and fixed in height. readoutColumnsFor uses its
// minimum width as the width of a value.
QLineEdit *readout(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    // Wide enough for the longest value shown, frame and margins included.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("-9999.99")) + 14);
    edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return edit;
}

QLabel *label(QWidget *parent, const QString &text, const char *name = nullptr)
{
    // Made as ElidedLabel, so a narrow read-out column can cut the text.
    auto *l = new ElidedLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton *button(QWidget *parent, const QString &text, const char *name, const QString &tip)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

void clearLayout(QLayout *layout)
{
    // Takes every item out and deletes only the layout items. The widgets stay alive with their
    // parents and are added again by placeHeader or placeReadouts.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
}

} // namespace

// Creates the controls in this order: read-outs, header, commands, chart and legend, results,
// status bar, then the outer layout. reflow at the end arranges them for the current size. The
// member pointers set here are used throughout the window.
void UnitWindow::buildControls()
{
    // Read-outs: each label carries its unit, the values sit in a grid that
    // takes as many columns as the width allows.
    auto *readouts = new QWidget(this);
    readouts->setObjectName(QStringLiteral("fraReadouts"));
    m_readoutGrid = new QGridLayout(readouts);
    m_readoutGrid->setContentsMargins(0, 0, 0, 0);
    m_readoutGrid->setVerticalSpacing(2);
    txtSpeed = readout(readouts, "txtSpeed");
    txtShearRate = readout(readouts, "txtShearRate");
    txtShearStress = readout(readouts, "txtShearStress");
    txtVisc = readout(readouts, "txtVisc");
    txtpH = readout(readouts, "txtpH");
    txtTempSetPoint = readout(readouts, "txtTempSetPoint");
    // The operator may type here; leaving the box asks and changes nothing.
    txtTempSetPoint->setReadOnly(false);
    txtSampleTemp = readout(readouts, "txtSampleTemp");
    struct Row
    {
        const char *label;
        QLineEdit *edit;
    };
    // This order is the order of the read-outs in the grid, which placeReadouts fills row by row.
    // The short-window rule in readoutColumnsFor takes the first row's widths as typical.
    const Row rows[] = {
        {"Speed (rpm):", txtSpeed},
        {"Shear Rate (1/S):", txtShearRate},
        {"Stress (dyn/cm2):", txtShearStress},
        {"App. Visc. (cP):", txtVisc},
        {"pH:", txtpH},
        {"Set Point (F):", txtTempSetPoint},
        {"Sample Temp (F):", txtSampleTemp},
    };
    for (const Row &row : rows) {
        QLabel *l = label(readouts, QLatin1String(row.label));
        l->setBuddy(row.edit);
        // The labels are not placed here: placeReadouts puts each label and value pair into the
        // grid.
        m_readouts.append({l, row.edit});
    }

    // Identity and state of the unit, with its commands.
    auto *state = new QWidget(this);
    m_headerGrid = new QGridLayout(state);
    m_headerGrid->setContentsMargins(0, 0, 0, 0);
    m_headerGrid->setVerticalSpacing(2);
    lblInstName = new QLabel(unitName(), state);
    lblInstName->setObjectName(QStringLiteral("lblInstName"));
    QFont big = lblInstName->font();
    // The unit name is shown at 1.4 times the default size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lblInstName->setFont(big);
    lblTestName = label(state, QStringLiteral("Empty"), "lblTestName");
    lblSelectSeq = label(state, QStringLiteral("Empty"), "lblSelectSeq");
    lblActiveFlag = new QLabel(QStringLiteral("InActive"), state);
    lblActiveFlag->setObjectName(QStringLiteral("lblActiveFlag"));
    QFont bold = lblActiveFlag->font();
    bold.setBold(true);
    lblActiveFlag->setFont(bold);
    for (QLabel *l : {lblTestName, lblSelectSeq})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The order matters: placeHeader reads items 0 to 6 as name, status caption, status, test
    // caption, test, sequence caption and sequence.
    m_headerItems = {lblInstName,   new QLabel(QStringLiteral("Status:"), state),
                     lblActiveFlag, new QLabel(QStringLiteral("Test Name:"), state),
                     lblTestName,   new QLabel(QStringLiteral("Sequence Name:"), state),
                     lblSelectSeq};

    // The commands share one widget, so placeHeader moves them as a single cell.
    m_commands = new QWidget(state);
    auto *commands = new QHBoxLayout(m_commands);
    commands->setContentsMargins(0, 0, 0, 0);
    cmdSelect = button(m_commands, QStringLiteral("S&elect Sequence"), "cmdSelect",
                       QStringLiteral("Click here to select sequence"));
    cmdStart_Stop = button(m_commands, QStringLiteral("Start"), "cmdStart_Stop",
                           QStringLiteral("Click here to start test after selecting sequence"));
    cmdExit = button(m_commands, QStringLiteral("&Exit"), "cmdExit", QStringLiteral("Click here to exit"));
    cmdResults = new QToolButton(m_commands);
    cmdResults->setObjectName(QStringLiteral("cmdResults"));
    cmdResults->setText(QStringLiteral("Results"));
    cmdResults->setToolTip(QStringLiteral("Show or hide the ramp results"));
    cmdResults->setCheckable(true);
    // The results start shown. reflow may hide them until the operator clicks this button.
    cmdResults->setChecked(true);
    for (QWidget *b : std::initializer_list<QWidget *>{cmdSelect, cmdStart_Stop, cmdExit, cmdResults})
        commands->addWidget(b);

    // Live chart with its legend beside it (or above it when narrow).
    auto *chartArea = new QWidget(this);
    // reflow turns this row to BottomToTop when the window is narrow, which puts the legend above
    // the chart.
    m_chartRow = new QBoxLayout(QBoxLayout::LeftToRight, chartArea);
    m_chartRow->setContentsMargins(0, 0, 0, 0);
    liveChart = new LiveChart(chartArea);
    liveChart->setMinimumHeight(60);
    m_legend = new QWidget(chartArea);
    m_legendBox = new QBoxLayout(QBoxLayout::TopToBottom, m_legend);
    m_legendBox->setContentsMargins(0, 0, 0, 0);
    m_legendBox->addWidget(label(m_legend, QStringLiteral("Legends:"), "lblLegends"));
    // The same names legendLabel uses to find the labels again, in LiveChart::Series order.
    const char *legendNames[] = {"lblLegendVisc", "lblLegendTemp", "lblLegendShearRate", "lblLegendPH"};
    for (int s = 0; s < LiveChart::SeriesCount; ++s) {
        const auto series = LiveChart::Series(s);
        auto *l = new QLabel(LiveChart::seriesName(series), m_legend);
        l->setObjectName(QLatin1String(legendNames[s]));
        l->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(LiveChart::seriesColor(series).name()));
        m_legendBox->addWidget(l);
    }
    m_legendBox->addStretch(1);
    m_chartRow->addWidget(liveChart, 1);
    m_chartRow->addWidget(m_legend);

    // Ramp results: one header row, one row per shear ramp.
    m_results = new rheology::ResultsTableModel(this);
    resultsGrid = new QTableView(this);
    resultsGrid->setObjectName(QStringLiteral("MSFlexGrid1"));
    resultsGrid->setModel(m_results);
    resultsGrid->verticalHeader()->hide();
    resultsGrid->setWordWrap(true);
    resultsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView *header = resultsGrid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The header gets three lines plus 10 px, and the grid keeps room for the header plus two
    // rows.
    header->setMinimumHeight(header->fontMetrics().lineSpacing() * 3 + 10);
    resultsGrid->setMinimumHeight(header->minimumHeight() + 2 * resultsGrid->verticalHeader()->defaultSectionSize());

    m_chartSplitter = new QSplitter(Qt::Vertical, this);
    m_chartSplitter->setObjectName(QStringLiteral("chartSplitter"));
    // Neither pane can be dragged down to nothing.
    m_chartSplitter->setChildrenCollapsible(false);
    m_chartSplitter->addWidget(chartArea);
    m_chartSplitter->addWidget(resultsTabs = new rheology::ResultsTabs(resultsGrid, nullptr, this));
    // Extra room is shared 5 to 2 in the chart's favour.
    m_chartSplitter->setStretchFactor(0, 5);
    m_chartSplitter->setStretchFactor(1, 2);
    // toggled shows or hides the results both on a click and when reflow calls setChecked. Only a
    // real click, through clicked, sets m_resultsChosen, and from then on reflow no longer
    // decides.
    connect(cmdResults, &QToolButton::toggled, resultsTabs, &QWidget::setVisible);
    connect(cmdResults, &QToolButton::clicked, this, [this] { m_resultsChosen = true; });

    statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    lblFault = new QLabel(statusBar);
    lblFault->setObjectName(QStringLiteral("lblFault"));
    lblFault->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblFault->setWordWrap(true);
    lblProgress = label(statusBar, QString(), "lblProgress");
    ElapsedTime = new QLabel(statusBar);
    ElapsedTime->setObjectName(QStringLiteral("ElapsedTime"));
    // Faults take the stretching part. Progress and elapsed time are permanent widgets.
    statusBar->addWidget(lblFault, 1);
    statusBar->addPermanentWidget(lblProgress, 1);
    statusBar->addPermanentWidget(ElapsedTime);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 0);
    layout->setSpacing(4);
    layout->addWidget(state);
    layout->addWidget(readouts);
    layout->addWidget(m_chartSplitter, 1);
    layout->addWidget(statusBar);
    // Tiling may give the window less than the widest arrangement needs:
    // reflow() picks one that fits from here on.
    setMinimumSize(320, 180);
    // Sets the first arrangement. resizeEvent calls reflow again on every later size change.
    reflow();
}

void UnitWindow::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the arrangement is chosen again for the new size.
    QWidget::resizeEvent(event);
    reflow();
}

void UnitWindow::reflow()
{
    const int w = width();
    const int h = height();
    // For example, 800 px wide gives TwoRows and 550 px gives ThreeRows.
    placeHeader(w >= kOneRowHeaderWidth ? OneRow : w >= kTwoRowHeaderWidth ? TwoRows : ThreeRows);
    // 12 px less than the width, for the outer layout's side margins of 6 px each.
    placeReadouts(readoutColumnsFor(w - 12, h));

    // Narrow means under 700 px: the legend goes above the chart and lays its labels out in a row.
    const bool narrow = w < kTwoRowHeaderWidth + 100;
    m_chartRow->setDirection(narrow ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
    // The legend is redrawn only when its direction really changes, because showLegend sizes and
    // breaks its labels by direction.
    if (m_legendBox->direction() != (narrow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom)) {
        m_legendBox->setDirection(narrow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        showLegend();
    }

    const bool beside = w >= kResultsBesideWidth;
    m_chartSplitter->setOrientation(beside ? Qt::Horizontal : Qt::Vertical);
    // Until the operator clicks Results, they are shown beside the chart from 1500 px wide, or
    // below it when the chart keeps kChartLeastHeight.
    if (!m_resultsChosen) {
        // Below the chart only while the chart keeps a readable height.
        QVBoxLayout *outer = static_cast<QVBoxLayout *>(layout());
        const QMargins margins = outer->contentsMargins();
        // The height left for chart and results after the margins, the three spacings between the
        // four outer items, the header, the read-outs and the status bar. For example, room 500
        // with results needing 200 leaves 300, at least 220, so the results stay shown.
        const int room = h - margins.top() - margins.bottom() - 3 * outer->spacing()
            - m_headerGrid->parentWidget()->sizeHint().height() - m_readoutGrid->parentWidget()->sizeHint().height()
            - statusBar->sizeHint().height();
        const int results = resultsTabs->minimumSizeHint().height() + m_chartSplitter->handleWidth();
        cmdResults->setChecked(beside || room - results >= kChartLeastHeight);
    }
    // A new arrangement starts with most of the room for the chart; the
    // operator's dragging of the handle stands until the next one.
    const int split = cmdResults->isChecked() ? (beside ? 2 : 1) : 0;
    if (split != m_splitMode) {
        m_splitMode = split;
        const int total = beside ? w : h;
        if (split != 0)
            m_chartSplitter->setSizes({total * 3 / 5, total * 2 / 5});
    }
}

void UnitWindow::placeHeader(int mode)
{
    // Within the same mode nothing is rebuilt, so resizes inside a band leave the grid untouched.
    if (mode == m_headerMode)
        return;
    m_headerMode = mode;
    clearLayout(m_headerGrid);
    // Clears stretches left over from an earlier mode first. Eight columns cover the most that any
    // mode uses.
    for (int c = 0; c < 8; ++c)
        m_headerGrid->setColumnStretch(c, 0);
    QWidget *name = m_headerItems[0];
    QWidget *statusCaption = m_headerItems[1];
    QWidget *status = m_headerItems[2];
    QWidget *testCaption = m_headerItems[3];
    QWidget *test = m_headerItems[4];
    QWidget *sequenceCaption = m_headerItems[5];
    QWidget *sequence = m_headerItems[6];
    switch (mode) {
    case OneRow:
        m_headerGrid->addWidget(name, 0, 0);
        m_headerGrid->addWidget(statusCaption, 0, 1);
        m_headerGrid->addWidget(status, 0, 2);
        m_headerGrid->addWidget(testCaption, 0, 3);
        m_headerGrid->addWidget(test, 0, 4);
        m_headerGrid->addWidget(sequenceCaption, 0, 5);
        m_headerGrid->addWidget(sequence, 0, 6);
        m_headerGrid->addWidget(m_commands, 0, 7);
        m_headerGrid->setColumnStretch(4, 1);
        m_headerGrid->setColumnStretch(6, 1);
        break;
    case TwoRows:
        m_headerGrid->addWidget(name, 0, 0);
        m_headerGrid->addWidget(statusCaption, 0, 1);
        m_headerGrid->addWidget(status, 0, 2);
        // The commands span columns 3 and 4, right-aligned on the first row.
        m_headerGrid->addWidget(m_commands, 0, 3, 1, 2, Qt::AlignRight);
        m_headerGrid->addWidget(testCaption, 1, 0);
        m_headerGrid->addWidget(test, 1, 1, 1, 2);
        m_headerGrid->addWidget(sequenceCaption, 1, 3);
        m_headerGrid->addWidget(sequence, 1, 4);
        m_headerGrid->setColumnStretch(2, 1);
        m_headerGrid->setColumnStretch(4, 1);
        break;
    default:
        m_headerGrid->addWidget(name, 0, 0);
        m_headerGrid->addWidget(statusCaption, 0, 1);
        m_headerGrid->addWidget(status, 0, 2);
        m_headerGrid->addWidget(testCaption, 1, 0);
        m_headerGrid->addWidget(test, 1, 1, 1, 2);
        m_headerGrid->addWidget(sequenceCaption, 2, 0);
        m_headerGrid->addWidget(sequence, 2, 1, 1, 2);
        // This mode uses four grid rows: the commands take the last row across all three columns.
        m_headerGrid->addWidget(m_commands, 3, 0, 1, 3);
        m_headerGrid->setColumnStretch(2, 1);
        break;
    }
}

int UnitWindow::readoutColumnsFor(int width, int height) const
{
    // The most columns in which every label and value fit whole.
    const int spacing = m_readoutGrid->horizontalSpacing();
    // Tries every count from all read-outs in one row down to two columns, keeps the first that
    // fits, and falls back to 1 if none does.
    const int count = int(m_readouts.size());
    int columns = 1;
    for (int c = count; c > 1; --c) {
        int needed = 0;
        for (int col = 0; col < c; ++col) {
            int labelWidth = 0;
            int valueWidth = 0;
            // Column col holds read-outs col, col+c, col+2c and so on, as placeReadouts places
            // them. For example, with 7 read-outs in 3 columns, column 0 holds 0, 3 and 6.
            for (int i = col; i < count; i += c) {
                labelWidth = std::max(labelWidth, m_readouts[i].label->sizeHint().width());
                valueWidth = std::max(valueWidth, m_readouts[i].value->minimumWidth());
            }
            // Each column counts its widest label, its widest value and three spacings.
            needed += labelWidth + valueWidth + 3 * spacing;
        }
        if (needed <= width) {
            columns = c;
            break;
        }
    }
    // A short window keeps its chart: the labels are cut (with a tool tip)
    // before the read-outs take a third row.
    if (height < kShortWindowHeight) {
        const int valueWidth = m_readouts.front().value->minimumWidth();
        // Each label is allowed twice the first label's minimum size hint.
        const int leastLabel = m_readouts.front().label->minimumSizeHint().width() * 2;
        // Starts at half the read-outs rounded up (4 of 7), which keeps them to two rows, and ends
        // on the largest count that fits.
        for (int c = std::max(columns, (count + 1) / 2); c <= count; ++c) {
            if (c * (valueWidth + leastLabel + 3 * spacing) <= width)
                columns = std::max(columns, c);
        }
    }
    return columns;
}

void UnitWindow::placeReadouts(int columns)
{
    // With the same column count the grid is left alone.
    if (columns == m_readoutColumns)
        return;
    m_readoutColumns = columns;
    clearLayout(m_readoutGrid);
    // Clears the stretch on every column a one-row layout could use, two per read-out.
    for (int c = 0; c < 2 * int(m_readouts.size()); ++c)
        m_readoutGrid->setColumnStretch(c, 0);
    for (int i = 0; i < m_readouts.size(); ++i) {
        // Pair i goes to row i / columns, with its label in column 2*(i % columns) and its value
        // beside it. For example, 7 read-outs in 3 columns take rows 0 to 2, with the last one
        // alone. Only value columns stretch.
        const int row = i / columns;
        const int col = 2 * (i % columns);
        m_readoutGrid->addWidget(m_readouts[i].label, row, col);
        m_readoutGrid->addWidget(m_readouts[i].value, row, col + 1);
        m_readoutGrid->setColumnStretch(col + 1, 1);
    }
}
