// Calibration check: the certified viscosity between temperatures, each
// rate's verdict, and whole checks against the simulated instrument in
// virtual time.
#include "realtime/calibration.h"
#include "realtime/clock.h"
#include "realtime/frameprotocol.h"
#include "realtime/instrumentlink.h"
#include "realtime/memorytransport.h"
#include "realtime/simulatedinstrument.h"
#include "realtime/stepcommand.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>

using namespace realtime;
using namespace store;

namespace {

using Point = CertifiedViscosity::Point;

// One unit on the in-process instrument, under a virtual clock.
struct Bench
{
    // What reaches the link of each frame the instrument sends (empty: the
    // frame is lost on the line), given how far into the current hold it is
    // sent (-1 outside a hold).
    using FrameFilter = std::function<QByteArray(const QByteArray &frame, qint64 msIntoHold)>;

    // Without a filter, the instrument writes straight onto the link's line. With one, a second
    // line and a relay sit between them: every frame the instrument sends goes through the filter,
    // and every command from the link is copied across unchanged.
    explicit Bench(const SimulatorConfig &config, FrameFilter filter = {})
    {
        auto pair = MemoryTransport::createPair(QStringLiteral("bench"));
        device = std::move(pair.device);
        link = std::make_unique<InstrumentLink>(clock);
        link->attachTransport(std::move(pair.host));
        check = std::make_unique<CalibrationCheck>(*link, clock);
        if (!filter) {
            instrument = std::make_unique<SimulatedInstrument>(clock, *device, config);
            return;
        }
        // The instrument on a line of its own, relayed to the link's.
        auto inner = MemoryTransport::createPair(QStringLiteral("instrument"));
        instrumentSide = std::move(inner.device);
        relay = std::move(inner.host);
        instrument = std::make_unique<SimulatedInstrument>(clock, *instrumentSide, config);
        QObject::connect(relay.get(), &ByteTransport::readyRead, [this, filter] {
            // The time into the hold is taken when the frame reaches the relay. It is -1 outside a
            // hold and otherwise counts from the end of the last step command.
            const QByteArray passed = filter(relay->readAll(), holdStartMs < 0 ? -1 : clock.nowMs() - holdStartMs);
            // An empty result drops the frame: nothing is written for it.
            if (!passed.isEmpty())
                device->write(passed);
        });
        QObject::connect(device.get(), &ByteTransport::readyRead, [this] { relay->write(device->readAll()); });
        // A hold runs from the end of its step command to the next rate.
        QObject::connect(link.get(), &InstrumentLink::stepCommandFinished, [this] { holdStartMs = clock.nowMs(); });
        // Resetting at each new rate makes frames sent during a step command pass unfiltered, with
        // msIntoHold at -1.
        QObject::connect(check.get(), &CalibrationCheck::rateStarted, [this] { holdStartMs = -1; });
    }
    // Runs virtual time until the check ends (or the limit passes).
    bool runToEnd(qint64 limitSeconds = 3600)
    {
        // The limit counts from now, so each call gets a fresh allowance.
        const qint64 limitMs = clock.nowMs() + limitSeconds * 1000;
        while (check->isRunning() && clock.nowMs() < limitMs)
            clock.advance(250);
        // False means the limit passed while the check was still running.
        return !check->isRunning();
    }

