// Widgets and layout of the sequences page.
#include "gridediting.h"
#include "sequencepage.h"
#include "stepbuilderframe.h"
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Creates a page-owned button whose object name can be looked up with findChild. An empty tip
// leaves the button without a tooltip, as "&Save Change" has.
QPushButton *commandButton(const char *name, const QString &caption, const QString &tip, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// Creates a numeric line edit for the header fields, using numberValidator from gridediting.h and
// capped at 80 px wide. The tip is set even when empty, as it is for both shut-down fields.
QLineEdit *headerField(const char *name, const QString &tip, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(tip);
    e->setValidator(numberValidator(e));
    e->setMaximumWidth(80);
    return e;
}

} // namespace

// Lays out the page as a red error line, three grid columns, the header fields and a bottom button
// row. It reads m_document's models and passes m_prompter to the step builder frame, so both must
// exist before this runs.
void SequencePage::buildLayout()
{
    // Red, word-wrapped and hidden at first, so it takes no space until there is an error to show.
    m_storeError = new QLabel(this);
    m_storeError->setObjectName(QStringLiteral("lblStoreError"));
    m_storeError->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_storeError->setWordWrap(true);
    m_storeError->hide();

    m_lstSeqName = new QListWidget(this);
    m_lstSeqName->setObjectName(QStringLiteral("lstSeqName"));
    m_cmdNew = commandButton("cmdNew", QStringLiteral("&New"),
                             QStringLiteral("Click here to create a new test sequence"), this);
    m_cmdSaveas =
        commandButton("cmdSaveas", QStringLiteral("Copy &As"),
                      QStringLiteral("Click here to save the selected test sequence as a different name"), this);
    m_cmdDelete = commandButton("cmdDelete", QStringLiteral("&remove"),
                                QStringLiteral("Click here to delete the selected test ssequence"), this);
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("Saved test sequences:"), this));
    listColumn->addWidget(m_lstSeqName, 1);
    listColumn->addWidget(m_cmdNew);
    listColumn->addWidget(m_cmdSaveas);
    listColumn->addWidget(m_cmdDelete);

    m_steps = new QTableView(this);
    m_steps->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_steps->setToolTip(QStringLiteral("Select the desired test step by click on it"));
    // The grid shows the document's own step model, so cell edits land in the document with no
    // copying step.
    m_steps->setModel(m_document.steps());
    // The delegate is parented to the view, so the view deletes it.
    m_steps->setItemDelegate(new CellEditorDelegate(QStringLiteral("txtOverlap2"), m_steps));
    m_steps->verticalHeader()->hide();
    // Rows are the font height plus 8; a 16 px font gives 24 px rows.
    m_steps->verticalHeader()->setDefaultSectionSize(m_steps->fontMetrics().height() + 8);
    m_steps->setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the editor as soon as a cell becomes current, and AnyKeyPressed starts
    // editing when the user types. Together they make the grid act like a sheet where the user
    // types straight into cells.
    m_steps->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                             | QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    m_steps->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_steps->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_cmdInsertStep =
        commandButton("cmdInsertStep", QStringLiteral("&Insert new step"),
                      QStringLiteral("Click here to insert new test step in the current test sequence"), this);
    m_cmdDeleteStep =
        commandButton("cmdDeleteStep", QStringLiteral("De&lete current step"),
                      QStringLiteral("Click here to delete the test step from the current test sequence"), this);
    m_cmdBuilder = commandButton("cmdBuilder", QStringLiteral("Auto Step Builder"),
                                 QStringLiteral("Click here to copy & paste one section of steps"), this);
    // Created hidden and placed below the step buttons, so it takes no room until it is shown.
    m_frameRamp = new StepBuilderFrame(m_prompter, this);
    m_frameRamp->hide();
    auto *stepButtons = new QHBoxLayout;
    stepButtons->addWidget(m_cmdInsertStep);
    stepButtons->addWidget(m_cmdDeleteStep);
    stepButtons->addWidget(m_cmdBuilder);
    stepButtons->addStretch();
    auto *stepsColumn = new QVBoxLayout;
    stepsColumn->addWidget(new QLabel(QStringLiteral("Sequence Steps:"), this));
    stepsColumn->addWidget(m_steps, 1);
    stepsColumn->addLayout(stepButtons);
    stepsColumn->addWidget(m_frameRamp);

    m_ramp = new RampGridView(this);
    m_ramp->setObjectName(QStringLiteral("MSFlexGrid3"));
    // Like the steps grid, this edits the document's ramp model in place.
    m_ramp->setModel(m_document.ramp());
    m_ramp->setItemDelegate(new CellEditorDelegate(QStringLiteral("txtOverlap"), m_ramp));
    m_ramp->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ramp->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    // The last column stretches so the ramp values fill the column's width.
    m_ramp->horizontalHeader()->setStretchLastSection(true);
    m_ramp->verticalHeader()->setDefaultSectionSize(m_ramp->fontMetrics().height() + 8);
    auto *rampColumn = new QVBoxLayout;
    auto *rampLabel = new QLabel(QStringLiteral("Ramp Sequence Define (1/S):(Maximum 40 steps.)"), this);
    rampLabel->setWordWrap(true);
    rampColumn->addWidget(rampLabel);
    rampColumn->addWidget(m_ramp, 1);

    auto *grids = new QHBoxLayout;
    // The stretch factors split extra width 2:5:2 among the list, steps and ramp columns; 900 px
    // of extra width gives 200, 500 and 200 px.
    grids->addLayout(listColumn, 2);
    grids->addLayout(stepsColumn, 5);
    grids->addLayout(rampColumn, 2);

    m_cmdSaveChange = commandButton("cmdSaveChange", QStringLiteral("&Save Change"), QString(), this);
    m_cmdReturn = commandButton("cmdReturn", QStringLiteral("&Return"),
                                QStringLiteral("Click here to return to main menu"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_cmdSaveChange);
    bottom->addWidget(m_cmdReturn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_storeError);
    // Only the grids take extra height; the error line, header fields and buttons keep their
    // natural size.
    layout->addLayout(grids, 1);
    layout->addWidget(buildHeaderFields());
    layout->addLayout(bottom);
}

