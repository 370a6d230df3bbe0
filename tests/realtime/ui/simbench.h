#pragma once
// A console whose units all sit on in-process simulated instruments under a
// virtual clock: hours of a run pass in a fraction of a second.
#include "app/errorlog.h"
#include "consoledriver.h"
#include "realtime/memorytransport.h"
#include "realtime/simulatedinstrument.h"
#include "support/run/runfixture.h"
#include <QTemporaryDir>
#include <functional>
#include <map>

// The steady instrument of the engine tests, numbered for its unit.
inline realtime::SimulatorConfig steadyInstrumentFor(int unit)
{
    realtime::SimulatorConfig config = steadyInstrument();
    config.instrumentNumber = unit;
    return config;
}

struct Bench
{
    using ConfigFor = std::function<realtime::SimulatorConfig(int unit)>;

    // openNow false: the test opens the console itself (openConsole()),
    // e.g. after storing what the console should find when it opens.
    explicit Bench(const TestSequence &sequence, ConfigFor configFor = steadyInstrumentFor,
                   const QList<int> &ports = {1, 2, 3, 4, 5, 6, 7, 8}, bool openNow = true)
        : m_configFor(std::move(configFor))
    {
        installStationErrorLog();
        storeSequence(db.connection(), sequence);
        console::writeFile(dir.filePath(QStringLiteral("initial.txt")), console::initialTxt(ports));
        if (openNow)
            openConsole();
    }

    void openConsole()
    {
        ConsoleOptions options;
        options.settingsDir = dir.path();
        options.clock = &clock;
        options.wallClock = wallClock;
        options.transportFor = [this](int unit, const QString &) -> std::unique_ptr<realtime::ByteTransport> {
            auto pair = realtime::MemoryTransport::createPair(QStringLiteral("sim%1").arg(unit));
            instruments[unit] = std::make_unique<realtime::SimulatedInstrument>(clock, *pair.device, m_configFor(unit));
            devices[unit] = std::move(pair.device);
            return std::move(pair.host);
        };
        console = std::make_unique<RealTimeConsole>(db.connection(), options);
        console->show();
    }

    UnitWindow *add(int unit)
    {
        console::addEntry(console.get(), unit)->trigger();
        return console->unitWindow(unit);
    }

    // Advances virtual time a second at a time until done() or the limit.
    template<typename Done>
    bool runUntil(Done done, int maxSeconds)
    {
        for (int s = 0; s < maxSeconds && !done(); ++s)
            clock.advance(1000);
        return done();
    }

    ConfigFor m_configFor;
    // The station's date and time for the console, when set before it opens.
    std::function<QDateTime()> wallClock;
    TestDatabase db;
    QTemporaryDir dir;
    realtime::VirtualClock clock;
    std::map<int, std::unique_ptr<realtime::MemoryTransport>> devices;
    std::map<int, std::unique_ptr<realtime::SimulatedInstrument>> instruments;
    std::unique_ptr<RealTimeConsole> console; // last: goes first
};
