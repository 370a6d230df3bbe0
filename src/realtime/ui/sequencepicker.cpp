/*
 * A dialog lists the database's test sequence names so one can be picked. OK, or a double-click on
 * an item, emits sequenceSelected with the current item's text, or an empty string when nothing is
 * selected; Cancel rejects the dialog. The list is filled once during construction, and a read
 * failure is shown in a label under the list.
 */
#include "sequencepicker.h"
#include "store/sequenceinfotable.h"
#include "store/storeerror.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace store;

SequencePicker::SequencePicker(DatabaseConnection *connection, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SequencePicker"));
    setWindowTitle(QStringLiteral("Naming the Test"));
    auto *prompt = new QLabel(QStringLiteral("Please select available test sequence name:"), this);
    lstSeqName = new QListWidget(this);
    lstSeqName->setObjectName(QStringLiteral("lstSeqName"));
    prompt->setBuddy(lstSeqName);
    lblProblem = new QLabel(this);
    lblProblem->setObjectName(QStringLiteral("lblProblem"));
    lblProblem->setWordWrap(true);
    lblProblem->hide();
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(lstSeqName, 1);
    layout->addWidget(lblProblem);
    layout->addLayout(buttons);
    resize(360, 320);

    // OK only emits the signal; it neither accepts nor closes the dialog.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        const QListWidgetItem *item = lstSeqName->currentItem();
        emit sequenceSelected(item ? item->text() : QString());
    });
    // A double-click goes through cmdOK, so both paths emit the same signal.
    connect(lstSeqName, &QListWidget::itemDoubleClicked, cmdOK, &QPushButton::click);
    // Closed, not hidden: its opener raises a picker it still has rather than
    // making another, and a hidden one would never come back.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    fill(connection);
}

void SequencePicker::fill(DatabaseConnection *connection)
{
    try {
        // Only StoreError is caught; the list then stays empty and the reason is shown in
        // lblProblem.
        lstSeqName->addItems(SequenceInfoTable(connection).sequenceNames());
    } catch (const StoreError &e) {
        lblProblem->setText(QStringLiteral("The test sequences could not be read: %1").arg(e.description()));
        lblProblem->show();
    }
    // The first row is preselected only when names were loaded, so OK gives a name without the
    // user choosing one.
    if (lstSeqName->count() > 0)
        lstSeqName->setCurrentRow(0);
}
