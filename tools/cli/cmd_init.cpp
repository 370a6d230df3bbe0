// rovudaze-cli init: prepares a station in the current directory.
#include "command.h"
#include "sequences/examplesequences.h"
#include "sequences/portmap.h"
#include "sequences/stationsettings.h"
#include "store/calibrationrecords.h"
#include "store/databaseconnection.h"
#include "store/jobrequirements.h"
#include "store/livestate.h"
#include "store/runrecords.h"
#include "store/sequenceinfotable.h"
#include "store/testinfotable.h"
#include <QDir>
#include <QFile>

using namespace sequences;
using namespace store;

namespace {

// Prepares the current directory as a station. It opens or creates the database, allowing an empty
// file to become one, creates every table the programs would otherwise add on demand, and can seed
// example sequences. It then creates initial.txt when it is missing and prints a summary of stored
// counts, unit ports and the unit system. The only accepted arguments are none or exactly one
// --examples; anything else exits 2. Database failures exit 1 before the settings file is touched.
int runInit(const QStringList &arguments)
{
    const bool examples = arguments == QStringList{QStringLiteral("--examples")};
    if (!arguments.isEmpty() && !examples) {
        cli::err() << "usage: rovudaze-cli init [--examples]\n";
        return 2;
    }
    // An unusable database.ini is refused by open().
    DatabaseConfig config = DatabaseConfig::fromCurrentDirectory();
    for (const QString &warning : config.warnings)
        cli::err() << warning << "\n";
    // Setting up a station is the one place an empty file becomes a database.
    config.initialiseEmptyFile = true;
    DatabaseConnection connection(config);
    if (!connection.open()) {
        cli::err() << connection.lastError() << "\n";
        return 1;
    }
    cli::out() << "Database: " << config.describe() << "\n";
    try {
        // Every table the programs add when missing is made now: after the
        // owner's init on a lab server, a station account creates nothing.
        RunRecords(&connection).ensureTables();
        CalibrationRecords(&connection).ensureTables();
        JobRequirements(&connection).ensureTable();
        LiveStateTable::ensureTable(&connection);
        if (examples) {
            const QStringList added = seedExampleSequences(&connection);
            for (const QString &name : added)
                cli::out() << "  example sequence added: " << name << "\n";
        }
        cli::out() << "  sequences stored: " << SequenceInfoTable(&connection).sequenceNames().size() << "\n";
        cli::out() << "  tests stored:     " << TestInfoTable(&connection).list().size() << "\n";
    } catch (const std::exception &e) {
        cli::err() << e.what() << "\n";
        return 1;
    }

    const QString settingsPath = StationSettings::fileName();
    StationSettings settings;
    // Read before the existence check; when the file is missing, settings keeps its defaults, and
    // those defaults are what is written.
    const auto read = StationSettings::read(settingsPath, settings);
    if (!QFile::exists(settingsPath)) {
        QString error;
        if (!settings.write(settingsPath, &error)) {
            cli::err() << error << "\n";
            return 1;
        }
        cli::out() << "Station settings: created " << QDir::current().filePath(settingsPath) << " (no units, CGS)\n";
    } else if (!read.ok) {
        cli::out() << "Station settings: " << read.message << "\n";
    } else {
        cli::out() << "Station settings: " << QDir::current().filePath(settingsPath) << "\n";
    }
    const PortMap ports = PortMap::fromCurrentDirectory();
    for (int unit = 1; unit <= 8; ++unit) {
        // A port of 0 or less is shown as None; port 3, for example, is shown as "Comm 3 ->"
        // followed by the device the port map gives it.
        const int port = settings.port(unit);
        cli::out() << "  Unit " << unit << ": "
                   << (port <= 0 ? QStringLiteral("None")
                                 : QStringLiteral("Comm %1 -> %2").arg(port).arg(ports.device(port)))
                   << "\n";
    }
    // Values 1 to 3 index CGS, EI and SI; the guard keeps entry 0 and any other value out,
    // printing "unknown" instead.
    static const char *const systems[] = {"?", "CGS", "EI", "SI"};
    const int us = settings.unitSystem;
    cli::out() << "  Unit system: " << (us >= 1 && us <= 3 ? systems[us] : "unknown") << "\n";
    return 0;
}

const bool registered = cli::registerCommand({"init",
                                              "init [--examples]         create the database and initial.txt here when "
                                              "missing (--examples: store example sequences); print a summary",
                                              &runInit});

} // namespace
