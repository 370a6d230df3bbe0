// The sequences a new station is seeded with open and save in the sequence
// editor as they are: every one passes the editor's save checks.
#include "sequences/examplesequences.h"
#include "sequences/sequencerules.h"
#include "sequences/sequencestore.h"
#include "support/testdatabase.h"
#include <QtTest>

using namespace sequences;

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

    // The crosslinked-fluid examples: a shear-history step above the
    // reference rate without a ramp, then steps at 100 1/s of equal length,
    // each closing with a shear ramp through 100 1/s; and they pass every
    // header check, not only those a stored value would skip.
    void crosslinkedExamplesShearThenHoldTheReferenceRate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("referenceSteps");
        QTest::newRow("150F, 2 h") << "Crosslinked 150F 100/s ramps 2 h" << 4;
        QTest::newRow("200F, 4 h") << "Crosslinked 200F 100/s ramps 4 h" << 8;
    }
    void crosslinkedExamplesShearThenHoldTheReferenceRate()
    {
        QFETCH(QString, name);
        QFETCH(int, referenceSteps);
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.skipReason()));
        QVERIFY(seedExampleSequences(db.connection()).contains(name));
        const std::optional<SequenceData> loaded = SequenceStore(db.connection()).load(name);
        QVERIFY(loaded);
        const QString problem = SequenceRules::saveProblem(*loaded);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        const QVector<SequenceRules::StepRow> steps = SequenceRules::stepRowsToStore(loaded->steps);
        QCOMPARE(steps.size(), 1 + referenceSteps);
        QVERIFY(steps.first().shearRate > 100);
        QCOMPARE(steps.first().runRamp, 0.0);
        for (int i = 1; i < steps.size(); ++i) {
            QCOMPARE(steps.at(i).shearRate, 100.0);
            QCOMPARE(steps.at(i).runRamp, 1.0);
            QCOMPARE(steps.at(i).elapseTime, steps.at(1).elapseTime);
            QCOMPARE(steps.at(i).temp, steps.first().temp);
        }
        const QVector<SequenceRules::RampRow> ramp = SequenceRules::rampRowsToStore(loaded->rampCells);
        QVERIFY(ramp.size() >= 3);
        QCOMPARE(ramp.first().shearRate, 100.0);
        QCOMPARE(ramp.last().shearRate, 100.0);
    }
};

QTEST_GUILESS_MAIN(TestExampleSequences)
#include "tst_examplesequences.moc"
