/*
 * Shows a stored test's information for editing: the constructor sets the captions, the bob
 * defaults and the locked run fields, fill() loads a stored row with its additives, and
 * okClicked() accepts only what TestInfoEntry::checkEdit allows.
 */
#include "testinfoviewdialog.h"

using namespace store;
using namespace testinfo;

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
    lockRunFields();
    followBobGeometry();
}

void TestInfoViewDialog::fill(const TestInfoRow &info, const QVector<TestAdditiveRow> &additives)
{
    setFieldTexts(TestInfoEntry::textsOf(info, additives));
}

void TestInfoViewDialog::okClicked()
{
    // A rejected check shows its message and returns, which leaves the dialog open with the user's
    // text.
    const TestInfoEntry::EntryCheck check = TestInfoEntry::checkEdit(texts());
    if (!check.accepted()) {
        showMessage(check.message());
        return;
    }
    acceptEntry();
}
