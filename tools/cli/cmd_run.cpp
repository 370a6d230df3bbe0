// rovudaze-cli run: runs a stored sequence on one unit without windows.
#include "command.h"
#include "realtime/clock.h"
#include "realtime/memorytransport.h"
#include "realtime/runengine.h"
#include "realtime/runsequence.h"
#include "realtime/simulatedinstrument.h"
#include "realtime/unit.h"
#include "qualify/requirement.h"
#include "rheology/resultstablemodel.h"
#include "sequences/fieldchecks.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"
#include "sequences/unitsystem.h"
#include "store/databaseconnection.h"
#include "store/runrecords.h"
#include "store/storeerror.h"
#include "testinfo/rotorbobrules.h"
#include "testinfo/testinfoentry.h"
#include "testinfo/testinfostore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <optional>

using namespace realtime;
using namespace sequences;
using namespace store;
using namespace testinfo;

namespace {

// Written by the signal handler and read by the supervise loops; it is atomic so the handler's
// write is seen there.
std::atomic<bool> g_interrupted{false};
constexpr qint64 kInterruptGraceMs = 1000; // Ctrl-C / SIGTERM: out within a second or so
constexpr qint64 kEndGraceMs = 30000;      // normal end: time for a locked database to free up
// Only sets the flag; stopping the engine and leaving the event loop happen in superviseRun,
// outside the handler.
void onSigint(int)
{
    g_interrupted = true;
}

// Usage text; it is also printed after parse errors and a few missing-option refusals.
const char kUsage[] =
    "run --unit N --sequence NAME --test NAME [--port DEVICE | --simulate]\n"
    "      [--fluid TEXT] [--researcher TEXT] [--rotor R1] [--bob B1] [--ph-before 7.0] [--ph-after 7.0]\n"
    "      [--notes TEXT] [--additive NAME:CONC:UNIT:LOT]... [--require MIN_CP:MINUTES[@RATE]]\n"
    "      [--max-hours H (simulate only, default 72)]\n"
    "                            run a stored sequence on unit N and store the test\n"
    "run --resume --test NAME [--port DEVICE | --simulate]\n"
    "                            take up an interrupted test on schedule, on its unit";

// Every option with the form it accepts, for run --help.
const char kOptionsHelp[] =
    "usage: rovudaze-cli run --unit N --sequence NAME --test NAME [options]\n"
    "\n"
    "  --unit N              unit number, a whole number from 1 to 8 (required)\n"
    "  --sequence NAME       name of a stored test sequence (required)\n"
    "  --test NAME           name of the new test, 1 to 40 characters, not yet used, not only blanks,\n"
    "                        without control, direction or zero-width characters (required)\n"
    "  --port DEVICE         serial device of the instrument, e.g. /dev/ttyUSB0;\n"
    "                        without --port or --simulate the unit's port from initial.txt and ports.ini\n"
    "  --simulate            in-process simulated instrument in virtual time (not with --port)\n"
    "  --fluid TEXT          fluid id, at most 40 characters\n"
    "  --researcher TEXT     researcher, at most 40 characters (default Unknown)\n"
    "  --rotor TEXT          rotor number, at most 40 characters (default R1)\n"
    "  --bob TEXT            bob number, at most 40 characters (default B1)\n"
    "  --ph-before PH        pre-test pH, a number from 0 to 14 such as 7.2 (default 7.0)\n"
    "  --ph-after PH         post-test pH, a number from 0 to 14 such as 7.2 (default 7.0)\n"
    "  --notes TEXT          notes, at most 1000 characters\n"
    "  --additive NAME:CONC:UNIT:LOT\n"
    "                        an additive, repeatable up to 10 times: NAME not empty, CONC a number\n"
    "                        of 0 or more such as 3.5, UNIT and LOT may be empty; the text is split at its first\n"
    "                        three colons, so a lot may contain colons; each part at most 40 characters\n"
    "  --require MIN_CP:MINUTES[@RATE]\n"
    "                        the job requirement stored with the test: at least MIN_CP cP (above 0) at\n"
    "                        RATE 1/s (above 0, default 100) for MINUTES minutes (0 or more), e.g. 200:120\n"
    "  --max-hours H         with --simulate: stop after H hours of simulated time, a number above 0\n"
    "                        and at most 87600 (default 72)\n"
    "  --resume              take up the interrupted test --test where its sequence would be now, on\n"
    "                        the unit and with the sequence of its run (only --port, --simulate and\n"
    "                        --max-hours go with it)\n"
    "  -h, --help            this text\n";

// The longest simulated run: ten years.
constexpr double kMaxSimulatedHours = 87600;

// The instrument line of one unit: the in-process simulated instrument in
// virtual time, the given device (port), or the station's port of the unit.
struct UnitLine
{
    // Either a VirtualClock or a QtClock; the unit and the simulated instrument are built on
    // *clock, so it is created before them.
    std::unique_ptr<Clock> clock;
    // Not owning; it points into clock when simulating and is null otherwise, and superviseRun
    // uses it to choose the virtual-time loop.
    VirtualClock *virtualClock = nullptr;
    // The instrument's end of the in-memory pair; set only when simulating.
    std::unique_ptr<MemoryTransport> device;
    std::unique_ptr<SimulatedInstrument> instrument;
    std::unique_ptr<realtime::Unit> unit; // last: goes first

