// Help → Content names menus, buttons and tabs as the windows show them:
// every caption the manual marks (class="ui") must be found, as drawn
// without its mnemonic "&", in the real windows it describes.
#include "app/ui/helpwindow.h"
#include "app/ui/mainwindow.h"
#include "realtime/interruptedtests.h"
#include "realtime/ui/calibrationdialog.h"
#include "realtime/ui/interruptedtestsdialog.h"
#include "realtime/ui/sequencepicker.h"
#include "realtime/ui/simbench.h"
#include "sequences/ui/insertstepdialog.h"
#include "sequences/ui/prompter.h"
#include "sequences/ui/setupwindow.h"
#include "testinfo/ui/opentestpicker.h"
#include "testinfo/ui/overlaytestpicker.h"
#include "testinfo/ui/testinfoentrydialog.h"
#include "testinfo/ui/testinfoviewdialog.h"
#include <QAbstractButton>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QtTest>

using namespace realtime;

namespace {

// Answers every box without showing one: inform does nothing, confirm reports false and askText
// reports a cancel, so opening windows never waits for a user.
class QuietPrompter : public Prompter
{
public:
    void inform(QWidget *, const QString &, const QString &) override {}
    void confirm(QWidget *, const QString &, const QString &, std::function<void(bool)> done) override { done(false); }
    void askText(QWidget *, const QString &, const QString &, std::function<void(std::optional<QString>)> done) override
    {
        done(std::nullopt);
    }
};

// A caption as the user reads it: "D&etail Re&port" is "Detail Report".
QString shown(QString text)
{
    // Removes each "&" not followed by another "&": "D&etail Re&port" becomes "Detail Report", and
    // "A&&B" keeps its first "&" to give "A&B".
    static const QRegularExpression mnemonic(QStringLiteral("&(?!&)"));
    text.remove(mnemonic);
    // Any "&&" pair left after the removal, as from "&&&", is reduced to one "&"; simplified()
    // then trims and collapses whitespace.
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text.simplified();
}

void collectMenu(const QList<QAction *> &actions, QSet<QString> &captions)
{
    // Walks submenus recursively and skips separators and empty texts; the set drops captions seen
    // twice.
    for (QAction *a : actions) {
        if (!a->isSeparator() && !a->text().isEmpty())
            captions << shown(a->text());
        if (a->menu())
            collectMenu(a->menu()->actions(), captions);
    }
}

// Menus, buttons, tabs and list choices of a window and everything in it.
QSet<QString> captionsOf(const QWidget *window)
{
    QSet<QString> captions;
    for (const QMenuBar *bar : window->findChildren<QMenuBar *>())
        collectMenu(bar->actions(), captions);
    // Menus found directly also cover those already reached through the bar; the set absorbs the
    // repeats.
    for (const QMenu *menu : window->findChildren<QMenu *>())
        collectMenu(menu->actions(), captions);
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (!b->text().isEmpty())
            captions << shown(b->text());
    for (const QTabBar *tabs : window->findChildren<QTabBar *>())
        for (int i = 0; i < tabs->count(); ++i)
            captions << shown(tabs->tabText(i));
    for (const QComboBox *box : window->findChildren<QComboBox *>())
        for (int i = 0; i < box->count(); ++i)
            captions << shown(box->itemText(i));
    return captions;
}

QString manualHtml()
{
    QFile file(QStringLiteral(":/manual/manual.html"));
    // A missing resource gives an empty text, in which no caption is found, so the count check in
    // everyNamedCaptionIsOnScreen fails.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The captions the manual marks, as text (entities decoded).
QStringList markedCaptions(const QString &html)
{
    // The back-reference makes a span close with </span> and a b close with </b>. The lazy match
    // stops at the first closing tag, and DotMatchesEverything lets a caption run over line
    // breaks.
    static const QRegularExpression marked(QStringLiteral("<(b|span)\\s+class=\"ui\"\\s*>(.*?)</\\1>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QStringList captions;
    for (auto it = marked.globalMatch(html); it.hasNext();)
        captions << QTextDocumentFragment::fromHtml(it.next().captured(2)).toPlainText().simplified();
    return captions;
}

TestSequence shortSequence()
{
    TestSequence sequence;
    sequence.name = QStringLiteral("Short");
    sequence.steps = {TestSequence::Step{5, 150, 5, 100, 1, 10}};
    sequence.rampRates = {511, 170, 100};
    return sequence;
}

} // namespace

class TestHelpContent : public QObject
{
    Q_OBJECT

    QSet<QString> m_onScreen;

private slots:
    // Every window the manual describes, opened once; their captions kept.
    void initTestCase()
    {
        Q_INIT_RESOURCE(app);
        auto prompter = std::make_shared<QuietPrompter>();
        Bench bench(shortSequence());
        const QString old = QDir::currentPath();
        // The windows are built with the bench folder current, and the previous folder is restored
        // once all captions are read.
        QDir::setCurrent(bench.dir.path());
        {
            // The main window exists only while its captions are read, then goes out of scope.
            MainWindow main(bench.db.connection(), nullptr, prompter);
            m_onScreen += captionsOf(&main);
        }
        UnitWindow *unit = bench.add(1);
        QVERIFY(unit);
        m_onScreen += captionsOf(bench.console.get());
        CalibrationDialog *calibration = bench.console->openCalibration(1);
        QVERIFY(calibration);
        m_onScreen += captionsOf(calibration);
        // The captions are already copied, so the calibration dialog can be deleted at once.
        delete calibration;
        // Start becomes Stop while a test runs.
        QVERIFY(console::startTest(unit, QStringLiteral("Short"), {QStringLiteral("Help test")}));
        m_onScreen += captionsOf(unit);

        SetupWindow setup(bench.db.connection(), nullptr, bench.dir.path(), prompter);
        m_onScreen += captionsOf(&setup);
        InsertStepDialog insert(1, QStringLiteral("1"), prompter.get());
        m_onScreen += captionsOf(&insert);

        InterruptedTestsDialog interrupted;
        InterruptedTest cut;
        cut.run.testName = QStringLiteral("Cut short");
        cut.run.unit = 1;
        // One interrupted test gives the dialog an entry to show.
        interrupted.setTests({cut});
        m_onScreen += captionsOf(&interrupted);

        SequencePicker sequences(bench.db.connection());
        TestInfoEntryDialog entry(bench.db.connection());
        TestInfoViewDialog view;
        OpenTestPicker open(bench.db.connection());
        OverlayTestPicker overlay(bench.db.connection());
        for (const QWidget *w : std::initializer_list<const QWidget *>{&sequences, &entry, &view, &open, &overlay})
            m_onScreen += captionsOf(w);
        QDir::setCurrent(old);
        // A main-window caption confirms that collecting reached the main window's buttons.
        QVERIFY(m_onScreen.contains(QStringLiteral("Overlap Charts")));
    }

    void everyNamedCaptionIsOnScreen()
    {
        const QStringList named = markedCaptions(manualHtml());
        // Fewer than 31 marked captions means the markup was not found, which would let the check
        // below pass with nothing checked.
        QVERIFY2(named.size() > 30, "the manual marks its captions with class=\"ui\"");
        QStringList missing;
        for (const QString &caption : named)
            if (!m_onScreen.contains(caption) && !missing.contains(caption))
                missing << caption;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not on screen: \"%1\"").arg(missing.join("\", \""))));
    }

