/*
 * Backs the additives table of the test information forms with a fixed grid of plain text cells.
 * The constructor gives every cell an item, so setCells can write into the cells directly and
 * cells() can read them back row by row into AdditiveCells. Editing goes through a frameless line
 * edit capped at the entry's text column width. Callers run commitPendingEdit before reading, so
 * that text still in an open editor reaches its cell.
 */
#include "additivesgrid.h"
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

using namespace testinfo;

namespace {

class CellEditorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("txtOverlap"));
        editor->setFrame(false);
        // Caps typed text at TestInfoEntry::TextColumnWidth, the same limit the form's text fields
        // use.
        editor->setMaxLength(TestInfoEntry::TextColumnWidth);
        return editor;
    }
};

enum Column { Name, Concentration, Unit, LotNo, ColumnCount };

} // namespace

AdditivesGrid::AdditivesGrid(QWidget *parent) : QTableWidget(TestInfoEntry::AdditiveRows, ColumnCount, parent)
{
    setObjectName(QStringLiteral("MSFlexGrid1"));
    setHorizontalHeaderLabels({QStringLiteral("Additive Name"), QStringLiteral("Concentration"),
                               QStringLiteral("Units"), QStringLiteral("Lot Number")});
    for (int c = 0; c < ColumnCount; ++c)
        horizontalHeaderItem(c)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumHeight(27);
    horizontalHeader()->setDefaultSectionSize(107);
    horizontalHeader()->setStretchLastSection(true);
    setItemDelegate(new CellEditorDelegate(this));
    // CurrentChanged opens an editor as soon as a cell becomes current, and AnyKeyPressed lets
    // typing start an edit without a double-click.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every cell gets an item up front because setCells dereferences item(r, c) without a null
    // check.
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < ColumnCount; ++c)
            setItem(r, c, new QTableWidgetItem);
    }
}

QVector<TestInfoEntry::AdditiveCells> AdditivesGrid::cells() const
{
    QVector<TestInfoEntry::AdditiveCells> out(rowCount());
    for (int r = 0; r < rowCount(); ++r) {
        // A cell without an item reads as an empty string.
        auto text = [&](int c) { return item(r, c) ? item(r, c)->text() : QString(); };
        out[r] = TestInfoEntry::AdditiveCells{text(Name), text(Concentration), text(Unit), text(LotNo)};
    }
    return out;
}

void AdditivesGrid::setCells(const QVector<TestInfoEntry::AdditiveCells> &cells)
{
    for (int r = 0; r < rowCount(); ++r) {
        // Rows past the end of the given vector are blanked with a default AdditiveCells, and
        // entries past rowCount are ignored. For example, three entries fill rows 0 to 2 and clear
        // every row after them.
        const TestInfoEntry::AdditiveCells c = r < cells.size() ? cells.at(r) : TestInfoEntry::AdditiveCells{};
        item(r, Name)->setText(c.name);
        item(r, Concentration)->setText(c.concentration);
        item(r, Unit)->setText(c.unit);
        item(r, LotNo)->setText(c.lotNo);
    }
}

void AdditivesGrid::commitPendingEdit()
{
    // Only an edit in progress has an editor to commit; in any other state the call does nothing.
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        // commitData writes the editor's text into the item before closeEditor removes the editor,
        // so the typed text is kept.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
