/*
 * Lays out the test information fields shared by the entry and view/edit dialogs, and moves texts
 * between those widgets and TestInfoEntry::Texts. The constructor places the fields in two
 * label/field column pairs, with the notes and additives below and the buttons last. Some fields
 * are hidden but still carry their values. OK, and Enter in a line field, call the subclass's
 * okClicked, which ends in acceptEntry to keep the texts; reject drops them. lockRunFields and
 * followBobGeometry are extra behaviours that a subclass may turn on.
 */
#include "testinfoform.h"
#include "additivesgrid.h"
#include "messageboxes.h"
#include "testinfo/rotorbobrules.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace testinfo;

namespace {

QLineEdit *lineEdit(const char *name, int maxLength, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // A maxLength of 0 keeps the line edit's own limit; the date, bob geometry and pH fields are
    // created this way.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

TestInfoForm::TestInfoForm(const QString &okText, const QString &cancelText, QWidget *parent) : QDialog(parent)
{
    const int text = TestInfoEntry::TextColumnWidth;
    m_testName = lineEdit("txtTestName", text, this);
    m_fluidId = lineEdit("txtFluidId", text, this);
    m_testDate = lineEdit("txtTestDate", 0, this);
    m_researcherName = lineEdit("txtResearchName", text, this);
    m_rotorNo = lineEdit("txtRotoNo", text, this);
    m_bobNo = lineEdit("txtBobNo", text, this);
    m_bobRadius = lineEdit("txtBobRadius", 0, this);
    m_bobLength = lineEdit("txtBobLength", 0, this);
    m_preTestPH = lineEdit("txtPreTestPH", 0, this);
    m_postTestPH = lineEdit("txtPostTestPH", 0, this);
    for (QLineEdit *pH : {m_preTestPH, m_postTestPH})
        pH->setToolTip(QStringLiteral("Enter a number from 0 to 14"));
    m_safety = new QPlainTextEdit(this);
    m_safety->setObjectName(QStringLiteral("txtSAFETY"));
    m_safety->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of typing a tab into the notes.
    m_safety->setTabChangesFocus(true);
    m_additives = new AdditivesGrid(this);
    m_ok = new QPushButton(okText, this);
    m_ok->setObjectName(QStringLiteral("cmdok"));
    // Neither button becomes default on focus, so QDialog's own Enter handling presses no button;
    // keyPressEvent decides what Enter does.
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(cancelText, this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setAutoDefault(false);

    struct Field
    {
        const char *label;
        const char *labelName;
        QWidget *field;
        // When shown is false, the field still exists and keeps its text, but it and its label are
        // hidden.
        bool shown;
    };
    const Field left[] = {
        {"Test Name:", "lblTestName", m_testName, true},
        {"Fluid ID:", "lblFluidId", m_fluidId, true},
        {"Test Date:", "lblTestDate", m_testDate, false},
        {"Researcher's Name:", "lblResearchName", m_researcherName, true},
    };
    const Field right[] = {
        {"Rotor Number:", "lblRotoNo", m_rotorNo, true},
        {"Bob Number:", "lblBobNo", m_bobNo, true},
        {"Bob Radius (cm):", "lblBobRadius", m_bobRadius, false},
        {"Bob Effective Length (cm):", "lblBobLength", m_bobLength, false},
        {"Pre-Test pH:", "lblPreTestPH", m_preTestPH, true},
        {"Post-Test pH:", "lblPostTestPH", m_postTestPH, true},
    };
    auto *fields = new QGridLayout;
    // Each field takes two grid columns, the label at column and the field at column + 1. Left
    // fields use columns 0 and 1, right fields columns 2 and 3.
    auto place = [&](const Field &f, int row, int column) {
        auto *label = new QLabel(QString::fromLatin1(f.label), this);
        label->setObjectName(QLatin1String(f.labelName));
        label->setBuddy(f.field);
        fields->addWidget(label, row, column);
        fields->addWidget(f.field, row, column + 1);
        // Hidden fields carry their values but show neither field nor label.
        label->setVisible(f.shown);
        f.field->setVisible(f.shown);
    };
    int row = 0;
    for (const Field &f : left)
        place(f, row++, 0);
    row = 0;
    for (const Field &f : right)
        place(f, row++, 2);
    // Only the field columns stretch; the labels keep their width.
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto *notesLabel = new QLabel(QStringLiteral("Description, Notes and Comments:"), this);
    notesLabel->setObjectName(QStringLiteral("lblSAFETY"));
    notesLabel->setBuddy(m_safety);
    auto *additivesLabel = new QLabel(QStringLiteral("Additives:"), this);
    additivesLabel->setObjectName(QStringLiteral("lblAdditives"));
    additivesLabel->setBuddy(m_additives);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(notesLabel);
    // The notes and the additives share extra height in the ratio 1:2.
    layout->addWidget(m_safety, 1);
    layout->addWidget(additivesLabel);
    layout->addWidget(m_additives, 2);
    layout->addLayout(buttons);

    setWindowTitle(QStringLiteral("KX720pH Test Related Information"));
    resize(640, 600);

    connect(m_ok, &QPushButton::clicked, this, [this] { okClicked(); });

    connect(m_cancel, &QPushButton::clicked, this, &TestInfoForm::reject);
}

void TestInfoForm::keyPressEvent(QKeyEvent *event)
{
    // Enter in one of the fields submits as OK does. Not through a default
    // button: Enter that ends an additive cell's edit must not submit, and
    // the dialog would press the default button of its own refusal box too.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QList<QLineEdit *> fields = {m_testName, m_fluidId,   m_testDate,  m_researcherName, m_rotorNo,
                                       m_bobNo,    m_bobRadius, m_bobLength, m_preTestPH,      m_postTestPH};
    // qobject_cast gives null for a focus widget that is not a line edit. The notes box and the
    // additive cell editor are never in the list, so Enter there goes on to QDialog.
    if (enter && fields.contains(qobject_cast<QLineEdit *>(focusWidget()))) {
        event->accept();
        okClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

TestInfoEntry::Texts TestInfoForm::texts() const
{
    // Must come first; otherwise a cell still being edited would be read with its old text.
    m_additives->commitPendingEdit();
    TestInfoEntry::Texts t;
    t.testName = m_testName->text();
    t.fluidId = m_fluidId->text();
    t.testDate = m_testDate->text();
    t.researcherName = m_researcherName->text();
    t.rotorNo = m_rotorNo->text();
    t.bobNo = m_bobNo->text();
    t.bobRadius = m_bobRadius->text();
    t.bobLength = m_bobLength->text();
    t.preTestPH = m_preTestPH->text();
    t.postTestPH = m_postTestPH->text();
    t.safety = m_safety->toPlainText();
    t.additives = m_additives->cells();
    return t;
}

void TestInfoForm::setFieldTexts(const TestInfoEntry::Texts &t)
{
    m_testName->setText(t.testName);
    m_fluidId->setText(t.fluidId);
    m_testDate->setText(t.testDate);
    m_researcherName->setText(t.researcherName);
    m_rotorNo->setText(t.rotorNo);
    m_bobNo->setText(t.bobNo);
    m_bobRadius->setText(t.bobRadius);
    m_bobLength->setText(t.bobLength);
    m_preTestPH->setText(t.preTestPH);
    m_postTestPH->setText(t.postTestPH);
    m_safety->setPlainText(t.safety);
    m_additives->setCells(t.additives);
}

void TestInfoForm::showMessage(const QString &text)
{
    TestInfoBoxes::inform(this, windowTitle(), text);
}

void TestInfoForm::acceptEntry()
{
    // The texts are taken before accept() hides the dialog, so acceptedTexts() holds what this OK
    // collected.
    m_accepted = texts();
    accept();
}

void TestInfoForm::reject()
{
    // Cleared before QDialog::reject, so acceptedTexts() is already empty when the dialog's
    // rejected and finished signals are emitted.
    m_accepted.reset();
    QDialog::reject();
}

void TestInfoForm::lockRunFields()
{
    // Read-only rather than disabled: the texts stay selectable and are still returned by texts().
    m_testName->setReadOnly(true);
    m_rotorNo->setReadOnly(true);
    m_bobNo->setReadOnly(true);
}

void TestInfoForm::followBobGeometry()
{
    connect(m_bobNo, &QLineEdit::textChanged, this, [this](const QString &bobNo) {
        // A bob number without geometry in the bob table leaves the radius and length as they
        // were.
        if (const auto g = RotorBobRules::bobGeometry(bobNo)) {
            m_bobRadius->setText(g->radius);
            m_bobLength->setText(g->length);
        }
    });
}
