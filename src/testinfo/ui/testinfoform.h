#pragma once
#include "testinfo/testinfoentry.h"
#include <QDialog>
#include <optional>

class AdditivesGrid;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The fields, labels, additives grid and buttons shared by the entry and the
// view/edit dialogs. What a successful OK/Save collected is kept as
// acceptedTexts(); Cancel and the close box drop it again.
class TestInfoForm : public QDialog
{
    Q_OBJECT
public:
    // The texts as they stand, with an open cell edit written into its cell.
    testinfo::TestInfoEntry::Texts texts() const;
    // The texts of the last successful OK/Save; nothing before one or after
    // a later Cancel.
    std::optional<testinfo::TestInfoEntry::Texts> acceptedTexts() const { return m_accepted; }

public slots:
    void reject() override; // Cancel, Escape and the close box

protected:
    TestInfoForm(const QString &okText, const QString &cancelText, QWidget *parent);
    // Field texts in no particular order (fill orders are the subclasses').
    void setFieldTexts(const testinfo::TestInfoEntry::Texts &texts);
    void showMessage(const QString &text);
    // A successful OK/Save: keep the texts and hide.
    void acceptEntry();
    // Name, rotor and bob shown but not edited.
    void lockRunFields();
    // A bob number from the bob table fills its radius and length.
    void followBobGeometry();

    virtual void okClicked() = 0;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::optional<testinfo::TestInfoEntry::Texts> m_accepted;

    QLineEdit *m_testName;
    QLineEdit *m_fluidId;
    QLineEdit *m_testDate; // hidden
    QLineEdit *m_researcherName;
    QLineEdit *m_rotorNo;
    QLineEdit *m_bobNo;
    QLineEdit *m_bobRadius; // hidden
    QLineEdit *m_bobLength; // hidden
    QLineEdit *m_preTestPH;
    QLineEdit *m_postTestPH;
    QPlainTextEdit *m_safety;
    AdditivesGrid *m_additives;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
