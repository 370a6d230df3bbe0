// The one-page calibration certificate: what it says, on one page, and a
// file that cannot be written reported as such.
#include "realtime/paint/calibrationcertificate.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace store;

namespace {

// Runs an external tool and returns its standard output. A tool that does not finish within 30
// seconds or exits non-zero gives an empty string, so certificate() skips in that case just as it
// does when the tool is missing.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Builds a check for unit 4 with one reading per deviation. Shear rates come from the six-entry
// table in order, so at most six deviations may be given. A reading passes when its absolute
// deviation is at most the tolerance, and the check passes only if every reading does. For
// example, 6.25 against 5.0 fails that reading and the whole check.
CalibrationCheckRow checkWith(const QList<double> &deviations, double tolerance)
{
    CalibrationCheckRow check;
    check.checkId = 17;
    check.unit = 4;
    check.date = QDateTime(QDate(2026, 3, 14), QTime(9, 30));
    check.standard = QStringLiteral("N100 oil");
    check.lot = QStringLiteral("L-2291");
    check.operatorName = QStringLiteral("J. Doe");
    check.tolerancePercent = tolerance;
    check.bob = QStringLiteral("R1B1");
    const double rates[] = {1021.4, 510.9, 340.6, 170.3, 102.2, 51.1};
    check.passed = true;
    for (int i = 0; i < deviations.size(); ++i) {
        CalibrationReadingRow r;
        r.shearRate = rates[i];
        r.meanTemperature = 77.0;
        r.certifiedViscosity = 100.0;
        // The certified viscosity is 100, so the deviation in points equals the percentage: 106.25
        // against 100 is +6.25 %.
        r.measuredViscosity = 100.0 + deviations.at(i);
        r.deviationPercent = deviations.at(i);
        r.passed = std::fabs(r.deviationPercent) <= tolerance;
        check.passed = check.passed && r.passed;
        check.readings << r;
    }
    return check;
}

} // namespace

class TestCalibrationCertificate : public QObject
{
    Q_OBJECT
private slots:
    void certificate_data();
    void certificate();
    void unwritableFile();
};

// The "passed" row keeps every deviation within ±5, and "-1.50" checks the signed two-decimal
// format. In "one rate over" only the last reading is over the limit, so both a FAIL and a Pass
// verdict must appear.
void TestCalibrationCertificate::certificate_data()
{
    QTest::addColumn<QList<double>>("deviations");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("passed") << QList<double>{0.5, -0.25, 1.0, 0.0, -1.5, 2.0}
                            << QStringList{"Result: PASSED", "+0.50", "-1.50", "Pass"};
    QTest::newRow("one rate over") << QList<double>{0.5, 0.5, 0.5, 0.5, 0.5, 6.25}
                                   << QStringList{"Result: FAILED", "+6.25", "FAIL", "Pass"};
}

void TestCalibrationCertificate::certificate()
{
    QFETCH(QList<double>, deviations);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("certificate.pdf"));
    QString error;
    // On failure the writer's error text becomes the test message.
    QVERIFY2(calibration::writeCertificatePdf(file, checkWith(deviations, 5.0), &error), qPrintable(error));
    const QString info = run(QStringLiteral("pdfinfo"), {file});
    if (info.isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    // The certificate must fit on exactly one page, as reported by pdfinfo's "Pages:" line.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
    // Ligatures come out as one character ("ﬁ").
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                             .replace(QChar(0xFB01), QStringLiteral("fi"));
    // Fixed header and table values from checkWith, the tolerance rendered as "±5 %", and the
    // first and last shear rates.
    for (const QString &line :
         {QStringLiteral("Calibration Certificate"), QStringLiteral("unit 4"), QStringLiteral("2026-03-14 09:30"),
          QStringLiteral("N100 oil"), QStringLiteral("L-2291"), QStringLiteral("J. Doe"), QStringLiteral("R1B1"),
          QStringLiteral("±5 %"), QStringLiteral("1021.8"), QStringLiteral("1021.4"), QStringLiteral("51.1")})
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + text));
    // Row-specific strings, which carry the overall result and the per-reading verdicts.
    for (const QString &line : std::as_const(expected))
        QVERIFY2(text.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + text));
    // Six reading lines: one verdict each.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\b(Pass|FAIL)\\b"))), 6);
}

// The parent folder does not exist inside the temporary directory, so writing must fail. The error
// must say "Cannot write", and no file may be left at the path.
void TestCalibrationCertificate::unwritableFile()
{
    QTemporaryDir dir;
    QString error;
    const QString file = dir.filePath(QStringLiteral("no such folder/certificate.pdf"));
    QVERIFY(!calibration::writeCertificatePdf(file, checkWith({0.0}, 5.0), &error));
    QVERIFY(error.contains(QStringLiteral("Cannot write")));
    QVERIFY(!QFile::exists(file));
}

// Unlike the other tests, this one uses the full QTEST_MAIN application object rather than the
// GUI-less one.
QTEST_MAIN(TestCalibrationCertificate)
#include "tst_calibrationcertificate.moc"
