/*
 * Fills the ramp results grid: one row per ramp up to the last ramp, each row's cells kept as
 * display text in m_cells under the ramp number. showEvaluation and showResults size the rows with
 * setRampRowCount and then hand each result to writeResult. writeResult formats the result through
 * fillRow and signals only rows whose text changed. Temperature is shown in Celsius for SI, and
 * consistencies are converted by kDynPerLbf100 in every unit system. setResultsGridHeader rebuilds
 * the header lines for a unit system and cuts the table back to one row.
 */
#include "resultstablemodel.h"
#include "numberformat.h"

using namespace sequences;

namespace rheology {

namespace {
constexpr double kDynPerLbf100 = 478.8; // dyn/cm² per lbf/100 ft², times 100

QString consistencyText(double value, int unitSystem)
{
    // Example: 4.788 dyn·s^n/cm² becomes 100·4.788/478.8 = 1, shown as "1.0000" in CGS and
    // "0001.0" otherwise.
    return formatNumber(100 * value / kDynPerLbf100,
                        unitSystem == UnitSystem::CGS ? QStringLiteral("0.0000") : QStringLiteral("0000.0"));
}

double displayTemperature(double fahrenheit, int unitSystem)
{
    // Example: 212 °F shows as 100 in SI.
    return unitSystem == UnitSystem::SI ? (fahrenheit - 32) / 1.8 : fahrenheit;
}
} // namespace

ResultsTableModel::ResultsTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Built for the default m_unitSystem until setResultsGridHeader is called.
    for (int c = 0; c < ColumnCount; ++c)
        m_header.append(headerLinesFor(c, m_unitSystem));
}

QStringList ResultsTableModel::headerLinesFor(int column, int unitSystem)
{
    const QString consistencyUnit[] = {QStringLiteral("lbf-s^n"), QStringLiteral("/100 ft2")};
    switch (column) {
    case ColRamp:
        return {QStringLiteral("Seq."), QStringLiteral("Step")};
    case ColTime:
        return {QStringLiteral("Time "), QStringLiteral("(Min)")};
    case ColTemp:
        return {QStringLiteral("Temp"), unitSystem == UnitSystem::SI ? QStringLiteral("(C°)") : QStringLiteral("(F°)")};
    case ColNPrime:
        return {QStringLiteral("n'")};
    case ColKPrime:
        return {QStringLiteral("K' "), consistencyUnit[0], consistencyUnit[1]};
    case ColRSquared:
        return {QStringLiteral("Coef."), QStringLiteral("Detn."), QStringLiteral("(R^2)")};
    case ColKv:
        return {QStringLiteral("Kv"), consistencyUnit[0], consistencyUnit[1]};
    case ColKSlot:
        return {QStringLiteral("K'slot"), consistencyUnit[0], consistencyUnit[1]};
    case ColVisc40:
        return {QStringLiteral("Visc"), QStringLiteral("@40 1/S (cP)")};
    case ColVisc100:
        return {QStringLiteral("Visc"), QStringLiteral("@100 1/S (cP)")};
    case ColVisc170:
        return {QStringLiteral("Visc"), QStringLiteral("@170 1/S (cP)")};
    case ColPH:
        return {QStringLiteral("pH")};
    default:
        return {};
    }
}

void ResultsTableModel::setResultsGridHeader(int unitSystem)
{
    m_unitSystem = unitSystem;
    for (int c = 0; c < ColumnCount; ++c)
        m_header[c] = headerLinesFor(c, unitSystem);
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // Only ramp 1's cells survive this; later rows return when results are shown again.
    setRampRowCount(1);
}

void ResultsTableModel::setRampRowCount(int rows)
{
    rows = qMax(0, rows);
    // A negative count clamps to 0, and an equal count signals nothing.
    if (rows == m_rows)
        return;
    if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        // Cells are keyed by ramp number, so every key above the new row count is dropped before
        // endRemoveRows lets views read again.
        m_cells.erase(m_cells.upperBound(rows), m_cells.end());
        m_rows = rows;
        endRemoveRows();
    } else {
        // New rows have no cells and show empty text until writeResult fills them.
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
}