// Builds the header settings as two group boxes side by side, sharing width 3:2. The line edits
// and combo are kept in members so the rest of the page can read and fill them.
QWidget *SequencePage::buildHeaderFields()
{
    auto *fields = new QWidget(this);
    auto *info = new QGroupBox(QStringLiteral("Ramp Steps Info Within Each Step"), fields);
    // The tooltips state the intended ranges. Only text is set here; headerField's validator
    // decides what can be typed.
    m_txtTimeBefRead = headerField("txtTimeBefRead", QStringLiteral("Enter a number >=20 and <=200"), info);
    m_txtTimeBefRead->setText(QStringLiteral("20"));
    m_txtSampleInterval = headerField("txtSampleInterval", QStringLiteral("Enter a number >=20 and <=200"), info);
    m_txtNoSampleAve = headerField("txtNoSampleAve", QStringLiteral("Enter a number >=1 and <=20"), info);
    m_txtNoSampleAve->setText(QStringLiteral("5"));
    m_cmbSampleRate = new QComboBox(info);
    m_cmbSampleRate->setObjectName(QStringLiteral("cmbSampleRate"));
    // The entries are seconds per sample; index 0 selects 2 s.
    m_cmbSampleRate->addItems({QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("30"), QStringLiteral("60")});
    m_cmbSampleRate->setCurrentIndex(0);
    auto *rate = new QHBoxLayout;
    rate->addWidget(m_cmbSampleRate);
    rate->addWidget(new QLabel(QStringLiteral("(sec)per sample"), info));
    rate->addStretch();
    // Constructing the form with info as parent installs it as that group box's layout.
    auto *form = new QFormLayout(info);
    form->addRow(QStringLiteral("Wait time before reading in each ramp step (sec):"), m_txtTimeBefRead);
    form->addRow(QStringLiteral("Data recording interval between ramps (sec):"), m_txtSampleInterval);
    form->addRow(QStringLiteral("Data sampling rate, every"), rate);
    form->addRow(QStringLiteral("Number of Samples to Average for one data:"), m_txtNoSampleAve);

    auto *shutDown = new QGroupBox(QStringLiteral("Auto Shut Down"), fields);
    m_txtShutDownATime = headerField("txtShutDownATime", QString(), shutDown);
    m_txtShutDownVisc = headerField("txtShutDownVisc", QString(), shutDown);
    auto *sd = new QVBoxLayout(shutDown);
    // The label, the minutes field, "drops below" and the viscosity field read together as one
    // sentence.
    auto *sentence =
        new QLabel(QStringLiteral("Test will automatically shut down if average viscosity over"), shutDown);
    sentence->setWordWrap(true);
    auto *values = new QHBoxLayout;
    values->addWidget(m_txtShutDownATime);
    values->addWidget(new QLabel(QStringLiteral("(Min)"), shutDown));
    values->addWidget(new QLabel(QStringLiteral("drops below"), shutDown));
    values->addWidget(m_txtShutDownVisc);
    values->addWidget(new QLabel(QStringLiteral("(cP)"), shutDown));
    values->addStretch();
    sd->addWidget(sentence);
    sd->addLayout(values);
    sd->addStretch();

    auto *row = new QHBoxLayout(fields);
    // Zero margins let the two group boxes line up with the grids above them.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(info, 3);
    row->addWidget(shutDown, 2);
    return fields;
}
