/*
 * Builds the tab widget that holds a caller's results grid and a read-only table view of the flow
 * models. The view shows the given model, or one that the tabs own.
 */
#include "resultstabs.h"
#include "rheology/flowmodelstablemodel.h"
#include <QHeaderView>
#include <QTableView>

namespace rheology {

ResultsTabs::ResultsTabs(QWidget *resultsGrid, FlowModelsTableModel *flowModels, QWidget *parent)
    : QTabWidget(parent),
      m_flowModels(flowModels ? flowModels : new FlowModelsTableModel(this)),
      m_flowModelsGrid(new QTableView(this))
{
    setObjectName(QStringLiteral("resultsTabs"));
    setDocumentMode(true);
    m_flowModelsGrid->setObjectName(QStringLiteral("flowModelsGrid"));
    m_flowModelsGrid->setModel(m_flowModels);
    m_flowModelsGrid->verticalHeader()->hide();
    m_flowModelsGrid->setWordWrap(true);
    m_flowModelsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_flowModelsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView *header = m_flowModelsGrid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Resizing to contents measures only 100 rows, so a test with many ramps does not slow each
    // resize.
    header->setResizeContentsPrecision(100); // not every ramp of a long test
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Leaves room for three lines of header text plus 10 pixels.
    header->setMinimumHeight(header->fontMetrics().lineSpacing() * 3 + 10);
    // addTab reparents resultsGrid into the tab widget.
    addTab(resultsGrid, tr("Results"));
    addTab(m_flowModelsGrid, tr("Flow models"));
}

} // namespace rheology
