// kx720-sim: simulated KX720 instruments on pseudo-terminals, one per unit.
// Prints "unit N: /dev/pts/M" for each, then serves them until stopped.
#include "ptytransport.h"
#include "app/version.h"
#include "realtime/clock.h"
#include "realtime/simulatedinstrument.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace realtime;
using namespace sequences;

namespace {

// Every error message and verbose log line goes through this one stderr stream.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The pty is declared before the instrument, so the instrument is destroyed first; it was built
// holding a reference to *pty.
struct Unit
{
    std::unique_ptr<PtyTransport> pty;
    std::unique_ptr<SimulatedInstrument> instrument;
};

// The values a physical parameter may take; nan and infinities never.
struct Range
{
    // Lower bound; whether it is allowed depends on lowIncluded.
    double low;
    bool lowIncluded;
    // Upper bound, always allowed.
    double high;
    const char *text; // for the message: "--option must be <text>"
    // For {0, false, 2}: 0 fails, 2 passes, 2.5 fails, and NaN fails through isfinite.
    bool contains(double v) const { return std::isfinite(v) && (lowIncluded ? v >= low : v > low) && v <= high; }
};

// An option that was not given leaves value at its default and succeeds. Unreadable or
// out-of-range text prints a message, returns false and leaves value unchanged.
bool readNumber(const QCommandLineParser &parser, const QString &option, const Range &range, double &value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const double number = parser.value(option).toDouble(&ok);
    if (!ok || !range.contains(number)) {
        err() << "kx720-sim: --" << option << " must be " << QString::fromUtf8(range.text) << ", not '"
              << parser.value(option) << "'\n";
        return false;
    }
    value = number;
    return true;
}

// "2:silence" applies to unit 2 only, "silence" to every unit.
bool applyFaults(const QStringList &faultTexts, std::vector<SimulatorConfig> &configs)
{
    for (const QString &faultText : faultTexts) {
        int unit = 0;
        QString fault = faultText;
        // Only a colon after at least one character splits off a unit. With 3 units, "2:silence"
        // affects unit 2 and "4:silence" is refused. ":silence" has its colon at index 0, so the
        // whole text is used as the fault for every unit.
        if (const qsizetype colon = faultText.indexOf(u':'); colon > 0) {
            bool ok = false;
            unit = faultText.left(colon).toInt(&ok);
            if (!ok || unit < 1 || unit > int(configs.size())) {
                err() << "kx720-sim: no unit " << faultText.left(colon) << " for fault '" << faultText << "'\n";
                return false;
            }
            fault = faultText.mid(colon + 1);
        }
        // unit 0 here means no unit was named, so every config gets the fault.
        for (int i = 0; i < int(configs.size()); ++i) {
            if (unit != 0 && unit != i + 1)
                continue;
            QString error;
            // The first fault that cannot be applied stops everything and prints the fault help.
            if (!applySimulatorFault(fault, configs[std::size_t(i)].faults, &error)) {
                err() << "kx720-sim: " << error << "\nFaults:\n" << simulatorFaultHelp() << "\n";
                return false;
            }
        }
    }
    return true;
}

// Points ports 1..N of a station folder at the pseudo-terminals, so the
// software started there finds units 1..N.
bool writeStation(const QString &dir, const std::vector<Unit> &units)
{
    const QDir folder(dir);
    const QString initial = folder.filePath(StationSettings::fileName());
    StationSettings settings;
    // If the read fails, settings stay default-constructed.
    StationSettings::read(initial, settings); // keeps the unit system of an existing file
    PortMap ports = PortMap::load(folder.filePath(PortMap::fileName()));
    // Every entry is cleared first; entry i then gets i + 1. With 3 units, entries 0..2 become 1,
    // 2, 3 and the rest stay 0.
    settings.ports.fill(0);
    for (int i = 0; i < int(units.size()); ++i) {
        settings.ports[std::size_t(i)] = i + 1;
        // Maps port number i + 1 to the device path of unit i.
        ports.setDevice(i + 1, units[std::size_t(i)].pty->devicePath());
    }
    QString error;
    // Because of the short-circuit, ports.ini is not saved if writing the settings file fails.
    if (!settings.write(initial, &error) || !ports.save(folder.filePath(PortMap::fileName()), &error)) {
        err() << "kx720-sim: " << error << "\n";
        return false;
    }
    return true;
}

} // namespace