    // Members are destroyed in reverse order: the check before the link it was given, the
    // instrument before its transports, and the clock last.
    VirtualClock clock;
    std::unique_ptr<MemoryTransport> device;
    std::unique_ptr<MemoryTransport> instrumentSide;
    std::unique_ptr<MemoryTransport> relay;
    std::unique_ptr<SimulatedInstrument> instrument;
    std::unique_ptr<InstrumentLink> link;
    std::unique_ptr<CalibrationCheck> check;
    // -1 while no hold is under way.
    qint64 holdStartMs = -1;
};

// The frame with its shear stress (field 4) scaled by factor.
QByteArray withStressScaled(const QByteArray &frame, double factor)
{
    QList<QByteArray> fields = frame.split(',');
    // A frame that does not split into the expected number of fields passes unchanged.
    if (fields.size() != kx720::kFieldCount)
        return frame;
    // fields[3] is the fourth field, the stress. It is rounded to a whole number after scaling,
    // e.g. 51 × 1.4 = 71.4 gives 71.
    fields[3] = QByteArray::number(qlonglong(std::llround(fields[3].toDouble() * factor)));
    return fields.join(',');
}

SimulatorConfig newtonianOil(double cp, double torqueErrorPercent = 0, double bathF = 77)
{
    SimulatorConfig config;
    config.ambientTemperature = bathF;
    QString error;
    // A refused fluid text ends the whole run with qFatal, because no test can go on without its
    // oil.
    if (!applySimulatorFluid(QStringLiteral("newtonian:%1").arg(cp), config.fluid, &error))
        qFatal("%s", qPrintable(error));
    config.torqueErrorPercent = torqueErrorPercent;
    return config;
}

CalibrationSetup setupFor(const QString &certified, double tolerance = 5.0)
{
    // The unit, standard and lot are fixed here and checked in checkVerdicts. rotorBob is left at
    // its default, which checkVerdicts expects to be recorded as R1B1. A bad certified text gives
    // an invalid value for start() to refuse.
    CalibrationSetup setup;
    setup.unit = 3;
    setup.standard = QStringLiteral("N100");
    setup.lot = QStringLiteral("L-42");
    setup.operatorName = QStringLiteral("QA");
    setup.certified = CertifiedViscosity::parse(certified);
    setup.tolerancePercent = tolerance;
    return setup;
}

} // namespace

class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    void certifiedViscosity_data();
    void certifiedViscosity();
    void certifiedPointsRefused_data();
    void certifiedPointsRefused();
    void judge_data();
    void judge();
    void checkVerdicts_data();
    void checkVerdicts();
    void onlyTheEndOfEachHoldCounts_data();
    void onlyTheEndOfEachHoldCounts();
    void ladderCommandsAtBathTemperature();
    void bathOutsideCertifiedRange();
    void silentInstrument();
    void portVanishesDuringCheck();
    void cancelStopsTheRotor();
    void setupRefused_data();
    void setupRefused();
};

// Hand-worked: ln-viscosity is linear in temperature, so halfway between
// 100 cP and 50 cP is sqrt(100 × 50) = 70.7107 cP and a quarter of the way
// is 100 × 0.5^0.25 = 84.0896 cP.
void TestCalibration::certifiedViscosity_data()
{
    QTest::addColumn<QString>("certified");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<double>("expected"); // < 0: refused
    QTest::newRow("lower point") << "100@77,50@104" << 77.0 << 100.0;
    QTest::newRow("upper point") << "100@77,50@104" << 104.0 << 50.0;
    QTest::newRow("halfway: geometric mean") << "100@77,50@104" << 90.5 << 70.710678;
    QTest::newRow("a quarter of the way") << "100@77,50@104" << 83.75 << 84.089642;
    QTest::newRow("points in any order") << "50@104,100@77" << 90.5 << 70.710678;
    // 200 → 100 → 20 over 60, 80, 100 °F: 70 °F is halfway in the first span.
    QTest::newRow("three points, first span") << "200@60,100@80,20@100" << 70.0 << 141.421356;
    // 90 °F is halfway between 100 cP at 80 °F and 20 cP at 100 °F: sqrt(100 × 20) = 44.7214 cP.
    QTest::newRow("three points, second span") << "200@60,100@80,20@100" << 90.0 << 44.721360;
    // Up to half a degree past an end, the end's value is used. 76.4 is 0.6 below and is refused.
    QTest::newRow("within half a degree below") << "100@77,50@104" << 76.5 << 100.0;
    QTest::newRow("within half a degree above") << "100@77,50@104" << 104.5 << 50.0;
    // A single point serves only its own degree; 78 is refused.
    QTest::newRow("one point, same degree") << "100@77" << 77.0 << 100.0;
    QTest::newRow("beyond the lower end") << "100@77,50@104" << 76.4 << -1.0;
    QTest::newRow("beyond the upper end") << "100@77,50@104" << 110.0 << -1.0;
    QTest::newRow("one point, another degree") << "100@77" << 78.0 << -1.0;
}

