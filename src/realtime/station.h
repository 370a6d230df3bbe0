#pragma once
#include "unit.h"
#include "sequences/stationsettings.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>

namespace store {
class DatabaseConnection;
}

namespace realtime {

class ByteTransport;
class Clock;

// The station: its settings (initial.txt), port map (ports.ini) and
// calibration interval (calibration.ini) in one folder, its unit system,
// and the units 1 to 8 that are added. A unit lives here, not in a window:
// whoever shows it or drives it asks the station for it.
class Station : public QObject
{
    Q_OBJECT
public:
    static constexpr int UnitCount = 8;
    // Gives a unit a transport of its own (e.g. a simulated instrument)
    // instead of the device of its port; nullptr opens the device.
    using TransportFor = std::function<std::unique_ptr<ByteTransport>(int unit, const QString &device)>;

    // settingsDir: folder of the station files, empty for the current one.
    // clock runs every unit and must outlive the station.
    Station(store::DatabaseConnection *connection, Clock &clock, QString settingsDir = {}, QObject *parent = nullptr);
    ~Station() override;

    QString settingsPath(const QString &fileName) const;
    // Reads the station settings again; on failure the message says why.
    sequences::StationSettings::ReadResult readSettings();
    const sequences::StationSettings &settings() const { return m_settings; }
    // The unit system of the settings last read (1 CGS, 2 EI, 3 SI).
    int unitSystem() const { return m_settings.unitSystem; }

    void setTransportFor(TransportFor transportFor) { m_transportFor = std::move(transportFor); }
    // The station's date and time (run records, calibration due); empty: the computer's.
    void setWallClock(std::function<QDateTime()> wallClock);
    QDateTime wallNow() const;

    // Adds unit 1..8 on its port: settings and port map read again, the
    // port opened. nullptr, with the reason for the user in *error, when it
    // cannot be added (unknown, already there, no port, port not opened).
    Unit *addUnit(int number, QString *error = nullptr);
    Unit *unit(int number) const;
    // Lets an added unit go: instrument stopped, port closed, samples the
    // database still refuses written to a recovery file.
    Unit::Release removeUnit(int number);
    QList<int> runningUnits() const;
    void stopAllTests();

    // Empty while the unit's last passing check is recent enough; otherwise
    // the warning to show before a test starts.
    QString calibrationDueWarning(int unit) const;

signals:
    void unitAdded(int unit);
    void unitRemoved(int unit);

private:
    store::DatabaseConnection *m_connection;
    Clock &m_clock;
    QString m_settingsDir;
    sequences::StationSettings m_settings;
    TransportFor m_transportFor;
    std::function<QDateTime()> m_wallClock;
    std::array<std::unique_ptr<Unit>, UnitCount + 1> m_units; // 1..8; 0 unused
};

} // namespace realtime
