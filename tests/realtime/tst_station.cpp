// The station: its units added from initial.txt and ports.ini (or a
// transport given instead), refused with the reason, let go again with the
// instrument stopped; its unit system and calibration reminder as values.
#include "realtime/calibrationschedule.h"
#include "realtime/station.h"
#include "sequences/portmap.h"
#include "support/run/runfixture.h"
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

using namespace realtime;
using namespace sequences;
using namespace testinfo;

namespace {

// Truncate makes a rewritten file hold only the new text. QVERIFY records a failed open but
// returns from this helper only, so the calling test still goes on.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// initial.txt with units 1 and 2 on ports 1 and 2, unit system EI.
QByteArray twoUnitSettings()
{
    StationSettings settings;
    // One slot per unit 1 to 8, with 0 meaning no port; the "no port" row relies on unit 3's 0.
    settings.ports = {1, 2, 0, 0, 0, 0, 0, 0};
    // Read back through unitSystem() in unitsAddedRunAndGo.
    settings.unitSystem = 2;
    return StationSettings::format(settings);
}

// A station whose units sit on simulated instruments.
struct SimulatedStation
{
    SimulatedStation()
    {
        // Stores the sequence that the tests later start by the name Seq.
        storeSequence(db.connection(), twoRampSequence());
        station = std::make_unique<realtime::Station>(db.connection(), clock, dir.path());
        // Called for each unit the station adds. It builds a memory transport pair, puts a
        // simulated instrument on the device end and returns the host end to the station. The
        // device end and the instrument stay in the maps under the unit number, so a test can
        // inspect them.
        station->setTransportFor([this](int unit, const QString &) -> std::unique_ptr<ByteTransport> {
            auto pair = MemoryTransport::createPair(QStringLiteral("sim%1").arg(unit));
            SimulatorConfig config = steadyInstrument();
            config.instrumentNumber = unit;
            // Re-adding a unit replaces its entries. The old instrument is destroyed here, while
            // the device it was built on is held until the next line.
            instruments[unit] = std::make_unique<SimulatedInstrument>(clock, *pair.device, config);
            devices[unit] = std::move(pair.device);
            return std::move(pair.host);
        });
    }
    // Files placed here are the ones the station reads, since its folder is dir.
    QString path(const QString &name) const { return dir.filePath(name); }

    TestDatabase db;
    QTemporaryDir dir;
    VirtualClock clock;
    std::map<int, std::unique_ptr<MemoryTransport>> devices;
    std::map<int, std::unique_ptr<SimulatedInstrument>> instruments;
    std::unique_ptr<realtime::Station> station; // last: goes first
};

TestInfoEntry::Texts entry(const QString &name)
{
    // Everything but the test name comes from entryDefaults.
    TestInfoEntry::Texts texts = TestInfoEntry::entryDefaults();
    texts.testName = name;
    return texts;
}

} // namespace

class TestStation : public QObject
{
    Q_OBJECT

private slots:
    // A unit that cannot be added is refused with the reason and leaves
    // nothing behind.
    void unitRefusedWithItsReason_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("ports");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("reason");
        // An empty QByteArray means the file is never written, as the checks in
        // unitRefusedWithItsReason show.
        QTest::newRow("no settings") << QByteArray() << QByteArray() << 1 << QStringLiteral("initial.txt");
        QTest::newRow("no port") << twoUnitSettings() << QByteArray() << 3
                                 << QStringLiteral("no serial port in the station settings");
        // Reason texts are matched as substrings of the error, not as whole messages.
        QTest::newRow("out of range") << twoUnitSettings() << QByteArray() << 9 << QStringLiteral("1 to 8");
        QTest::newRow("unreadable ports.ini")
            << twoUnitSettings() << QByteArray("\xff\xfe[ports\n1=") << 1 << QStringLiteral("ports.ini");
    }
    void unitRefusedWithItsReason()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, ports);
        QFETCH(int, unit);
        QFETCH(QString, reason);
        SimulatedStation s;
        if (!settings.isEmpty())
            writeFile(s.path(StationSettings::fileName()), settings);
        if (!ports.isEmpty())
            writeFile(s.path(PortMap::fileName()), ports);
        // The spy exists before addUnit, so a unitAdded emitted by a refused add would be counted.
        QSignalSpy added(s.station.get(), &realtime::Station::unitAdded);
        QString error;
        QVERIFY(!s.station->addUnit(unit, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!s.station->unit(unit));
        QCOMPARE(added.size(), 0);
    }

    // Added units run independently; letting one go stops its instrument
    // and frees its number, the other runs on.
    void unitsAddedRunAndGo()
    {
        SimulatedStation s;
        writeFile(s.path(StationSettings::fileName()), twoUnitSettings());
        QString error;
        realtime::Unit *one = s.station->addUnit(1, &error);
        QVERIFY2(one, qPrintable(error));
        QVERIFY(s.station->addUnit(2, &error));
        QVERIFY(!s.station->addUnit(1, &error));
        QVERIFY2(error.contains(QStringLiteral("already")), qPrintable(error));
        QCOMPARE(s.station->unitSystem(), 2);

        QVERIFY(one->startTest(QStringLiteral("Seq"), entry("One")).ok());
        QVERIFY(s.station->unit(2)->startTest(QStringLiteral("Seq"), entry("Two")).ok());
        // Thirty virtual seconds in, both tests are under way; runningUnits lists the numbers in
        // ascending order.
        s.clock.advance(30000);
        QCOMPARE(s.station->runningUnits(), (QList<int>{1, 2}));

        QSignalSpy removed(s.station.get(), &realtime::Station::unitRemoved);
        const realtime::Unit::Release release = s.station->removeUnit(1);
        QCOMPARE(release.unsaved, 0);
        QCOMPARE(removed.size(), 1);
        QVERIFY(!s.station->unit(1));
        // Instrument 1 is still in the map after removal, so its motor speed of 0 shows the stop
        // reached it.
        QCOMPARE(s.instruments.at(1)->motorSpeed(), 0.0);
        QCOMPARE(s.station->runningUnits(), QList<int>{2});
        // The freed number can be taken again. This calls the transport factory anew, which
        // replaces instrument 1 and its device.
        QVERIFY(s.station->addUnit(1, &error));

        s.station->stopAllTests();
        QVERIFY(s.station->runningUnits().isEmpty());
    }

    // The reminder follows calibration.ini in the station's own folder.
    void calibrationReminderFromTheStationFolder()
    {
        SimulatedStation s;
        // A fixed wall clock keeps the reminder independent of the real date.
        s.station->setWallClock([] { return kResumeTestStart; });
        QVERIFY(!s.station->calibrationDueWarning(1).isEmpty()); // never checked
        CalibrationSchedule off;
        // An interval of 0 days, saved into the station folder, makes the warning empty, as the
        // next check confirms.
        off.intervalDays = 0;
        QVERIFY(off.save(s.path(CalibrationSchedule::fileName())));
        QVERIFY(s.station->calibrationDueWarning(1).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStation)
#include "tst_station.moc"