void TestCalibration::certifiedViscosity()
{
    QFETCH(QString, certified);
    QFETCH(double, temperature);
    QFETCH(double, expected);
    QString parseError;
    const CertifiedViscosity standard = CertifiedViscosity::parse(certified, &parseError);
    QVERIFY2(standard.isValid(), qPrintable(parseError));
    QString error;
    const std::optional<double> value = standard.at(temperature, &error);
    if (expected < 0) {
        QVERIFY(!value);
        // A refusal gives the same wording whichever end of the range is passed.
        QVERIFY2(error.contains(QStringLiteral("outside the standard's certified range")), qPrintable(error));
        return;
    }
    QVERIFY2(value, qPrintable(error));
    // Compared to 1e-5, the precision of the hand-worked values.
    QVERIFY2(std::fabs(*value - expected) < 1e-5, qPrintable(QString::number(*value, 'g', 10)));
}

void TestCalibration::certifiedPointsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("no temperature") << "100";
    QTest::newRow("not a number") << "abc@77";
    QTest::newRow("zero viscosity") << "0@77";
    QTest::newRow("negative viscosity") << "-5@77";
    QTest::newRow("too thin to judge") << "1e-300@77";
    // 0.9 cP is refused; judge and the checks use standards of 50 cP and above.
    QTest::newRow("below one cP") << "0.9@77";
    QTest::newRow("beyond any standard") << "1e300@77";
    // One bad point makes the whole text invalid.
    QTest::newRow("one thin point of two") << "100@77,0.5@104";
    QTest::newRow("nan") << "nan@77";
    QTest::newRow("infinite temperature") << "100@inf";
    // Two points at the same temperature are refused.
    QTest::newRow("temperature twice") << "100@77,90@77";
    QTest::newRow("two at signs") << "100@77@80";
}

void TestCalibration::certifiedPointsRefused()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(!CertifiedViscosity::parse(text, &error).isValid());
    QVERIFY(!error.isEmpty());
}

// 1 dyn/cm² at 1 1/s is 1 P = 100 cP.
void TestCalibration::judge_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("stress");
    QTest::addColumn<double>("certified");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("viscosity");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<bool>("passed");
    QTest::newRow("exact") << 100.0 << 100.0 << 100.0 << 5.0 << 100.0 << 0.0 << true;
    // Viscosity = stress / rate × 100: 53.144 / 51.1 × 100 = 104 cP, which is (104 − 100) / 100 =
    // 4 % high.
    QTest::newRow("4 % high") << 51.1 << 53.144 << 100.0 << 5.0 << 104.0 << 4.0 << true;
    // 210 / 200 × 100 = 105 cP is exactly 5 %, and it passes: the tolerance is inclusive.
    QTest::newRow("on the tolerance") << 200.0 << 210.0 << 100.0 << 5.0 << 105.0 << 5.0 << true;
    QTest::newRow("just over") << 200.0 << 210.2 << 100.0 << 5.0 << 105.1 << 5.1 << false;
    QTest::newRow("low") << 1021.8 << 919.62 << 100.0 << 5.0 << 90.0 << -10.0 << false;
    // 51.5 / 100 × 100 = 51.5 cP against 50 is 3 %, over the 2 % tolerance.
    QTest::newRow("tighter tolerance") << 100.0 << 51.5 << 50.0 << 2.0 << 51.5 << 3.0 << false;
    // A zero rate gives 0 cP and −100 %, a failure rather than a division by zero.
    QTest::newRow("no shear rate") << 0.0 << 10.0 << 100.0 << 5.0 << 0.0 << -100.0 << false;
}

