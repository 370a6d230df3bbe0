#include "testinfoviewdialog.h"
#include "additivesgrid.h"
#include "testinfo/rotorbobrules.h"
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TestInfoViewDialog::TestInfoViewDialog(QWidget *parent)
    : TestInfoForm(QStringLiteral("&Save"), QStringLiteral("&Return"), parent)
{
    setObjectName(QStringLiteral("TestInfoViewDialog"));
    setWindowTitle(QStringLiteral("Test Related Information"));
    TestInfoEntry::Texts defaults = TestInfoEntry::entryDefaults();
    defaults.bobRadius = QStringLiteral("1.5987");
    defaults.bobLength = QStringLiteral("7.620");
    setFieldTexts(defaults);
    // Name, rotor and bob belong to the run; they are shown, not edited.
    txtTestName->setReadOnly(true);
    txtRotoNo->setReadOnly(true);
    txtBobNo->setReadOnly(true);
    connect(txtBobNo, &QLineEdit::textChanged, this, &TestInfoViewDialog::applyBobGeometry);
}

void TestInfoViewDialog::applyBobGeometry(const QString &bobNo)
{
    if (const auto g = RotorBobRules::bobGeometry(bobNo)) {
        txtBobRadius->setText(g->radius);
        txtBobLength->setText(g->length);
    }
}

void TestInfoViewDialog::fill(const TestInfoRow &info, const QVector<TestAdditiveRow> &additives)
{
    const TestInfoEntry::Texts t = TestInfoEntry::textsOf(info, additives);
    txtTestName->setText(t.testName);
    txtFluidId->setText(t.fluidId);
    txtTestDate->setText(t.testDate);
    txtBobNo->setText(t.bobNo);
    txtRotoNo->setText(t.rotorNo);
    txtBobRadius->setText(t.bobRadius);
    txtBobLength->setText(t.bobLength);
    txtPreTestPH->setText(t.preTestPH);
    txtPostTestPH->setText(t.postTestPH);
    txtResearchName->setText(t.researcherName);
    txtSAFETY->setPlainText(t.safety);
    additivesGrid->setCells(t.additives);
}

void TestInfoViewDialog::okClicked()
{
    const TestInfoEntry::EntryCheck check = TestInfoEntry::checkEdit(texts());
    if (!check.accepted()) {
        showMessage(check.message());
        return;
    }
    acceptEntry();
}
