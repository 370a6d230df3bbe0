/*
 * Implements the certified viscosity of a standard and the calibration check that runs a
 * shear-rate ladder against it. CertifiedViscosity validates and sorts its points once, so at()
 * can search them by temperature. CalibrationCheck is a state machine driven by a one-second clock
 * timer and by the link's reading, step-command and error signals: BathRead waits for the first
 * frame after an ENQ, then each rate passes through Command, while the link runs the step, and
 * Hold, whose last readings are averaged. end() takes a started check back to Idle, sends stop and
 * emits finished.
 */
#include "calibration.h"

#include "frameprotocol.h"
#include "instrumentlink.h"
#include "rotorbob.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace store;

namespace realtime {

// --- Certified viscosity ----------------------------------------------------------

CertifiedViscosity CertifiedViscosity::fromPoints(std::vector<Point> points, QString *error)
{
    // A refusal returns a default object, which isValid() reports as invalid, and writes the
    // reason only when a pointer was given.
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return CertifiedViscosity();
    };
    if (points.empty())
        return refuse(QStringLiteral("The standard needs at least one certified viscosity."));
    // Non-finite values are refused first: a NaN viscosity would pass both range comparisons, and
    // a NaN temperature would break the ordering the sort needs.
    for (const Point &p : points) {
        if (!std::isfinite(p.temperatureF) || !std::isfinite(p.viscosityCp) || p.viscosityCp <= 0)
            return refuse(QStringLiteral("A certified viscosity must be a positive number of cP at a temperature."));
        // Below this the stresses at the check's rates are lost in the
        // instrument's resolution: a verdict on them would judge noise.
        if (p.viscosityCp < kMinViscosityCp || p.viscosityCp > kMaxViscosityCp)
            return refuse(QStringLiteral("The certified viscosity %1 cP is outside what the check can judge: give "
                                         "a viscosity from %2 to %3 cP.")
                              .arg(p.viscosityCp, 0, 'g', 6)
                              .arg(kMinViscosityCp)
                              .arg(kMaxViscosityCp));
    }
    // Sorting lets duplicates be found as neighbours, and lowestF(), highestF() and the search in
    // at() rely on this order.
    std::sort(points.begin(), points.end(),
              [](const Point &a, const Point &b) { return a.temperatureF < b.temperatureF; });
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].temperatureF == points[i - 1].temperatureF)
            return refuse(QStringLiteral("The temperature %1 °F is certified twice.").arg(points[i].temperatureF));
    }
    CertifiedViscosity certified;
    certified.m_points = std::move(points);
    return certified;
}

CertifiedViscosity CertifiedViscosity::parse(const QString &text, QString *error)
{
    std::vector<Point> points;
    // Empty items are skipped, so a trailing comma adds nothing and an empty text reaches
    // fromPoints() with no points, which it refuses.
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char('@'));
        bool viscosityOk = false, temperatureOk = false;
        const double viscosity = parts.value(0).trimmed().toDouble(&viscosityOk);
        const double temperature = parts.value(1).trimmed().toDouble(&temperatureOk);
        // A missing part converts as an empty string and fails; "1@2@3" converts its first two
        // parts yet is refused by the size check.
        if (parts.size() != 2 || !viscosityOk || !temperatureOk) {
            if (error)
                *error = QStringLiteral("\"%1\" is not CP@F (e.g. 100.2@77)").arg(item.trimmed());
            return {};
        }
        points.push_back({temperature, viscosity});
    }
    return fromPoints(std::move(points), error);
}

