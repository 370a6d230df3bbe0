#include "chart3dview.h"
#include "review/axisrange.h"
#include "review/decimation.h"
#include <QGuiApplication>
#include <QLabel>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <Q3DCamera>
#include <Q3DScatter>
#include <Q3DTheme>
#include <QScatter3DSeries>
#include <QValue3DAxis>

namespace review {

Chart3DView::Chart3DView(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("Pe3doa1"));
    m_title->setObjectName(QStringLiteral("lbl3DTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::RichText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title);
    createGraph();
    if (m_graph) {
        layout->addWidget(m_container, 1);
    } else {
        m_fallback = new QLabel(tr("The 3D chart needs OpenGL, which this display does not offer."), this);
        m_fallback->setObjectName(QStringLiteral("lbl3DUnavailable"));
        m_fallback->setAlignment(Qt::AlignCenter);
        m_fallback->setWordWrap(true);
        layout->addWidget(m_fallback, 1);
    }
    redraw();
}

Chart3DView::~Chart3DView() = default;

bool Chart3DView::openGLAvailable()
{
    // Headless platforms have no GL context for the graph (and the graph
    // cannot even be constructed there).
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    const bool ok = context.makeCurrent(&surface);
    if (ok)
        context.doneCurrent();
    return ok;
}

void Chart3DView::createGraph()
{
    if (!openGLAvailable())
        return;
    auto *graph = new Q3DScatter;
    if (!graph->hasContext()) {
        delete graph;
        return;
    }
    m_graph = graph;
    m_graph->setShadowQuality(QAbstract3DGraph::ShadowQualityNone);
    // A square floor whatever the two ranges: left to itself the graph sizes
    // the floor by the axes' ranges, so a few minutes against hundreds of
    // 1/s came out as a thin strip.
    m_graph->setHorizontalAspectRatio(1.0);
    resetCamera();
    // Axis labels are drawn from textures of this font, and their size in
    // the scene grows with it.
    QFont font = m_graph->activeTheme()->font();
    font.setPointSize(kLabelPointSize);
    m_graph->activeTheme()->setFont(font);
    for (QValue3DAxis *axis : {m_graph->axisX(), m_graph->axisY(), m_graph->axisZ()}) {
        axis->setTitleVisible(true);
        // Labels turn towards the viewer instead of lying flat on the floor.
        axis->setLabelAutoRotation(kLabelAutoRotation);
    }
    auto *series = new QScatter3DSeries;
    m_graph->addSeries(series);
    m_container = QWidget::createWindowContainer(m_graph, this); // owns the graph
    m_container->setObjectName(QStringLiteral("Pe3doa1Graph"));
    m_container->setMinimumSize(200, 150);
}

void Chart3DView::resetCamera()
{
    if (!m_graph)
        return;
    Q3DCamera *camera = m_graph->scene()->activeCamera();
    // The preset's angles, aimed anew (a preset aims at the middle).
    camera->setCameraPreset(kCameraPreset);
    camera->setZoomLevel(kCameraZoom);
    camera->setTarget(kCameraTarget);
}

bool Chart3DView::hasGraph() const
{
    return m_graph && m_graph->hasContext();
}

void Chart3DView::showChart(const Chart3D &chart)
{
    m_chart = chart;
    redraw();
}

void Chart3DView::redraw()
{
    m_title->setText(
        QStringLiteral("<b>%1</b><br/>%2").arg(m_chart.title.toHtmlEscaped(), m_chart.subtitle.toHtmlEscaped()));
    if (!m_graph) {
        m_drawnPoints = 0;
        return;
    }
    const Chart3DRanges ranges = chart3DRanges(m_chart);
    applyRange(m_graph->axisX(), m_chart.xLabel, ranges.x);
    applyRange(m_graph->axisY(), m_chart.yLabel, ranges.y);
    applyRange(m_graph->axisZ(), m_chart.zLabel, ranges.z);
    const QVector<Point3D> points = decimate3D(m_chart.points, kMaxDrawnPoints);
    auto *data = new QScatterDataArray;
    data->reserve(points.size());
    for (const Point3D &p : points)
        data->append(QScatterDataItem(QVector3D(float(p.x), float(p.y), float(p.z))));
    // Small clouds as little spheres, large ones as a simpler shape that is
    // cheap to draw but, unlike a plain point, still has a size.
    QScatter3DSeries *series = m_graph->seriesList().first();
    series->setMesh(points.size() > 3000 ? QAbstract3DSeries::MeshMinimal : QAbstract3DSeries::MeshSphere);
    series->setItemSize(chart3DItemSize(points.size()));
    series->dataProxy()->resetArray(data);
    m_drawnPoints = int(points.size());
}

void Chart3DView::applyRange(QValue3DAxis *axis, const QString &title, const AxisRange &range)
{
    axis->setTitle(title);
    axis->setRange(float(range.low), float(range.high));
    axis->setSegmentCount(range.segments);
    axis->setSubSegmentCount(1);
    axis->setLabelFormat(range.labelFormat());
}

QImage Chart3DView::renderImage(const QSize &size) const
{
    if (!hasGraph())
        return {};
    return m_graph->renderToImage(0, size);
}

} // namespace review
