// The station page of the setup window: unit ports, port devices, unit system.
#include "scriptedprompter.h"
#include "sequences/ui/setupwindow.h"
#include "sequences/ui/stationpage.h"
#include "sequences/unitsystem.h"
#include "support/testdatabase.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace sequences;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare the same.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or truncates the file. A failed open is recorded as a test failure and returns from here
// before anything is written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestSetupStation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Temporary station folder, handed to the window as its path. The window reads initial.txt,
    // audit.ini and ports.ini from it and writes them back to it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with every window opened, so its informed list gathers the messages a window reports.
    // The tests expect it to stay empty on a good save.
    std::shared_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<SetupWindow> m_window;

    // Full path of a file inside the temporary station folder.
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }
    // unitSystem: the one in use when the window opens.
    SetupWindow *openWindow(int unitSystem = UnitSystem::CGS)
    {
        // Each call replaces the window held here, destroying the earlier one, so child() only
        // searches the newest window. The unit system passed in is the one the window keeps when
        // initial.txt gives none.
        m_window = std::make_unique<SetupWindow>(m_db->connection(), nullptr, m_dir->path(), m_prompter, unitSystem);
        m_window->show();
        return m_window.get();
    }
    template<typename T>
    T *child(const QString &name) const
    {
        // Looks a widget up by object name and returns null when no child has that name. Callers
        // dereference the result directly.
        return m_window->findChild<T *>(name);
    }
    // Units are numbered from 1, and the names built here must match the object names the window
    // gives its widgets.
    QComboBox *unitPort(int unit) const { return child<QComboBox>(QStringLiteral("cmbUnitPort%1").arg(unit)); }
    QLabel *unitDevice(int unit) const { return child<QLabel>(QStringLiteral("lblUnitDevice%1").arg(unit)); }
    QComboBox *portDevice(int port) const { return child<QComboBox>(QStringLiteral("cmbPortDevice%1").arg(port)); }
    // Label the window uses to report problems with its settings files. It is hidden when
    // initial.txt reads cleanly.
    QLabel *note() const { return child<QLabel>(QStringLiteral("lblSettingsNote")); }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_prompter = std::make_shared<ScriptedPrompter>();
        // Puts the unit system back to CGS before each test, so a test that picks SI or EI does
        // not leave it set for the next one.
        UnitSystem::set(UnitSystem::CGS);
    }
    void cleanup()
    {
        // The window was given the database's connection and the folder's path, so it is destroyed
        // before either of them.
        m_window.reset();
        m_dir.reset();
        m_db.reset();
    }

    void saveAndReload()
    {
        // Nine lines: the port of each of units 1 to 8, where 0 means None, then the unit system,
        // which reads 1 while CGS is checked.
        writeFile(path("initial.txt"), " 1\r\n 2\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
        openWindow();
        QVERIFY(note()->isHidden());
        QCOMPARE(unitPort(1)->currentText(), QStringLiteral("Comm 1"));
        QCOMPARE(unitPort(2)->currentText(), QStringLiteral("Comm 2"));
        QCOMPARE(unitPort(3)->currentText(), QStringLiteral("None"));
        // The list is None followed by Comm 1 to Comm 12, so index n is Comm n and is written to
        // the file as n.
        QCOMPARE(unitPort(3)->count(), 13);
        QCOMPARE(unitPort(3)->itemText(12), QStringLiteral("Comm 12"));
        QVERIFY(child<QRadioButton>("optCGS")->isChecked());

        unitPort(3)->setCurrentIndex(12);
        unitPort(1)->setCurrentIndex(0);
        child<QRadioButton>("OptEI")->click();
        child<QPushButton>("cmdSaveStation")->click();
        QCOMPARE(m_prompter->informed.size(), 0);
        // Worked example of the save: unit 1 set to index 0 writes 0, unit 3 set to index 12
        // writes 12, unit 2 keeps 2, and choosing EI turns the last line from 1 to 2. Every line
        // keeps its leading space and CRLF.
        QCOMPARE(readFile(path("initial.txt")), QByteArray(" 0\r\n 2\r\n 12\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 2\r\n"));
        // No device was edited, so no port map file appears.
        QVERIFY(!QFile::exists(path("ports.ini")));

        // Passed CGS, yet the reopened window shows EI: the unit system read from initial.txt wins
        // over the one in use.
        openWindow(UnitSystem::CGS);
        QCOMPARE(unitPort(3)->currentText(), QStringLiteral("Comm 12"));
        QCOMPARE(unitPort(1)->currentText(), QStringLiteral("None"));
        QVERIFY(child<QRadioButton>("OptEI")->isChecked());
        QCOMPARE(m_window->unitSystem(), int(UnitSystem::EI));
    }

    // Off by default and no file until the box is changed; then audit.ini
    // keeps it, initial.txt stays as it was.
    void askForReasonsIsKeptInItsOwnFile()
    {
        const QByteArray settings(" 1\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
        writeFile(path("initial.txt"), settings);
        openWindow();
        QCheckBox *ask = child<QCheckBox>("chkAskReasons");
        QVERIFY(ask);
        QVERIFY(!ask->isChecked());
        child<QPushButton>("cmdSaveStation")->click();
        // Saving with the box still unchecked must not create audit.ini.
        QVERIFY(!QFile::exists(path("audit.ini")));

        ask->click();
        child<QPushButton>("cmdSaveStation")->click();
        QCOMPARE(m_prompter->informed.size(), 0);
        // The setting is stored in the audit group as the string true.
        QCOMPARE(QSettings(path("audit.ini"), QSettings::IniFormat).value("audit/ask_reasons").toString(),
                 QStringLiteral("true"));
        QCOMPARE(readFile(path("initial.txt")), settings);
        openWindow();
        QVERIFY(child<QCheckBox>("chkAskReasons")->isChecked());

        // A value that is neither is read as off and said so.
        writeFile(path("audit.ini"), "[audit]\nask_reasons=sometimes\n");
        // Reopened after audit.ini was overwritten with a value that is neither true nor false.
        openWindow();
        QVERIFY(!child<QCheckBox>("chkAskReasons")->isChecked());
        // The second argument prints the note's text when the check fails.
        QVERIFY2(note()->text().contains("ask_reasons is \"sometimes\", not true or false"),
                 qPrintable(note()->text()));
    }

    void unitSystemChangesAtOnceButNotTheFile()
    {
        const QByteArray original(" 1\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
        writeFile(path("initial.txt"), original);
        openWindow();
        // Clicking the radio button alone, without saving, already changes the window's unit
        // system.
        child<QRadioButton>("OptSI")->click();
        QCOMPARE(m_window->unitSystem(), int(UnitSystem::SI));
        // Returning hides the window without writing anything: the SI choice stays in force while
        // initial.txt is unchanged.
        child<QPushButton>("cmdReturnStation")->click();
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->unitSystem(), int(UnitSystem::SI));
        QCOMPARE(readFile(path("initial.txt")), original);
    }

    void missingOrShortFileStillOpens_data()
    {
        // With present false, initial.txt is left absent. The other two rows write a two-line file
        // or an empty one, neither of which holds all nine values.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("short") << true << QByteArray(" 3\r\n 4\r\n");
        QTest::newRow("empty") << true << QByteArray();
    }
    void missingOrShortFileStillOpens()
    {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        if (present)
            writeFile(path("initial.txt"), content);
        openWindow(UnitSystem::EI);
        QVERIFY(m_window->isVisible());
        // In all three cases the note is shown and names initial.txt.
        QVERIFY(!note()->isHidden());
        QVERIFY(note()->text().contains("initial.txt"));
        for (int unit = 1; unit <= 8; ++unit)
            QCOMPARE(unitPort(unit)->currentText(), QStringLiteral("None"));
        // The unit system in use is kept and shown.
        QCOMPARE(m_window->unitSystem(), int(UnitSystem::EI));
        QVERIFY(child<QRadioButton>("OptEI")->isChecked());
        // Nothing is written until the user saves.
        QCOMPARE(QFile::exists(path("initial.txt")), present);
        QCOMPARE(readFile(path("initial.txt")), content);
        // Returning without saving leaves the file as it was, and a missing file stays missing;
        // readFile gives an empty array in both cases.
        child<QPushButton>("cmdReturnStation")->click();
        QCOMPARE(readFile(path("initial.txt")), content);

        // Opened again with the unit system still in use.
        openWindow(m_window->unitSystem());
        // Unit 2 is set to Comm 4. The save then writes all nine lines, ending with 2 for EI,
        // whatever the file held before.
        unitPort(2)->setCurrentIndex(4);
        child<QPushButton>("cmdSaveStation")->click();
        QCOMPARE(readFile(path("initial.txt")), QByteArray(" 0\r\n 4\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 2\r\n"));
        // After a successful save the note no longer reports the file as not found.
        QVERIFY(!note()->text().contains("not found"));
    }

    void portDevicesAreShownAndSaved()
    {
        // Units 1 and 3 sit on ports 1 and 3. Unit 2 has no port, so its device label stays empty.
        writeFile(path("initial.txt"), " 1\r\n 0\r\n 3\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
        openWindow();
        // While no device is set for a port, its unit's label shows PortMap::defaultDevice for
        // that port number.
        QVERIFY(unitDevice(1)->text().contains(PortMap::defaultDevice(1)));
        QVERIFY(unitDevice(2)->text().isEmpty());
        QVERIFY(unitDevice(3)->text().contains(PortMap::defaultDevice(3)));

        // Editing port 3's device updates unit 3's label at once, before any save, and leaves unit
        // 1's label alone.
        portDevice(3)->setEditText(QStringLiteral("/dev/pts/7"));
        QVERIFY(unitDevice(3)->text().contains("/dev/pts/7"));
        QVERIFY(unitDevice(1)->text().contains(PortMap::defaultDevice(1)));
        // A unit moved to another port shows that port's device.
        unitPort(2)->setCurrentIndex(3);
        // Index 3 is Comm 3, so unit 2 now shares port 3 and shows its edited device.
        QVERIFY(unitDevice(2)->text().contains("/dev/pts/7"));

        child<QPushButton>("cmdSaveStation")->click();
        QCOMPARE(m_prompter->informed.size(), 0);
        QSettings ini(path("ports.ini"), QSettings::IniFormat);
        // Only the edited port is written. Port 1 kept its default and gets no key.
        QCOMPARE(ini.value("ports/3").toString(), QStringLiteral("/dev/pts/7"));
        QVERIFY(!ini.contains("ports/1"));

        openWindow();
        QCOMPARE(portDevice(3)->currentText(), QStringLiteral("/dev/pts/7"));
        // A port left on its default shows empty edit text, not the default device's name.
        QVERIFY(portDevice(1)->currentText().isEmpty());
        QVERIFY(unitDevice(3)->text().contains("/dev/pts/7"));

        // Clearing the device goes back to the default.
        portDevice(3)->setEditText(QString());
        child<QPushButton>("cmdSaveStation")->click();
        // A new QSettings object reads ports.ini as the second save left it.
        QSettings again(path("ports.ini"), QSettings::IniFormat);
        QVERIFY(!again.contains("ports/3"));
    }

    void unwritableFileIsReported()
    {
        writeFile(path("initial.txt"), " 1\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
        openWindow();
        // QTemporaryDir::remove deletes the folder along with initial.txt.
        m_dir->remove(); // the folder is gone: the save cannot succeed
        child<QPushButton>("cmdSaveStation")->click();
        // The failure is reported exactly once through the prompter, and the note does not claim
        // that anything was saved.
        QCOMPARE(m_prompter->informed.size(), 1);
        QVERIFY(!note()->text().contains("saved"));
    }
};

QTEST_MAIN(TestSetupStation)
#include "tst_setupstation.moc"
