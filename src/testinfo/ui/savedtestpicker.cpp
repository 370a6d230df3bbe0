/*
 * Builds the shared dialog for picking a stored test by name: a read-only list filled from
 * TestInfoStore, a name box, and OK and Cancel buttons. The list and the box stay in step.
 * Choosing a row copies its name into the box, and typing in the box moves the highlight to the
 * row with exactly that name. m_followingName marks highlight moves made from the box so that they
 * do not copy a name back. Every non-spontaneous show rereads the list, and subclasses act on OK
 * and double-click through chosenName().
 */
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

using namespace store;
using namespace testinfo;

SavedTestPicker::SavedTestPicker(DatabaseConnection *connection, const QString &caption, QWidget *parent)
    : QDialog(parent),
      m_store(connection)
{
    setWindowTitle(caption);

    m_listLabel = new QLabel(QStringLiteral("Please select saved test name:"), this);
    m_listLabel->setObjectName(QStringLiteral("Label1"));
    m_testGrid = new QTableWidget(0, 3, this);
    m_testGrid->setObjectName(QStringLiteral("MSFlexGrid1"));
    m_testGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Test\nName"), QStringLiteral("Test\nTime"), QStringLiteral("Researcher\nName")});
    for (int c = 0; c < 3; ++c)
        m_testGrid->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_testGrid->horizontalHeader()->setMinimumHeight(40);
    m_testGrid->horizontalHeader()->setDefaultSectionSize(120);
    m_testGrid->horizontalHeader()->setStretchLastSection(true);
    m_testGrid->verticalHeader()->hide();
    m_testGrid->setWordWrap(true);
    // Rows are chosen here, never edited.
    m_testGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_testGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_testGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_nameLabel = new QLabel(QStringLiteral("or, please input your test result name:"), this);
    m_nameLabel->setObjectName(QStringLiteral("Label2"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtSeqName"));
    m_nameLabel->setBuddy(m_name);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOk"));
    // OK is the default button, so Enter in the name box presses it.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));

    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    m_buttons->addWidget(m_ok);
    m_buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listLabel);
    layout->addWidget(m_testGrid, 1);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_name);
    layout->addLayout(m_buttons);
    resize(420, 360);

    // The highlighted row and the name box always name the same test: a
    // row reached by click or keys fills the box, a typed name highlights
    // its row (or none).
    connect(m_testGrid, &QTableWidget::cellClicked, this, [this](int row, int) { takeRowName(row); });
    connect(m_testGrid, &QTableWidget::currentCellChanged, this, [this](int row, int) {
        // Moves made by highlightRowOfName are skipped, because copying the row name back would
        // rewrite the box while its textChanged is still being handled. A row of -1 means the
        // highlight was cleared.
        if (!m_followingName && row >= 0)
            takeRowName(row);
    });
    connect(m_name, &QLineEdit::textChanged, this, &SavedTestPicker::highlightRowOfName);
    connect(m_testGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // The name is taken before the subclass hook runs, so chosenName() already returns the
        // double-clicked test.
        takeRowName(row);
        rowDoubleClicked();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SavedTestPicker::refill()
{
    // Emptied first, so a failed read leaves an empty list rather than stale rows.
    m_testGrid->setRowCount(0);
    QVector<SavedTestListing> list;
    try {
        list = m_store.list();
    } catch (const StoreError &e) {
        // A failed read is reported in a message box, and the list stays empty.
        showMessage(e.text());
        return;
    }
    m_testGrid->setRowCount(int(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const SavedTestListing &t = list.at(i);
        m_testGrid->setItem(i, 0, new QTableWidgetItem(t.name));
        // The time is shown in the user's locale, short format.
        m_testGrid->setItem(i, 1, new QTableWidgetItem(QLocale().toString(t.time, QLocale::ShortFormat)));
        m_testGrid->setItem(i, 2, new QTableWidgetItem(t.researcher));
    }
    // After a refill, a name already in the box highlights its row again, or clears the highlight
    // if that test has gone.
    highlightRowOfName(m_name->text());
}

void SavedTestPicker::highlightRowOfName(const QString &name)
{
    // Held for the whole search so that the currentCellChanged raised by setCurrentCell below does
    // not copy a name back into the box.
    m_followingName = true;
    int found = -1;
    for (int r = 0; r < m_testGrid->rowCount() && found < 0; ++r) {
        // The match must be exact, and the first matching row wins. For example, typing "Run"
        // while only "Run2" is stored highlights nothing.
        if (const QTableWidgetItem *item = m_testGrid->item(r, 0); item && item->text() == name)
            found = r;
    }
    if (found >= 0) {
        m_testGrid->setCurrentCell(found, 0);
    } else {
        // With no match, there is no current cell and no selection, so no row suggests a test the
        // box does not name.
        m_testGrid->setCurrentCell(-1, -1);
        m_testGrid->clearSelection();
    }
    m_followingName = false;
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
    // A row without an item leaves the box unchanged.
    if (const QTableWidgetItem *item = m_testGrid->item(row, 0))
        m_name->setText(item->text());
}

QString SavedTestPicker::chosenName() const
{
    return m_name->text();
}

void SavedTestPicker::clearChosenName()
{
    m_name->clear();
}

void SavedTestPicker::showMessage(const QString &text)
{
    TestInfoBoxes::inform(this, windowTitle(), text);
}
