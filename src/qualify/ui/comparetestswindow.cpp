/*
 * Window for comparing saved tests. The left side filters the stored candidates, lets the user
 * tick tests up to the comparison's limit and takes an optional requirement for all of them. The
 * right side shows a viscosity chart, a table of figures and export buttons. Ticking, unticking,
 * the requirement box's toggle and Apply all end in compare(), which rereads the chosen tests into
 * m_compared; showComparison() then rebuilds chart and table from it. m_filling marks check-state
 * changes made by the code so that onItemChanged ignores them.
 */
#include "comparetestswindow.h"
#include "qualify/qualificationtable.h"
#include "qualify/ui/requirementform.h"
#include "qualify/ui/viscositychart.h"
#include "reports/ui/reportfiledialog.h"
#include "store/databaseconnection.h"
#include "store/outputtargetcheck.h"
#include "store/storeerror.h"
#include "store/wholefile.h"
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace store;

namespace qualify {

namespace {

// Clearing the field through its button emits textChanged, like typing, and so refilters the list.
QLineEdit *filterField(const char *name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    return edit;
}

// An empty field is no limit; anything else must be a whole date.
std::optional<QDate> parseDate(const QString &text, const QString &field, QString *problem)
{
    // Only the whole trimmed text in ISO form counts. On a bad date, problem is set and an invalid
    // QDate is still returned, so callers check problem, which must not be null.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QDate date = QDate::fromString(text.trimmed(), Qt::ISODate);
    if (!date.isValid())
        *problem =
            QObject::tr("%1: enter a date as yyyy-mm-dd (for example 2026-03-02), or leave it empty.").arg(field);
    return date;
}

// ColName also carries the test id in Qt::UserRole and the item's check box.
enum Column { ColName, ColFluid, ColResearcher, ColDate, ColAdditives };

} // namespace

CompareTestsWindow::CompareTestsWindow(DatabaseConnection *connection, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_connection(connection),
      m_fluid(filterField("txtFilterFluid", tr("any"), this)),
      m_researcher(filterField("txtFilterResearcher", tr("any"), this)),
      m_additive(filterField("txtFilterAdditive", tr("any"), this)),
      m_from(filterField("txtFilterFrom", tr("yyyy-mm-dd"), this)),
      m_to(filterField("txtFilterTo", tr("yyyy-mm-dd"), this)),
      m_tests(new QTreeWidget(this)),
      m_requirementBox(new QGroupBox(tr("One requirement for every test"), this)),
      m_requirement(new RequirementForm(m_requirementBox)),
      m_apply(new QPushButton(tr("&Apply"), m_requirementBox)),
      m_chart(new QChartView(this)),
      m_table(new QTableWidget(this)),
      m_exportTable(new QPushButton(tr("Export &Table (CSV)..."), this)),
      m_exportChart(new QPushButton(tr("Export C&hart (PNG/PDF)..."), this)),
      m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("CompareTestsWindow"));
    setWindowTitle(tr("Compare Tests"));
    // Closing the window, by its Close button or otherwise, destroys it.
    setAttribute(Qt::WA_DeleteOnClose);
    buildLayout();

    // Connected after buildLayout, so setChecked(false) there does not run compare. reloadTests
    // below then fills the list through applyFilter.
    for (QLineEdit *edit : {m_fluid, m_researcher, m_additive, m_from, m_to})
        connect(edit, &QLineEdit::textChanged, this, &CompareTestsWindow::applyFilter);
    connect(m_tests, &QTreeWidget::itemChanged, this, &CompareTestsWindow::onItemChanged);
    connect(m_requirementBox, &QGroupBox::toggled, this, &CompareTestsWindow::compare);
    connect(m_apply, &QPushButton::clicked, this, &CompareTestsWindow::compare);
    connect(m_exportTable, &QPushButton::clicked, this, &CompareTestsWindow::chooseTableFile);
    connect(m_exportChart, &QPushButton::clicked, this, &CompareTestsWindow::chooseChartFile);
    reloadTests();
    // With nothing compared yet, this shows the empty chart with its prompt title and disables
    // both exports.
    showComparison();
}