    // False, after saying why, when the port cannot be opened.
    bool open(int number, DatabaseConnection *connection, bool simulate, const std::optional<QString> &port,
              const StationSettings &settings)
    {
        // The clock has to exist before the unit, whose constructor takes *clock.
        if (simulate) {
            auto v = std::make_unique<VirtualClock>();
            virtualClock = v.get();
            clock = std::move(v);
        } else {
            clock = std::make_unique<QtClock>();
        }
        unit = std::make_unique<realtime::Unit>(number, connection, *clock);
        bool opened = false;
        QString error;
        if (simulate) {
            // One end (host) goes to the unit and the other (device) to the simulated instrument,
            // which is given this unit's number.
            auto pair = MemoryTransport::createPair(QStringLiteral("simulated unit %1").arg(number));
            device = std::move(pair.device);
            SimulatorConfig simulator;
            simulator.instrumentNumber = number;
            instrument = std::make_unique<SimulatedInstrument>(*clock, *device, simulator);
            opened = unit->openTransport(std::move(pair.host), &error);
        } else if (port) {
            opened = unit->openDevice(*port, &error);
        } else {
            // With neither --simulate nor --port, the device comes from the station settings and
            // ports.ini in the current directory.
            opened = unit->openPort(settings, PortMap::fromCurrentDirectory(), &error);
        }
        if (!opened)
            cli::err() << "rovudaze-cli run: unit " << number << ": the port cannot be opened: " << error << "\n";
        else if (virtualClock) {
            const QDateTime origin = QDateTime::currentDateTime();
            VirtualClock *v = virtualClock;
            // Captures the clock pointer and the origin by value, not this.
            unit->setWallClock([v, origin] { return origin.addMSecs(v->nowMs()); });
        }
        return opened;
    }
};

// "ramp N" while the engine is in a shear ramp, with its ramp step, and "step" otherwise.
QString modeText(const RunEngine &e)
{
    return e.mode() == RunEngine::Mode::ShearRamp ? QStringLiteral("ramp %1").arg(e.rampStep())
                                                  : QStringLiteral("step");
}

// One line per stored sample: type 1 is shown as "ramp N" with its ramp step and any other type as
// "normal"; the -7 field width left-aligns that label to 7 characters so the following columns
// line up.
void printSample(const TestResultRow &s)
{
    cli::out() << QStringLiteral("%1  step %2  %3  T %4 F  rate %5 1/s  stress %6 dyn/cm2  pH %7\n")
                      .arg(RunEngine::elapsedTextFor(qint64(s.resultTime)))
                      .arg(int(s.rampNo))
                      .arg(s.typeId == 1 ? QStringLiteral("ramp %1").arg(int(s.rampStepNo)) : QStringLiteral("normal"),
                           -7)
                      .arg(s.sampleTemp, 0, 'f', 1)
                      .arg(s.shearRate, 0, 'f', 1)
                      .arg(s.shearStress, 0, 'f', 1)
                      .arg(s.pH, 0, 'f', 1);
    // Flushed after each sample so that piped output appears while the run goes on.
    cli::out().flush();
}

// Fills a results table in the station's unit system and prints its header and ramp rows 1 through
// rampRowCount, with cells separated by " | ".
void printResults(const RunEngine &e, int unitSystem)
{
    rheology::ResultsTableModel table;
    table.setResultsGridHeader(unitSystem);
    table.showEvaluation(e.results().evaluation(), unitSystem);
    if (table.rampRowCount() == 0 || !e.results().hasResults()) {
        cli::out() << "No shear ramp could be evaluated.\n";
        return;
    }
    QStringList header;
    for (int c = 0; c < rheology::ResultsTableModel::ColumnCount; ++c)
        header << table.headerLines(c).join(QLatin1Char(' ')).simplified();
    cli::out() << header.join(QStringLiteral(" | ")) << "\n";
    for (int k = 1; k <= table.rampRowCount(); ++k) {
        QStringList cells;
        for (int c = 0; c < rheology::ResultsTableModel::ColumnCount; ++c)
            cells << table.cellText(k, c);
        cli::out() << cells.join(QStringLiteral(" | ")) << "\n";
    }
}

// What the run printed and how it ended, for the summary.
struct RunWatch
{
    // Meaningful only once ended is set; otherwise the summary does not look at it.
    RunEngine::EndReason reason = RunEngine::EndReason::Stopped;
    bool ended = false;
};

// Connects the unit's signals to console output and to watch; the lambdas hold watch and the
// engine by reference, and both callers connect them before starting or resuming the test.
void watchRun(const realtime::Unit &unit, RunWatch &watch)
{
    const RunEngine &engine = unit.engine();
    // Each stored sample is printed as it is stored.
    QObject::connect(&unit, &realtime::Unit::sampleStored, &printSample);
    QObject::connect(&unit, &realtime::Unit::statusChanged, [&engine](const QString &status) {
        cli::out() << RunEngine::elapsedTextFor(engine.elapsedSeconds()) << "  " << status << " (step " << engine.step()
                   << ", " << modeText(engine) << ")\n";
        cli::out().flush();
    });
    QObject::connect(&unit, &realtime::Unit::faultRaised, [](RunEngine::Fault, const QString &message) {
        cli::err() << "fault: " << message << "\n";
        cli::err().flush();
    });
    QObject::connect(&unit, &realtime::Unit::faultCleared, [](RunEngine::Fault) {
        cli::err() << "fault cleared\n";
        cli::err().flush();
    });
    // The end reason is kept so that the summary can tell an automatic shutdown from a completed
    // run.
    QObject::connect(&unit, &realtime::Unit::testEnded, [&watch](RunEngine::EndReason r) {
        watch.reason = r;
        watch.ended = true;
    });
}

// Runs the started engine to its end (or Ctrl-C, SIGTERM, the simulated
// time limit), then says how it went in the station's unit system. Returns
// the exit code.
int superviseRun(realtime::Unit &unit, VirtualClock *virtualClock, double maxHours, const QString &testName,
                 const RunWatch &watch, int unitSystem)
{
    const RunEngine &engine = unit.engine();
    // Cleared so that a flag from an earlier run does not stop this one at once.
    g_interrupted = false;
    // Both signals are caught only while supervising; the default handlers come back once the
    // samples have been saved.
    std::signal(SIGINT, onSigint);
    std::signal(SIGTERM, onSigint);
    bool timedOut = false;
    if (virtualClock) {
        // The limit counts from the current virtual time; maxHours is at most 87600, so the
        // product, about 3.2e11 ms, fits in qint64. With the default 72 hours it is 259,200,000
        // ms.
        const qint64 limitMs = virtualClock->nowMs() + qint64(maxHours * 3600 * 1000);
        while (engine.isRunning() && !g_interrupted) {
            if (virtualClock->nowMs() >= limitMs) {
                timedOut = true;
                break;
            }
            // Virtual time moves in one-second steps, so the limit is checked once per simulated
            // second.
            virtualClock->advance(1000);
        }
        // Reached on the time limit or Ctrl-C while the engine still runs; a normal end skips the
        // stop.
        if (engine.isRunning())
            unit.stop();
        virtualClock->advance(10000); // lets a retry store anything still queued
    } else {
        // After the end the queue gets a little time to reach the database:
        // a second after Ctrl-C or SIGTERM, longer after a normal end.
        // What is still queued then goes to the recovery file.
        QElapsedTimer sinceEnd;
        // In real time the Qt event loop drives the run; this timer checks every 200 ms whether to
        // stop or quit.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The stop is requested here, in the event loop, when the handler has set the flag.
            if (g_interrupted && engine.isRunning())
                unit.stop();
            if (engine.isRunning())
                return;
            // Started at the first poll after the engine has stopped, so the grace period counts
            // from the end of the run.
            if (!sinceEnd.isValid())
                sinceEnd.start();
            const qint64 grace = g_interrupted ? kInterruptGraceMs : kEndGraceMs;
            // Quits as soon as nothing is left unsaved, or after the grace period: one second
            // after Ctrl-C or SIGTERM, and up to 30 seconds after a normal end.
            if (engine.unsavedSamples() == 0 || sinceEnd.elapsed() >= grace)
                QCoreApplication::quit();
        });
        poll.start(200);
        QCoreApplication::exec();
    }
    // Counted before saveUnsavedSamples, so the summary reports how many samples missed the
    // database.
    const int unsaved = engine.unsavedSamples();
    const recovery::Outcome recovered = unit.saveUnsavedSamples();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    cli::out() << "\nTest \"" << testName << "\" ";
    // The checks go in this order, so a run that hit the time limit is reported as timed out even
    // if Ctrl-C also arrived.
    if (timedOut)
        cli::out() << "stopped after " << maxHours << " hours of simulated time";
    else if (g_interrupted)
        cli::out() << "stopped by the operator";
    else if (watch.ended && watch.reason == RunEngine::EndReason::AutoShutDown)
        cli::out() << "shut down automatically (" << engine.shutDownReason() << ")";
    else
        cli::out() << "completed";
    cli::out() << " after " << RunEngine::elapsedTextFor(engine.elapsedSeconds()) << "; " << engine.storedSamples()
               << " samples stored";
    if (unsaved > 0)
        cli::out() << ", " << unsaved << " NOT stored (database unavailable)";
    cli::out() << ".\n";
    printResults(engine, unitSystem);
    cli::out().flush();
    if (unsaved > 0) {
        if (recovered.ok())
            cli::err() << "rovudaze-cli run: " << unsaved
                       << " sample(s) could not be stored in the database; they are in " << recovered.path << "\n";
        else
            cli::err() << "rovudaze-cli run: " << unsaved << " sample(s) could not be stored in the database, and the "
                       << "recovery file failed too: " << recovered.error << "\n";
        // Unsaved samples give exit 1, even after an interrupt or a timeout.
        return 1;
    }
    // 3 when stopped by a signal or by the simulated time limit; 0 after a completed run or an
    // automatic shutdown.
    return (g_interrupted || timedOut) ? 3 : 0;
}

