// Replays the fuzzers' seed corpus through the same property checks, so
// every build checks them without clang.
#include "../../fuzz/fuzz_checks.h"

#include <QDir>
#include <QTest>

class TestFuzzCorpus : public QObject
{
    Q_OBJECT

    static QString corpus(const QString &target)
    {
        // Joins the test's source directory with the corpus path at compile time, so the seed
        // files are found wherever the test binary runs from.
        return QStringLiteral(QT_TESTCASE_SOURCEDIR "/../fuzz/corpus/") + target;
    }

    template<typename Check>
    void replay(const QString &target, Check check)
    {
        const QDir dir(corpus(target));
        // Sorting by name replays the seeds in the same order on every run, so a failure always
        // shows up at the same file.
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // A missing or empty corpus directory fails the test instead of passing with nothing
        // checked.
        QVERIFY2(!files.isEmpty(), qPrintable(QStringLiteral("no corpus in %1").arg(dir.path())));
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The check returns an empty string when every property holds, and a description of
            // the broken property otherwise.
            const std::string failure =
                check(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
            // QVERIFY2 returns from replay at the first failing file, so the later files of that
            // target are not checked in that run.
            QVERIFY2(failure.empty(), qPrintable(name + QStringLiteral(": ") + QString::fromStdString(failure)));
        }
    }

private slots:
    void frameDecoder() { replay(QStringLiteral("frame_decoder"), &fuzzchecks::checkFrameDecoder); }
    void instrumentCommands() { replay(QStringLiteral("instrument_commands"), &fuzzchecks::checkCommandParser); }
};

QTEST_GUILESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
