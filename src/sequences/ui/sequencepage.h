/*
 * Declares the sequences page of the setup window. It holds the shown sequence in m_document, a
 * SequenceDocument kept by value rather than through a pointer. The page builds its widgets in
 * buildLayout and buildHeaderFields, and the document's step and ramp models feed the two grids
 * directly. Database access goes through m_store, which wraps the connection passed in. The button
 * handlers, prompts and error reporting are private members.
 */
#pragma once
#include "sequences/sequencedocument.h"
#include "sequences/unitsystem.h"
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class RampGridView;
namespace sequences {
class SequenceStore;
}
class StepBuilderFrame;
namespace store {
class DatabaseConnection;
}
class Prompter;
namespace store {
class StoreError;
}
// The sequences page of the setup window: the saved sequences, the shown
// sequence's steps, shear ramp and header fields, and the commands on them.
class SequencePage : public QWidget
{
    Q_OBJECT
public:
    SequencePage(store::DatabaseConnection *connection, Prompter *prompter, QWidget *parent = nullptr);
    // Declared here and defined out of line because m_store holds a SequenceStore, which is only
    // forward-declared in this header; std::unique_ptr needs the complete type where it is
    // destroyed.
    ~SequencePage() override;

    sequences::SequenceDocument *document() { return &m_document; }
    // SetupWindow connects this button to its requestReturn, so the page itself does not close
    // anything.
    QPushButton *returnButton() const { return m_cmdReturn; }

    // Calls leave() unless unsaved edits exist and the user keeps the window.
    void confirmLeave(std::function<void()> leave);

    // The station's unit system, in which new steps are entered.
    void setUnitSystem(int unitSystem) { m_unitSystem = unitSystem; }

private:
    void buildLayout();
    QWidget *buildHeaderFields();
    void connectCommands();

    void fillList(const QString &select = QString());
    void showSelected();
    void showDocument();
    void updateEnabled();
    void commitOpenEdit();

    void onNew();
    void onCopyAs();
    void onDelete();
    bool deletable(const QString &name);
    void onSaveChange();
    void onInsertStep();
    void onDeleteStep();
    void onBuilder();

    void createNamed(const QString &typed);
    void copyNamed(const QString &source, const QString &typed);
    bool nameUsable(const QString &name);
    void storeFailed(const store::StoreError &error);
    void nameStoreFailed(const QString &name, const store::StoreError &error);

    Prompter *m_prompter;
    // Stays CGS until setUnitSystem is called; SetupWindow sets it from the station page and keeps
    // it updated through unitSystemChanged.
    int m_unitSystem = sequences::UnitSystem::CGS;
    store::DatabaseConnection *m_connection;
    std::unique_ptr<sequences::SequenceStore> m_store;
    sequences::SequenceDocument m_document;
    bool m_showing = false;

    QLabel *m_storeError;
    QListWidget *m_lstSeqName;
    QTableView *m_steps;
    RampGridView *m_ramp;
    StepBuilderFrame *m_frameRamp;
    QLineEdit *m_txtTimeBefRead;
    QLineEdit *m_txtSampleInterval;
    QComboBox *m_cmbSampleRate;
    QLineEdit *m_txtNoSampleAve;
    QLineEdit *m_txtShutDownATime;
    QLineEdit *m_txtShutDownVisc;
    QPushButton *m_cmdNew;
    QPushButton *m_cmdSaveas;
    QPushButton *m_cmdDelete;
    QPushButton *m_cmdSaveChange;
    QPushButton *m_cmdInsertStep;
    QPushButton *m_cmdDeleteStep;
    QPushButton *m_cmdBuilder;
    QPushButton *m_cmdReturn;
};