void TestCalibration::judge()
{
    QFETCH(double, rate);
    QFETCH(double, stress);
    QFETCH(double, certified);
    QFETCH(double, tolerance);
    QFETCH(double, viscosity);
    QFETCH(double, deviation);
    QFETCH(bool, passed);
    // judge is static and needs no instrument. The 77.0 passed in comes back as the mean
    // temperature.
    const CalibrationReadingRow r = CalibrationCheck::judge(rate, stress, 77.0, certified, tolerance);
    QVERIFY(std::fabs(r.measuredViscosity - viscosity) < 1e-9);
    QVERIFY(std::fabs(r.deviationPercent - deviation) < 1e-9);
    QCOMPARE(r.passed, passed);
    QCOMPARE(r.certifiedViscosity, certified);
    QCOMPARE(r.meanTemperature, 77.0);
}

void TestCalibration::checkVerdicts_data()
{
    QTest::addColumn<double>("torqueError");
    QTest::addColumn<bool>("passed");
    // A torque error of N % shows up as about N % deviation. Against the 5 % tolerance from
    // setupFor, 3 passes and ±10 fail.
    QTest::newRow("perfect oil") << 0.0 << true;
    QTest::newRow("torque 3 % high") << 3.0 << true;
    QTest::newRow("torque 10 % high") << 10.0 << false;
    QTest::newRow("torque 10 % low") << -10.0 << false;
}

void TestCalibration::checkVerdicts()
{
    QFETCH(double, torqueError);
    QFETCH(bool, passed);
    // The bath sits between two certified points: 100 cP at 77 °F is what the
    // simulated oil has, so the standard certifies exactly that there.
    Bench bench(newtonianOil(100, torqueError, 77));
    QSignalSpy finished(bench.check.get(), &CalibrationCheck::finished);
    QString error;
    QVERIFY2(bench.check->start(setupFor(QStringLiteral("140@68,100@77,60@95")), &error), qPrintable(error));
    QVERIFY(bench.runToEnd());
    QCOMPARE(finished.size(), 1);

    const CalibrationOutcome outcome = bench.check->outcome();
    QVERIFY2(outcome.completed, qPrintable(outcome.error));
    QCOMPARE(outcome.passed(), passed);
    QCOMPARE(outcome.check.unit, 3);
    QCOMPARE(outcome.check.standard, QStringLiteral("N100"));
    QCOMPARE(outcome.check.lot, QStringLiteral("L-42"));
    QCOMPARE(outcome.check.bob, QStringLiteral("R1B1"));
    // One reading for each rate in kShearRates.
    QCOMPARE(outcome.check.readings.size(), int(CalibrationCheck::kShearRates.size()));
    for (int i = 0; i < outcome.check.readings.size(); ++i) {
        const CalibrationReadingRow &r = outcome.check.readings.at(i);
        const QString where =
            QStringLiteral("rate %1: %2 cP, %3 %").arg(i + 1).arg(r.measuredViscosity).arg(r.deviationPercent);
        // The instrument tops out at 600 rpm, a hair under 1021.8 1/s.
        QVERIFY2(std::fabs(r.shearRate - CalibrationCheck::kShearRates[std::size_t(i)]) < 0.5, qPrintable(where));
        QCOMPARE(r.meanTemperature, 77.0);
        QCOMPARE(r.certifiedViscosity, 100.0);
        // Noise (0.5 % a reading) and whole-number stresses stay well inside 1 %.
        QVERIFY2(std::fabs(r.deviationPercent - torqueError) < 1.0, qPrintable(where));
        QCOMPARE(r.passed, passed);
    }
    // The rotor is stopped at the end, and the whole ladder took six
    // commands and six holds.
    QCOMPARE(bench.instrument->motorSpeed(), 0.0);
    // Each rate costs one step command plus one hold of kHoldSeconds. That sum is the lower bound,
    // and anything outside the ladder must fit in the 20 s above it.
    const qint64 ladderMs = qint64(CalibrationCheck::kShearRates.size())
        * (kx720::stepCommandDurationMs() + CalibrationCheck::kHoldSeconds * 1000);
    QVERIFY2(bench.clock.nowMs() >= ladderMs && bench.clock.nowMs() < ladderMs + 20000,
             qPrintable(QString::number(bench.clock.nowMs())));
}