void CompareTestsWindow::buildLayout()
{
    auto *filters = new QFormLayout;
    filters->addRow(tr("Fluid"), m_fluid);
    filters->addRow(tr("Researcher"), m_researcher);
    filters->addRow(tr("Additive"), m_additive);
    filters->addRow(tr("From date"), m_from);
    filters->addRow(tr("To date"), m_to);

    m_tests->setObjectName(QStringLiteral("lstCompareTests"));
    m_tests->setRootIsDecorated(false);
    m_tests->setHeaderLabels({tr("Test"), tr("Fluid"), tr("Researcher"), tr("Date"), tr("Additives")});
    m_tests->setToolTip(tr("Tick up to %1 tests to compare.").arg(TestComparison::kMaxTests));

    m_requirementBox->setObjectName(QStringLiteral("grpCompareRequirement"));
    // Unchecked at start, so each test is first judged by its own stored requirement.
    m_requirementBox->setCheckable(true);
    m_requirementBox->setChecked(false);
    m_requirementBox->setToolTip(tr("Unticked, each test is judged by the requirement stored with it."));
    m_apply->setObjectName(QStringLiteral("cmdApplyRequirement"));
    m_apply->setAutoDefault(false);
    auto *requirementLayout = new QVBoxLayout(m_requirementBox);
    requirementLayout->addWidget(m_requirement);
    requirementLayout->addWidget(m_apply, 0, Qt::AlignRight);

    m_message->setObjectName(QStringLiteral("lblCompareMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(filters);
    leftLayout->addWidget(m_tests, 1);
    leftLayout->addWidget(m_requirementBox);
    leftLayout->addWidget(m_message);

    m_chart->setObjectName(QStringLiteral("chartCompare"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumSize(480, 300);
    m_table->setObjectName(QStringLiteral("tblComparison"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_exportTable->setObjectName(QStringLiteral("cmdExportTable"));
    m_exportChart->setObjectName(QStringLiteral("cmdExportChart"));
    auto *close = new QPushButton(tr("&Close"), this);
    close->setObjectName(QStringLiteral("cmdCloseCompare"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_exportTable);
    buttons->addWidget(m_exportChart);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto *rightSplit = new QSplitter(Qt::Vertical, this);
    rightSplit->addWidget(m_chart);
    rightSplit->addWidget(m_table);
    rightSplit->setStretchFactor(0, 3);
    rightSplit->setStretchFactor(1, 1);
    rightSplit->setSizes({500, 180});
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(rightSplit, 1);
    rightLayout->addLayout(buttons);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({340, 900});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);
    resize(1200, 760);
}

QString CompareTestsWindow::message() const
{
    return m_message->text();
}

void CompareTestsWindow::say(const QString &text, bool problem)
{
    // Problems are shown in a fixed colour and other text in the default style; an empty text
    // clears the line.
    m_message->setStyleSheet(problem ? QStringLiteral("color: #b00020") : QString());
    m_message->setText(text);
}

void CompareTestsWindow::reloadTests()
{
    try {
        m_candidates = readCandidateTests(m_connection);
    } catch (const StoreError &e) {
        // An empty list, never part of one.
        m_candidates.clear();
        say(tr("The saved tests could not be read: %1").arg(e.text()), true);
    }
    applyFilter();
}

void CompareTestsWindow::applyFilter()
{
    CandidateFilter filter;
    filter.fluid = m_fluid->text();
    filter.researcher = m_researcher->text();
    filter.additive = m_additive->text();
    QString problem;
    // To is parsed only when From is fine, so one date message shows at a time, From first.
    filter.from = parseDate(m_from->text(), tr("From date"), &problem);
    if (problem.isEmpty())
        filter.to = parseDate(m_to->text(), tr("To date"), &problem);
    // While a date is wrong, the list keeps its previous rows.
    if (!problem.isEmpty()) {
        say(problem, true);
        m_datesWrong = true;
        return;
    }
    // The message is cleared only when it held a date error, so a comparison or export message
    // survives ordinary typing in the filters.
    if (m_datesWrong)
        say(QString(), false);
    m_datesWrong = false;

    // Set while items are created and ticked, so the itemChanged signals this raises do not reach
    // the comparison.
    m_filling = true;
    m_tests->clear();
    for (const CandidateTest &t : filterCandidates(m_candidates, filter)) {
        auto *item = new QTreeWidgetItem(m_tests);
        item->setText(ColName, t.name);
        item->setText(ColFluid, t.fluid);
        item->setText(ColResearcher, t.researcher);
        item->setText(ColDate,
                      t.testTime.isValid() ? t.testTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString());
        item->setText(ColAdditives, t.additives.join(QStringLiteral(", ")));
        item->setData(ColName, Qt::UserRole, t.testId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Ticks come from m_comparison, so a chosen test hidden by a filter stays compared and is
        // ticked again when it reappears.
        item->setCheckState(ColName, m_comparison.isChosen(t.testId) ? Qt::Checked : Qt::Unchecked);
    }
    for (int c = 0; c <= ColAdditives; ++c)
        m_tests->resizeColumnToContents(c);
    m_filling = false;
}

void CompareTestsWindow::onItemChanged(QTreeWidgetItem *item)
{
    if (m_filling)
        return;
    const qint64 id = item->data(ColName, Qt::UserRole).toLongLong();
    const bool checked = item->checkState(ColName) == Qt::Checked;
    // Any other change to the item, or a tick already matching the comparison, returns without
    // recomparing.
    if (checked == m_comparison.isChosen(id))
        return;
    if (!checked) {
        m_comparison.remove(id);
    } else {
        const auto at = std::find_if(m_candidates.cbegin(), m_candidates.cend(),
                                     [id](const CandidateTest &t) { return t.testId == id; });
        // A test no longer among the candidates is not added.
        if (at == m_candidates.cend())
            return;
        if (const QString refusal = m_comparison.choose(*at); !refusal.isEmpty()) {
            // The tick is undone under m_filling so the resulting itemChanged is ignored, and the
            // refusal is shown instead.
            m_filling = true;
            item->setCheckState(ColName, Qt::Unchecked);
            m_filling = false;
            say(refusal, true);
            return;
        }
    }
    compare();
}

void CompareTestsWindow::compare()
{
    std::optional<Requirement> entered;
    // A form that does not parse stops here, leaving the previous comparison and entered
    // requirement in place.
    if (m_requirementBox->isChecked()) {
        const ParsedRequirement parsed = m_requirement->read();
        if (!parsed.requirement) {
            say(parsed.problem, true);
            return;
        }
        entered = parsed.requirement;
    }
    m_comparison.setEnteredRequirement(entered);
    // Cleared first, so when compare throws, the window shows no tests rather than the previous
    // ones.
    m_compared.clear();
    QString problem;
    try {
        m_compared = m_comparison.compare(m_connection, &problem);
    } catch (const StoreError &e) {
        problem = tr("The tests could not be read: %1").arg(e.text());
    }
    // An empty problem clears the message, so a successful comparison removes an earlier error.
    say(problem, !problem.isEmpty());
    showComparison();
}

void CompareTestsWindow::showComparison()
{
    ViscosityChart chart;
    // When every test shares the first test's rate, curves keep plain names and the title names
    // that rate. Otherwise each curve name carries its own rate.
    bool oneRate = true;
    for (const ComparedTest &t : m_compared)
        oneRate = oneRate && t.rate == m_compared.first().rate;
    for (const ComparedTest &t : m_compared)
        chart.addCurve(oneRate ? t.name : tr("%1 at %2 1/s").arg(t.name, rateText(t.rate)), t.curve);
    // Level lines appear only when sharedRequirement finds one requirement common to all tests.
    if (const std::optional<Requirement> shared = sharedRequirement(m_compared))
        chart.showLevels(*shared);
    chart.setTitle(m_compared.isEmpty() ? tr("Tick the tests to compare")
                       : oneRate        ? tr("Viscosity at %1 1/s").arg(rateText(m_compared.first().rate))
                                        : tr("Viscosity at each test's rate"));
    // setChart releases the previous chart without deleting it, so it is deleted here, after the
    // view already holds the new one.
    QChart *old = m_chart->chart();
    m_chart->setChart(chart.take());
    delete old;

    const QStringList header = comparisonHeader();
    // clear() drops the header and every item before the rows are rebuilt from m_compared.
    m_table->clear();
    m_table->setColumnCount(header.size());
    m_table->setHorizontalHeaderLabels(header);
    m_table->setRowCount(m_compared.size());
    for (int r = 0; r < m_compared.size(); ++r) {
        const QStringList cells = comparisonFields(m_compared[r]);
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    m_table->resizeColumnsToContents();
    // Disabled while nothing is compared; the export methods still check for that themselves.
    m_exportTable->setEnabled(!m_compared.isEmpty());
    m_exportChart->setEnabled(!m_compared.isEmpty());
}

QString CompareTestsWindow::targetRefusal(const QString &fileName) const
{
    // An empty refusal means the file may be written; the check uses the current directory and the
    // connection's configuration.
    return OutputTargetCheck(QDir::currentPath(), m_connection->config()).refusal(fileName);
}

bool CompareTestsWindow::exportTableTo(const QString &fileName)
{
    if (m_compared.isEmpty()) {
        say(tr("Tick at least one test to compare first."), true);
        return false;
    }
    if (const QString refusal = targetRefusal(fileName); !refusal.isEmpty()) {
        say(refusal, true);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any earlier file as it was.
    QSaveFile file(fileName);
    QString why;
    // When writing or committing fails without a reason from commitWholeFile, the file's own error
    // text is used.
    if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (file.write(comparisonCsv(m_compared)) < 0 || !commitWholeFile(file, &why))
        why = why.isEmpty() ? file.errorString() : why;
    if (!why.isEmpty()) {
        say(tr("The table was not saved as %1: %2").arg(QDir::toNativeSeparators(fileName), why), true);
        return false;
    }
    say(tr("Table saved as %1").arg(QDir::toNativeSeparators(fileName)), false);
    return true;
}

bool CompareTestsWindow::exportChartTo(const QString &fileName)
{
    if (m_compared.isEmpty()) {
        say(tr("Tick at least one test to compare first."), true);
        return false;
    }
    // The suffix is compared in lower case, so "Chart.PDF" writes a PDF page.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf")) {
        say(tr("Chart file: name it *.png for a picture or *.pdf for a page, not \"%1\".")
                .arg(QFileInfo(fileName).fileName()),
            true);
        return false;
    }
    if (const QString refusal = targetRefusal(fileName); !refusal.isEmpty()) {
        say(refusal, true);
        return false;
    }
    QSaveFile file(fileName);
    QString why;
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
    } else if (suffix == QLatin1String("png")) {
        // The picture is a grab of the view at its current on-screen size.
        if (!m_chart->grab().toImage().save(&file, "PNG"))
            why = file.errorString().isEmpty() ? tr("the picture could not be written") : file.errorString();
    } else {
        // The PDF page is landscape, and the view is rendered scaled to the painter's whole
        // viewport.
        QPdfWriter pdf(&file);
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&pdf)) {
            why = tr("the page could not be drawn");
        } else {
            m_chart->render(&painter, QRectF(painter.viewport()));
            painter.end();
        }
    }
    // Commits only when drawing succeeded; a failed commit without a reason falls back to the
    // file's error text.
    if (why.isEmpty() && !commitWholeFile(file, &why) && why.isEmpty())
        why = file.errorString();
    if (!why.isEmpty()) {
        say(tr("The chart was not saved as %1: %2").arg(QDir::toNativeSeparators(fileName), why), true);
        return false;
    }
    say(tr("Chart saved as %1").arg(QDir::toNativeSeparators(fileName)), false);
    return true;
}

void CompareTestsWindow::chooseTableFile()
{
    // open() shows the dialog without blocking. The export runs only from fileSelected, so a
    // cancelled dialog writes nothing.
    QFileDialog *dialog =
        reports::ui::newReportSaveDialog(this, tr("Export Table"), reports::ui::reportsFolder(m_connection->config()),
                                         tr("Test comparison.csv"), tr("CSV table (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialog, &QFileDialog::fileSelected, this, &CompareTestsWindow::exportTableTo);
    dialog->open();
}

void CompareTestsWindow::chooseChartFile()
{
    QFileDialog *dialog =
        reports::ui::newReportSaveDialog(this, tr("Export Chart"), reports::ui::reportsFolder(m_connection->config()),
                                         tr("Test comparison.png"), tr("PNG picture (*.png);;PDF page (*.pdf)"));
    // A name typed without a suffix gets .png and so passes the suffix check in exportChartTo.
    dialog->setDefaultSuffix(QStringLiteral("png"));
    connect(dialog, &QFileDialog::fileSelected, this, &CompareTestsWindow::exportChartTo);
    dialog->open();
}

} // namespace qualify