std::optional<double> CertifiedViscosity::at(double temperatureF, QString *error) const
{
    if (m_points.empty() || !std::isfinite(temperatureF)) {
        if (error)
            *error = QStringLiteral("No certified viscosity.");
        return std::nullopt;
    }
    // With points at 77 and 104 °F, 76.5 to 104.5 °F is accepted and 76.4 is refused.
    if (temperatureF < lowestF() - kEndMarginF || temperatureF > highestF() + kEndMarginF) {
        if (error) {
            const QString range = m_points.size() == 1 ? QStringLiteral("%1 °F").arg(lowestF())
                                                       : QStringLiteral("%1 to %2 °F").arg(lowestF()).arg(highestF());
            *error = QStringLiteral("The sample temperature %1 °F is outside the standard's certified range (%2); "
                                    "bring the bath into that range or enter the viscosity certified there.")
                         .arg(temperatureF, 0, 'f', 1)
                         .arg(range);
        }
        return std::nullopt;
    }
    // Within the half-degree margin the end value is used, not extrapolated; this also serves a
    // standard with a single point.
    if (temperatureF <= lowestF())
        return m_points.front().viscosityCp;
    if (temperatureF >= highestF())
        return m_points.back().viscosityCp;
    // The ends are handled above, so the temperature lies strictly inside the range: a point above
    // it and one before it both exist.
    const auto upper = std::upper_bound(m_points.begin(), m_points.end(), temperatureF,
                                        [](double t, const Point &p) { return t < p.temperatureF; });
    const Point &b = *upper;
    const Point &a = *(upper - 1);
    const double fraction = (temperatureF - a.temperatureF) / (b.temperatureF - a.temperatureF);
    // Interpolating the logarithm gives the geometric mean at the midpoint: 100 cP at 77 °F and 50
    // cP at 104 °F give about 70.7 cP at 90.5 °F.
    return std::exp(std::log(a.viscosityCp) + fraction * (std::log(b.viscosityCp) - std::log(a.viscosityCp)));
}

QString CertifiedViscosity::text() const
{
    QStringList parts;
    for (const Point &p : m_points)
        parts << QStringLiteral("%1 cP at %2 °F").arg(p.viscosityCp).arg(p.temperatureF);
    return parts.join(QStringLiteral(", "));
}

// --- The check ----------------------------------------------------------------------

CalibrationCheck::CalibrationCheck(InstrumentLink &link, Clock &clock, QObject *parent)
    : QObject(parent),
      m_link(link),
      m_clock(clock),
      m_timer(clock, this)
{
    qRegisterMetaType<CalibrationOutcome>();
    qRegisterMetaType<CalibrationReadingRow>();
    m_timer.setInterval(1000);
    connect(&m_timer, &ClockTimer::timeout, this, &CalibrationCheck::tick);
    connect(&m_link, &InstrumentLink::readingReceived, this, &CalibrationCheck::onReading);
    connect(&m_link, &InstrumentLink::stepCommandFinished, this, &CalibrationCheck::onCommandFinished);
    connect(&m_link, &InstrumentLink::errorOccurred, this, &CalibrationCheck::onLinkError);
}

CalibrationCheck::~CalibrationCheck()
{
    // A running check leaves the rotor stopped when the object goes away; no finished signal is
    // emitted then.
    if (isRunning())
        m_link.sendStop();
}

bool CalibrationCheck::start(const CalibrationSetup &setup, QString *error)
{
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (isRunning())
        return refuse(QStringLiteral("A calibration check is already running on unit %1.").arg(m_setup.unit));
    if (setup.standard.trimmed().isEmpty())
        return refuse(QStringLiteral("Enter the name of the standard."));
    if (!setup.certified.isValid())
        return refuse(QStringLiteral("Enter the standard's certified viscosity at one or more temperatures."));
    if (!(setup.tolerancePercent > 0 && setup.tolerancePercent <= 100))
        return refuse(QStringLiteral("The tolerance must be more than 0 and at most 100 %."));
    // The key is upper-cased for the lookup and for what is stored, so "r1b1" and "R1B1" are the
    // same combination.
    const std::optional<RotorBobPair> pair = RotorBobPair::fromKey(setup.rotorBob.toUpper().toStdString());
    if (!pair)
        return refuse(QStringLiteral("\"%1\" is not a known rotor/bob combination.").arg(setup.rotorBob));
    if (!m_link.isOpen())
        return refuse(QStringLiteral("The port of unit %1 is not open.").arg(setup.unit));

    // Nothing is changed until every check above has passed, so a refused start leaves the current
    // or last outcome untouched.
    m_setup = setup;
    m_setup.rotorBob = setup.rotorBob.toUpper();
    m_outcome = CalibrationOutcome();
    m_outcome.check.unit = setup.unit;
    m_outcome.check.date = QDateTime::currentDateTime();
    m_outcome.check.standard = setup.standard.trimmed();
    m_outcome.check.lot = setup.lot.trimmed();
    m_outcome.check.operatorName = setup.operatorName.trimmed();
    m_outcome.check.tolerancePercent = setup.tolerancePercent;
    m_outcome.check.bob = m_setup.rotorBob;
    m_link.setRotorBob(*pair);

    // The bath temperature comes from the instrument at rest: an enquiry
    // makes it stream frames without moving the rotor.
    m_phase = Phase::BathRead;
    m_rateIndex = -1;
    m_phaseStartMs = m_clock.nowMs();
    // Flushing first keeps a frame left over from before the enquiry from being taken as the bath
    // temperature.
    m_link.flushInput();
    // A failed write puts the phase back to Idle without end(), so no stop is sent and no finished
    // is emitted.
    if (!m_link.transport()->write(QByteArray(1, kx720::kEnq))) {
        m_phase = Phase::Idle;
        return refuse(QStringLiteral("Unit %1: %2").arg(setup.unit).arg(m_link.lastErrorString()));
    }
    m_timer.start();
    setStatus(QStringLiteral("Reading the bath temperature"));
    return true;
}

