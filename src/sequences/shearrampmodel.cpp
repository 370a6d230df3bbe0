/*
 * Table model for the shear-ramp grid: one column of exactly Rows text cells, numbered from 1 in
 * the vertical header. setCells replaces every cell as a model reset without raising edited().
 * setData changes one cell and raises dataChanged and edited() only when the text really differs.
 */
#include "shearrampmodel.h"

namespace sequences {

ShearRampModel::ShearRampModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Starting from an empty list pads to Rows blanks, so data() and setData() can index m_cells
    // by any row without a size check.
    setCells({});
}

int ShearRampModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Rows;
}

int ShearRampModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant ShearRampModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_cells.at(index.row());
    return {};
}

QVariant ShearRampModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return QStringLiteral("Shear Rate");
    // Vertical header: section 0 shows as "1", matching the ramp step number.
    return QString::number(section + 1);
}

Qt::ItemFlags ShearRampModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool ShearRampModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const QString text = value.toString();
    // Storing the same text again reports success but raises no edited(), so re-entering a value
    // is not a change.
    if (m_cells.at(index.row()) == text)
        return true;
    m_cells[index.row()] = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    emit edited();
    return true;
}

void ShearRampModel::setCells(const QStringList &cells)
{
    beginResetModel();
    // At most Rows cells are kept: a list of 45 loses its last 5, and a list of 3 gets 37 blanks
    // appended.
    m_cells = cells.mid(0, Rows);
    while (m_cells.size() < Rows)
        m_cells.append(QString());
    endResetModel();
}

} // namespace sequences
