#pragma once
#include "clock.h"
#include "instrumentreading.h"
#include "store/calibrationrecords.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace realtime {

class InstrumentLink;

// Certified viscosity of a Newtonian standard at one or more temperatures.
// Between two points the logarithm of the viscosity is linear in the
// temperature. Outside the certified range there is no value: a reading up
// to half a degree beyond an end point (the instrument reports whole
// degrees) takes that end point's value, anything further is refused.
class CertifiedViscosity
{
public:
    struct Point
    {
        double temperatureF = 0;
        double viscosityCp = 0;
        friend bool operator==(const Point &, const Point &) = default;
    };
    static constexpr double kEndMarginF = 0.5;
    // The instrument reads whole dyn/cm²: at 51.1 1/s one unit is about
    // 2 cP, so a thinner standard gives no verdict worth recording.
    static constexpr double kMinViscosityCp = 1;
    static constexpr double kMaxViscosityCp = 1e6;

    CertifiedViscosity() = default;
    // Points in any order; a temperature given twice, a viscosity that is not
    // positive or a missing point gives an invalid object and *error.
    static CertifiedViscosity fromPoints(std::vector<Point> points, QString *error = nullptr);
    // "CP@F[,CP@F...]", e.g. "100.2@77,51.3@104".
    static CertifiedViscosity parse(const QString &text, QString *error = nullptr);

    bool isValid() const { return !m_points.empty(); }
    const std::vector<Point> &points() const { return m_points; } // by temperature
    double lowestF() const { return m_points.front().temperatureF; }
    double highestF() const { return m_points.back().temperatureF; }
    // nullopt (and *error) outside the certified range.
    std::optional<double> at(double temperatureF, QString *error = nullptr) const;
    QString text() const; // "100.2 cP at 77 °F, ..."

private:
    std::vector<Point> m_points;
};

struct CalibrationSetup
{
    int unit = 1;
    QString standard;
    QString lot;
    QString operatorName;
    CertifiedViscosity certified;
    double tolerancePercent = 5.0;
    QString rotorBob = QStringLiteral("R1B1");
};

// What a check ended with. A check that could not finish its ladder (no
// answer, lost port, temperature outside the certified range, cancelled)
// has no verdict and is not a record.
struct CalibrationOutcome
{
    bool completed = false;
    QString error;                    // why it did not complete
    store::CalibrationCheckRow check; // readings of the rates done so far
    bool passed() const { return completed && check.passed; }
};

// Runs the calibration ladder on one unit: the bath temperature is read
// first (ENQ, rotor at rest) and kept as the set-point; then each shear rate
// of the ladder is commanded and held, and the readings of the end of each
// hold are averaged and compared with the standard's certified viscosity at
// the measured sample temperature. Everything runs on the clock; nothing
// blocks. The caller stores the outcome (CalibrationRecords).
class CalibrationCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr std::array<double, 6> kShearRates{1021.8, 510.9, 340.6, 170.3, 102.2, 51.1};
    static constexpr int kHoldSeconds = 60;
    static constexpr int kAverageSeconds = 20;
    static constexpr int kBathReadSeconds = 15; // no frame by then: no answer
    static constexpr int kMinimumReadings = 5;  // per rate, in the averaging window

    CalibrationCheck(InstrumentLink &link, Clock &clock, QObject *parent = nullptr);
    ~CalibrationCheck() override;

    // Refuses (false, *error for the operator) a bad setup, a closed port
    // or a check already running.
    bool start(const CalibrationSetup &setup, QString *error = nullptr);
    // Stop byte; ends with an outcome that did not complete.
    void cancel();

    bool isRunning() const { return m_phase != Phase::Idle; }
    int rateIndex() const { return m_rateIndex; } // -1 while the bath is read
    double bathTemperature() const { return m_setPointF; }
    const CalibrationOutcome &outcome() const { return m_outcome; }

    // One rate's verdict from its averages.
    static store::CalibrationReadingRow judge(double meanShearRate, double meanStress, double meanTemperature,
                                              double certifiedCp, double tolerancePercent);

signals:
    void bathTemperatureRead(double temperatureF);
    void rateStarted(int index, double shearRate);
    void rateFinished(int index, const store::CalibrationReadingRow &reading);
    void statusChanged(const QString &status);
    void finished(const CalibrationOutcome &outcome);

private:
    enum class Phase { Idle, BathRead, Command, Hold };

    void tick();
    void onReading(const InstrumentReading &reading);
    void onCommandFinished(bool completed);
    void onLinkError();
    void startRate(int index);
    void finishRate();
    void end(bool completed, const QString &error);
    void setStatus(const QString &status);

    InstrumentLink &m_link;
    Clock &m_clock;
    ClockTimer m_timer;
    CalibrationSetup m_setup;
    CalibrationOutcome m_outcome;
    Phase m_phase = Phase::Idle;
    int m_rateIndex = -1;
    qint64 m_phaseStartMs = 0;
    double m_setPointF = 0;
    int m_count = 0;
    double m_sumRate = 0, m_sumStress = 0, m_sumTemperature = 0;
};

} // namespace realtime

Q_DECLARE_METATYPE(realtime::CalibrationOutcome)
Q_DECLARE_METATYPE(store::CalibrationReadingRow)