void CalibrationCheck::cancel()
{
    if (isRunning())
        end(false, QStringLiteral("The check was cancelled."));
}

void CalibrationCheck::setStatus(const QString &status)
{
    emit statusChanged(status);
}

void CalibrationCheck::tick()
{
    // The step command owns the line until its last pause.
    if (m_phase == Phase::Idle || m_phase == Phase::Command || m_link.isCommandRunning())
        return;
    // Polling can end the check through onReading, for instance on a bath temperature outside the
    // certified range; the isRunning() test below stops the tick from acting on it.
    m_link.PollReadings(); // accepted frames arrive in onReading
    if (!isRunning())
        return;
    const qint64 elapsedMs = m_clock.nowMs() - m_phaseStartMs;
    if (m_phase == Phase::BathRead) {
        if (elapsedMs >= qint64(kBathReadSeconds) * 1000)
            end(false,
                QStringLiteral("Unit %1 does not answer (no reading in %2 s).")
                    .arg(m_setup.unit)
                    .arg(kBathReadSeconds));
        return;
    }
    // finishRate() runs on the first tick at or past 60 s after the step command finished.
    if (elapsedMs >= qint64(kHoldSeconds) * 1000)
        finishRate();
}

void CalibrationCheck::onReading(const InstrumentReading &reading)
{
    if (m_phase == Phase::BathRead) {
        m_setPointF = reading.sampleTemperature;
        emit bathTemperatureRead(m_setPointF);
        QString error;
        // The bath temperature is checked against the certified range before any rate is
        // commanded.
        if (!m_setup.certified.at(m_setPointF, &error)) {
            end(false, error);
            return;
        }
        startRate(0);
        return;
    }
    if (m_phase != Phase::Hold)
        return;
    // Only the end of the hold counts: the rotor and the torque have settled.
    if (m_clock.nowMs() - m_phaseStartMs <= qint64(kHoldSeconds - kAverageSeconds) * 1000)
        return;
    // With a 60 s hold and 20 s averaging, only frames more than 40 s into the hold are summed; at
    // least 5 must arrive in those last 20 s.
    ++m_count;
    m_sumRate += reading.shearRate;
    m_sumStress += reading.shearStress;
    m_sumTemperature += reading.sampleTemperature;
}

void CalibrationCheck::startRate(int index)
{
    m_rateIndex = index;
    m_phase = Phase::Command;
    m_count = 0;
    m_sumRate = m_sumStress = m_sumTemperature = 0;
    const double rate = kShearRates[std::size_t(index)];
    emit rateStarted(index, rate);
    setStatus(QStringLiteral("%1 1/s (%2 of %3)").arg(rate).arg(index + 1).arg(kShearRates.size()));
    // The commanded value is the rate scaled by the rotor/bob factor, run at the bath set-point
    // read earlier.
    if (!m_link.sendStepCommand(m_link.rotorBob().factor * rate, m_setPointF))
        end(false, QStringLiteral("Unit %1: %2").arg(m_setup.unit).arg(m_link.lastErrorString()));
}

