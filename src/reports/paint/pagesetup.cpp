/*
 * Picks the report paper from the locale's measurement system and raises a device's page margins
 * so that every side is at least kReportMarginPt.
 */
#include "pagesetup.h"
#include <QPagedPaintDevice>
#include <algorithm>

namespace reports {

QPageSize defaultReportPageSize(const QLocale &locale)
{
    return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

void applyReportMargins(QPagedPaintDevice &device)
{
    // Larger existing margins are kept: a 20 pt left margin becomes 36, while a 50 pt one stays.
    const QMarginsF now = device.pageLayout().margins(QPageLayout::Point);
    const QMarginsF wanted(std::max(now.left(), kReportMarginPt), std::max(now.top(), kReportMarginPt),
                           std::max(now.right(), kReportMarginPt), std::max(now.bottom(), kReportMarginPt));
    device.setPageMargins(wanted, QPageLayout::Point);
}

} // namespace reports