// run --resume: the unit and the sequence come from the interrupted run.
// The options both kinds of run take for the instrument line: --port or
// --simulate (not both) and --max-hours. Nothing, after a message, when
// they are refused.
struct LineOptions
{
    bool simulate = false;
    // The simulated-time limit used when --max-hours is not given.
    double maxHours = 72.0;
};

// Shared by new and resumed runs; it also refuses stray positional words and a ports.ini that
// cannot be read when the port is to come from it.
std::optional<LineOptions> lineOptions(const QCommandLineParser &p)
{
    if (p.isSet("port") && p.isSet("simulate")) {
        cli::err() << "rovudaze-cli run: give either --port or --simulate, not both\n";
        return std::nullopt;
    }
    LineOptions options;
    options.simulate = p.isSet("simulate");
    if (p.isSet("max-hours")) {
        // Bounded, so the simulated time limit cannot overflow.
        const QString problem =
            FieldChecks::numberProblem(QStringLiteral("--max-hours"), p.value("max-hours"),
                                       FieldChecks::Range{0, kMaxSimulatedHours, false, true}, QStringLiteral("1.5"));
        if (!problem.isEmpty()) {
            cli::err() << "rovudaze-cli run: " << problem << "\n";
            return std::nullopt;
        }
        // Safe to dereference: numberProblem returned no problem for this text.
        options.maxHours = *FieldChecks::fullNumber(p.value("max-hours"));
    }
    if (!p.positionalArguments().isEmpty()) {
        cli::err() << "rovudaze-cli run: unexpected argument: \"" << p.positionalArguments().first()
                   << "\" (every value goes with its option)\nusage: rovudaze-cli " << kUsage << "\n";
        return std::nullopt;
    }
    // The port comes from the station: a ports.ini that cannot be read
    // must not leave the unit on a default device.
    if (!options.simulate && !p.isSet("port")) {
        if (const QString problem = PortMap::problemOf(PortMap::fileName()); !problem.isEmpty()) {
            cli::err() << "rovudaze-cli run: " << problem << "\n";
            return std::nullopt;
        }
    }
    return options;
}