void CalibrationCheck::onCommandFinished(bool completed)
{
    // A finished command outside the Command phase, such as after cancel, is ignored.
    if (m_phase != Phase::Command)
        return;
    if (!completed) {
        end(false,
            QStringLiteral("Unit %1: the step command was cut short (%2).")
                .arg(m_setup.unit)
                .arg(m_link.lastErrorString()));
        return;
    }
    m_phase = Phase::Hold;
    m_phaseStartMs = m_clock.nowMs();
}

void CalibrationCheck::onLinkError()
{
    // Only an error that leaves the port closed ends the check; other link errors let it carry on.
    if (isRunning() && !m_link.isOpen())
        end(false, QStringLiteral("Unit %1: %2").arg(m_setup.unit).arg(m_link.lastErrorString()));
}

CalibrationReadingRow CalibrationCheck::judge(double meanShearRate, double meanStress, double meanTemperature,
                                              double certifiedCp, double tolerancePercent)
{
    CalibrationReadingRow r;
    r.shearRate = meanShearRate;
    r.meanTemperature = meanTemperature;
    // Viscosity in cP is stress over rate times 100: 51 dyn/cm² at 51.1 1/s gives about 99.8 cP, a
    // deviation of -0.2 % from 100 cP.
    r.measuredViscosity = meanShearRate > 0 ? meanStress / meanShearRate * 100.0 : 0.0;
    r.certifiedViscosity = certifiedCp;
    // certifiedCp is positive for a valid standard, so the division is defined; a zero mean rate
    // reads as 0 cP and -100 %, and fails.
    r.deviationPercent = (r.measuredViscosity - certifiedCp) / certifiedCp * 100.0;
    // A hair of slack so that a deviation printed as the tolerance passes.
    r.passed = meanShearRate > 0 && std::fabs(r.deviationPercent) <= tolerancePercent + 1e-9;
    return r;
}

void CalibrationCheck::finishRate()
{
    // Too few frames ends the whole check, not just this rate; readings already judged stay in the
    // outcome.
    if (m_count < kMinimumReadings) {
        end(false,
            QStringLiteral("Unit %1 gave %2 valid reading(s) at %3 1/s (at least %4 needed): no answer, "
                           "or the torque is beyond the instrument's range for this standard.")
                .arg(m_setup.unit)
                .arg(m_count)
                .arg(kShearRates[std::size_t(m_rateIndex)])
                .arg(kMinimumReadings));
        return;
    }
    // The certified value is looked up at the window's mean sample temperature, not the set-point,
    // so the range test can fail here too.
    const double temperature = m_sumTemperature / m_count;
    QString error;
    const std::optional<double> certified = m_setup.certified.at(temperature, &error);
    if (!certified) {
        end(false, error);
        return;
    }
    const CalibrationReadingRow reading =
        judge(m_sumRate / m_count, m_sumStress / m_count, temperature, *certified, m_setup.tolerancePercent);
    m_outcome.check.readings << reading;
    emit rateFinished(m_rateIndex, reading);
    // Rates run in the order of kShearRates, from 1021.8 down to 51.1 1/s; after the sixth the
    // check completes.
    if (m_rateIndex + 1 < int(kShearRates.size())) {
        startRate(m_rateIndex + 1);
        return;
    }
    end(true, QString());
}

void CalibrationCheck::end(bool completed, const QString &error)
{
    // The timer and the rotor are stopped first; with the phase Idle, later ticks, readings and
    // command ends are ignored.
    m_phase = Phase::Idle;
    m_timer.stop();
    m_link.sendStop();
    m_outcome.completed = completed;
    m_outcome.error = error;
    // A pass needs a completed ladder with every reading within tolerance; an incomplete check
    // never passes, even if each rate done so far passed.
    m_outcome.check.passed = completed
        && std::all_of(m_outcome.check.readings.cbegin(), m_outcome.check.readings.cend(),
                       [](const CalibrationReadingRow &r) { return r.passed; });
    setStatus(!completed                   ? QStringLiteral("Not completed")
                  : m_outcome.check.passed ? QStringLiteral("Passed")
                                           : QStringLiteral("Failed"));
    emit finished(m_outcome);
}

} // namespace realtime
