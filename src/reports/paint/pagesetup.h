#pragma once
#include <QLocale>
#include <QPageSize>

class QPagedPaintDevice;

namespace reports {

// The paper a report is laid out on when no printer chooses it: Letter
// where the locale measures in US units, A4 elsewhere.
QPageSize defaultReportPageSize(const QLocale &locale = QLocale());

// Every side of a report page keeps at least this much clear, more where
// the printer cannot print closer to the edge.
inline constexpr qreal kReportMarginPt = 36;

// Widens the device's page margins to at least kReportMarginPt. Call before
// the painter begins on the device.
void applyReportMargins(QPagedPaintDevice &device);

} // namespace reports