// The station's settings and its database,
// as a run needs them; nullptr after a message when the database cannot be
// opened.
std::unique_ptr<DatabaseConnection> openRunStation(const QCommandLineParser &p, bool simulate,
                                                   StationSettings &settings)
{
    // A failed read is reported below, and the run then goes on with whatever is in settings.
    const auto settingsRead = StationSettings::read(StationSettings::fileName(), settings);
    // A missing file matters only when the unit's port comes from it; a
    // file that is there but wrong is said in every case.
    const bool portFromSettings = !simulate && !p.isSet("port");
    // A missing settings file is silent with --simulate or --port; a file that exists but fails to
    // read is always reported.
    if (!settingsRead.ok && (portFromSettings || QFileInfo::exists(StationSettings::fileName())))
        cli::err() << settingsRead.message << "\n";

    // An unusable database.ini is refused by open().
    const DatabaseConfig config = DatabaseConfig::fromCurrentDirectory();
    for (const QString &warning : config.warnings)
        cli::err() << warning << "\n";
    auto connection = std::make_unique<DatabaseConnection>(config);
    if (!connection->open()) {
        cli::err() << connection->lastError() << "\n";
        return nullptr;
    }
    return connection;
}

// The unit and the sequence come from the interrupted run, so any option that would change the
// test's stored information is refused with exit 2.
int runResume(const QCommandLineParser &p)
{
    for (const char *option :
         {"sequence", "fluid", "researcher", "rotor", "bob", "ph-before", "ph-after", "notes", "additive", "require"}) {
        if (p.isSet(QString::fromLatin1(option))) {
            cli::err() << "rovudaze-cli run: --" << option << " does not go with --resume: the resumed test keeps "
                       << "its own\n";
            return 2;
        }
    }
    if (p.value("test").isEmpty()) {
        cli::err() << "rovudaze-cli run: --resume needs --test NAME\nusage: rovudaze-cli " << kUsage << "\n";
        return 2;
    }
    const std::optional<LineOptions> lineChoice = lineOptions(p);
    if (!lineChoice)
        return 2;
    const bool simulate = lineChoice->simulate;
    const double maxHours = lineChoice->maxHours;

    StationSettings settings;
    const std::unique_ptr<DatabaseConnection> station = openRunStation(p, simulate, settings);
    if (!station)
        return 1;
    DatabaseConnection &connection = *station;

    const QString testName = p.value("test");
    std::optional<RunRecordRow> run;
    std::optional<TestInfoStore::StoredTest> stored;
    // The run is looked up by test name, and the test by the run's test id; a StoreError from
    // either read ends with exit 1.
    try {
        RunRecords records(&connection);
        run = records.interruptedRun(testName);
        if (run)
            stored = TestInfoStore(&connection).load(run->testId);
    } catch (const StoreError &e) {
        cli::err() << "rovudaze-cli run: " << e.description() << "\n";
        return 1;
    }
    if (!run) {
        cli::err() << "rovudaze-cli run: the test \"" << testName << "\" has no interrupted run on this station\n";
        return 1;
    }
    if (!stored) {
        cli::err() << "rovudaze-cli run: the test \"" << testName << "\" is no longer stored\n";
        return 1;
    }
    const int unit = run->unit;
    // --unit is allowed only when its text matches the stored unit number: with stored unit 3,
    // "--unit 3" passes but "--unit 03" is refused.
    if (p.isSet("unit") && p.value("unit") != QString::number(unit)) {
        cli::err() << "rovudaze-cli run: the test \"" << testName << "\" ran on unit " << unit << ", not unit "
                   << p.value("unit") << "\n";
        return 2;
    }

    UnitLine line;
    if (!line.open(unit, &connection, simulate,
                   p.isSet("port") ? std::optional<QString>(p.value("port")) : std::nullopt, settings))
        return 1;
    realtime::Unit &core = *line.unit;
    const RunEngine &engine = core.engine();
    RunWatch watch;
    // Connected before resumeTest so that anything the unit signals while resuming is printed.
    watchRun(core, watch);
    QString error;
    if (!core.resumeTest(*run, &error)) {
        cli::err() << "rovudaze-cli run: " << error << "\n";
        return 1;
    }
    cli::out() << "Unit " << unit << " on " << core.deviceName() << ": test \"" << testName << "\" resumed at "
               << RunEngine::elapsedTextFor(engine.elapsedSeconds()) << " (sequence \"" << run->sequenceName
               << "\"); on schedule again from " << RunEngine::elapsedTextFor(engine.resumedAt()) << " at step "
               << engine.step() << ", " << modeText(engine) << "\n";
    cli::out().flush();
    return superviseRun(core, line.virtualClock, maxHours, testName, watch, settings.unitSystem);
}

