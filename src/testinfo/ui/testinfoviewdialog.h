#pragma once
#include "store/records.h"
#include "testinfoform.h"
#include <QVector>

// The information of a stored test, shown for editing. The dialog writes
// nothing: after a successful Save the opener stores acceptedTexts() with
// TestInfoStore::saveEdited.
class TestInfoViewDialog : public TestInfoForm
{
    Q_OBJECT
public:
    explicit TestInfoViewDialog(QWidget *parent = nullptr);

    // Fills the fields from the stored test. The bob number goes in before
    // the stored radius and length, so the stored values win over the bob
    // table.
    void fill(const store::TestInfoRow &info, const QVector<store::TestAdditiveRow> &additives);

protected:
    void okClicked() override;
};
