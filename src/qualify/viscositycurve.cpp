#include "viscositycurve.h"
#include "qualification.h"
#include <cmath>

using namespace store;

namespace qualify {

QVector<QPointF> viscosityCurve(const std::vector<TestResultRow> &samples, double rate)
{
    QVector<QPointF> points;
    for (const TestResultRow &s : samples) {
        if (!counts(s, rate))
            continue;
        const double mu = apparentViscosity(s);
        // The same samples the judgement leaves out stay off the curve.
        if (std::isfinite(mu) && std::isfinite(s.resultTime))
            points.append(QPointF(s.resultTime / 60.0, mu));
    }
    return points;
}

} // namespace qualify
