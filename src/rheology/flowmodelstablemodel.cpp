/*
 * Presents each ramp's Bingham and Herschel-Bulkley fits as rows of a Qt table model and as CSV
 * rows, converting the fits' dyn/cm² values into the chosen unit system. flowUnitsFor supplies the
 * factors and unit names that the cells, headers and CSV all read. The model keeps m_results keyed
 * by ramp number and m_ramps as the row order. m_ramps must stay ascending and hold exactly the
 * keys of m_results, because cellText dereferences the lookup without a check. showEvaluation
 * rebuilds everything with a model reset, while showResults updates the table row by row.
 */
#include "flowmodelstablemodel.h"
#include "numberformat.h"

using namespace sequences;

namespace rheology {

namespace {

// 100 / kDynPerLbf100 ≈ 0.2089 converts dyn/cm² to lbf/100 ft², so 10 dyn/cm² shows as 2.089.
constexpr double kDynPerLbf100 = 478.8; // dyn/cm² per lbf/100 ft², times 100

// Six significant digits, with %g switching to exponent form for very large or very small values;
// for example, 0.123456789 becomes 0.123457.
QString csvNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// "10.03 ± 0.42": the value to 4 significant digits, the half-width to 2.
QString estimateText(const FlowEstimate &e, double factor)
{
    return QStringLiteral("%1 ± %2").arg(QString::number(e.value * factor, 'g', 4),
                                         QString::number(e.ci95 * factor, 'g', 2));
}

QString statusText(FlowFitStatus status)
{
    return QString::fromLatin1(flowFitStatusText(status));
}

} // namespace

// A dyn/cm² value is multiplied by stress, and a K by consistency, for display: about 0.2089 for
// EI, and 0.1 for SI since 1 Pa = 10 dyn/cm². Any other system keeps the FlowUnits default factors
// and dyn/cm² names. plasticViscosity is never assigned here, so every system uses its default.
FlowUnits flowUnitsFor(int unitSystem)
{
    FlowUnits u;
    switch (unitSystem) {
    case UnitSystem::EI:
        u.stress = u.consistency = 100 / kDynPerLbf100;
        u.stressUnit = QStringLiteral("lbf/100 ft2");
        u.viscosityUnit = QStringLiteral("cP");
        u.consistencyUnit = QStringLiteral("lbf-s^n/100 ft2");
        break;
    case UnitSystem::SI:
        u.stress = u.consistency = 0.1;
        u.stressUnit = QStringLiteral("Pa");
        u.viscosityUnit = QStringLiteral("mPa-s");
        u.consistencyUnit = QStringLiteral("Pa-s^n");
        break;
    default:
        u.stressUnit = QStringLiteral("dyn/cm2");
        u.viscosityUnit = QStringLiteral("cP");
        u.consistencyUnit = QStringLiteral("dyn-s^n/cm2");
        break;
    }
    return u;
}

// CSV column names with the ramp first; flowModelCsvUnits and flowModelCsvFields follow the same
// order.
QStringList flowModelCsvHeader(FlowModelKind model)
{
    if (model == FlowModelKind::Bingham)
        return {QStringLiteral("ramp"),
                QStringLiteral("yield_stress"),
                QStringLiteral("yield_stress_ci95"),
                QStringLiteral("plastic_viscosity"),
                QStringLiteral("plastic_viscosity_ci95"),
                QStringLiteral("r2")};
    return {QStringLiteral("ramp"),
            QStringLiteral("yield_stress"),
            QStringLiteral("yield_stress_ci95"),
            QStringLiteral("k"),
            QStringLiteral("k_ci95"),
            QStringLiteral("n"),
            QStringLiteral("n_ci95"),
            QStringLiteral("r2")};
}

// One unit per column after the ramp (5 for Bingham, 7 for H-B); R² and n have no unit and get
// empty strings.
QStringList flowModelCsvUnits(FlowModelKind model, int unitSystem)
{
    const FlowUnits u = flowUnitsFor(unitSystem);
    if (model == FlowModelKind::Bingham)
        return {u.stressUnit, u.stressUnit, u.viscosityUnit, u.viscosityUnit, QString()};
    return {u.stressUnit, u.stressUnit, u.consistencyUnit, u.consistencyUnit, QString(), QString(), QString()};
}

// A ramp whose fit failed still gets a row: its number followed by 5 or 7 empty fields, so every
// row keeps the header's width.
QStringList flowModelCsvFields(const RampResult &result, FlowModelKind model, int unitSystem)
{
    const FlowUnits u = flowUnitsFor(unitSystem);
    QStringList fields{QString::number(result.rampNo)};
    if (model == FlowModelKind::Bingham) {
        const BinghamFit &b = result.flowModels.bingham;
        if (!b.fitted())
            return fields + QStringList(5, QString());
        return fields
            + QStringList{csvNumber(b.yieldStress.value * u.stress), csvNumber(b.yieldStress.ci95 * u.stress),
                          csvNumber(b.plasticViscosity.value * u.plasticViscosity),
                          csvNumber(b.plasticViscosity.ci95 * u.plasticViscosity), csvNumber(b.rSquared)};
    }
    const HerschelBulkleyFit &h = result.flowModels.herschelBulkley;
    if (!h.fitted())
        return fields + QStringList(7, QString());
    return fields
        + QStringList{csvNumber(h.yieldStress.value * u.stress),
                      csvNumber(h.yieldStress.ci95 * u.stress),
                      csvNumber(h.consistency.value * u.consistency),
                      csvNumber(h.consistency.ci95 * u.consistency),
                      csvNumber(h.flowIndex.value),
                      csvNumber(h.flowIndex.ci95),
                      csvNumber(h.rSquared)};
}

FlowModelsTableModel::FlowModelsTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// Does nothing when the system is unchanged. Otherwise every header and every displayed cell
// changes, since all of them read the factors when asked for their text.
void FlowModelsTableModel::setUnitSystem(int unitSystem)
{
    if (unitSystem == m_unitSystem)
        return;
    m_unitSystem = unitSystem;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!m_ramps.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_ramps.size()) - 1, ColumnCount - 1), {Qt::DisplayRole});
}

