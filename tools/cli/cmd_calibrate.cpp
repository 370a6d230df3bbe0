// rovudaze-cli calibrate: a calibration check of one unit with a certified
// Newtonian standard; the record goes to the station's database.
#include "command.h"
#include "realtime/calibration.h"
#include "realtime/clock.h"
#include "realtime/memorytransport.h"
#include "realtime/paint/calibrationcertificate.h"
#include "realtime/simulatedinstrument.h"
#include "realtime/unit.h"
#include "sequences/fieldchecks.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"
#include "store/calibrationrecords.h"
#include "store/databaseconnection.h"
#include "store/outputtargetcheck.h"
#include "store/storeerror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <memory>

using namespace realtime;
using namespace sequences;
using namespace store;

namespace {

// Runs one calibration check of a unit against a certified Newtonian standard and records it in
// the station database. runCalibrate first checks every option, refuses an unusable certificate
// target, and opens the database and its calibration tables, all before any instrument is touched.
// It then builds a Unit on one of two setups: a virtual clock driving an in-process simulated
// instrument, or a real clock with a serial port. Signals from CalibrationCheck print a header and
// one row per rate while the command drives the virtual clock step by step or runs the Qt event
// loop. SIGINT and SIGTERM set the flag here, which cancels the check. Only a completed check is
// saved, and the certificate PDF is written only after the record.
std::atomic<bool> g_interrupted{false};
// Stores to the atomic flag and nothing else; the loops in runCalibrate poll it, so no Qt code
// runs inside the signal handler.
void onSigint(int)
{
    g_interrupted = true;
}

const char kUsage[] =
    "calibrate --unit N --standard NAME --viscosity CP@F[,CP@F...] [--lot L] [--tolerance PCT]\n"
    "      [--operator TEXT] [--bob R1B1] [--certificate FILE.pdf] [--port DEVICE | --simulate [--torque-error PCT]]\n"
    "                            calibration check of unit N with a Newtonian standard; exit 0 pass, 1 fail";

// Exit code 2 marks a usage error, apart from 1 for a failed, cancelled or unrecorded check and 0
// for a pass; the message is followed by the full usage text.
int usageError(const QString &message)
{
    cli::err() << "rovudaze-cli calibrate: " << message << "\nusage: rovudaze-cli " << kUsage << "\n";
    return 2;
}

// Slot for rateFinished: index is zero-based and is also used unchecked as a position in
// CalibrationCheck::kShearRates, so it must be within that array; the nominal rate is printed
// beside the measured one.
void printReading(int index, const CalibrationReadingRow &r)
{
    // Field widths 4, 9, 9, 7, 10, 10 and 7 match the header printed from the bathTemperatureRead
    // slot, so columns line up; index 0 prints as "   1".
    cli::out() << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                      .arg(index + 1, 4)
                      .arg(CalibrationCheck::kShearRates[std::size_t(index)], 9, 'f', 1)
                      .arg(r.shearRate, 9, 'f', 1)
                      .arg(r.meanTemperature, 7, 'f', 1)
                      .arg(r.measuredViscosity, 10, 'f', 2)
                      .arg(r.certifiedViscosity, 10, 'f', 2)
                      .arg(QStringLiteral("%1  %2").arg(r.deviationPercent, 7, 'f', 2).arg(r.passed ? "pass" : "FAIL"));
    // Flushed per row so each reading shows as soon as its rate finishes, not when the check ends.
    cli::out().flush();
}

int runCalibrate(const QStringList &arguments)
{
    QCommandLineParser p;
    const QList<QCommandLineOption> options = {
        {"unit", "unit 1..8", "N"},
        {"standard", "standard name", "NAME"},
        {"viscosity", "CP@F list", "LIST"},
        {"lot", "lot", "L"},
        {"tolerance", "percent", "PCT"},
        {"operator", "operator", "TEXT"},
        {"bob", "rotor/bob", "KEY"},
        {"certificate", "PDF file", "FILE"},
        {"port", "serial device", "DEVICE"},
        {"simulate", "in-process simulated instrument, virtual time"},
        {"torque-error", "simulated error", "PCT"},
    };
    p.addOptions(options);
    // QCommandLineParser takes the first element as the program name, so "calibrate" is put in
    // front of the real arguments.
    if (!p.parse(QStringList{QStringLiteral("calibrate")} + arguments))
        return usageError(p.errorText());
    if (!p.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(p.positionalArguments().first()));
    bool ok = false;
    const int unit = p.value("unit").toInt(&ok);
    // A missing --unit gives an empty value, which toInt rejects, so it is reported by this same
    // message.
    if (!ok || unit < 1 || unit > 8)
        return usageError(QStringLiteral("--unit must be a number from 1 to 8"));
    // The standard is trimmed first, so a name of only spaces counts as missing.
    if (p.value("standard").trimmed().isEmpty() || !p.isSet("viscosity"))
        return usageError(QStringLiteral("--standard and --viscosity are required"));
    if (p.isSet("port") && p.isSet("simulate"))
        return usageError(QStringLiteral("give either --port or --simulate, not both"));
    if (p.isSet("torque-error") && !p.isSet("simulate"))
        return usageError(QStringLiteral("--torque-error is for --simulate only"));

    CalibrationSetup setup;
    setup.unit = unit;
    setup.standard = p.value("standard").trimmed();
    setup.lot = p.value("lot");
    setup.operatorName = p.value("operator");
    if (p.isSet("bob"))
        setup.rotorBob = p.value("bob").toUpper();
    QString error;
    // Parses the CP@F list from the usage line; on an invalid list the parser's reason is appended
    // to the message.
    setup.certified = CertifiedViscosity::parse(p.value("viscosity"), &error);
    if (!setup.certified.isValid())
        return usageError(QStringLiteral("--viscosity: ") + error);
    if (p.isSet("tolerance")) {
        setup.tolerancePercent = p.value("tolerance").toDouble(&ok);
        // Written as a negated range test so a NaN, for which both comparisons are false, is
        // refused too.
        if (!ok || !(setup.tolerancePercent > 0 && setup.tolerancePercent <= 100))
            return usageError(QStringLiteral("--tolerance must be a percentage above 0 and at most 100"));
    }
    // Runs whether or not --bob was given, so the default pair must also be a known key.
    if (!RotorBobPair::fromKey(setup.rotorBob.toStdString()))
        return usageError(
            QStringLiteral("--bob: \"%1\" is not a known rotor/bob combination (e.g. R1B1)").arg(setup.rotorBob));
    double torqueError = 0;
    if (p.isSet("torque-error")) {
        // "nan" and "inf" read as numbers; a check against them would be
        // recorded as FAILED against the unit.
        const QString problem =
            FieldChecks::numberProblem(QStringLiteral("--torque-error"), p.value("torque-error"),
                                       FieldChecks::Range{-100, 100, false, true}, QStringLiteral("3"));
        if (!problem.isEmpty())
            return usageError(problem + QStringLiteral(" (a percentage)"));
        // Dereferenced without a check because numberProblem has just accepted the same text.
        torqueError = *FieldChecks::fullNumber(p.value("torque-error"));
    }
    // With neither --port nor --simulate the station's port map file picks the device, so its
    // problems are reported here before the database is opened.
    if (!p.isSet("simulate") && !p.isSet("port")) {
        if (const QString problem = PortMap::problemOf(PortMap::fileName()); !problem.isEmpty())
            return usageError(problem);
    }
    // Absent options give an empty value and pass; the limit is counted after trimming.
    for (const char *text : {"standard", "lot", "operator"}) {
        if (p.value(QString::fromLatin1(text)).trimmed().size() > 40)
            return usageError(QStringLiteral("--%1 holds at most 40 characters").arg(QLatin1String(text)));
    }

    // A certificate that would replace a station file is refused before the
    // check runs: refused afterwards, the check would be recorded without it.
    const QString certificate = p.value("certificate");
    if (p.isSet("certificate")) {
        const QString refusal = OutputTargetCheck::forCurrentStation().refusal(certificate);
        if (!refusal.isEmpty()) {
            cli::err() << "rovudaze-cli calibrate: --certificate: " << refusal << "\n";
            return 2;
        }
    }

    // The record needs the database: refuse before the instrument turns.
    QString configError;
    // A configuration error is only reported here; open() below decides whether the command can go
    // on.
    const DatabaseConfig config = DatabaseConfig::fromCurrentDirectory(&configError);
    if (!configError.isEmpty())
        cli::err() << configError << "\n";
    for (const QString &warning : config.warnings)
        cli::err() << warning << "\n";
    DatabaseConnection connection(config);
    if (!connection.open()) {
        cli::err() << connection.lastError() << "\n";
        return 1;
    }
    CalibrationRecords records(&connection);
    try {
        // Tables are made before the check, so a store failure shows up before the instrument runs
        // rather than after a finished check.
        records.ensureTables();
    } catch (const StoreError &e) {
        cli::err() << "rovudaze-cli calibrate: " << e.description() << "\n";
        return 1;
    }

    const bool simulate = p.isSet("simulate");
    // The clock is declared before device, instrument and core so it outlives all three, which
    // hold it by reference; virtualClock is a non-owning pointer kept only to step it.
    std::unique_ptr<Clock> clock;
    VirtualClock *virtualClock = nullptr;
    if (simulate) {
        auto v = std::make_unique<VirtualClock>();
        virtualClock = v.get();
        clock = std::move(v);
    } else {
        clock = std::make_unique<QtClock>();
    }
    std::unique_ptr<MemoryTransport> device;
    std::unique_ptr<SimulatedInstrument> instrument;
    realtime::Unit core(unit, &connection, *clock); // after the instrument: goes first
    bool opened = false;
    QString portError;
    if (simulate) {
        // A perfect oil of the standard's own viscosity, in a bath at its
        // lowest certified temperature.
        auto pair = MemoryTransport::createPair(QStringLiteral("simulated unit %1").arg(unit));
        // The device end goes to the simulated instrument and the host end to the Unit, so both
        // sides talk through memory.
        device = std::move(pair.device);
        SimulatorConfig config;
        config.instrumentNumber = unit;
        config.ambientTemperature = setup.certified.lowestF();
        applySimulatorFluid(
            QStringLiteral("newtonian:%1").arg(setup.certified.points().front().viscosityCp, 0, 'g', 17), config.fluid);
        config.torqueErrorPercent = torqueError;
        // The instrument holds the clock and the device by reference, and both are declared before
        // it, so they outlive it.
        instrument = std::make_unique<SimulatedInstrument>(*clock, *device, config);
        opened = core.openTransport(std::move(pair.host), &portError);
    } else if (p.isSet("port")) {
        opened = core.openDevice(p.value("port"), &portError);
    } else {
        StationSettings settings;
        // A settings read failure is only printed; openPort still gets whatever settings holds.
        const auto settingsRead = StationSettings::read(StationSettings::fileName(), settings);
        if (!settingsRead.ok)
            cli::err() << settingsRead.message << "\n";
        opened = core.openPort(settings, PortMap::fromCurrentDirectory(), &portError);
    }
    if (!opened) {
        cli::err() << "rovudaze-cli calibrate: unit " << unit << ": the port cannot be opened: " << portError << "\n";
        return 1;
    }

    CalibrationCheck &check = core.calibration();
    // The header is printed when the bath temperature is first read, before any row; the lambda
    // captures setup by reference, which stays valid because runCalibrate does not return until
    // the loops below end.
    QObject::connect(&check, &CalibrationCheck::bathTemperatureRead, [&](double temperature) {
        cli::out() << "Bath " << QString::number(temperature, 'f', 1) << " F; certified: " << setup.certified.text()
                   << "; tolerance +/-" << setup.tolerancePercent << " %\n"
                   << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  verdict\n")
                          .arg(QStringLiteral("rate"), 4)
                          .arg(QStringLiteral("nominal"), 9)
                          .arg(QStringLiteral("measured"), 9)
                          .arg(QStringLiteral("T (F)"), 7)
                          .arg(QStringLiteral("visc (cP)"), 10)
                          .arg(QStringLiteral("cert (cP)"), 10)
                          .arg(QStringLiteral("dev (%)"), 7);
        cli::out().flush();
    });
    QObject::connect(&check, &CalibrationCheck::rateFinished, &printReading);
    bool done = false;
    // Both waiting loops below stop on this flag.
    QObject::connect(&check, &CalibrationCheck::finished, [&done] { done = true; });

    // When the check cannot start, the command exits with 1 before any signal handler is installed
    // and before anything is recorded.
    if (!core.runCalibration(setup, &error)) {
        cli::err() << "rovudaze-cli calibrate: " << error << "\n";
        return 1;
    }
    cli::out() << "Calibration check of unit " << unit << " on " << core.deviceName() << " with \"" << setup.standard
               << "\"" << (setup.lot.isEmpty() ? QString() : QStringLiteral(" lot ") + setup.lot) << ", "
               << setup.rotorBob << "\n";
    cli::out().flush();

    // Reset so an earlier interrupt cannot cancel this check; the handlers are installed only now,
    // so before this point Ctrl-C still ends the process in the default way.
    g_interrupted = false;
    std::signal(SIGINT, onSigint);
    std::signal(SIGTERM, onSigint);
    if (virtualClock) {
        // Each runNext() advances virtual time to the next event; the loop ends when the check is
        // finished, on an interrupt, or when runNext() returns false, and any of these without
        // finished leads to a cancel.
        while (!done && !g_interrupted && virtualClock->runNext()) {}
        if (!done)
            core.cancelCalibration();
    } else {
        QTimer poll;
        // On each tick, cancelCalibration() is called again while an interrupt is pending; the
        // event loop quits only once finished has set done.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (g_interrupted && !done)
                core.cancelCalibration();
            if (done)
                QCoreApplication::quit();
        });
        // A 200 ms period means an interrupt is acted on within about a fifth of a second.
        poll.start(200);
        QCoreApplication::exec();
    }
    // The default handlers are restored, so a signal during saving or PDF writing ends the process
    // as usual.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    CalibrationOutcome outcome = check.outcome();
    // A check that did not complete is never saved, whatever its readings so far, and exits 1.
    if (!outcome.completed) {
        cli::out() << "\nCalibration check NOT COMPLETED: " << outcome.error << " Nothing was recorded.\n";
        return 1;
    }
    // save() returns only once the check and its readings are committed.
    try {
        records.save(outcome.check);
    } catch (const StoreError &e) {
        // The verdict is still shown, but the exit code is 1 even for a pass, because the check
        // was not recorded.
        cli::out() << "\nCalibration check " << (outcome.passed() ? "PASSED" : "FAILED") << ", but it could NOT be "
                   << "recorded: " << e.description() << "\n";
        return 1;
    }
    cli::out() << "\nCalibration check " << (outcome.passed() ? "PASSED" : "FAILED") << " (record "
               << outcome.check.checkId << ").\n";
    // The certificate comes only after the record is saved; if it fails, the record stays and the
    // exit code is 1.
    if (p.isSet("certificate")) {
        if (!calibration::writeCertificatePdf(certificate, outcome.check, &error)) {
            cli::err() << "rovudaze-cli calibrate: the check is recorded (record " << outcome.check.checkId
                       << "), but its certificate was NOT written: " << error << "\n";
            return 1;
        }
        cli::out() << "Certificate: " << certificate << "\n";
    }
    // Exit 0 only for a recorded pass; a recorded fail gives 1.
    return outcome.passed() ? 0 : 1;
}

// Registered during static initialisation, before main can dispatch to it.
const bool registered = cli::registerCommand({"calibrate", kUsage, &runCalibrate, true});

} // namespace
