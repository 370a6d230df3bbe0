/*
 * Owns the station's units in a fixed array indexed by unit number, so a unit is found, added or
 * released only through the station. addUnit reads the station settings and port map again on
 * every call, opens either a transport from the optional factory or the mapped device, and stores
 * the unit only after that succeeds, then emits unitAdded. removeUnit takes the unit out of its
 * slot, releases it and emits unitRemoved. An optional wall clock replaces the computer's time and
 * is passed to the units present and to each unit added later. File names resolve against the
 * settings folder, or stay as given when it is empty.
 */
#include "station.h"
#include "bytetransport.h"
#include "calibrationschedule.h"
#include "sequences/portmap.h"

#include <QDir>
#include <exception>

using namespace sequences;
using namespace store;

namespace realtime {

Station::Station(DatabaseConnection *connection, Clock &clock, QString settingsDir, QObject *parent)
    : QObject(parent),
      m_connection(connection),
      m_clock(clock),
      m_settingsDir(std::move(settingsDir))
{}

// Slot 0 is never filled, so the loop ends at 1.
Station::~Station()
{
    // Highest first, as windows closed one by one would; each stops its instrument.
    for (int number = UnitCount; number >= 1; --number)
        m_units[std::size_t(number)].reset();
}

QString Station::settingsPath(const QString &fileName) const
{
    // With an empty folder "a.txt" stays "a.txt", which resolves against the process's current
    // directory; with folder "d" it becomes "d/a.txt".
    return m_settingsDir.isEmpty() ? fileName : QDir(m_settingsDir).filePath(fileName);
}

StationSettings::ReadResult Station::readSettings()
{
    StationSettings settings;
    // m_settings is replaced even when the read fails, so it holds whatever read() left in a fresh
    // StationSettings; callers must check read.ok.
    const StationSettings::ReadResult read = StationSettings::read(settingsPath(StationSettings::fileName()), settings);
    m_settings = settings;
    return read;
}

void Station::setWallClock(std::function<QDateTime()> wallClock)
{
    m_wallClock = std::move(wallClock);
    // Only a non-empty clock is pushed down, so clearing it leaves each unit with the clock it was
    // last given.
    for (auto &unit : m_units) {
        if (unit && m_wallClock)
            unit->setWallClock(m_wallClock);
    }
}

QDateTime Station::wallNow() const
{
    return m_wallClock ? m_wallClock() : QDateTime::currentDateTime();
}

Unit *Station::addUnit(int number, QString *error)
{
    auto refuse = [error](const QString &why) -> Unit * {
        if (error)
            *error = why;
        return nullptr;
    };
    // The checks run in order: range, duplicate, settings, port, port map, open. The first that
    // fails sets the message, e.g. number 9 gives "there is no unit 9; units are numbered 1 to 8."
    if (number < 1 || number > UnitCount)
        return refuse(QStringLiteral("there is no unit %1; units are numbered 1 to %2.").arg(number).arg(UnitCount));
    if (m_units[std::size_t(number)])
        return refuse(QStringLiteral("it is already added."));
    const StationSettings::ReadResult read = readSettings();
    if (!read.ok)
        return refuse(read.message);
    const int port = m_settings.port(number);
    if (port == 0)
        return refuse(QStringLiteral("it has no serial port in the station settings."));
    QString portsProblem;
    const PortMap ports = PortMap::load(settingsPath(PortMap::fileName()), &portsProblem);
    if (!portsProblem.isEmpty())
        return refuse(portsProblem);

    auto unit = std::make_unique<Unit>(number, m_connection, m_clock);
    QString why;
    // A factory that returns nullptr for this unit falls back to opening the mapped device.
    std::unique_ptr<ByteTransport> transport = m_transportFor ? m_transportFor(number, ports.device(port)) : nullptr;
    const bool opened =
        transport ? unit->openTransport(std::move(transport), &why) : unit->openPort(m_settings, ports, &why);
    // A unit whose port did not open is destroyed here and never enters the array.
    if (!opened)
        return refuse(why.isEmpty() ? QStringLiteral("its port could not be opened.") : why);
    if (m_wallClock)
        unit->setWallClock(m_wallClock);
    m_units[std::size_t(number)] = std::move(unit);
    emit unitAdded(number);
    // The station keeps ownership; the pointer stays valid until removeUnit or the station's
    // destruction.
    return m_units[std::size_t(number)].get();
}

Unit *Station::unit(int number) const
{
    return number >= 1 && number <= UnitCount ? m_units[std::size_t(number)].get() : nullptr;
}

Unit::Release Station::removeUnit(int number)
{
    if (!unit(number))
        return {};
    // The slot is emptied first, so unit(number) is already nullptr during release and the signal.
    // The unit itself is destroyed only when this function returns.
    const std::unique_ptr<Unit> gone = std::move(m_units[std::size_t(number)]);
    const Unit::Release release = gone->release();
    emit unitRemoved(number);
    return release;
}

QList<int> Station::runningUnits() const
{
    QList<int> running;
    for (int number = 1; number <= UnitCount; ++number) {
        if (const Unit *u = unit(number); u && u->isRunning())
            running << number;
    }
    return running;
}

void Station::stopAllTests()
{
    // Loops over a snapshot of the running units, so a stop that changes isRunning does not
    // disturb the loop.
    for (int number : runningUnits())
        unit(number)->stop();
}

QString Station::calibrationDueWarning(int unit) const
{
    // The schedule file is read again on each call, so edits to it take effect without a restart.
    return CalibrationSchedule::load(settingsPath(CalibrationSchedule::fileName()))
        .dueWarning(m_connection, unit, wallNow());
}

} // namespace realtime
