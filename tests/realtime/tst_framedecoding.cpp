/*
 * Tests the instrument's serial protocol end to end. parseFrame() classifies one frame of eight
 * comma-separated unsigned integers, optionally followed by CR LF and a SUB byte, as Valid,
 * Malformed or OutOfRange. readingFromFrame() scales the fields into an InstrumentReading through
 * a rotor-bob pair. FrameAssembler cuts an incoming byte stream at SUB bytes and returns each
 * frame's verdict from next(). Fields are numbered from 1: field 3 is temperature, 4 is shear
 * stress, 6 is motor speed in hundredths, 7 is the rotor-bob combination and 8 is pH in tenths.
 */
#include "realtime/frameassembler.h"
#include "realtime/frameprotocol.h"
#include "realtime/instrumentreading.h"

#include <QTest>

using namespace realtime;

using kx720::FrameVerdict;
// Registers the verdict type so it can be a QTest data column.
Q_DECLARE_METATYPE(kx720::FrameVerdict)

class TestFrameDecoding : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<FrameVerdict>("verdict");
        const auto row = [](const char *name, const QByteArray &frame, FrameVerdict verdict) {
            QTest::newRow(name) << frame << verdict;
        };
        // Valid forms: SUB is optional, leading zeros are allowed, empty fields read as 0, and a
        // CR LF may follow the last field.
        row("plain", "1,2,300,150,0,10000,1,70\x1A", FrameVerdict::Valid);
        row("without SUB", "1,2,300,150,0,10000,1,70", FrameVerdict::Valid);
        row("leading zeros", "0001,02,075,0,0,0,1,070\x1A", FrameVerdict::Valid);
        row("empty unused fields are 0", "1,2,75,0,,,,\x1A", FrameVerdict::Valid);
        row("CR LF after the last field", "1,2,75,0,0,0,1,70\r\n\x1A", FrameVerdict::Valid);
        // Malformed forms: a field count other than eight, a sign, a decimal point, a blank, a
        // letter, or any byte before the first field.
        row("six commas", "1,2,300,150,0,10000,170\x1A", FrameVerdict::Malformed);
        row("eight commas", "1,2,300,150,0,10000,1,70,5\x1A", FrameVerdict::Malformed);
        row("no commas", "garbage\x1A", FrameVerdict::Malformed);
        row("empty frame", "\x1A", FrameVerdict::Malformed);
        row("minus sign", "1,2,-75,150,0,10000,1,70\x1A", FrameVerdict::Malformed);
        row("decimal point", "1,2,75.5,150,0,10000,1,70\x1A", FrameVerdict::Malformed);
        row("blank in a field", "1,2, 75,150,0,10000,1,70\x1A", FrameVerdict::Malformed);
        row("letter after the last field", "1,2,75,150,0,10000,1,7x\x1A", FrameVerdict::Malformed);
        row("line end before the frame", "\r\n1,2,75,150,0,10000,1,70\x1A", FrameVerdict::Malformed);
        row("noise byte before the frame",
            "\xff"
            "1,2,75,150,0,10000,1,70\x1A",
            FrameVerdict::Malformed);
        // The acceptance window, at its edges.
        row("field 1 is 0", "0,2,75,150,0,10000,1,70\x1A", FrameVerdict::OutOfRange);
        // Range edges: field 1 must be non-zero, field 2 must lie between 1 and 59998, temperature
        // must be at least 10, and stress at most 5000. A number too large to hold counts as
        // OutOfRange, not Malformed.
        row("field 2 is 0", "1,0,75,150,0,10000,1,70\x1A", FrameVerdict::OutOfRange);
        row("field 2 is 59998", "1,59998,75,150,0,10000,1,70\x1A", FrameVerdict::Valid);
        row("field 2 is 59999", "1,59999,75,150,0,10000,1,70\x1A", FrameVerdict::OutOfRange);
        row("temperature 9", "1,2,9,150,0,10000,1,70\x1A", FrameVerdict::OutOfRange);
        row("temperature 10", "1,2,10,150,0,10000,1,70\x1A", FrameVerdict::Valid);
        row("stress 5000", "1,2,75,5000,0,10000,1,70\x1A", FrameVerdict::Valid);
        row("stress 5001", "1,2,75,5001,0,10000,1,70\x1A", FrameVerdict::OutOfRange);
        row("field too long for a number", "1,2,75,150,0,99999999999999999999,1,70\x1A", FrameVerdict::OutOfRange);
    }
    void verdicts()
    {
        QFETCH(QByteArray, frame);
        QFETCH(FrameVerdict, verdict);
        kx720::FrameFields fields;
        QCOMPARE(kx720::parseFrame(std::string_view(frame.constData(), std::size_t(frame.size())), fields), verdict);
    }

    // Each factor is 0.58744 divided by a per-combination constant, except combination 1, which is
    // 0.58744 itself; combinations 3 and 4 share one.
    void scaling_data()
    {
        QTest::addColumn<int>("combination");
        QTest::addColumn<double>("factor");
        QTest::newRow("1") << 1 << 0.58744;
        QTest::newRow("2") << 2 << 0.58744 / 3.185;
        QTest::newRow("3") << 3 << 0.58744 / 0.22146;
        QTest::newRow("4") << 4 << 0.58744 / 0.22146;
        QTest::newRow("5") << 5 << 0.58744 / 0.4995;
        QTest::newRow("6") << 6 << 0.58744 / 0.15743;
    }
    void scaling()
    {
        QFETCH(int, combination);
        QFETCH(double, factor);
        kx720::FrameFields fields;
        // Temperature 212 and stress 345 pass through unchanged. 12345 becomes a motor speed of
        // 123.45, shear rate is that speed divided by the factor, and 68 becomes a pH of 6.8.
        const QByteArray frame = "3,4,212,345,9,12345," + QByteArray::number(combination) + ",68\x1A";
        QCOMPARE(kx720::parseFrame(frame.toStdString(), fields), FrameVerdict::Valid);
        RotorBobPair pair;
        const InstrumentReading reading = readingFromFrame(fields, pair);
        QCOMPARE(pair.combination, combination);
        QCOMPARE(pair.factor, factor);
        QCOMPARE(reading.sampleTemperature, 212.0);
        QCOMPARE(reading.shearStress, 345.0);
        QCOMPARE(reading.motorSpeed, 123.45);
        QCOMPARE(reading.shearRate, 123.45 / factor);
        QCOMPARE(reading.pH, 6.8);
        QCOMPARE(reading.pressure, 0.0);
    }

    // Combination 9 has no factor. The pair takes the new number but keeps its previous factor, so
    // 10000 gives a speed of 100 and a shear rate of 100 divided by the R2B1 factor.
    void unknownCombinationKeepsTheFactor()
    {
        kx720::FrameFields fields;
        QCOMPARE(kx720::parseFrame("1,2,75,100,0,10000,9,70", fields), FrameVerdict::Valid);
        RotorBobPair pair{2, 0.58744 / 3.185};
        const InstrumentReading reading = readingFromFrame(fields, pair);
        QCOMPARE(pair.combination, 9);
        QCOMPARE(pair.factor, 0.58744 / 3.185);
        QCOMPARE(reading.shearRate, 100.0 / (0.58744 / 3.185));
    }

    // Keys map to combinations 1 to 6 in a fixed order. R1B3 has none, and matching is
    // case-sensitive.
    void rotorBobKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("combination");
        QTest::newRow("R1B1") << "R1B1" << 1;
        QTest::newRow("R2B1") << "R2B1" << 2;
        QTest::newRow("R3B1") << "R3B1" << 3;
        QTest::newRow("R1B2") << "R1B2" << 4;
        QTest::newRow("R1B5") << "R1B5" << 5;
        QTest::newRow("R1B4") << "R1B4" << 6;
        QTest::newRow("R1B3 refused") << "R1B3" << 0;
        QTest::newRow("lower case refused (callers upper-case)") << "r1b1" << 0;
    }
    void rotorBobKeys()
    {
        QFETCH(QString, key);
        QFETCH(int, combination);
        const auto pair = RotorBobPair::fromKey(key.toStdString());
        QCOMPARE(pair.has_value(), combination != 0);
        if (pair) {
            QCOMPARE(pair->combination, combination);
            QCOMPARE(pair->factor, *RotorBobPair::factorFor(combination));
        }
    }

    // The assembler must give the same frames whatever the read boundaries.
    void framesSplitAtEveryPosition()
    {
        // Three frames, the middle one Malformed because it has only three fields. Every cut from
        // 0 to the full length splits the stream into two appends, and the results and the empty
        // buffer afterwards must not depend on where the cut falls.
        const std::string stream = "1,2,70,10,0,100,1,70\x1A"
                                   "1,2,71,\x1A"
                                   "1,2,72,10,0,100,1,70\x1A";
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            FrameAssembler assembler;
            std::vector<FrameVerdict> verdicts;
            std::vector<std::int64_t> temperatures;
            for (const std::string_view part :
                 {std::string_view(stream).substr(0, cut), std::string_view(stream).substr(cut)}) {
                assembler.append(part);
                // next() returns NeedMore once no complete frame is left in the buffer.
                for (auto scan = assembler.next(); scan.verdict != FrameVerdict::NeedMore; scan = assembler.next()) {
                    verdicts.push_back(scan.verdict);
                    temperatures.push_back(scan.fields.field(3));
                }
            }
            QCOMPARE(verdicts, (std::vector{FrameVerdict::Valid, FrameVerdict::Malformed, FrameVerdict::Valid}));
            QCOMPARE(temperatures.front(), 70);
            QCOMPARE(temperatures.back(), 72);
            QCOMPARE(assembler.size(), std::size_t(0));
        }
    }

    void partialFrameWaitsForItsEnd()
    {
        FrameAssembler assembler;
        assembler.append("1,2,70,10,");
        QVERIFY(!assembler.hasFrameEnd());
        QCOMPARE(assembler.next().verdict, FrameVerdict::NeedMore);
        assembler.append("0,100,1,70\x1A"
                         "1,2");
        QVERIFY(assembler.hasFrameEnd());
        const auto scan = assembler.next();
        QCOMPARE(scan.verdict, FrameVerdict::Valid);
        // The 20 field characters plus the SUB make 21 bytes. The trailing "1,2" stays pending for
        // the next append.
        QCOMPARE(scan.length, std::size_t(21));
        QCOMPARE(QByteArray(assembler.pending().data(), qsizetype(assembler.pending().size())), QByteArray("1,2"));
    }

    // Noise without any frame end must not grow the buffer without bound.
    void endlessNoiseIsDropped()
    {
        // Exactly kMaxPartialFrame bytes with no SUB still waits. One more byte makes next() drop
        // the whole buffer as Overlong, counting kMaxPartialFrame + 1 bytes, after which a normal
        // frame parses again.
        FrameAssembler assembler;
        const std::string noise(FrameAssembler::kMaxPartialFrame, '7');
        assembler.append(noise);
        QCOMPARE(assembler.next().verdict, FrameVerdict::NeedMore);
        assembler.append("7");
        const auto scan = assembler.next();
        QCOMPARE(scan.verdict, FrameVerdict::Overlong);
        QCOMPARE(scan.length, FrameAssembler::kMaxPartialFrame + 1);
        QCOMPARE(assembler.size(), std::size_t(0));
        assembler.append("1,2,70,10,0,100,1,70\x1A");
        QCOMPARE(assembler.next().verdict, FrameVerdict::Valid);
    }

    void viscosityForDisplay()
    {
        // The expected value implies apparentViscosity computes stress / (rate + 0.000001) × 100:
        // 170 / 170.000001 × 100 is just under 100. The small addend keeps the result finite when
        // the shear rate is 0.
        InstrumentReading reading;
        reading.shearStress = 170;
        reading.shearRate = 170;
        QCOMPARE(apparentViscosity(reading), 170.0 / (170.0 + 0.000001) * 100.0);
        reading.shearRate = 0;
        QVERIFY(std::isfinite(apparentViscosity(reading)));
    }
};

QTEST_GUILESS_MAIN(TestFrameDecoding)
#include "tst_framedecoding.moc"