// Each hold is judged on its last 20 s, once the rotor and the torque have
// settled, and only from enough readings there. Frames are altered or lost
// on the line by when in the hold they are sent; those within a second of
// the window's start are dropped, so the tick that reads them does not
// matter.
void TestCalibration::onlyTheEndOfEachHoldCounts_data()
{
    QTest::addColumn<QString>("stressOff"); // "settling": sent before the window, "window": in it, "": never
    QTest::addColumn<int>("windowFrames");  // frames let through in the window, -1 all
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("passed");
    QTest::newRow("stress 40 % high while settling") << "settling" << -1 << true << true;
    QTest::newRow("stress 40 % high in the window") << "window" << -1 << true << false;
    QTest::newRow("five readings in the window") << "" << 5 << true << true;
    QTest::newRow("four readings in the window") << "" << 4 << false << false;
}

void TestCalibration::onlyTheEndOfEachHoldCounts()
{
    QFETCH(QString, stressOff);
    QFETCH(int, windowFrames);
    QFETCH(bool, completed);
    QFETCH(bool, passed);
    constexpr qint64 windowStartMs = 40000; // the last 20 s of each 60 s hold
    // Counts frames let through in the current hold's window. msIntoHold goes backwards only when
    // a new hold starts, which resets the count.
    int inWindow = 0;
    qint64 lastHoldMs = -1;
    SimulatorConfig config = newtonianOil(100);
    // Noise is off, so the deviation comes only from the scaling.
    config.stressNoise = 0;
    Bench bench(config, [&](const QByteArray &frame, qint64 msIntoHold) -> QByteArray {
        // Frames sent outside a hold, during step commands, are never altered.
        if (msIntoHold < 0)
            return frame;
        if (msIntoHold < lastHoldMs)
            inWindow = 0; // the next hold
        lastHoldMs = msIntoHold;
        // Before 39 s: settling. Stress is scaled only in the settling row.
        if (msIntoHold < windowStartMs - 1000)
            return stressOff == QLatin1String("settling") ? withStressScaled(frame, 1.4) : frame;
        if (msIntoHold <= windowStartMs + 1000)
            return {};
        // With windowFrames at 4, the fifth and later frames of each window are dropped, leaving
        // fewer than the 5 needed.
        if (windowFrames >= 0 && ++inWindow > windowFrames)
            return {};
        return stressOff == QLatin1String("window") ? withStressScaled(frame, 1.4) : frame;
    });
    QString error;
    QVERIFY2(bench.check->start(setupFor(QStringLiteral("100@77")), &error), qPrintable(error));
    QVERIFY(bench.runToEnd());
    const CalibrationOutcome outcome = bench.check->outcome();
    QCOMPARE(outcome.completed, completed);
    QCOMPARE(outcome.passed(), passed);
    if (!completed) {
        // The error reports how many valid readings the hold gave and the minimum needed.
        QVERIFY2(outcome.error.contains(QStringLiteral("gave %1 valid reading(s)").arg(windowFrames)),
                 qPrintable(outcome.error));
        QVERIFY2(outcome.error.contains(QStringLiteral("at least 5 needed")), qPrintable(outcome.error));
        return;
    }
    QCOMPARE(outcome.check.readings.size(), int(CalibrationCheck::kShearRates.size()));
    for (const CalibrationReadingRow &r : outcome.check.readings) {
        // Scaling stress by 1.4 reads 100 cP as 140, which is +40 %. Scaling only while settling
        // leaves the judged deviation at 0.
        const double expected = stressOff == QLatin1String("window") ? 40.0 : 0.0;
        // Whole-number stresses, scaled after rounding: about 1 dyn/cm² of 51.
        QVERIFY2(std::fabs(r.deviationPercent - expected) < 1.5,
                 qPrintable(QStringLiteral("%1 1/s: %2 %").arg(r.shearRate).arg(r.deviationPercent)));
    }
}

