#include "savedtestpicker.h"
#include "messageboxes.h"
#include "store/storeerror.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

SavedTestPicker::SavedTestPicker(DatabaseConnection *connection, const QString &caption, QWidget *parent)
    : QDialog(parent), m_store(connection)
{
    setWindowTitle(caption);

    listLabel = new QLabel(QStringLiteral("Please select saved test name:"), this);
    listLabel->setObjectName(QStringLiteral("Label1"));
    testGrid = new QTableWidget(0, 3, this);
    testGrid->setObjectName(QStringLiteral("MSFlexGrid1"));
    testGrid->setHorizontalHeaderLabels({QStringLiteral("Test\nName"), QStringLiteral("Test\nTime"),
                                            QStringLiteral("Researcher\nName")});
    for (int c = 0; c < 3; ++c)
        testGrid->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    testGrid->horizontalHeader()->setMinimumHeight(40);
    testGrid->horizontalHeader()->setDefaultSectionSize(120);
    testGrid->horizontalHeader()->setStretchLastSection(true);
    testGrid->verticalHeader()->hide();
    testGrid->setWordWrap(true);
    testGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    testGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    testGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    nameLabel = new QLabel(QStringLiteral("or, please input your test result name:"), this);
    nameLabel->setObjectName(QStringLiteral("Label2"));
    txtSeqName = new QLineEdit(this);
    txtSeqName->setObjectName(QStringLiteral("txtSeqName"));
    nameLabel->setBuddy(txtSeqName);
    cmdOk = new QPushButton(QStringLiteral("&OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    m_buttons->addWidget(cmdOk);
    m_buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(testGrid, 1);
    layout->addWidget(nameLabel);
    layout->addWidget(txtSeqName);
    layout->addLayout(m_buttons);
    resize(420, 360);

    connect(testGrid, &QTableWidget::cellClicked, this, [this](int row, int) { takeRowName(row); });
    connect(testGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        takeRowName(row);
        rowDoubleClicked();
    });
    connect(cmdOk, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SavedTestPicker::refill()
{
    testGrid->setRowCount(0);
    QVector<SavedTestListing> list;
    try {
        list = m_store.list();
    } catch (const StoreError &e) {
        showMessage(e.text());
        return;
    }
    testGrid->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const SavedTestListing &t = list.at(i);
        testGrid->setItem(i, 0, new QTableWidgetItem(t.name));
        testGrid->setItem(i, 1, new QTableWidgetItem(QLocale().toString(t.time, QLocale::ShortFormat)));
        testGrid->setItem(i, 2, new QTableWidgetItem(t.researcher));
    }
    if (!list.isEmpty())
        testGrid->setCurrentCell(0, 0);
}

void SavedTestPicker::showEvent(QShowEvent *event)
{
    // Tests stored or deleted since the last showing appear at once.
    if (!event->spontaneous())
        refill();
    QDialog::showEvent(event);
}

void SavedTestPicker::takeRowName(int row)
{
    if (const QTableWidgetItem *item = testGrid->item(row, 0))
        txtSeqName->setText(item->text());
}

QString SavedTestPicker::chosenName() const
{
    return txtSeqName->text();
}

void SavedTestPicker::showMessage(const QString &text)
{
    TestInfoBoxes::inform(this, windowTitle(), text);
}
