#pragma once
#include <QTabWidget>

class QTableView;

namespace rheology {

class FlowModelsTableModel;

// The ramp results grid on a "Results" tab with the "Flow models" table on
// the tab beside it; the unit window and the main window show their
// results through it.
class ResultsTabs : public QTabWidget
{
    Q_OBJECT
public:
    // Takes resultsGrid onto the first tab. flowModels nullptr: the tabs
    // keep a model of their own.
    explicit ResultsTabs(QWidget *resultsGrid, FlowModelsTableModel *flowModels = nullptr, QWidget *parent = nullptr);

    FlowModelsTableModel *flowModels() const { return m_flowModels; }
    QTableView *flowModelsGrid() const { return m_flowModelsGrid; }

private:
    FlowModelsTableModel *m_flowModels;
    QTableView *m_flowModelsGrid;
};

} // namespace rheology