void FlowModelsTableModel::clear()
{
    // The reset clears both containers together, which keeps m_ramps and m_results in step.
    beginResetModel();
    m_results.clear();
    m_ramps.clear();
    endResetModel();
}

// Rebuilds from scratch, leaving out ramps past evaluation.lastRamp; a duplicated rampNo keeps its
// later result. The headers are announced after the reset because the unit system may have changed
// inside it.
void FlowModelsTableModel::showEvaluation(const RampEvaluation &evaluation, int unitSystem)
{
    beginResetModel();
    m_unitSystem = unitSystem;
    m_results.clear();
    for (const RampResult &r : evaluation.results)
        if (r.rampNo <= evaluation.lastRamp)
            m_results.insert(r.rampNo, r);
    // The row order is the key order of m_results; the binary search in showResults relies on it
    // being ascending.
    m_ramps = QVector<int>(m_results.keyBegin(), m_results.keyEnd());
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// Incremental update. Without anyResult the table stays as it is. Otherwise rows past lastRamp are
// removed from the end, changed ramps are updated in place and new ones are inserted at their
// sorted position, each with its own model signals instead of a reset.
void FlowModelsTableModel::showResults(int lastRamp, bool anyResult, const QVector<RampResult> &results, int unitSystem)
{
    if (!anyResult)
        return;
    setUnitSystem(unitSystem);
    // Rows past the last ramp go (only odd data lowers it).
    while (!m_ramps.isEmpty() && m_ramps.last() > lastRamp) {
        const int row = int(m_ramps.size()) - 1;
        beginRemoveRows({}, row, row);
        m_results.remove(m_ramps.last());
        m_ramps.removeLast();
        endRemoveRows();
    }
    // For example, with rows 1, 2, 4 and lastRamp 3, row 4 is removed above. A result for ramp 3
    // then gets lower_bound at the end, row 2, and is inserted there, giving 1, 2, 3.
    for (const RampResult &r : results) {
        if (r.rampNo > lastRamp)
            continue;
        const auto at = std::lower_bound(m_ramps.begin(), m_ramps.end(), r.rampNo);
        const int row = int(at - m_ramps.begin());
        if (at != m_ramps.end() && *at == r.rampNo) {
            // An unchanged result emits nothing, so repeating a call with the same data causes no
            // repaint.
            if (m_results.value(r.rampNo) == r)
                continue;
            m_results.insert(r.rampNo, r);
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
        } else {
            beginInsertRows({}, row, row);
            m_ramps.insert(row, r.rampNo);
            m_results.insert(r.rampNo, r);
            endInsertRows();
        }
    }
}

// Returns 0 for a row outside the table.
int FlowModelsTableModel::rampAt(int row) const
{
    return row >= 0 && row < m_ramps.size() ? m_ramps[row] : 0;
}

QString FlowModelsTableModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_ramps.size())
        return {};
    // Dereferenced without a check: every entry of m_ramps must have an entry in m_results, and
    // both update paths keep that true.
    const RampResult &r = *m_results.constFind(m_ramps[row]);
    const FlowUnits u = flowUnitsFor(m_unitSystem);
    const BinghamFit &b = r.flowModels.bingham;
    const HerschelBulkleyFit &h = r.flowModels.herschelBulkley;
    switch (column) {
    case ColRamp:
        return QString::number(r.rampNo);
    case ColBinghamYield:
        // An unfitted model's yield column carries its status text, and its other columns stay
        // blank.
        return b.fitted() ? estimateText(b.yieldStress, u.stress) : statusText(b.status);
    case ColPlasticViscosity:
        return b.fitted() ? estimateText(b.plasticViscosity, u.plasticViscosity) : QString();
    case ColBinghamRSquared:
        return b.fitted() ? formatNumber(b.rSquared, QStringLiteral("0.0000")) : QString();
    case ColBinghamError:
        // The standard error is a stress, so it scales by the stress factor and shows three
        // significant digits.
        return b.fitted() ? QString::number(b.residualStdError * u.stress, 'g', 3) : QString();
    case ColHbYield:
        return h.fitted() ? estimateText(h.yieldStress, u.stress) : statusText(h.status);
    case ColHbConsistency:
        return h.fitted() ? estimateText(h.consistency, u.consistency) : QString();
    case ColHbFlowIndex:
        // n has no unit, so its factor is 1.
        return h.fitted() ? estimateText(h.flowIndex, 1) : QString();
    case ColHbRSquared:
        return h.fitted() ? formatNumber(h.rSquared, QStringLiteral("0.0000")) : QString();
    case ColHbError:
        return h.fitted() ? QString::number(h.residualStdError * u.stress, 'g', 3) : QString();
    default:
        return {};
    }
}

