// The sequences a new station is seeded with open and save in the sequence
// editor as they are: every one passes the editor's save checks.
#include "sequences/examplesequences.h"
#include "sequences/sequencerules.h"
#include "sequences/sequencestore.h"
#include "support/testdatabase.h"
#include <QtTest>


class TestExampleSequences : public QObject
{
    Q_OBJECT

private slots:
    void everyExampleSaves_data()
    {
        QTest::addColumn<TestDatabase::Backend>("backend");
        for (TestDatabase::Backend b : TestDatabase::backends())
            QTest::newRow(qPrintable(TestDatabase::name(b))) << b;
    }
    void everyExampleSaves()
    {
        QFETCH(TestDatabase::Backend, backend);
        TestDatabase db(backend);
        if (!db.isValid())
            QSKIP(qPrintable(db.skipReason()));
        const QStringList names = seedExampleSequences(db.connection());
        QVERIFY(!names.isEmpty());
        SequenceStore store(db.connection());
        for (const QString &name : names) {
            const std::optional<SequenceData> loaded = store.load(name);
            QVERIFY2(loaded, qPrintable(name));
            const QString problem = SequenceRules::saveProblem(*loaded, &loaded->header);
            QVERIFY2(problem.isEmpty(), qPrintable(name + QStringLiteral(": ") + problem));
            // Saved unchanged, it reads back the same.
            store.save(*loaded);
            const std::optional<SequenceData> again = store.load(name);
            QVERIFY2(again, qPrintable(name));
            QVERIFY2(again->header == loaded->header, qPrintable(name));
            QCOMPARE(again->steps, loaded->steps);
            QCOMPARE(again->rampCells, loaded->rampCells);
        }
    }
};

QTEST_GUILESS_MAIN(TestExampleSequences)
#include "tst_examplesequences.moc"