// Parses and checks the options, builds one config per unit, creates a pseudo-terminal and a
// simulated instrument for each unit, and optionally writes station files. It then prints the
// device paths and serves until the event loop ends.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kx720-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROVUDAZE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated KX720pH instruments on pseudo-terminals.\n"
                       "Prints \"unit N: <device>\" for each unit; open that device as the unit's port.\n\n"
                       "Faults (--fault, repeatable, \"N:fault\" for unit N only):\n")
        + simulatorFaultHelp());
    parser.addHelpOption();
    // Only the long form: -v is --verbose here.
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Displays version information."));
    parser.addOption(versionOption);
    const QCommandLineOption unitsOption({QStringLiteral("u"), QStringLiteral("units")},
                                         QStringLiteral("Number of instruments, 1 to 8 (default 1)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption faultOption(QStringLiteral("fault"), QStringLiteral("Fault mode, see above."),
                                         QStringLiteral("fault"));
    const QCommandLineOption stationOption(
        QStringLiteral("station-dir"),
        QStringLiteral("Write initial.txt and ports.ini in this folder so units 1..n use the pseudo-terminals."),
        QStringLiteral("dir"));
    const QCommandLineOption heatOption(
        QStringLiteral("heat-time"),
        QStringLiteral("Time constant of the sample's approach to the set-point, s (default 120)."),
        QStringLiteral("s"));
    const QCommandLineOption ambientOption(QStringLiteral("ambient"),
                                           QStringLiteral("Starting sample temperature, °F (default 75)."),
                                           QStringLiteral("F"));
    const QCommandLineOption kOption(QStringLiteral("consistency"),
                                     QStringLiteral("Fluid consistency K at 75 °F, dyn·s^n/cm² (default 20)."),
                                     QStringLiteral("K"));
    const QCommandLineOption nOption(QStringLiteral("flow-index"),
                                     QStringLiteral("Fluid flow behaviour index n (default 0.5)."),
                                     QStringLiteral("n"));
    const QCommandLineOption thinOption(QStringLiteral("thinning"),
                                        QStringLiteral("Fractional fall of K per °F (default 0.01)."),
                                        QStringLiteral("per-F"));
    const QCommandLineOption breakOption(
        QStringLiteral("break-half-life"),
        QStringLiteral("Breaking gel: K halves every this many minutes of test (default 0 = stable)."),
        QStringLiteral("min"));
    const QCommandLineOption fluidOption(
        QStringLiteral("fluid"),
        QStringLiteral("Fluid instead of the power law: newtonian:CP, a Newtonian oil of that viscosity (cP)."),
        QStringLiteral("kind"));
    const QCommandLineOption torqueErrorOption(
        QStringLiteral("torque-error"),
        QStringLiteral("Calibration error: the stress reads this many percent high (negative: low; default 0)."),
        QStringLiteral("pct"));
    const QCommandLineOption phOption(QStringLiteral("ph"), QStringLiteral("Starting pH (default 7.0)."),
                                      QStringLiteral("pH"));
    const QCommandLineOption driftOption(
        QStringLiteral("ph-drift"), QStringLiteral("pH change per hour (default -0.05)."), QStringLiteral("per-h"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Random seed for noise (default 1)."),
                                        QStringLiteral("n"));
    const QCommandLineOption verboseOption({QStringLiteral("v"), QStringLiteral("verbose")},
                                           QStringLiteral("Log commands received to stderr."));
    parser.addOptions({unitsOption, faultOption, stationOption, heatOption, ambientOption, kOption, nOption, thinOption,
                       breakOption, fluidOption, torqueErrorOption, phOption, driftOption, seedOption, verboseOption});
    // process() ends the program itself on a parse error or on --help.
    parser.process(app);
    if (parser.isSet(versionOption))
        parser.showVersion();

    bool ok = false;
    const int unitCount = parser.value(unitsOption).toInt(&ok);
    // toInt fails on text that is not a number, and the range check limits the count to 1 to 8
    // units.
    if (!ok || unitCount < 1 || unitCount > 8) {
        err() << "kx720-sim: --units must be 1 to 8\n";
        return 2;
    }
    SimulatorConfig base;
    // Passes the option's first name, for example "heat-time", so the messages can name it.
    const auto number = [&parser](const QCommandLineOption &option, const Range &range, double &value) {
        return readNumber(parser, option.names().first(), range, value);
    };
    // The && chain stops at the first bad value, so only that one is reported. Options not given
    // keep base's defaults.
    const bool numbersOk =
        number(heatOption, {0, true, 1e6, "a number of seconds from 0 to 1000000"}, base.heatingTimeConstant)
        && number(ambientOption, {0, true, 600, "a temperature from 0 to 600 °F"}, base.ambientTemperature)
        && number(kOption, {0, false, 1e6, "a number above 0, at most 1000000"}, base.fluid.consistency)
        && number(nOption, {0, false, 2, "a number above 0, at most 2"}, base.fluid.flowIndex)
        && number(thinOption, {0, true, 1, "a number from 0 to 1"}, base.fluid.thinningPerDegree)
        && number(breakOption, {0, true, 1e6, "a number of minutes from 0 to 1000000"}, base.fluid.breakHalfLifeMinutes)
        && number(phOption, {0, true, 14, "a pH from 0 to 14"}, base.initialPH)
        && number(driftOption, {-14, true, 14, "a pH change per hour from -14 to 14"}, base.pHDriftPerHour)
        && number(torqueErrorOption, {-100, false, 1000, "a percentage above -100, at most 1000"},
                  base.torqueErrorPercent);
    if (!numbersOk)
        return 2;
    // applySimulatorFluid may rewrite every field of base.fluid, so an explicitly given --thinning
    // is saved first and put back afterwards; without --thinning the fluid's own value stands.
    if (parser.isSet(fluidOption)) {
        const double thinning = base.fluid.thinningPerDegree;
        QString error;
        if (!applySimulatorFluid(parser.value(fluidOption), base.fluid, &error)) {
            err() << "kx720-sim: " << error << "\n";
            return 2;
        }
        if (parser.isSet(thinOption))
            base.fluid.thinningPerDegree = thinning;
    }
    // toUInt fails on negative numbers and on values above 4294967295.
    if (parser.isSet(seedOption)) {
        base.seed = parser.value(seedOption).toUInt(&ok);
        if (!ok) {
            err() << "kx720-sim: --seed must be a whole number from 0 to 4294967295, not '" << parser.value(seedOption)
                  << "'\n";
            return 2;
        }
    }

    // Each unit gets a copy of base and a seed one higher than the previous unit: seed 1 with 3
    // units gives 1, 2, 3. The quint32 sum wraps around at 2^32.
    std::vector<SimulatorConfig> configs(std::size_t(unitCount), base);
    for (int i = 0; i < unitCount; ++i) {
        configs[std::size_t(i)].instrumentNumber = i + 1;
        configs[std::size_t(i)].seed = base.seed + quint32(i);
    }
    // Faults are applied after the per-unit copies are made, so an "N:fault" changes only that
    // unit's config.
    if (!applyFaults(parser.values(faultOption), configs))
        return 2;

    // All instruments run on one clock.
    QtClock clock;
    std::vector<Unit> units;
    for (int i = 0; i < unitCount; ++i) {
        QString error;
        Unit unit;
        // On failure the program returns 1, and units created earlier are destroyed as the vector
        // goes out of scope.
        unit.pty = PtyTransport::create(&error);
        if (!unit.pty) {
            err() << "kx720-sim: " << error << "\n";
            return 1;
        }
        unit.instrument = std::make_unique<SimulatedInstrument>(clock, *unit.pty, configs[std::size_t(i)]);
        if (parser.isSet(verboseOption)) {
            const int number = i + 1;
            // The unit number is captured by value, so each log line names its own unit.
            QObject::connect(unit.instrument.get(), &SimulatedInstrument::commandReceived,
                             [number](double setPoint, double speed, int combination) {
                                 err() << "unit " << number << ": set-point " << setPoint << " °F, speed " << speed
                                       << " rpm, combination " << combination << Qt::endl;
                             });
            QObject::connect(unit.instrument.get(), &SimulatedInstrument::enquiryReceived,
                             [number] { err() << "unit " << number << ": ENQ" << Qt::endl; });
            QObject::connect(unit.instrument.get(), &SimulatedInstrument::frameSent, [number](const QByteArray &frame) {
                // toPercentEncoding keeps commas and unreserved characters and escapes the rest,
                // so a frame with control bytes still prints on one line.
                err() << "unit " << number << ": sent " << frame.toPercentEncoding(",") << Qt::endl;
            });
            QObject::connect(unit.instrument.get(), &SimulatedInstrument::stopReceived,
                             [number] { err() << "unit " << number << ": stop" << Qt::endl; });
            QObject::connect(unit.instrument.get(), &SimulatedInstrument::disconnected,
                             [number] { err() << "unit " << number << ": hung up" << Qt::endl; });
        }
        // Moving the unit moves only its pointers, so the instrument's reference to the heap-held
        // pty stays valid.
        units.push_back(std::move(unit));
    }
    // The station files are written only after every pty exists, because their device paths go
    // into ports.ini.
    if (parser.isSet(stationOption) && !writeStation(parser.value(stationOption), units))
        return 1;

    QTextStream out(stdout);
    for (int i = 0; i < unitCount; ++i)
        out << "unit " << (i + 1) << ": " << units[std::size_t(i)].pty->devicePath() << "\n";
    out.flush();
    // The QTextStream flush only fills C's stdout buffer; fflush pushes the paths out so that a
    // reader sees them before exec() blocks.
    std::fflush(stdout);
    return app.exec();
}
