// The main window on a real X display with a test open, 2D and 3D. With
// ROVUDAZE_SCREENSHOT_DIR set the shots are saved there (docs/images).
#include "app/ui/mainwindow.h"
#include "review/ui/reviewpanel.h"
#include "sequences/examplesequences.h"
#include "sequences/ui/prompter.h"
#include "support/run/runfixture.h"
#include <QComboBox>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QtTest>

using namespace realtime;
using namespace sequences;
using namespace store;

namespace {
// Stands in for the dialogs. inform messages are collected in texts so the test can require that
// none came. Confirmations are answered yes at once, and text requests are answered with no text
// (nullopt), as a cancel would be.
class SilentPrompter : public Prompter
{
public:
    QStringList texts;
    void inform(QWidget *, const QString &, const QString &text) override { texts << text; }
    void confirm(QWidget *, const QString &, const QString &, std::function<void(bool)> done) override { done(true); }
    void askText(QWidget *, const QString &, const QString &, std::function<void(std::optional<QString>)> done) override
    {
        done(std::nullopt);
    }
};
} // namespace

class TestMainWindowShots : public QObject
{
    Q_OBJECT
private slots:
    void testOpenIn2DAnd3D()
    {
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        // With the temporary directory current, relative paths such as initial.txt below land in a
        // place removed together with cwd. The previous directory is put back at the end.
        QDir::setCurrent(cwd.path());
        QFile settings("initial.txt");
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(" 1\r\n 2\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 0\r\n 1\r\n");
        settings.close();
        TestDatabase db;
        seedExampleSequences(db.connection());
        const TestInfoRow test = storeTest(db.connection(), "HPG 30 ppt at 150F");
        SimulatorConfig config;
        config.heatingTimeConstant = 300;
        SimulatedUnit unit(db.connection(), 1, config);
        // Runs the simulated unit, with heating time constant 300, through the example gel
        // sequence for up to six simulated hours. The test then has more than 100 stored samples
        // to draw.
        QVERIFY(unit.engine->start("Linear gel 2 h at 150F", test));
        unit.runUntilIdle(6 * 3600);
        QVERIFY(unit.engine->storedSamples() > 100);

        auto prompter = std::make_shared<SilentPrompter>();
        MainWindow window(db.connection(), nullptr, prompter);
        // At its own default size, as a technician first sees it.
        window.move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.reviewPanel()->openTestByName("HPG 30 ppt at 150F").ok());
        const QString dir = qEnvironmentVariable("ROVUDAZE_SCREENSHOT_DIR");
        // The screen, not the widget: the 3D graph draws with OpenGL, on its
        // own frames. A shot is taken once the screen stops changing.
        QImage shot;
        int steady = 0;
        // Grabs the window's frame area from the screen and counts consecutive identical grabs.
        // Because shot starts null, the first grab always resets steady to 0, so steady reaches 3
        // only after four equal grabs in a row.
        auto settled = [&] {
            const QRect frame = window.frameGeometry();
            const QImage now =
                window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
            steady = now == shot ? steady + 1 : 0;
            shot = now;
            return steady >= 3;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        const QImage shot2d = shot;
        QVERIFY(!shot2d.isNull());
        if (!dir.isEmpty())
            QVERIFY(shot2d.save(QDir(dir).filePath("main-2d.png")));

        auto *opt3D = window.findChild<QRadioButton *>("opt3D");
        QVERIFY(opt3D);
        opt3D->click();
        // The count starts again so the 3D shot needs its own run of equal frames. shot != shot2d
        // stops a still 2D picture from passing before the switch shows. settled() comes first in
        // the condition, so it grabs on every try.
        steady = 0;
        QTRY_VERIFY_WITH_TIMEOUT(settled() && shot != shot2d, 10000);
        const QImage shot3d = shot;
        QVERIFY(!shot3d.isNull());
        if (!dir.isEmpty())
            QVERIFY(shot3d.save(QDir(dir).filePath("main-3d.png")));
        // Neither opening the test nor switching views produced an inform message.
        QVERIFY(prompter->texts.isEmpty());
        QDir::setCurrent(old);
    }
};

QTEST_MAIN(TestMainWindowShots)
#include "tst_mainwindowshots.moc"
