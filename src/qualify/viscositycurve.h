#pragma once
#include "requirement.h"
#include "store/records.h"
#include <QPointF>
#include <QVector>
#include <vector>

namespace qualify {

// The samples a qualification judges, as (minutes, cP) points in stored
// order: what the windows and reports draw against the minimum.
QVector<QPointF> viscosityCurve(const std::vector<store::TestResultRow> &samples, double rate);

} // namespace qualify