QString FlowModelsTableModel::headerText(int column) const
{
    const FlowUnits u = flowUnitsFor(m_unitSystem);
    switch (column) {
    case ColRamp:
        return QStringLiteral("Seq.\nStep");
    case ColBinghamYield:
        return QStringLiteral("Bingham\nYield Stress\n(%1)").arg(u.stressUnit);
    case ColPlasticViscosity:
        return QStringLiteral("Bingham\nPlastic Visc.\n(%1)").arg(u.viscosityUnit);
    case ColBinghamRSquared:
        return QStringLiteral("Bingham\n(R^2)");
    case ColBinghamError:
        return QStringLiteral("Bingham\nStd. Error\n(%1)").arg(u.stressUnit);
    case ColHbYield:
        return QStringLiteral("H-B\nYield Stress\n(%1)").arg(u.stressUnit);
    case ColHbConsistency:
        return QStringLiteral("H-B\nK\n(%1)").arg(u.consistencyUnit);
    case ColHbFlowIndex:
        return QStringLiteral("H-B\nn");
    case ColHbRSquared:
        return QStringLiteral("H-B\n(R^2)");
    case ColHbError:
        return QStringLiteral("H-B\nStd. Error\n(%1)").arg(u.stressUnit);
    default:
        return {};
    }
}

int FlowModelsTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : int(m_ramps.size());
}

int FlowModelsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FlowModelsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    // Every column except the ramp number gets the same tooltip.
    if (role == Qt::ToolTipRole && index.column() != ColRamp)
        return QStringLiteral("value ± half-width of the 95 % confidence interval");
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant FlowModelsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal headers in range get custom text and alignment; everything else falls back
    // to the base class.
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        if (role == Qt::DisplayRole)
            return headerText(section);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace rheology