    // The manual shows captions as read, never with the "&" of a mnemonic.
    void noMnemonicMarks()
    {
        const QString text = QTextDocumentFragment::fromHtml(manualHtml()).toPlainText();
        // In decoded plain text, an "&" followed by a letter is a mnemonic left in a caption, such
        // as "&Save".
        static const QRegularExpression mnemonic(QStringLiteral("&[A-Za-z]"));
        const QRegularExpressionMatch m = mnemonic.match(text);
        // The failure message shows 60 characters around the match and starts no earlier than the
        // first character.
        QVERIFY2(!m.hasMatch(), qPrintable(text.mid(std::max<qsizetype>(0, m.capturedStart() - 30), 60)));
    }

    // The sections a technician looks for are there, reachable from the contents.
    void sectionsFromTheContents_data()
    {
        QTest::addColumn<QString>("anchor");
        for (const char *anchor : {"setup", "sequences", "realtime", "calibration", "interrupted", "review",
                                   "flowmodels", "qualification", "overlays", "testmenu", "reports", "monitor", "cli"})
            QTest::newRow(anchor) << QString::fromLatin1(anchor);
    }

    void sectionsFromTheContents()
    {
        QFETCH(QString, anchor);
        const QString html = manualHtml();
        // Each section needs both a contents link and an element with that id.
        QVERIFY(html.contains(QStringLiteral("href=\"#%1\"").arg(anchor)));
        QVERIFY(html.contains(QStringLiteral("id=\"%1\"").arg(anchor)));
    }

    void helpWindowShowsTheManual()
    {
        HelpWindow window;
        // The browser is found by its object name helpBrowser, and its text must contain the word
        // Calibration from the manual.
        auto *browser = window.findChild<QTextBrowser *>(QStringLiteral("helpBrowser"));
        QVERIFY(browser);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Calibration")));
    }
};

// QTEST_MAIN builds the QApplication that the windows under test need.
QTEST_MAIN(TestHelpContent)
#include "tst_helpcontent.moc"