// Checks every option, reads the sequence and the names already used, and checks the entry before
// any test is stored; only then does it open the line and start.
int runRun(const QStringList &arguments)
{
    QCommandLineParser p;
    const QList<QCommandLineOption> options = {
        {"unit", "unit 1..8", "N"},
        {"sequence", "sequence name", "NAME"},
        {"test", "test name", "NAME"},
        {"port", "serial device", "DEVICE"},
        {"simulate", "in-process simulated instrument, virtual time"},
        {"fluid", "fluid id", "TEXT"},
        {"researcher", "researcher", "TEXT"},
        {"rotor", "rotor number", "TEXT"},
        {"bob", "bob number", "TEXT"},
        {"ph-before", "pre-test pH", "PH"},
        {"ph-after", "post-test pH", "PH"},
        {"notes", "notes", "TEXT"},
        {"additive", "NAME:CONC:UNIT:LOT", "ADDITIVE"},
        {"max-hours", "limit", "H"},
        {"require", "job requirement", "MIN_CP:MINUTES[@RATE]"},
        {"resume", "take up an interrupted test"},
    };
    p.addOptions(options);
    // Checked before parsing, so -h prints the full option list and exits 0 even next to options
    // the parser would refuse.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        cli::out() << kOptionsHelp;
        return 0;
    }
    if (!p.parse(QStringList{QStringLiteral("run")} + arguments)) {
        cli::err() << "rovudaze-cli run: " << p.errorText() << "\nusage: rovudaze-cli " << kUsage << "\n";
        return 2;
    }
    // A resume branches off before the unit checks, so --unit is optional there.
    if (p.isSet("resume"))
        return runResume(p);
    // Every option is checked before anything is read or stored; a refusal
    // names the option and the form it accepts.
    const auto refuse = [](const char *option, const QString &form) {
        cli::err() << "rovudaze-cli run: --" << option << ": " << form << "\n";
        return 2;
    };
    bool ok = false;
    // A missing --unit gives an empty value, for which toInt reports failure, so it is refused
    // like "9" or "x".
    const int unit = p.value("unit").toInt(&ok);
    if (!ok || unit < 1 || unit > 8) {
        cli::err() << "rovudaze-cli run: --unit must be a number from 1 to 8\n";
        return 2;
    }
    if (p.value("sequence").isEmpty() || !p.isSet("test")) {
        cli::err() << "rovudaze-cli run: --sequence and --test are required\nusage: rovudaze-cli " << kUsage << "\n";
        return 2;
    }
    const std::optional<LineOptions> lineChoice = lineOptions(p);
    if (!lineChoice)
        return 2;
    const bool simulate = lineChoice->simulate;
    const double maxHours = lineChoice->maxHours;
    const struct
    {
        const char *option;
        int width;
    } textOptions[] = {{"test", TestInfoEntry::TextColumnWidth},       {"fluid", TestInfoEntry::TextColumnWidth},
                       {"researcher", TestInfoEntry::TextColumnWidth}, {"rotor", TestInfoEntry::TextColumnWidth},
                       {"bob", TestInfoEntry::TextColumnWidth},        {"notes", TestInfoEntry::NotesColumnWidth}};
    for (const auto &text : textOptions) {
        // The length limits are checked before the emptiness and name checks, so a test name that
        // is too long is refused here first.
        if (p.value(QString::fromLatin1(text.option)).size() > text.width)
            return refuse(text.option, QStringLiteral("at most %1 characters").arg(text.width));
    }
    if (p.value("test").isEmpty())
        return refuse(
            "test", QStringLiteral("the test needs a name of 1 to %1 characters").arg(TestInfoEntry::TextColumnWidth));
    // The checks of the test information dialog.
    if (const QString problem = FieldChecks::nameProblem(QStringLiteral("--test"), p.value("test"));
        !problem.isEmpty()) {
        cli::err() << "rovudaze-cli run: " << problem << "\n";
        return 2;
    }
    // Checked only when given, within the closed range MinPH to MaxPH: both ends are accepted.
    for (const char *option : {"ph-before", "ph-after"}) {
        if (!p.isSet(QString::fromLatin1(option)))
            continue;
        const QString problem = FieldChecks::numberProblem(
            QStringLiteral("--%1").arg(QLatin1String(option)), p.value(QString::fromLatin1(option)),
            FieldChecks::closed(TestInfoEntry::MinPH, TestInfoEntry::MaxPH), QStringLiteral("7.2"));
        if (!problem.isEmpty()) {
            cli::err() << "rovudaze-cli run: " << problem << "\n";
            return 2;
        }
    }
    const QStringList additiveTexts = p.values("additive");
    // More --additive options than TestInfoEntry::AdditiveRows are refused before any of them is
    // parsed.
    if (additiveTexts.size() > TestInfoEntry::AdditiveRows)
        return refuse("additive", QStringLiteral("at most %1 additives").arg(TestInfoEntry::AdditiveRows));
    QVector<TestInfoEntry::AdditiveCells> additives;
    for (const QString &text : additiveTexts) {
        // Only the first three colons separate: a lot number keeps its own.
        const QString name = text.section(QLatin1Char(':'), 0, 0);
        // section(':', 3) takes everything from the fourth field on, so "Guar:3.5:kg/m3:L:12"
        // gives a lot of "L:12". With "Guar" alone the concentration is empty and is refused
        // below.
        const QString concentration = text.section(QLatin1Char(':'), 1, 1);
        const QString unitText = text.section(QLatin1Char(':'), 2, 2);
        const QString lot = text.section(QLatin1Char(':'), 3);
        const QString form = QStringLiteral("expected NAME:CONC:UNIT:LOT with a name and a number such as 3.5 for "
                                            "CONC, not \"%1\"")
                                 .arg(text);
        if (name.isEmpty())
            return refuse("additive", form);
        // A non-number gets the general form message; a number below 0, such as -1, gets the range
        // message that follows.
        const std::optional<double> amount = FieldChecks::fullNumber(concentration);
        if (!amount)
            return refuse("additive", form);
        if (const QString problem =
                FieldChecks::numberProblem(QStringLiteral("CONC of \"%1\"").arg(text), concentration,
                                           FieldChecks::atLeast(0), QStringLiteral("3.5"));
            !problem.isEmpty())
            return refuse("additive", problem);
        for (const QString &part : {name, unitText, lot}) {
            if (part.size() > TestInfoEntry::TextColumnWidth)
                return refuse("additive",
                              QStringLiteral("NAME, UNIT and LOT at most %1 characters each, not \"%2\"")
                                  .arg(TestInfoEntry::TextColumnWidth)
                                  .arg(text));
        }
        // The concentration is stored as its parsed value printed with up to 17 significant
        // digits, so "3.50" is stored as "3.5".
        additives.append({name, QString::number(*amount, 'g', 17), unitText, lot});
    }
    std::optional<qualify::Requirement> requirement;
    // Without --require the test is started without a job requirement.
    if (p.isSet("require")) {
        const qualify::ParsedRequirement parsed =
            qualify::parseRequirementSpec(QStringLiteral("--require"), p.value("require"));
        if (!parsed.requirement) {
            cli::err() << "rovudaze-cli run: " << parsed.problem << "\n";
            return 2;
        }
        requirement = parsed.requirement;
    }

    StationSettings settings;
    const std::unique_ptr<DatabaseConnection> station = openRunStation(p, simulate, settings);
    if (!station)
        return 1;
    DatabaseConnection &connection = *station;

    // Everything that can be refused is checked before the test is stored.
    RunSequenceLoad load;
    // usedNames is read so that checkEntry can refuse a test name already in use.
    TestInfoStore store(&connection);
    QStringList usedNames;
    try {
        // A StoreError from either read ends with exit 1 before anything has been stored.
        load = loadRunSequence(&connection, p.value("sequence"));
        usedNames = store.usedNames();
    } catch (const StoreError &e) {
        cli::err() << "rovudaze-cli run: " << e.description() << "\n";
        return 1;
    }
    if (!load.found) {
        cli::err() << "rovudaze-cli run: the test sequence \"" << p.value("sequence") << "\" is not stored\n";
        return 1;
    }
    if (const QString problem = load.sequence.problem(); !problem.isEmpty()) {
        cli::err() << "rovudaze-cli run: " << problem << "\n";
        return 1;
    }

    // Starts from the entry defaults; take overwrites a field only when its option is given, so
    // the defaults stay for the others.
    TestInfoEntry::Texts texts = TestInfoEntry::entryDefaults();
    texts.testName = p.value("test");
    auto take = [&p](const char *option, QString &field) {
        if (p.isSet(QString::fromLatin1(option)))
            field = p.value(QString::fromLatin1(option));
    };
    take("fluid", texts.fluidId);
    take("researcher", texts.researcherName);
    take("rotor", texts.rotorNo);
    take("bob", texts.bobNo);
    // The pH values are kept as the user typed them, after the range check above.
    take("ph-before", texts.preTestPH);
    take("ph-after", texts.postTestPH);
    take("notes", texts.safety);
    // Grows texts.additives when the defaults hold fewer rows than the additives given.
    for (int i = 0; i < additives.size(); ++i) {
        if (texts.additives.size() <= i)
            texts.additives.resize(i + 1);
        texts.additives[i] = additives.at(i);
    }
    // The same check the entry dialog would make, run against the names already used.
    const TestInfoEntry::EntryCheck check = TestInfoEntry::checkEntry(texts, usedNames);
    if (!check.accepted()) {
        cli::err() << "rovudaze-cli run: " << check.message() << "\n";
        return 1;
    }

    // The instrument line.
    UnitLine line;
    // Opened only after every check has passed, so a refused run never touches the instrument
    // port.
    if (!line.open(unit, &connection, simulate,
                   p.isSet("port") ? std::optional<QString>(p.value("port")) : std::nullopt, settings))
        return 1;
    realtime::Unit &core = *line.unit;
    RunWatch watch;
    watchRun(core, watch);

    const realtime::Unit::StartOutcome started = core.startTest(load.sequence.name, texts, requirement);
    // Failing to store the test gets its own message; any other start failure is printed as given.
    if (started.failure == realtime::Unit::StartOutcome::Failure::NotStored) {
        cli::err() << "rovudaze-cli run: the test could not be stored: " << started.message << "\n";
        return 1;
    }
    if (!started.ok()) {
        cli::err() << "rovudaze-cli run: " << started.message << "\n";
        return 1;
    }
    const TestInfoRow &info = started.info;
    // "planned" counts only the steps' own times; temperature waits and ramps come on top of it.
    cli::out() << "Unit " << unit << " on " << core.deviceName() << ": test \"" << info.testName << "\" (id "
               << info.testId << "), sequence \"" << load.sequence.name << "\", " << load.sequence.steps.size()
               << " step(s), planned " << RunEngine::elapsedTextFor(load.sequence.plannedSeconds())
               << " plus temperature waits and ramps\n";
    cli::out().flush();
    // The unit system is the one read from the station settings, used for the results table.
    return superviseRun(core, line.virtualClock, maxHours, info.testName, watch, settings.unitSystem);
}

const bool registered = cli::registerCommand({"run", kUsage, &runRun});

} // namespace