bool ResultsTableModel::fillRow(RowCells &cells, const RampResult &r, int unitSystem)
{
    const bool knownUnits =
        unitSystem == UnitSystem::CGS || unitSystem == UnitSystem::EI || unitSystem == UnitSystem::SI;
    // An accepted result in an unknown unit system leaves the row untouched; a rejected one is
    // still written.
    if (r.accepted && !knownUnits)
        return false;
    cells[ColRamp] = QString::number(r.rampNo);
    // Minutes rounded to a whole number with the point kept: 150 s gives 2.5, which rounds to
    // "3.".
    cells[ColTime] = formatNumber(r.closingTime / 60, QStringLiteral("#."));
    cells[ColTemp] = formatNumber(displayTemperature(r.temperature, unitSystem), QStringLiteral("###"));
    cells[ColNPrime] = formatNumber(r.nPrime, QStringLiteral("0.0000"));
    if (!r.accepted) {
        for (int c = ColKPrime; c <= ColVisc170; ++c)
            cells[c] = QStringLiteral("N/A");
        return true;
    }
    cells[ColKPrime] = consistencyText(r.kPrime, unitSystem);
    cells[ColRSquared] = formatNumber(r.rSquared, QStringLiteral("0.0000"));
    cells[ColKv] = consistencyText(r.kv, unitSystem);
    cells[ColKSlot] = consistencyText(r.kSlot, unitSystem);
    cells[ColVisc40] = formatNumber(r.visc40, QStringLiteral("#"));
    cells[ColVisc100] = formatNumber(r.visc100, QStringLiteral("#"));
    cells[ColVisc170] = formatNumber(r.visc170, QStringLiteral("#"));
    cells[ColPH] = formatNumber(r.pH, QStringLiteral("#0.0"));
    return true;
}

void ResultsTableModel::writeResult(const RampResult &result, int unitSystem)
{
    // Ramps outside 1..m_rows are dropped, so the rows must be sized first, as showResults does.
    if (result.rampNo < 1 || result.rampNo > m_rows)
        return;
    RowCells cells = m_cells.value(result.rampNo);
    if (!fillRow(cells, result, unitSystem))
        return;
    // Unchanged text emits no dataChanged, so repeated live updates leave the view alone.
    if (cells == m_cells.value(result.rampNo))
        return;
    m_cells.insert(result.rampNo, cells);
    const int row = result.rampNo - 1;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
}

void ResultsTableModel::showEvaluation(const RampEvaluation &evaluation, int unitSystem)
{
    // Without results the table is left as it was, since showResults returns at once.
    showResults(evaluation.lastRamp, !evaluation.results.isEmpty(), evaluation.results, unitSystem);
}

void ResultsTableModel::showResults(int lastRamp, bool anyResult, const QVector<RampResult> &results, int unitSystem)
{
    if (!anyResult)
        return;
    // Ramps without results, which have fewer than 3 points, stay as empty rows.
    setRampRowCount(lastRamp);
    for (const RampResult &r : results)
        writeResult(r, unitSystem);
}

QString ResultsTableModel::cellText(int rampNo, int column) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    const auto it = m_cells.constFind(rampNo);
    // Takes a ramp number, not a row: data passes row + 1. An unknown ramp or column gives empty
    // text.
    return it == m_cells.constEnd() ? QString() : (*it)[column];
}

ResultsTableModel::RowCells ResultsTableModel::rowCells(int rampNo) const
{
    return m_cells.value(rampNo);
}

int ResultsTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : m_rows;
}

int ResultsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row() + 1, index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        if (role == Qt::DisplayRole)
            return headerText(section);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace rheology
