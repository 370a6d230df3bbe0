#include "readouts.h"
#include "realtime/instrumentreading.h"
#include "rheology/numberformat.h"
#include "sequences/leadingnumber.h"
#include <cmath>

using namespace realtime;
using namespace sequences;

namespace {
// The stored and reported formats drop a zero integer part; on screen a
// lone "." (or "-.") reads as no value at all.
QString screenNumber(double value, const QString &format)
{
    QString text = formatNumber(value, format);
    if (text == QLatin1String(".") || text == QLatin1String("-."))
        return QStringLiteral("0");
    return text;
}

// pH always with its tenth: "7.0", not "7.".
QString screenPH(double pH)
{
    QString text = formatNumber(pH, QStringLiteral("##.#"));
    if (text.startsWith(QLatin1String("-.")))
        text.insert(1, QLatin1Char('0'));
    else if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    if (text.endsWith(QLatin1Char('.')))
        text.append(QLatin1Char('0'));
    return text == QLatin1String("-0.0") ? QStringLiteral("0.0") : text;
}
} // namespace

ReadoutTexts ReadoutTexts::fromReading(const InstrumentReading &r, double setPointF)
{
    ReadoutTexts t;
    t.shearStress = screenNumber(r.shearStress, QStringLiteral("####.#"));
    t.sampleTemp = screenNumber(r.sampleTemperature, QStringLiteral("###.#"));
    t.tempSetPoint = screenNumber(setPointF, QStringLiteral("###.#"));
    t.speed = screenNumber(r.motorSpeed, QStringLiteral("###.##"));
    t.shearRate = screenNumber(r.shearRate, QStringLiteral("###.##"));
    t.viscosity = screenNumber(apparentViscosity(r), QStringLiteral("####.#"));
    t.pH = screenPH(r.pH);
    // Judged on the speed as shown: anything that rounds below 0.01 rpm.
    if (std::abs(leadingNumber(t.speed)) < 0.01) {
        t.speed = QStringLiteral("0.0");
        t.shearRate = QStringLiteral("0.0");
        t.viscosity = QStringLiteral("0.0");
    }
    return t;
}

ReadoutTexts ReadoutTexts::idle()
{
    ReadoutTexts t;
    t.speed = t.shearRate = t.shearStress = t.viscosity = QStringLiteral("0.0");
    t.sampleTemp = t.tempSetPoint = QStringLiteral("N/A");
    return t;
}
