#pragma once
#include "review/chartdata.h"
#include <Q3DCamera>
#include <QImage>
#include <QVector3D>
#include <QWidget>

class QLabel;
class Q3DScatter;
class QValue3DAxis;

namespace review {

struct AxisRange;

// The 3D review chart: viscosity over two other quantities as a point
// cloud. It needs OpenGL; without it (a headless platform, no GL driver)
// the view says so in place of the graph and keeps the chart's data.
class Chart3DView : public QWidget
{
    Q_OBJECT
public:
    // Points handed to the graph at most; larger clouds are thinned keeping
    // each grid cell's lowest and highest viscosity.
    static constexpr int kMaxDrawnPoints = 20000;
    // The view a chart opens in: all three axes in sight from above the
    // near corner, aimed at the floor rather than the middle of the box so
    // that the near corner's labels stay in the picture.
    static constexpr Q3DCamera::CameraPreset kCameraPreset = Q3DCamera::CameraPresetIsometricRight;
    static constexpr float kCameraZoom = 80;
    static constexpr QVector3D kCameraTarget{0, -1, 0};
    static constexpr int kLabelPointSize = 30;
    static constexpr float kLabelAutoRotation = 30;

    explicit Chart3DView(QWidget *parent = nullptr);
    ~Chart3DView() override;

    void showChart(const Chart3D &chart);
    const Chart3D &shownChart() const { return m_chart; }

    // Back to the opening view after the chart was turned or zoomed.
    void resetCamera();

    // True when the graph has its OpenGL context and draws.
    bool hasGraph() const;
    Q3DScatter *graph() const { return m_graph; }
    int drawnPointCount() const { return m_drawnPoints; }
    // The graph as an image, for printing and pictures (null without a graph).
    QImage renderImage(const QSize &size) const;

    // Whether this platform can give a 3D graph an OpenGL context at all.
    static bool openGLAvailable();

private:
    void createGraph();
    void redraw();
    static void applyRange(QValue3DAxis *axis, const QString &title, const AxisRange &range);

    Chart3D m_chart;
    QLabel *m_title;
    QLabel *m_fallback = nullptr;
    Q3DScatter *m_graph = nullptr;
    QWidget *m_container = nullptr;
    int m_drawnPoints = 0;
};

} // namespace review
