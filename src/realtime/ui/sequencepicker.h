#pragma once
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
namespace store {
class DatabaseConnection;
}
// "Naming the Test": picks one of the stored test sequences for a unit.
// OK raises sequenceSelected with the chosen name; Cancel closes the picker.
class SequencePicker : public QDialog
{
    Q_OBJECT
public:
    explicit SequencePicker(store::DatabaseConnection *connection, QWidget *parent = nullptr);

signals:
    void sequenceSelected(const QString &name);

private:
    void fill(store::DatabaseConnection *connection);

    QListWidget *lstSeqName;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    QLabel *lblProblem; // shown only when the names could not be read
};
