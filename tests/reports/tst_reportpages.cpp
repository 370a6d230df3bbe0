// Every report on the locale's paper, its text inside the page margins:
// word boxes read back from the PDF.
#include "reportfixture.h"
#include "reports/briefreport.h"
#include "reports/paint/datareportpainter.h"
#include "reports/paint/pagesetup.h"
#include "reports/paint/textreportpainter.h"
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace store;

using namespace reports;

namespace {

// One word from pdftotext -bbox: its text, its box in points, and the page it is on, counted from
// 1.
struct WordBox
{
    QString text;
    QRectF box;
    int page = 0;
};

struct PdfLayout
{
    QSizeF page; // of the first page, points
    QList<WordBox> words;
};

// Runs pdftotext -bbox and parses its HTML output with two regular expressions. On a timeout after
// 120 s or a non-zero exit it returns an empty layout, which then fails the page-size and
// word-count checks.
PdfLayout readLayout(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    PdfLayout layout;
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return layout;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    // Coordinates are matched as digits and dots only, so a word whose numbers carried a sign or
    // an exponent would not match and would be skipped.
    static const QRegularExpression wordTag(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    // Only the first page tag is read for the size, and every page's words are measured against
    // it.
    const QRegularExpressionMatch page = pageTag.match(html);
    if (page.hasMatch())
        layout.page = QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
    int pageNo = 0;
    // Splitting on "<page " leaves the document head as the first piece, which holds no words.
    // pageNo is raised after that piece, so words on the first page get page 1.
    for (const QString &chunk : html.split(QStringLiteral("<page "))) {
        for (auto it = wordTag.globalMatch(chunk); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            layout.words.append({m.captured(5),
                                 QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                        QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                                 pageNo});
        }
        ++pageNo;
    }
    return layout;
}

// A brief report for one accepted ramp whose values are wide: a 3600 s closing time, 199.9 °F and
// four-digit viscosities.
TestReportData briefData()
{
    TestReportData d;
    d.info.testId = 3;
    d.info.testName = QStringLiteral("HPG 35 XL");
    d.info.fluidId = QStringLiteral("FL-35");
    d.info.testTime = QDateTime(QDate(2024, 6, 1), QTime(9, 30, 0));
    d.info.researcherName = QStringLiteral("R. Chen");
    d.info.bobRadius = 1.5987;
    rheology::RampResult r;
    r.rampNo = 1;
    r.closingTime = 3600;
    r.temperature = 199.9;
    r.nPrime = 0.5123;
    r.kPrime = 0.1234;
    r.rSquared = 0.9988;
    r.kv = 0.15;
    r.kSlot = 0.16;
    r.visc40 = 1234.5;
    r.visc100 = 876.5;
    r.visc170 = 654.3;
    r.pH = 12.35;
    r.accepted = true;
    d.ramps.results << r;
    d.ramps.lastRamp = 1;
    return d;
}

} // namespace

class TestReportPages : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }
    // The test slot changes the default locale for each row; this puts the system locale back for
    // whatever runs afterwards.
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void reportsOnLocalePaperWithinMargins_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QSizeF>("paper"); // points
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        // Letter is 612 × 792 points and A4 is 595.28 × 841.89. Each row expects the paper of its
        // locale: letter for the US, A4 for Germany.
        const QSizeF letter(612, 792), a4(595.28, 841.89);
        QTest::newRow("brief, US") << us << "brief" << letter;
        QTest::newRow("brief, Germany") << de << "brief" << a4;
        QTest::newRow("data, US") << us << "data" << letter;
        QTest::newRow("data, Germany") << de << "data" << a4;
        // A line too wide for the page at the report font is drawn smaller,
        // not into the margin.
        QTest::newRow("over-wide text, Germany") << de << "wide" << a4;
    }
    void reportsOnLocalePaperWithinMargins()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, report);
        QFETCH(QSizeF, paper);
        QLocale::setDefault(locale);
        // The name joins the report kind and the locale name, so "brief" + "en_US" + ".pdf" gives
        // "briefen_US.pdf". Each row therefore writes its own file in m_dir.
        const QString file = m_dir.filePath(report + locale.name() + QStringLiteral(".pdf"));
        if (report == QLatin1String("brief")) {
            QVERIFY(writeTextReportPdf(file, briefReportLines(briefData())).ok());
        } else if (report == QLatin1String("wide")) {
            // Ten copies of "0123456789 " followed by "END", a line of 113 characters.
            const QString wide = QStringLiteral("0123456789 ").repeated(10) + QStringLiteral("END");
            QVERIFY(writeTextReportPdf(file, {QStringLiteral("Start"), wide}).ok());
        } else {
            std::vector<TestResultRow> rows;
            // 120 rows in three ramps of 40 steps, 10 s apart, with wide numbers. Every word on
            // every page drawn is checked against the margins.
            for (int i = 0; i < 120; ++i)
                rows.push_back(makeSample(1 + i / 40, i % 40, 10.0 * i, 199.99, 1022.5, 40, 1, 12.35));
            VectorSampleSource source(rows);
            QVERIFY(writeDataReportPdf(file, briefData().info, source).ok());
        }
        const PdfLayout layout = readLayout(file);
        // Allows 1 point either way for rounding in the page size that pdftotext reports.
        QVERIFY2(qAbs(layout.page.width() - paper.width()) < 1 && qAbs(layout.page.height() - paper.height()) < 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(layout.page.width()).arg(layout.page.height())));
        QVERIFY(layout.words.size() > 1);
        // The page rectangle shrunk by kReportMarginPt on each side, with 1 point of slack. For
        // example, on letter paper with margin m, every word must lie between x = m − 1 and x =
        // 613 − m.
        const QRectF inside =
            QRectF(QPointF(0, 0), layout.page)
                .adjusted(kReportMarginPt - 1, kReportMarginPt - 1, 1 - kReportMarginPt, 1 - kReportMarginPt);
        for (const WordBox &w : layout.words)
            QVERIFY2(inside.contains(w.box),
                     qPrintable(QStringLiteral("\"%1\" on page %2 at %3..%4 x %5..%6")
                                    .arg(w.text)
                                    .arg(w.page)
                                    .arg(w.box.left())
                                    .arg(w.box.right())
                                    .arg(w.box.top())
                                    .arg(w.box.bottom())));
        // The presence of END shows the line was drawn smaller to fit instead of being cut off.
        if (report == QLatin1String("wide"))
            QVERIFY(std::any_of(layout.words.begin(), layout.words.end(),
                                [](const WordBox &w) { return w.text == QLatin1String("END"); }));
    }

    // Each additive's values start under their headings in the drawn report;
    // a name longer than its column pushes the rest on, never over it.
    void briefAdditivesUnderTheirHeadings()
    {
        TestReportData d = briefData();
        const auto additive = [](const char *name, double concentration, const char *unit, const char *lot) {
            TestAdditiveRow a;
            a.additiveName = QString::fromUtf8(name);
            a.concentration = concentration;
            a.unit = QString::fromUtf8(unit);
            a.lotNo = QString::fromUtf8(lot);
            return a;
        };
        d.additives << additive("KCl", 2.5, "%", "L-77") << additive("Guar", 40, "ppt", "G-1187")
                    << additive("Sodium-thiosulfate-pentahydrate", 125, "lb/Mgal", "ST-9");
        const QString file = m_dir.filePath(QStringLiteral("additives.pdf"));
        // This slot draws briefReportPageLines, not briefReportLines.
        QVERIFY(writeTextReportPdf(file, briefReportPageLines(d)).ok());
        const PdfLayout layout = readLayout(file);
        // Returns the box of the first word with exactly this text, or a null rectangle when none
        // matches. The isNull checks and sameColumn treat a null rectangle as a failure.
        const auto word = [&](const QString &text) -> QRectF {
            for (const WordBox &w : layout.words)
                if (w.text == text)
                    return w.box;
            return {};
        };
        const QRectF concentration = word(QStringLiteral("Concentration"));
        const QRectF units = word(QStringLiteral("Units"));
        // The heading "Lot Number" reads back as two words, so its column is located by "Lot".
        const QRectF lot = word(QStringLiteral("Lot"));
        QVERIFY(!concentration.isNull() && !units.isNull() && !lot.isNull());
        // Two boxes are in the same column when their left edges lie within 1 point of each other.
        const auto sameColumn = [](const QRectF &value, const QRectF &heading) {
            return !value.isNull() && qAbs(value.left() - heading.left()) < 1.0;
        };
        const auto where = [](const QRectF &r) { return qPrintable(QString::number(r.left())); };
        // Concentrations are drawn with two decimals and at least two digits before the point: 2.5
        // as "02.50", 40 as "40.00" and 125 as "125.00".
        for (const char *value : {"02.50", "40.00"})
            QVERIFY2(sameColumn(word(QString::fromUtf8(value)), concentration), where(word(QString::fromUtf8(value))));
        for (const char *value : {"%", "ppt"})
            QVERIFY2(sameColumn(word(QString::fromUtf8(value)), units), where(word(QString::fromUtf8(value))));
        for (const char *value : {"L-77", "G-1187", "ST-9"})
            QVERIFY2(sameColumn(word(QString::fromUtf8(value)), lot), where(word(QString::fromUtf8(value))));
        // The long name runs past the concentration column: its value follows
        // it, and the unit still stands under its heading.
        const QRectF longName = word(QStringLiteral("Sodium-thiosulfate-pentahydrate"));
        const QRectF longValue = word(QStringLiteral("125.00"));
        QVERIFY(!longName.isNull() && !longValue.isNull());
        QVERIFY(longValue.left() > longName.right());
        QVERIFY(sameColumn(word(QStringLiteral("lb/Mgal")), units));
    }
};

QTEST_MAIN(TestReportPages)
#include "tst_reportpages.moc"
