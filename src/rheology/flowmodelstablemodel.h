#pragma once
#include "rampanalysis.h"
#include "sequences/unitsystem.h"
#include <QAbstractTableModel>
#include <QMap>
#include <QStringList>

namespace rheology {

// Flow-model values in a unit system: factors from the fits' units
// (dyn/cm², poise, dyn·s^n/cm²) and the unit labels.
struct FlowUnits
{
    double stress = 1;
    double plasticViscosity = 100;
    double consistency = 1;
    QString stressUnit;      // "dyn/cm2", "lbf/100 ft2", "Pa"
    QString viscosityUnit;   // "cP", "cP", "mPa-s"
    QString consistencyUnit; // "dyn-s^n/cm2", "lbf-s^n/100 ft2", "Pa-s^n"
};
FlowUnits flowUnitsFor(int unitSystem);

enum class FlowModelKind { Bingham, HerschelBulkley };

// The command line's columns: names, then one line's fields for a ramp
// (numbers to 6 significant digits, the _ci95 fields the half-widths,
// every field but the ramp empty when the fit failed).
QStringList flowModelCsvHeader(FlowModelKind model);
QStringList flowModelCsvFields(const RampResult &result, FlowModelKind model, int unitSystem);
// Unit of each CSV column after the ramp's (empty for n and R²).
QStringList flowModelCsvUnits(FlowModelKind model, int unitSystem);

// The "Flow models" table beside the ramp results: one row per ramp with a
// result, Bingham then Herschel-Bulkley. Parameters read "value ± half-width
// of the 95 % interval"; a fit that failed says why in its first column.
class FlowModelsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColRamp,
        ColBinghamYield,
        ColPlasticViscosity,
        ColBinghamRSquared,
        ColBinghamError,
        ColHbYield,
        ColHbConsistency,
        ColHbFlowIndex,
        ColHbRSquared,
        ColHbError,
        ColumnCount
    };

    explicit FlowModelsTableModel(QObject *parent = nullptr);

    void setUnitSystem(int unitSystem);
    int unitSystem() const { return m_unitSystem; }
    void clear();
    // Every result of an evaluation, replacing what was shown.
    void showEvaluation(const RampEvaluation &evaluation, int unitSystem);
    // Some results of a live evaluation: rows of these ramps are added or
    // replaced, rows beyond lastRamp dropped; nothing when !anyResult.
    void showResults(int lastRamp, bool anyResult, const QVector<RampResult> &results, int unitSystem);

    int rampAt(int row) const;
    QString cellText(int row, int column) const;
    QString headerText(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int m_unitSystem = sequences::UnitSystem::CGS;
    QMap<int, RampResult> m_results; // by ramp number
    QVector<int> m_ramps;            // row -> ramp number
};

} // namespace rheology