void TestCalibration::ladderCommandsAtBathTemperature()
{
    Bench bench(newtonianOil(100, 0, 80));
    QList<std::pair<double, double>> commands; // set-point, rpm
    // Records each command's set-point and speed as the instrument receives it.
    connect(bench.instrument.get(), &SimulatedInstrument::commandReceived,
            [&commands](double setPoint, double speed, int) {
                commands.append({setPoint, speed});
            });
    QSignalSpy bath(bench.check.get(), &CalibrationCheck::bathTemperatureRead);
    CalibrationSetup setup = setupFor(QStringLiteral("120@70,90@85"));
    // A lowercase bob name is accepted.
    setup.rotorBob = QStringLiteral("r1b1");
    QVERIFY(bench.check->start(setup));
    QVERIFY(bench.runToEnd());
    QCOMPARE(bath.size(), 1);
    // The bath is read once, before the ladder, at the oil's 80 °F.
    QCOMPARE(bath.first().first().toDouble(), 80.0);
    QCOMPARE(commands.size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(commands.at(i).first, 80.0); // the bath stays where it was
        // Expected speed: the rate × kBaseFactor, rounded to two decimals and capped at 600 rpm.
        const double rpm = std::min(
            600.0, std::round(CalibrationCheck::kShearRates[std::size_t(i)] * RotorBobPair::kBaseFactor * 100) / 100);
        QCOMPARE(commands.at(i).second, rpm);
    }
    // A Newtonian oil of 100 cP read against 120 → 90 cP over 70 → 85 °F:
    // at 80 °F the standard says 120 × (0.75)^(10/15) = 99.058 cP.
    const CalibrationOutcome outcome = bench.check->outcome();
    QVERIFY(outcome.completed);
    for (const CalibrationReadingRow &r : outcome.check.readings)
        QVERIFY(std::fabs(r.certifiedViscosity - 99.0578) < 1e-3);
    // 100 cP read against 99.058 certified is about +0.95 %, inside the 5 % tolerance.
    QVERIFY(outcome.passed());
}

void TestCalibration::bathOutsideCertifiedRange()
{
    // A 90 °F bath against a single point at 77 °F.
    Bench bench(newtonianOil(100, 0, 90));
    QSignalSpy rates(bench.check.get(), &CalibrationCheck::rateStarted);
    QVERIFY(bench.check->start(setupFor(QStringLiteral("100@77"))));
    // 60 s is enough, because the check ends after the bath read.
    QVERIFY(bench.runToEnd(60));
    QCOMPARE(rates.size(), 0);
    const CalibrationOutcome outcome = bench.check->outcome();
    QVERIFY(!outcome.completed);
    QVERIFY(!outcome.passed());
    QVERIFY2(outcome.error.contains(QStringLiteral("90.0 °F is outside")), qPrintable(outcome.error));
    // The bath was read, yet the instrument received no commands, so the rotor never turned.
    QCOMPARE(bench.instrument->commandsReceived(), 0);
}

void TestCalibration::silentInstrument()
{
    SimulatorConfig config = newtonianOil(100);
    config.faults.silent = true;
    Bench bench(config);
    QVERIFY(bench.check->start(setupFor(QStringLiteral("100@77"))));
    QVERIFY(bench.runToEnd(60));
    const CalibrationOutcome outcome = bench.check->outcome();
    QVERIFY(!outcome.completed);
    QVERIFY2(outcome.error.contains(QStringLiteral("does not answer")), qPrintable(outcome.error));
    // The check gives up only after the whole bath-read time has passed.
    QVERIFY(bench.clock.nowMs() >= CalibrationCheck::kBathReadSeconds * 1000);
}

void TestCalibration::portVanishesDuringCheck()
{
    SimulatorConfig config = newtonianOil(100);
    config.faults.disconnectAfterSeconds = 30; // during the first hold
    Bench bench(config);
    QVERIFY(bench.check->start(setupFor(QStringLiteral("100@77"))));
    QVERIFY(bench.runToEnd(600));
    const CalibrationOutcome outcome = bench.check->outcome();
    QVERIFY(!outcome.completed);
    QVERIFY(!outcome.passed());
    QVERIFY(!outcome.error.isEmpty());
    // Only the rates finished before the port went away can have readings, so there are fewer than
    // all of them.
    QVERIFY(outcome.check.readings.size() < 6);
}

void TestCalibration::cancelStopsTheRotor()
{
    Bench bench(newtonianOil(100));
    QSignalSpy stops(bench.instrument.get(), &SimulatedInstrument::stopReceived);
    QSignalSpy finished(bench.check.get(), &CalibrationCheck::finished);
    QVERIFY(bench.check->start(setupFor(QStringLiteral("100@77"))));
    // 100 s in, the ladder is under way and the rotor is turning.
    bench.clock.advance(100000);
    QVERIFY(bench.instrument->motorSpeed() > 0);
    // Counting the stops so far means only the stop sent by cancel is measured.
    const int stopsBefore = stops.size();
    bench.check->cancel();
    QVERIFY(!bench.check->isRunning());
    // cancel ends the check at once and emits finished exactly once, with an incomplete outcome.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!bench.check->outcome().completed);
    QCOMPARE(stops.size(), stopsBefore + 1);
    QCOMPARE(bench.instrument->motorSpeed(), 0.0);
    // Nothing more is commanded afterwards.
    const int commands = bench.instrument->commandsReceived();
    bench.clock.advance(600000);
    QCOMPARE(bench.instrument->commandsReceived(), commands);
}

void TestCalibration::setupRefused_data()
{
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("certified");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("rotorBob");
    QTest::addColumn<QString>("message");
    // Each row breaks one part of an otherwise valid setup, and the message must name that part.
    QTest::newRow("no standard") << ""
                                 << "100@77" << 5.0 << "R1B1"
                                 << "name of the standard";
    QTest::newRow("no certified value") << "N100"
                                        << "" << 5.0 << "R1B1"
                                        << "certified viscosity";
    QTest::newRow("zero tolerance") << "N100"
                                    << "100@77" << 0.0 << "R1B1"
                                    << "tolerance";
    QTest::newRow("unknown bob") << "N100"
                                 << "100@77" << 5.0 << "R9B9"
                                 << "rotor/bob";
}

void TestCalibration::setupRefused()
{
    QFETCH(QString, standard);
    QFETCH(QString, certified);
    QFETCH(double, tolerance);
    QFETCH(QString, rotorBob);
    QFETCH(QString, message);
    Bench bench(newtonianOil(100));
    // An empty certified text gives an invalid value.
    CalibrationSetup setup = setupFor(certified, tolerance);
    setup.standard = standard;
    setup.rotorBob = rotorBob;
    QString error;
    QVERIFY(!bench.check->start(setup, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!bench.check->isRunning());
    // Time is advanced to show start() set nothing going: even 30 s later, no command or frame has
    // passed.
    bench.clock.advance(30000);
    QCOMPARE(bench.instrument->commandsReceived(), 0);
    QCOMPARE(bench.instrument->framesSent(), 0);
}

QTEST_GUILESS_MAIN(TestCalibration)
#include "tst_calibration.moc"
