// The unit window and the console on in-process simulated instruments under
// a virtual clock: a whole test with its shear ramp runs in well under a
// second. The windows are driven by objectName; their boxes are answered.
#include "consoledriver.h"
#include "realtime/instrumentreading.h"
#include "realtime/ui/elidedlabel.h"
#include "realtime/ui/livechart.h"
#include "realtime/ui/readouts.h"
#include "rheology/flowmodelstablemodel.h"
#include "rheology/resultstablemodel.h"
#include "rheology/ui/resultstabs.h"
#include "sequences/leadingnumber.h"
#include "store/sequenceinfotable.h"
#include "simbench.h"
#include <QCategoryAxis>
#include <QDir>
#include <QGroupBox>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>

using namespace realtime;
using namespace sequences;
using namespace store;

using namespace console;
using namespace widgets;
using Step = TestSequence::Step;

namespace {

// One normal step closing with a three-rate shear ramp, then a long step.
TestSequence rampSequence(const QString &name = QStringLiteral("Quick ramp"))
{
    // The two steps differ only in their first and fifth values. Tests choose this sequence by its
    // default name "Quick ramp", so a new name makes it a second, distinct stored sequence (see
    // pickerComesBackAfterItWasPutAway).
    TestSequence sequence;
    sequence.name = name;
    sequence.timeBeforeRead = 2;
    sequence.rampSampleRate = 1;
    sequence.samplePointsAverage = 2;
    sequence.sampleInterval = 10;
    // The second step is the one still running when startRunStop reads "Step 2 of 2" from the
    // progress label.
    sequence.steps = {Step{1, 200, 5, 100, 1, 10}, Step{60, 200, 5, 100, 0, 10}};
    sequence.rampRates = {170, 100, 40};
    return sequence;
}

TestResultRow sampleAt(double seconds)
{
    TestResultRow r;
    r.resultTime = seconds;
    r.shearRate = 100;
    r.shearStress = 50;
    r.sampleTemp = 150 + seconds / 60;
    r.pH = 7;
    return r;
}

// Where a widget sits in the unit window.
QRect rectIn(QWidget *widget, QWidget *window)
{
    // The origin is mapped into the unit window's coordinates, so the window must be an ancestor
    // of the widget for the rectangle to mean anything.
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The read-out labels and values of a unit window, each label beside the
// edit it names.
QList<QPair<QLabel *, QLineEdit *>> readoutPairs(UnitWindow *w)
{
    // Labels under fraReadouts that have no QLineEdit buddy, such as plain captions, are left out.
    // That is why checkReadable can expect exactly seven pairs.
    QList<QPair<QLabel *, QLineEdit *>> pairs;
    for (QLabel *l : w->findChild<QWidget *>("fraReadouts")->findChildren<QLabel *>()) {
        if (auto *edit = qobject_cast<QLineEdit *>(l->buddy()))
            pairs.append({l, edit});
    }
    return pairs;
}

// True when the widget is shown whole: inside the unit window, not covered
// by the edge of its sub-window or the console.
bool wholeOnScreen(QWidget *widget, UnitWindow *w)
{
    // visibleRegion() equal to the whole rect means no part is clipped by a parent or covered by a
    // sibling. This alone does not catch a widget pushed past its window's edge.
    if (!widget->isVisible() || widget->visibleRegion() != QRegion(widget->rect()))
        return false;
    // The widget must lie fully inside the unit window's own rectangle, not merely somewhere
    // inside the sub-window's frame.
    if (!w->rect().contains(rectIn(widget, w)))
        return false;
    // window() climbs to the top-level widget holding the unit window. The last check keeps the
    // widget inside that top-level too.
    QWidget *top = w->window();
    return top->rect().contains(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()));
}

// The status and every read-out of a unit window can be read: labels and
// values apart, every value whole and its text inside the box, a cut label
// offering its whole text as a tool tip.
void checkReadable(UnitWindow *w)
{
    // The count of seven matches the seven read-out edits named in freshWindow. A label that loses
    // its buddy makes this comparison fail first.
    const auto pairs = readoutPairs(w);
    QCOMPARE(pairs.size(), 7);
    // Labels are keyed by their text and edits by their objectName, so an overlap failure names
    // both widgets.
    QList<QPair<QString, QRect>> rects;
    for (const auto &[label, edit] : pairs) {
        rects.append({label->text(), rectIn(label, w)});
        rects.append({edit->objectName(), rectIn(edit, w)});
        QVERIFY2(wholeOnScreen(edit, w), qPrintable(edit->objectName()));
        // Eight pixels are added to the text's advance as room for the edit's frame and margins.
        // Text that fits only with no margin still fails.
        QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) + 8 <= edit->width(),
                 qPrintable(edit->objectName() + ": " + edit->text()));
        QVERIFY2(label->isVisible() && label->width() > 0, qPrintable(label->text()));
        QVERIFY2(label->height() >= label->fontMetrics().height(), qPrintable(label->text()));
        // Every read-out caption must be an ElidedLabel; a plain QLabel fails here before any
        // elision check.
        auto *elided = qobject_cast<ElidedLabel *>(label);
        QVERIFY(elided);
        if (elided->isElided()) {
            // grab() makes the label paint off screen, so the tool tip is up to date before it is
            // read.
            label->grab(); // the tip follows the painted text
            QCOMPARE(label->toolTip(), label->text());
        }
    }
    // Every pair among the fourteen rectangles is checked once: j starts after i, so no rectangle
    // is compared with itself.
    for (int i = 0; i < rects.size(); ++i) {
        for (int j = i + 1; j < rects.size(); ++j)
            QVERIFY2(!rects[i].second.intersects(rects[j].second),
                     qPrintable(rects[i].first + " overlaps " + rects[j].first));
    }
    QLabel *status = labelIn(w, "lblActiveFlag");
    QVERIFY2(wholeOnScreen(status, w), qPrintable(status->text()));
    // Unlike the edits, the status label gets no margin: its text only has to fit within
    // contentsRect().
    QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= status->contentsRect().width());
}

// Texts the chart component drew that it had to cut short.
QStringList elidedChartTexts(LiveChart *chart)
{
    QStringList cut;
    // Hidden items are skipped: an axis the chart has hidden may hold cut text that is never
    // drawn.
    for (QGraphicsItem *item : chart->scene()->items()) {
        if (!item->isVisible())
            continue;
        QString text;
        // Axis labels and titles may be either text item type, so both are tried. Any other item
        // leaves text empty and cannot match.
        if (auto *t = dynamic_cast<QGraphicsTextItem *>(item))
            text = t->toPlainText();
        else if (auto *t = dynamic_cast<QGraphicsSimpleTextItem *>(item))
            text = t->text();
        // Three forms of a cut are looked for: three ASCII dots, the Unicode horizontal ellipsis
        // and the vertical ellipsis.
        if (text.contains(QStringLiteral("...")) || text.contains(QChar(0x2026)) || text.contains(QChar(0x22ee)))
            cut << text;
    }
    return cut;
}

// A sample of a gel mid-run: four-digit viscosities, temperatures near 180 F.
TestResultRow gelSampleAt(int minute)
{
    // With rate 100 and stress from 1234 upward, the derived viscosity stays in four digits.
    // Temperature climbs a tenth of a degree a minute, reaching 184.5 at minute 45.
    TestResultRow r;
    r.resultTime = 60.0 * minute;
    r.shearRate = 100;
    r.shearStress = 1234 + minute;
    r.sampleTemp = 180 + minute / 10.0;
    r.pH = 9.5;
    return r;
}

} // namespace

// Each private slot is one test case. A slot ending in _data supplies rows to the slot with the
// same name minus that suffix, and QFETCH reads that row's column.
class TestUnitWindow : public QObject
{
    Q_OBJECT

private slots:
    // The columns are the three readings varied per row; pH 7.23, temperature 199.49 and set-point
    // 200 are fixed in readouts(), so the last three expected strings never change.
    void readouts_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("stress");
        QTest::addColumn<QStringList>("expected"); // speed, rate, stress, visc, pH, temp, set-point
        // Whole values show a trailing point and no decimals ("100.", "200."). Others round to
        // their shown places: 56.789 shows "56.8" and 199.49 shows "199.5".
        QTest::newRow("turning") << 100.0 << 170.24 << 56.789
                                 << QStringList{"100.", "170.24", "56.8", "33.4", "7.2", "199.5", "200."};
        QTest::newRow("standing") << 0.0 << 0.0 << 12.0
                                  << QStringList{"0.0", "0.0", "12.", "0.0", "7.2", "199.5", "200."};
        // Rounds to 0.00 as shown: counts as standing.
        QTest::newRow("creeping") << 0.004 << 0.0068 << 3.0
                                  << QStringList{"0.0", "0.0", "3.", "0.0", "7.2", "199.5", "200."};
        // Once speed reaches 0.01 the value shows with no leading zero (".01"), and rate 0.017
        // shows ".02". The viscosity is then derived rather than forced to zero.
        QTest::newRow("just turning") << 0.01 << 0.017 << 3.0
                                      << QStringList{".01", ".02", "3.", "17646.", "7.2", "199.5", "200."};
    }

    // Zeros and whole pH values on screen: a number, never a lone point.
    void readoutsShowZeroAsANumber_data()
    {
        // These rows are the edge cases of the formatting rules that readouts_data leaves out:
        // exact zeros, values that round to zero, and pH across its range.
        QTest::addColumn<double>("stress");
        QTest::addColumn<double>("pH");
        QTest::addColumn<double>("setPoint");
        QTest::addColumn<QStringList>("expected"); // stress, pH, set-point
        // Zero stress and zero set-point show a bare "0" rather than "0." or ".". pH keeps one
        // decimal even at zero.
        QTest::newRow("all zero") << 0.0 << 0.0 << 0.0 << QStringList{"0", "0.0", "0"};
        // 0.04 and 0.02 round to zero at the places shown, so they take the same zero forms as
        // exact zeros.
        QTest::newRow("rounds to zero") << 0.04 << 0.04 << 0.02 << QStringList{"0", "0.0", "0"};
        QTest::newRow("whole pH") << 12.0 << 7.0 << 150.0 << QStringList{"12.", "7.0", "150."};
        // A pH below one keeps its leading zero: 0.46 shows "0.5", unlike speed ".01" in the other
        // table.
        QTest::newRow("pH below one") << 12.0 << 0.46 << 150.0 << QStringList{"12.", "0.5", "150."};
        QTest::newRow("pH fourteen") << 12.0 << 14.0 << 150.0 << QStringList{"12.", "14.0", "150."};
        QTest::newRow("pH with tenth") << 12.0 << 7.23 << 150.0 << QStringList{"12.", "7.2", "150."};
    }

    void readoutsShowZeroAsANumber()
    {
        QFETCH(double, stress);
        QFETCH(double, pH);
        QFETCH(double, setPoint);
        QFETCH(QStringList, expected);
        // Only stress, pH and temperature are set. The other reading fields keep their defaults,
        // since only three texts are compared.
        InstrumentReading r;
        r.shearStress = stress;
        r.pH = pH;
        r.sampleTemperature = 75;
        // The set-point is passed beside the reading, not inside it, so one reading can be
        // formatted against any set-point.
        const ReadoutTexts t = ReadoutTexts::fromReading(r, setPoint);
        QCOMPARE((QStringList{t.shearStress, t.pH, t.tempSetPoint}), expected);
    }

    void readouts()
    {
        QFETCH(double, speed);
        QFETCH(double, rate);
        QFETCH(double, stress);
        QFETCH(QStringList, expected);
        // Stress, rate and speed come from the row; pH and temperature are pinned so those columns
        // check the same rounding in every row.
        InstrumentReading r;
        r.motorSpeed = speed;
        r.shearRate = rate;
        r.shearStress = stress;
        r.pH = 7.23;
        r.sampleTemperature = 199.49;
        const ReadoutTexts t = ReadoutTexts::fromReading(r, 200);
        QCOMPARE((QStringList{t.speed, t.shearRate, t.shearStress, t.viscosity, t.pH, t.sampleTemp, t.tempSetPoint}),
                 expected);
    }

    // 601 samples one minute apart overflow the 600 the chart keeps, so exactly one sample must
    // drop from the front.
    void chartKeepsTheLast600Samples()
    {
        LiveChart chart;
        // Sample i lands at 60*i seconds, which the chart plots at x = i minutes. After the drop
        // the series span x = 2 to x = 601.
        for (int i = 1; i <= 601; ++i)
            chart.addSample(sampleAt(60.0 * i));
        for (int s = 0; s < LiveChart::SeriesCount; ++s) {
            const QLineSeries *series = chart.series(LiveChart::Series(s));
            // The limit holds for every series, not just viscosity, so all four series drop in
            // step.
            QCOMPARE(series->count(), 600);
            QCOMPARE(series->at(0).x(), 2.0); // sample 1 dropped
            QCOMPARE(series->at(599).x(), 601.0);
        }
        // QCOMPARE compares doubles with a fuzzy tolerance, so the 0.0001 in the expected formula
        // has to match the chart's own derivation to within it.
        QCOMPARE(chart.series(LiveChart::Viscosity)->at(0).y(), 100 * 50 / (0.0001 + 100));
        // The axis only has to contain the data range; it may pad beyond it.
        QVERIFY(chart.axisX()->min() <= 2.0 && chart.axisX()->max() >= 601.0);
        const QValueAxis *temp = chart.axisY(LiveChart::Temperature);
        // Temperatures of the kept samples run from 150 + 2 = 152 to 150 + 601 = 751, and the
        // temperature axis must cover both ends.
        QVERIFY(temp->min() <= 150 + 2.0 / 1 && temp->max() >= 150 + 601.0);
        // clearData() must empty every series. pH is the one checked here.
        chart.clearData();
        QCOMPARE(chart.series(LiveChart::PH)->count(), 0);
    }

    // No line across an interruption: each stretch between interruptions is
    // a line of its own, whether the samples come one by one or all at once
    // (a resumed test), and a break that scrolled out of the kept samples
    // leaves one line.
    void chartBreaksAcrossInterruptions_data()
    {
        // Samples fall on whole minutes, and a sample strictly inside a gap is never generated,
        // just as a stopped instrument gives none.
        QTest::addColumn<int>("minutes");          // a sample a minute, none inside a gap
        QTest::addColumn<QList<double>>("gaps");   // from, to, ... in test seconds
        QTest::addColumn<QList<int>>("stretches"); // points per line
        QTest::newRow("no interruption") << 10 << QList<double>{} << QList<int>{10};
        // For row "one", samples come at 60 to 600 s. Those at 240, 300 and 360 fall inside
        // 180–420, leaving 60, 120, 180 (three) and 420 to 600 (four). The end points 180 and 420
        // are not inside the gap.
        QTest::newRow("one") << 10 << QList<double>{180, 420} << QList<int>{3, 4};
        // For row "two", 180 and 240 fall in the first gap and 540 in the second. That leaves 60,
        // 120 | 300 to 480 | 600, 660, 720, or 2, 4 and 3 points.
        QTest::newRow("two") << 12 << QList<double>{120, 300, 480, 600} << QList<int>{2, 4, 3};
        // 640 minutes minus the four samples in the gap gives 636 samples; the chart keeps 600,
        // dropping 36. Minutes 1 to 50 precede the gap, so 14 of them remain, and minutes 55 to
        // 640 give 586.
        QTest::newRow("break within the kept samples") << 640 << QList<double>{3000, 3300} << QList<int>{14, 586};
        // 700 minutes give 696 samples, so 96 are dropped, which includes all 50 before the gap.
        // Only one line of 600 remains.
        QTest::newRow("break scrolled out") << 700 << QList<double>{3000, 3300} << QList<int>{600};
    }
    void chartBreaksAcrossInterruptions()
    {
        QFETCH(int, minutes);
        QFETCH(QList<double>, gaps);
        QFETCH(QList<int>, stretches);
        QList<RunGap> runGaps;
        // The flat list is read in from/to pairs. A trailing odd value would be ignored.
        for (qsizetype i = 0; i + 1 < gaps.size(); i += 2)
            runGaps << RunGap{gaps[i], gaps[i + 1]};
        std::deque<TestResultRow> samples;
        for (int m = 1; m <= minutes; ++m) {
            const double t = 60.0 * m;
            // The comparison is strict on both sides, so samples exactly at a gap's edges are
            // kept.
            if (std::none_of(runGaps.cbegin(), runGaps.cend(), [t](const RunGap &g) { return g.from < t && t < g.to; }))
                samples.push_back(sampleAt(t));
        }
        // Gaps are set before any sample arrives, so each addSample can decide whether it starts a
        // new line.
        LiveChart oneByOne;
        oneByOne.setGaps(runGaps);
        for (const TestResultRow &r : samples)
            oneByOne.addSample(r);
        LiveChart atOnce;
        // showSamples hands the whole history and its gaps over in one call. Both charts must end
        // up with the same segments.
        atOnce.showSamples(samples, runGaps);
        for (LiveChart *chart : {&oneByOne, &atOnce}) {
            for (int s = 0; s < LiveChart::SeriesCount; ++s) {
                const QList<QLineSeries *> lines = chart->segments(LiveChart::Series(s));
                QList<int> counts;
                for (const QLineSeries *line : lines)
                    counts << int(line->count());
                QCOMPARE(counts, stretches);
                // Consecutive segments must not overlap or go back in time: each line ends before
                // the next begins.
                for (qsizetype k = 1; k < lines.size(); ++k)
                    QVERIFY(lines[k - 1]->at(lines[k - 1]->count() - 1).x() < lines[k]->at(0).x());
            }
        }
        // A new test forgets the interruptions of the last one.
        oneByOne.clearData();
        // clearData() removes every segment, not only the points in it.
        QVERIFY(oneByOne.segments(LiveChart::Viscosity).isEmpty());
        oneByOne.addSample(sampleAt(60));
        // This second sample is past every former gap. A chart that kept the old gaps could split
        // here, but one line of two points is expected.
        oneByOne.addSample(sampleAt(60.0 * minutes + 60));
        QCOMPARE(oneByOne.segments(LiveChart::Viscosity).size(), 1);
        QCOMPARE(oneByOne.series(LiveChart::Viscosity)->count(), 2);
    }

    // Time labels never repeat, whatever stretch of the test is in view:
    // fractional ticks read in tenths, whole ones in minutes, h:mm past an hour.
    void timeAxisLabelsAreDistinct_data()
    {
        // low and high are in minutes. The chart check below feeds samples at 60 * m seconds over
        // the same span.
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<QString>("someLabel");
        // A one-minute span gets fractional ticks in tenths, so "0.4" is among them.
        QTest::newRow("first minute") << 0.0 << 1.0 << "0.4";
        QTest::newRow("two and a half minutes") << 0.0 << 2.5 << "1.0";
        QTest::newRow("five minutes") << 0.3 << 5.2 << "2";
        QTest::newRow("forty minutes") << 0.0 << 40.0 << "20";
        // A window crossing the hour has to label the hour as "1:00", not "60", since ticks past
        // an hour read h:mm.
        QTest::newRow("window near the hour") << 58.4 << 61.2 << "1:00";
        QTest::newRow("ten hours") << 2.0 << 601.0 << "4:00";
        // Three days reach 4320 minutes, and hours keep counting past 24 rather than wrapping into
        // days.
        QTest::newRow("three days") << 0.0 << 4320.0 << "24:00";
    }

    void timeAxisLabelsAreDistinct()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(QString, someLabel);
        // timeTicks is called directly, without a chart, to test the label choice on its own.
        const LiveChart::TimeTicks t = LiveChart::timeTicks(low, high);
        // The chosen ticks may widen the range but must never cut into it.
        QVERIFY(t.low <= low && t.high >= high);
        // Between two and eight labels must be produced; the join makes the failure message list
        // them.
        QVERIFY2(t.labels.size() >= 2 && t.labels.size() <= 8, qPrintable(t.labels.join(' ')));
        // Putting the labels in a set removes repeats, so equal sizes mean no label appears twice.
        QCOMPARE(QSet<QString>(t.labels.begin(), t.labels.end()).size(), t.labels.size());
        QVERIFY2(t.labels.contains(someLabel), qPrintable(t.labels.join(' ')));

        // The chart shows those labels as samples come in.
        LiveChart chart;
        // The range is stepped in fiftieths, so about fifty samples arrive; rounding of the step
        // may add or lose the one at high.
        for (double m = low; m <= high; m += (high - low) / 50)
            chart.addSample(sampleAt(60 * m));
        // The chart's time axis is a category axis, so its labels are read back as categories
        // after the samples have moved it.
        const QStringList shown = chart.timeAxis()->categoriesLabels();
        QVERIFY2(shown.size() >= 2, qPrintable(shown.join(' ')));
        QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());
    }

    void freshWindow()
    {
        // The Bench holds the console, database and simulated instruments for this test, with
        // rampSequence stored in it; add(n) opens unit n's window.
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(2);
        QVERIFY(w);
        // The title is checked on both the unit window and its MDI sub-window, since the console
        // shows the latter.
        QCOMPARE(w->windowTitle(), QStringLiteral("Unit 2 Real Time Test"));
        QCOMPARE(subWindowOf(bench.console.get(), 2)->windowTitle(), QStringLiteral("Unit 2 Real Time Test"));
        QCOMPARE(w->findChild<QLabel *>("lblInstName")->text(), QStringLiteral("Unit 2"));
        // A fresh window shows "Empty" for both test and sequence until one is chosen.
        QCOMPARE(w->findChild<QLabel *>("lblTestName")->text(), QStringLiteral("Empty"));
        QCOMPARE(w->findChild<QLabel *>("lblSelectSeq")->text(), QStringLiteral("Empty"));
        QCOMPARE(w->findChild<QLabel *>("lblActiveFlag")->text(), QStringLiteral("InActive"));
        auto *start = w->findChild<QPushButton *>("cmdStart_Stop");
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QCOMPARE(start->toolTip(), QStringLiteral("Click here to start test after selecting sequence"));
        QCOMPARE(w->findChild<QPushButton *>("cmdSelect")->text(), QStringLiteral("S&elect Sequence"));
        QCOMPARE(w->findChild<QPushButton *>("cmdExit")->text(), QStringLiteral("&Exit"));
        // The same seven object names are the read-outs that readoutPairs must find under
        // fraReadouts.
        for (const char *name :
             {"txtSpeed", "txtShearRate", "txtShearStress", "txtVisc", "txtpH", "txtTempSetPoint", "txtSampleTemp"})
            QVERIFY2(w->findChild<QLineEdit *>(name), name);
        QStringList legend;
        for (const char *name : {"lblLegends", "lblLegendVisc", "lblLegendTemp", "lblLegendShearRate", "lblLegendPH"})
            legend << w->findChild<QLabel *>(name)->text();
        // Legend captions are listed in series order: viscosity, temperature, shear rate, pH,
        // after the "Legends:" heading.
        QCOMPARE(legend, (QStringList{"Legends:", "Visc.", "Sample Temp", "Shear Rate", "pH"}));
        auto *chart = w->findChild<LiveChart *>("CWGraph1");
        QVERIFY(chart);
        QCOMPARE(chart->axisX()->titleText(), QStringLiteral("Time (Min)"));
        QStringList axes;
        // Y axes are indexed by LiveChart::Series, in the same order as the legend.
        for (int s = 0; s < LiveChart::SeriesCount; ++s)
            axes << chart->axisY(LiveChart::Series(s))->titleText();
        QCOMPARE(axes, (QStringList{"Viscosity (Cp)", "Temperature (F)", "Shear Rate (1/S)", "pH"}));
        auto *grid = w->findChild<QTableView *>("MSFlexGrid1");
        // With no results yet the grid still has twelve columns and a single row; column 3 is
        // headed n'.
        QCOMPARE(grid->model()->columnCount(), 12);
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("n'"));
        QCOMPARE(w->findChild<QLabel *>("ElapsedTime")->parentWidget(), w->findChild<QStatusBar *>("StatusBar1"));
        QVERIFY(w->findChild<QLabel *>("ElapsedTime")->text().startsWith(QStringLiteral("Elapsed Time: ")));
        // The controls follow the window's size.
        QMdiSubWindow *sub = subWindowOf(bench.console.get(), 2);
        // A maximised sub-window would ignore resize, so it is made normal first.
        sub->showNormal();
        sub->resize(900, 700);
        // Layouts apply on posted events, so processEvents() runs them before the chart width is
        // read.
        QCoreApplication::processEvents();
        const int wide = chart->width();
        sub->resize(1300, 900);
        QCoreApplication::processEvents();
        QVERIFY(chart->width() > wide);
    }

    void readoutsReadableInSmallWindows_data()
    {
        // Sizes are sub-window sizes within a 1920x1080 console, from a quarter of the screen down
        // to an eighth either way.
        QTest::addColumn<QSize>("size");
        QTest::newRow("quarter of 1920x1080") << QSize(960, 540);
        QTest::newRow("eighth, wide") << QSize(960, 270);
        QTest::newRow("eighth, tall") << QSize(480, 540);
        QTest::newRow("full screen") << QSize(1920, 1000);
    }

    void readoutsReadableInSmallWindows()
    {
        QFETCH(QSize, size);
        Bench bench(rampSequence());
        // A full-HD console gives the sub-window room to take each size exactly.
        bench.console->resize(1920, 1080);
        UnitWindow *w = bench.add(1);
        QVERIFY(w);
        // The widest values the read-outs show.
        for (const char *name :
             {"txtSpeed", "txtShearRate", "txtShearStress", "txtVisc", "txtpH", "txtTempSetPoint", "txtSampleTemp"})
            editIn(w, name)->setText(QStringLiteral("17646.9"));
        // A long status text tests the status label's width as well as the read-outs.
        labelIn(w, "lblActiveFlag")->setText(QStringLiteral("Waiting for temperature"));
        QMdiSubWindow *sub = subWindowOf(bench.console.get(), 1);
        sub->showNormal();
        // The sub-window is placed at the origin so the whole size lies inside the console.
        sub->setGeometry(QRect(QPoint(0, 0), size));
        QCoreApplication::processEvents();
        // A minimum size larger than the requested one would make the window grow. This comparison
        // makes sure the layout is tested at the size named in the row.
        QCOMPARE(sub->size(), size);
        checkReadable(w);
        // The chart keeps room to be read.
        QVERIFY(liveChartIn(w)->isVisible());
        // Sixty pixels is the least chart height allowed even in the smallest rows.
        QVERIFY2(liveChartIn(w)->height() >= 60, qPrintable(QString::number(liveChartIn(w)->height())));
    }

    void resultsFoldAwayAndComeBack()
    {
        Bench bench(rampSequence());
        bench.console->resize(1920, 1080);
        UnitWindow *w = bench.add(1);
        QMdiSubWindow *sub = subWindowOf(bench.console.get(), 1);
        sub->showNormal();
        // At 400 high there is no room below the chart, so the results tabs fold away.
        sub->resize(900, 400);
        QCoreApplication::processEvents();
        QVERIFY(!resultsTabsIn(w)->isVisible());
        sub->resize(900, 800);
        QCoreApplication::processEvents();
        QVERIFY(resultsTabsIn(w)->isVisible());
        // At 900 wide the tabs sit below the chart: their top is at or past the chart's bottom.
        QVERIFY(rectIn(resultsTabsIn(w), w).top() >= rectIn(liveChartIn(w), w).bottom());
        // Wide: beside the chart, not over it.
        sub->resize(1800, 800);
        QCoreApplication::processEvents();
        QVERIFY(resultsTabsIn(w)->isVisible());
        // At 1800 wide the tabs move to the right of the chart instead of below it.
        QVERIFY(rectIn(resultsTabsIn(w), w).left() > rectIn(liveChartIn(w), w).right());
        // The operator's choice stands whatever the size.
        buttonIn(w, "cmdResults")->click();
        QVERIFY(!resultsTabsIn(w)->isVisible());
        sub->resize(900, 800);
        QCoreApplication::processEvents();
        QVERIFY(!resultsTabsIn(w)->isVisible());
        buttonIn(w, "cmdResults")->click();
        // Shown by the operator at a size where they would fold away, the tabs must still not
        // cover the chart.
        sub->resize(900, 400);
        QCoreApplication::processEvents();
        QVERIFY(resultsTabsIn(w)->isVisible());
        QVERIFY(!rectIn(resultsTabsIn(w), w).intersects(rectIn(liveChartIn(w), w)));
    }

    void eightTiledUnitsShowStatusAndReadings_data()
    {
        // The value is the objectName of a Window menu action, found on the console and triggered.
        QTest::addColumn<QString>("tiling");
        QTest::newRow("horizontally") << QStringLiteral("MenuWindowHorizontal");
        QTest::newRow("vertically") << QStringLiteral("MenuWindowVertically");
    }

    void eightTiledUnitsShowStatusAndReadings()
    {
        QFETCH(QString, tiling);
        Bench bench(rampSequence());
        RealTimeConsole *c = bench.console.get();
        c->resize(1920, 1080);
        QList<UnitWindow *> windows;
        // Eight windows are opened and a test is started in each, so the tiled layout is checked
        // with live readings and running status.
        for (int unit = 1; unit <= 8; ++unit) {
            UnitWindow *w = bench.add(unit);
            QVERIFY(w);
            QVERIFY(startTest(w, QStringLiteral("Quick ramp"), {QStringLiteral("Tiled %1").arg(unit)}));
            windows << w;
        }
        // The wait ends only when every window shows a temperature other than "N/A" or blank,
        // meaning each unit has sent a reading.
        QVERIFY(bench.runUntil(
            [&] {
                return std::all_of(windows.begin(), windows.end(), [](UnitWindow *w) {
                    return textIn(w, "txtSampleTemp") != QLatin1String("N/A") && !textIn(w, "txtSampleTemp").isEmpty();
                });
            },
            120));
        // Tiling comes after the readings so the layout is checked with real values in place.
        c->findChild<QAction *>(tiling)->trigger();
        QCoreApplication::processEvents();
        for (UnitWindow *w : windows) {
            QVERIFY(w->isRunning());
            checkReadable(w);
            // A failed check inside checkReadable returns only from checkReadable, so the failure
            // is looked for here to log which unit and size failed. The loop still goes on to the
            // remaining checks.
            if (QTest::currentTestFailed())
                qWarning() << w->unitName() << w->size();
            QVERIFY(!textIn(w, "txtSpeed").isEmpty());
            // The unit's name label must also be whole, so each tiled window still shows which
            // unit it is.
            QVERIFY2(wholeOnScreen(labelIn(w, "lblInstName"), w), qPrintable(w->unitName()));
        }
    }

    // At every tiling of 1, 3 and 8 units the live chart shows only what it
    // can show whole: no tick label or axis title cut short; a quantity
    // without its axis is read, with its latest value, from the legend.
    void chartReadableWhenTiled_data()
    {
        QTest::addColumn<int>("units");
        // An empty arrangement means no Window menu action is triggered, leaving the single window
        // maximised.
        QTest::addColumn<QString>("arrangement"); // Window menu entry; "" maximised
        // A default-constructed QSize is invalid, which is the signal for the test to leave the
        // console at its own size.
        QTest::addColumn<QSize>("console");       // empty: its default size
        const QSize screen(1920, 1080);
        QTest::newRow("1 maximised") << 1 << QString() << screen;
        // The same single window is tried at the console's default size as well as at full HD.
        QTest::newRow("1 maximised, default console") << 1 << QString() << QSize();
        QTest::newRow("3 vertically, default console") << 3 << QStringLiteral("MenuWindowVertically") << QSize();
        QTest::newRow("3 horizontally, default console") << 3 << QStringLiteral("MenuWindowHorizontal") << QSize();
        QTest::newRow("3 vertically") << 3 << QStringLiteral("MenuWindowVertically") << screen;
        QTest::newRow("3 horizontally") << 3 << QStringLiteral("MenuWindowHorizontal") << screen;
        QTest::newRow("3 cascaded") << 3 << QStringLiteral("MenuWindowCascade") << screen;
        QTest::newRow("8 vertically") << 8 << QStringLiteral("MenuWindowVertically") << screen;
        QTest::newRow("8 horizontally") << 8 << QStringLiteral("MenuWindowHorizontal") << screen;
        QTest::newRow("8 cascaded") << 8 << QStringLiteral("MenuWindowCascade") << screen;
    }

    void chartReadableWhenTiled()
    {
        QFETCH(int, units);
        QFETCH(QString, arrangement);
        QFETCH(QSize, console);
        Bench bench(rampSequence());
        RealTimeConsole *c = bench.console.get();
        // Only a valid size from the row resizes the console.
        if (console.isValid())
            c->resize(console);
        QList<UnitWindow *> windows;
        for (int unit = 1; unit <= units; ++unit) {
            UnitWindow *w = bench.add(unit);
            QVERIFY(w);
            // Minutes 0 to 45 give 46 samples per chart, with four-digit viscosities and
            // temperatures from 180 to 184.5, so tick labels are at their widest.
            for (int minute = 0; minute <= 45; ++minute)
                liveChartIn(w)->addSample(gelSampleAt(minute));
            windows << w;
        }
        if (!arrangement.isEmpty())
            c->findChild<QAction *>(arrangement)->trigger();
        for (UnitWindow *w : windows) {
            // grab() lays out and paints the window off screen, so chart text items and the plot
            // area hold their on-screen values.
            w->grab(); // laid out and painted as on screen
            LiveChart *chart = liveChartIn(w);
            // The failure messages carry the unit, window and chart sizes, so a failing tiling can
            // be reproduced.
            const QString where = QStringLiteral("%1 at %2x%3, chart %4x%5")
                                      .arg(w->unitName())
                                      .arg(w->width())
                                      .arg(w->height())
                                      .arg(chart->width())
                                      .arg(chart->height());
            QVERIFY2(chart->isVisible(), qPrintable(where));
            QVERIFY2(elidedChartTexts(chart).isEmpty(),
                     qPrintable(where + ": " + elidedChartTexts(chart).join(QStringLiteral(" | "))));
            // The plot itself keeps a usable size.
            const QRectF plot = chart->chart()->plotArea();
            // Even when axes give way to the legend, the plot must keep at least 150 by 30 pixels.
            QVERIFY2(plot.height() >= 30 && plot.width() >= 150, qPrintable(where));
            int axes = 0;
            for (int s = 0; s < LiveChart::SeriesCount; ++s) {
                const auto series = LiveChart::Series(s);
                // The legend label names follow the series order Visc, Temp, ShearRate, PH, so
                // index s picks the label that belongs to series s.
                const QString legend = labelIn(w,
                                               QStringLiteral("lblLegend%1")
                                                   .arg(QStringList{"Visc", "Temp", "ShearRate", "PH"}[s])
                                                   .toLatin1()
                                                   .constData())
                                           ->text();
                // isAxisShown must agree with what is actually visible on the axis object.
                QCOMPARE(chart->axisY(series)->isVisible(), chart->isAxisShown(series));
                if (chart->isAxisShown(series)) {
                    ++axes;
                    // With its axis shown, a legend entry carries just the series name.
                    QCOMPARE(legend, LiveChart::seriesName(series));
                } else {
                    // A series whose axis was hidden must end its legend text with its latest
                    // value, so the reading is not lost.
                    QVERIFY2(legend.endsWith(chart->latestValueText(series)), qPrintable(where + ": " + legend));
                }
            }
            // A chart as large as a quarter of the screen keeps every axis.
            if (chart->width() >= 800 && chart->height() >= 300)
                QVERIFY2(axes == LiveChart::SeriesCount, qPrintable(where));
            // A chart 150 pixels tall or more has to keep at least one axis.
            QVERIFY2(axes >= 1 || chart->height() < 150, qPrintable(where));
        }
    }

    // A test's chart shows its first sample, not a blank plot until the second.
    void chartShowsTheFirstSample()
    {
        // One sample cannot draw a line, so the chart must mark it as a point for anything to
        // appear.
        LiveChart chart;
        chart.resize(800, 400);
        chart.addSample(gelSampleAt(0));
        // The first grab lays the chart out; the image comes from the second, after layout has
        // settled.
        chart.grab();
        const QImage empty = chart.grab().toImage();
        for (int s = 0; s < LiveChart::SeriesCount; ++s) {
            QCOMPARE(chart.series(LiveChart::Series(s))->count(), 1);
            QVERIFY(chart.series(LiveChart::Series(s))->pointsVisible());
        }
        // The viscosity's colour is drawn inside the plot.
        // Inside the plot, off its left edge where the viscosity axis runs.
        const QRect plot = chart.chart()->plotArea().toRect().adjusted(3, 1, -1, -1);
        // Image pixels are scaled by the device pixel ratio: at ratio 2, logical point (10, 5) is
        // read from pixel (20, 10).
        const qreal ratio = empty.devicePixelRatio();
        const QColor colour = LiveChart::seriesColor(LiveChart::Viscosity);
        int found = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x)
                if (empty.pixelColor(int(x * ratio), int(y * ratio)) == colour)
                    ++found;
        QVERIFY(found > 0);
        // With two samples a line can be drawn, so the point markers must switch off in every
        // series.
        chart.addSample(gelSampleAt(1));
        for (int s = 0; s < LiveChart::SeriesCount; ++s)
            QVERIFY(!chart.series(LiveChart::Series(s))->pointsVisible());
    }

    void startRunStop()
    {
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(1);
        QVERIFY(w);
        // The simulated instrument for unit 1 is kept to read what it was told: the combination
        // and the stop byte.
        SimulatedInstrument &sim = *bench.instruments.at(1);
        // The entry gives test name, rotor, bob and two additives. The rotor and bob are typed
        // loosely, in lower case with extra text, and must still resolve to R1B4.
        Entry e{QStringLiteral("Gel 42"),
                QStringLiteral("r1 long"),
                QStringLiteral("b4x"),
                {{"Crosslinker", "1.5", "gpt", "L-7"}, {"Breaker", "0", "ppt", "B-2"}}};
        // startTest chooses the sequence, fills the entry dialog with e and confirms it.
        QVERIFY(startTest(w, QStringLiteral("Quick ramp"), e));
        QCOMPARE(textIn(w, "cmdStart_Stop"), QStringLiteral("Stop"));
        // While a test runs, Exit and Select Sequence are disabled.
        QVERIFY(!buttonIn(w, "cmdExit")->isEnabled());
        QVERIFY(!buttonIn(w, "cmdSelect")->isEnabled());
        QCOMPARE(textIn(w, "lblTestName"), QStringLiteral("Gel 42"));
        // The test row and both additives are stored before the run starts.
        DatabaseConnection *c = bench.db.connection();
        QCOMPARE(countRows(c, "SELECT COUNT(*) FROM TEST_INFO WHERE TEST_NAME = 'Gel 42'"), 1);
        QCOMPARE(countRows(c, "SELECT COUNT(*) FROM TEST_ADDITIVE"), 2);
        // A concentration of "0" must be stored as the number zero, not dropped.
        QCOMPARE(countRows(c, "SELECT COUNT(*) FROM TEST_ADDITIVE WHERE ADDITIVE_NM = 'Breaker' AND ADD_CONCEN = 0"),
                 1);
        // This unit runs on the combination entered: R1B4 is combination 6.
        QCOMPARE(w->link().rotorBob().combination, 6);

        rheology::ResultsTableModel *results = w->resultsModel();
        // The wait ends once row 1 has an n' value, which needs the ramp to have been measured and
        // fitted.
        QVERIFY(bench.runUntil([&] { return !results->cellText(1, rheology::ResultsTableModel::ColNPrime).isEmpty(); },
                               600));
        // The combination reached the simulated instrument itself, not only the unit window's
        // link.
        QCOMPARE(sim.combination(), 6);
        QCOMPARE(results->cellText(1, rheology::ResultsTableModel::ColRamp), QStringLiteral("1"));
        // The simulated fluid is a power law with n = 0.5.
        QVERIFY(std::abs(leadingNumber(results->cellText(1, rheology::ResultsTableModel::ColNPrime)) - 0.5) < 0.05);
        // K' is checked only by its text length of six characters, since its value depends on the
        // combination's factor.
        QCOMPARE(results->cellText(1, rheology::ResultsTableModel::ColKPrime).size(), 6);
        QCOMPARE(resultsGridIn(w)->model()->rowCount(), 1);
        // The Flow models tab beside the grid follows the same live results.
        QCOMPARE(resultsTabsIn(w)->tabText(1), QStringLiteral("Flow models"));
        QCOMPARE(resultsTabsIn(w)->flowModels()->rowCount(), 1);
        QCOMPARE(resultsTabsIn(w)->flowModels()->rampAt(0), 1);
        // Every stored sample is on the chart: the chart buffer and the engine's stored count
        // agree.
        QCOMPARE(liveChartIn(w)->buffer().size(), std::size_t(w->engine().storedSamples()));
        QVERIFY(w->engine().storedSamples() >= 6);
        QCOMPARE(textIn(w, "txtSampleTemp"), QStringLiteral("200."));
        QCOMPARE(textIn(w, "txtTempSetPoint"), QStringLiteral("200."));
        QVERIFY(leadingNumber(textIn(w, "txtSpeed")) > 0);
        QVERIFY(leadingNumber(textIn(w, "txtVisc")) > 0);
        QCOMPARE(textIn(w, "txtpH"), QStringLiteral("7.0"));
        // "00:0" holds for any elapsed time under ten minutes, and the next check rules out zero.
        QVERIFY(textIn(w, "ElapsedTime").startsWith(QStringLiteral("Elapsed Time: 00:0")));
        QVERIFY(textIn(w, "ElapsedTime") != QStringLiteral("Elapsed Time: 00:00:00"));
        QVERIFY(textIn(w, "lblProgress").startsWith(QStringLiteral("Step 2 of 2")));
        // The clock is moved on so the status has left any start-up state before it is read.
        bench.clock.advance(1000);
        QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("Running Test"));

        // The step command opens with the same byte as a stop: count from here.
        bench.clock.advance(10 * 1000);
        QVERIFY(!w->link().isCommandRunning());
        QSignalSpy stops(&sim, &SimulatedInstrument::stopReceived);
        buttonIn(w, "cmdStart_Stop")->click();
        // answerBox presses the given button on the open box and returns its text, which is
        // compared with the expected question.
        QCOMPARE(answerBox(QMessageBox::Yes),
                 QStringLiteral("Stop the test Gel 42 on Unit 1? A stopped test cannot be resumed."));
        QVERIFY(!w->isRunning());
        QCOMPARE(stops.size(), 1);
        QCOMPARE(textIn(w, "cmdStart_Stop"), QStringLiteral("Start"));
        QVERIFY(buttonIn(w, "cmdExit")->isEnabled());
        QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("InActive"));
        // After the stop, speed, rate, stress and viscosity read "0.0", and temperature and
        // set-point fall back to "N/A".
        QCOMPARE((QStringList{textIn(w, "txtSpeed"), textIn(w, "txtShearRate"), textIn(w, "txtShearStress"),
                              textIn(w, "txtVisc"), textIn(w, "txtSampleTemp"), textIn(w, "txtTempSetPoint")}),
                 (QStringList{"0.0", "0.0", "0.0", "0.0", "N/A", "N/A"}));
        // The results of the stopped test stay on show.
        QCOMPARE(results->cellText(1, rheology::ResultsTableModel::ColRamp), QStringLiteral("1"));
        // No further box must follow the stop question.
        QVERIFY(!visibleBox());
    }

    // A test started with a job requirement shows it in the status bar and
    // how far it is met, from the samples stored so far; without one, nothing.
    void requirementStateInTheStatusBar()
    {
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(1);
        QVERIFY(w);
        // Without a requirement the status-bar label stays hidden.
        QVERIFY(!w->findChild<QLabel *>("lblRequirement")->isVisible());
        QVERIFY(chooseSequence(w, QStringLiteral("Quick ramp")));
        TestInfoEntryDialog *entry = pressStart(w);
        QVERIFY(entry);
        fillEntry(entry, {QStringLiteral("Gel for job")});
        // The requirement group has to be checked, or its minimum viscosity and minutes are
        // ignored.
        entry->findChild<QGroupBox *>(QStringLiteral("grpRequirement"))->setChecked(true);
        entry->findChild<QLineEdit *>(QStringLiteral("txtRequireMinVisc"))->setText(QStringLiteral("10"));
        entry->findChild<QLineEdit *>(QStringLiteral("txtRequireMinutes"))->setText(QStringLiteral("120"));
        entry->findChild<QPushButton *>(QStringLiteral("cmdok"))->click();
        QVERIFY(w->isRunning());
        auto *label = w->findChild<QLabel *>("lblRequirement");
        // Before any sample meets the requirement, the label reads "not reached" and is visible.
        QCOMPARE(label->text(), QString::fromUtf8("≥ 10 cP at 100 1/s: not reached"));
        QVERIFY(label->isVisible());

        // The wait ends once three minutes have been held, and the following comparison pins the
        // full wording.
        QVERIFY(bench.runUntil([&] { return label->text().contains(QStringLiteral("held 3 of")); }, 600));
        QCOMPARE(label->text(), QString::fromUtf8("≥ 10 cP at 100 1/s: held 3 of 120 min"));
        DatabaseConnection *c = bench.db.connection();
        // The requirement's values are stored with the test.
        QCOMPARE(countRows(c, "SELECT COUNT(*) FROM JOB_REQUIREMENT WHERE MIN_VISC = 10 AND REQUIRED_MIN = 120"), 1);
        // Stop is confirmed with Yes so the test ends with no run going and no box open.
        buttonIn(w, "cmdStart_Stop")->click();
        answerBox(QMessageBox::Yes);
    }

    // Stop asks first, No the default; only Yes ends the test. Stopping
    // from code (the console going, the command line) does not ask.
    void stopAsksFirst_data()
    {
        // The answer is stored as an int. QMessageBox::NoButton marks the row where Escape is
        // pressed instead of a button.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stops");
        QTest::newRow("No") << int(QMessageBox::No) << false;
        QTest::newRow("Escape") << int(QMessageBox::NoButton) << false;
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    }

    void stopAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, stops);
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(2);
        QVERIFY(startTest(w, QStringLiteral("Quick ramp"), {QStringLiteral("Frac 7")}));
        SimulatedInstrument &sim = *bench.instruments.at(2);
        // The wait lets the start commands finish, so the spy below counts only stop bytes.
        QVERIFY(bench.runUntil([&] { return !w->link().isCommandRunning(); }, 60));
        QSignalSpy stopBytes(&sim, &SimulatedInstrument::stopReceived);
        buttonIn(w, "cmdStart_Stop")->click();
        // A second click while the question is open asks nothing more.
        buttonIn(w, "cmdStart_Stop")->click();
        // Only one box is expected even after two clicks.
        QMessageBox *box = visibleBox();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Stop the test Frac 7 on Unit 2? A stopped test cannot be resumed."));
        // No is the default button, so pressing Enter does not stop the test.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        QVERIFY(w->isRunning());
        if (answer == int(QMessageBox::NoButton)) {
            QTest::keyClick(box, Qt::Key_Escape);
            // Posted deferred deletes are flushed so a box scheduled with deleteLater is gone
            // before visibleBox() looks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            answerBox(QMessageBox::StandardButton(answer));
        }
        QVERIFY(!visibleBox());
        // The test keeps running unless the answer was Yes, and exactly one stop byte reaches the
        // instrument on Yes.
        QCOMPARE(w->isRunning(), !stops);
        QCOMPARE(stopBytes.size(), stops ? 1 : 0);
        QCOMPARE(textIn(w, "cmdStart_Stop"), stops ? QStringLiteral("Start") : QStringLiteral("Stop"));
        if (!stops) {
            // Stopping from code ends the run at once with no question.
            w->stopTest();
            QVERIFY(!w->isRunning());
            QVERIFY(!visibleBox());
        }
    }

    void startNeedsSequenceAndEntry()
    {
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(1);
        // No sequence chosen: nothing opens.
        QVERIFY(!pressStart(w));
        QVERIFY(!visibleBox());
        // Cancel, and the close box, leave everything as it was.
        QVERIFY(chooseSequence(w, QStringLiteral("Quick ramp")));
        // The loop runs twice, Cancel first and then the close box, with the same checks after
        // each.
        for (bool closeBox : {false, true}) {
            TestInfoEntryDialog *entry = pressStart(w);
            QVERIFY(entry);
            // A test name is typed so that a dialog that wrongly kept it would show in lblTestName
            // or the database.
            entry->findChild<QLineEdit *>(QStringLiteral("txtTestName"))->setText(QStringLiteral("Never"));
            if (closeBox)
                entry->close();
            else
                entry->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
            QVERIFY(!w->isRunning());
            QCOMPARE(textIn(w, "lblTestName"), QStringLiteral("Empty"));
            QCOMPARE(countRows(bench.db.connection(), "SELECT COUNT(*) FROM TEST_INFO"), 0);
            // Not a single command reaches the instrument when the entry is not confirmed.
            QCOMPARE(bench.instruments.at(1)->commandsReceived(), 0);
        }
    }

    // However the picker is put away, "Select Sequence" brings it back and
    // the choice made before stands until a new one is made.
    void pickerComesBackAfterItWasPutAway_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << QStringLiteral("cancel");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("close box") << QStringLiteral("close");
    }

    void pickerComesBackAfterItWasPutAway()
    {
        QFETCH(QString, how);
        // A second sequence is stored so the picker has something else to choose at the end.
        TestSequence other = rampSequence(QStringLiteral("Other ramp"));
        Bench bench(rampSequence());
        storeSequence(bench.db.connection(), other);
        UnitWindow *w = bench.add(1);
        QVERIFY(chooseSequence(w, QStringLiteral("Quick ramp")));
        // The picker used by chooseSequence is flushed so it is gone before the next one is looked
        // for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed picker
        // Two rounds show the picker comes back after being put away, not just the first time.
        for (int round = 0; round < 2; ++round) {
            buttonIn(w, "cmdSelect")->click();
            QPointer<SequencePicker> picker;
            // Only a visible picker is taken, so a hidden one still awaiting deletion is skipped.
            for (auto *p : w->findChildren<SequencePicker *>(QStringLiteral("SequencePicker")))
                if (p->isVisible())
                    picker = p;
            QVERIFY2(picker, qPrintable(QStringLiteral("round %1").arg(round)));
            if (how == QLatin1String("cancel"))
                buttonIn(picker, "cmdCancel")->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(picker, Qt::Key_Escape);
            else
                picker->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // QPointer turns null if the picker was deleted, so either outcome passes as long as
            // it is not shown.
            QVERIFY(!picker || !picker->isVisible());
            // Putting the picker away keeps the earlier choice.
            QCOMPARE(textIn(w, "lblSelectSeq"), QStringLiteral("Quick ramp"));
        }
        // A real choice after the rounds still works and replaces "Quick ramp".
        QVERIFY(chooseSequence(w, QStringLiteral("Other ramp")));
        QCOMPARE(w->chosenSequence(), QStringLiteral("Other ramp"));
    }

    // A sequence picker left open when the test starts goes: a pick made
    // during the run would clear the running test's chart and results and
    // name a sequence that is not running.
    void pickerLeftOpenDuringARun()
    {
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(1);
        QVERIFY(chooseSequence(w, QStringLiteral("Quick ramp")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed picker
        // The picker is opened again, after the first choice, and left open while the run starts.
        buttonIn(w, "cmdSelect")->click();
        QPointer<SequencePicker> picker;
        for (auto *p : w->findChildren<SequencePicker *>(QStringLiteral("SequencePicker")))
            if (p->isVisible())
                picker = p;
        QVERIFY(picker);
        TestInfoEntryDialog *entry = pressStart(w);
        QVERIFY(entry);
        fillEntry(entry, {QStringLiteral("Picker open")});
        entry->findChild<QPushButton *>(QStringLiteral("cmdok"))->click();
        QVERIFY(w->isRunning());
        // Two buffered samples give the chart something a wrongful clear would remove.
        QVERIFY(bench.runUntil([&] { return liveChartIn(w)->buffer().size() >= 2; }, 600));
        const std::size_t shown = liveChartIn(w)->buffer().size();
        // If starting the test already put the picker away, there is nothing to try. Otherwise a
        // pick is made in it during the run.
        if (picker && picker->isVisible()) {
            listIn(picker, "lstSeqName")->setCurrentRow(0);
            buttonIn(picker, "cmdOK")->click();
        }
        // The chart keeps its samples and the sequence label its name, whichever branch was taken.
        QCOMPARE(liveChartIn(w)->buffer().size(), shown);
        QCOMPARE(textIn(w, "lblSelectSeq"), QStringLiteral("Quick ramp"));
        QVERIFY(!picker || !picker->isVisible());
    }

    void failedStartLeavesNothing_data()
    {
        // Failure 0 takes the test name before the store; failure 1 deletes the chosen sequence.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("name taken meanwhile")
            << 0 << "Error in save to a new name. Please make sure that the name is not used and try again.";
        QTest::newRow("sequence deleted meanwhile") << 1 << "The test sequence \"Quick ramp\" is not stored.";
    }

    void failedStartLeavesNothing()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        Bench bench(rampSequence());
        DatabaseConnection *c = bench.db.connection();
        UnitWindow *w = bench.add(1);
        QVERIFY(chooseSequence(w, QStringLiteral("Quick ramp")));
        TestInfoEntryDialog *entry = pressStart(w);
        QVERIFY(entry);
        // Three additives and a rotor/bob pair are entered so a half-done store would leave rows
        // and a changed combination behind.
        fillEntry(entry,
                  {QStringLiteral("Taken"),
                   QStringLiteral("R1"),
                   QStringLiteral("B4"),
                   {{"A", "1", "gpt", "1"}, {"B", "2", "gpt", "2"}, {"C", "3", "gpt", "3"}}});
        // Another station gets in between the check and the store.
        if (failure == 0) {
            // After this the name is in use, so the store meets a name that passed the check but
            // now exists.
            storeTest(c, QStringLiteral("Taken"));
        } else {
            SequenceInfoTable(c).removeNamed(QStringLiteral("Quick ramp"));
        }
        entry->findChild<QPushButton *>(QStringLiteral("cmdok"))->click();
        // The Ok box carries the message for the failure, compared with the row's text.
        QCOMPARE(answerBox(QMessageBox::Ok), message);
        QVERIFY(!w->isRunning());
        QCOMPARE(textIn(w, "cmdStart_Stop"), QStringLiteral("Start"));
        QCOMPARE(textIn(w, "lblTestName"), QStringLiteral("Empty"));
        QCOMPARE(w->link().rotorBob().combination, 1);
        // The only TEST_INFO row allowed is the one storeTest put there for failure 0.
        QCOMPARE(countRows(c, "SELECT COUNT(*) FROM TEST_INFO"), failure == 0 ? 1 : 0);
        QCOMPARE(countRows(c, "SELECT COUNT(*) FROM TEST_ADDITIVE"), 0);
        QCOMPARE(bench.instruments.at(1)->commandsReceived(), 0);
    }

    void rotorBobPairPerUnit()
    {
        Bench bench(rampSequence());
        UnitWindow *one = bench.add(1);
        QVERIFY(startTest(one, QStringLiteral("Quick ramp"),
                          {QStringLiteral("One"), QStringLiteral("R1"), QStringLiteral("B4")}));
        // The clock runs on so unit 1's run is under way before unit 2's window opens.
        bench.clock.advance(20 * 1000);
        // A second window opening leaves the first unit's pair alone.
        UnitWindow *two = bench.add(2);
        // Opening unit 2 starts it on combination 1 and leaves unit 1 on its R1B4, combination 6.
        QCOMPARE(two->link().rotorBob().combination, 1);
        QCOMPARE(one->link().rotorBob().combination, 6);
        QVERIFY(startTest(two, QStringLiteral("Quick ramp"),
                          {QStringLiteral("Two"), QStringLiteral("R2"), QStringLiteral("B1")}));
        // The wait is on unit 1's instrument getting at least three commands, after which both
        // simulators' combinations are read.
        QVERIFY(bench.runUntil([&] { return bench.instruments.at(1)->commandsReceived() >= 3; }, 600));
        QCOMPARE(bench.instruments.at(1)->combination(), 6);
        // R2B1 gives combination 2 on the second instrument.
        QCOMPARE(bench.instruments.at(2)->combination(), 2);
        // Each link's factor follows its own pair, so the two units' factors differ.
        QCOMPARE(one->link().rotorBob().factor, 0.58744 / 0.15743);
        QCOMPARE(two->link().rotorBob().factor, 0.58744 / 3.185);
    }

    void closingARunningUnitAsksFirst()
    {
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(3);
        QVERIFY(startTest(w, QStringLiteral("Quick ramp"), {QStringLiteral("Close me")}));
        // After the clock advance, the command check below makes sure the spy counts only the stop
        // byte.
        bench.clock.advance(15 * 1000);
        QVERIFY(!w->link().isCommandRunning());
        QSignalSpy stops(bench.instruments.at(3).get(), &SimulatedInstrument::stopReceived);
        QMdiSubWindow *sub = subWindowOf(bench.console.get(), 3);
        QPointer<UnitWindow> unit(w);

        // Closing the sub-window of a running unit asks first; Cancel leaves the test running.
        sub->close();
        QCOMPARE(answerBox(QMessageBox::Cancel),
                 QStringLiteral("A test is running on Unit 3. Stop the test and close the window?"));
        QVERIFY(unit && unit->isRunning());
        QCOMPARE(stops.size(), 0);
        // While unit 3's window stays open, the console's add entry for unit 3 is disabled.
        QVERIFY(!addEntry(bench.console.get(), 3)->isEnabled());

        sub->close();
        // Ok stops the test and closes the window; QTRY_VERIFY waits for the deferred deletion to
        // clear the QPointer.
        QVERIFY(!answerBox(QMessageBox::Ok).isEmpty());
        QTRY_VERIFY(!unit);
        QCOMPARE(stops.size(), 1);
        // With the window gone, unit 3 can be added again, and its simulated motor has stopped.
        QVERIFY(addEntry(bench.console.get(), 3)->isEnabled());
        QCOMPARE(bench.instruments.at(3)->motorSpeed(), 0.0);
    }

    void closingTheConsoleWhileUnitsRunAsksOnce()
    {
        Bench bench(rampSequence());
        UnitWindow *one = bench.add(1);
        UnitWindow *two = bench.add(2);
        // Unit 4 is open but idle, so the question must not name it.
        bench.add(4); // idle
        QVERIFY(startTest(one, QStringLiteral("Quick ramp"), {QStringLiteral("C1")}));
        QVERIFY(startTest(two, QStringLiteral("Quick ramp"), {QStringLiteral("C2")}));
        bench.clock.advance(15 * 1000);
        QVERIFY(!one->link().isCommandRunning() && !two->link().isCommandRunning());
        // runningUnits lists only units with a running test, in unit order.
        QCOMPARE(bench.console->runningUnits(), (QList<int>{1, 2}));

        bench.console->findChild<QAction *>("MenuExit")->trigger();
        // One box names both running units. Cancel leaves the console open and both tests running.
        QCOMPARE(answerBox(QMessageBox::Cancel),
                 QStringLiteral("Tests are running on Unit 1, Unit 2. Stop them and close the console?"));
        QVERIFY(bench.console->isVisible());
        QVERIFY(one->isRunning() && two->isRunning());

        // The spies start after the cancelled attempt, so they count stops from the second close
        // only.
        QSignalSpy stops1(bench.instruments.at(1).get(), &SimulatedInstrument::stopReceived);
        QSignalSpy stops2(bench.instruments.at(2).get(), &SimulatedInstrument::stopReceived);
        bench.console->close();
        QVERIFY(!answerBox(QMessageBox::Ok).isEmpty());
        QTRY_VERIFY(!bench.console->isVisible());
        QCOMPARE(stops1.size(), 1);
        QCOMPARE(stops2.size(), 1);
        // Stopping the units on console close does not raise each unit's own close question.
        QVERIFY(!visibleBox()); // no unit asked again
        // The sub-windows close asynchronously, so QTRY_COMPARE waits for the list to empty.
        QTRY_COMPARE(bench.console->mdiArea()->subWindowList().size(), 0);
    }

    // One running test is asked about in the singular.
    void closingTheConsoleWithOneTestRunning()
    {
        Bench bench(rampSequence());
        UnitWindow *one = bench.add(1);
        bench.add(2); // idle
        QVERIFY(startTest(one, QStringLiteral("Quick ramp"), {QStringLiteral("C1")}));
        bench.console->close();
        // With one unit running, the question reads in the singular and names just that unit.
        QCOMPARE(answerBox(QMessageBox::Cancel),
                 QStringLiteral("A test is running on Unit 1. Stop it and close the console?"));
        QVERIFY(one->isRunning());
        // The test is stopped from code, which asks nothing, so no run is left going.
        one->stopTest();
    }

    // A unit added after the windows were arranged from the Window menu
    // joins the arrangement instead of covering it maximised.
    void addedUnitKeepsTheArrangement_data()
    {
        QTest::addColumn<QString>("arrangement"); // Window menu entry, or "" for none
        QTest::newRow("none chosen") << QString();
        QTest::newRow("tiled horizontally") << QStringLiteral("MenuWindowHorizontal");
        QTest::newRow("tiled vertically") << QStringLiteral("MenuWindowVertically");
        QTest::newRow("cascaded") << QStringLiteral("MenuWindowCascade");
    }

    void addedUnitKeepsTheArrangement()
    {
        QFETCH(QString, arrangement);
        Bench bench(rampSequence());
        RealTimeConsole *c = bench.console.get();
        // The console is sized so three tiled windows each have a known share.
        c->resize(1600, 1000);
        QVERIFY(bench.add(1) && bench.add(2));
        if (!arrangement.isEmpty())
            c->findChild<QAction *>(arrangement)->trigger();
        QVERIFY(bench.add(3));
        QMdiSubWindow *added = subWindowOf(c, 3);
        if (arrangement.isEmpty()) {
            // With no arrangement chosen, the added unit opens maximised, and nothing more is
            // checked.
            QVERIFY(added->isMaximized());
            return;
        }
        const QRect area = c->mdiArea()->viewport()->rect();
        QList<QRect> places;
        for (int unit = 1; unit <= 3; ++unit) {
            QMdiSubWindow *sub = subWindowOf(c, unit);
            QVERIFY2(!sub->isMaximized(), qPrintable(sub->objectName()));
            // After arranging, every sub-window lies inside the MDI viewport and none is
            // maximised.
            QVERIFY(area.contains(sub->geometry()));
            places << sub->geometry();
        }
        // Cascaded windows overlap by design, so only the checks above apply to them.
        if (arrangement == QLatin1String("MenuWindowCascade"))
            return;
        // Tiled: three windows apart, filling the console between them.
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                QVERIFY(!places[i].intersects(places[j]));
        const bool horizontal = arrangement == QLatin1String("MenuWindowHorizontal");
        for (const QRect &r : places) {
            // Horizontal tiling stacks full-width windows, each a third of the height; vertical
            // tiling does the reverse. One pixel of leeway covers the rounding: a viewport 901
            // high gives thirds of 300 or 301.
            QCOMPARE(horizontal ? r.width() : r.height(), horizontal ? area.width() : area.height());
            QVERIFY(std::abs((horizontal ? r.height() : r.width()) - (horizontal ? area.height() : area.width()) / 3)
                    <= 1);
        }
    }

    void linkTroubleShowsInTheStatusBarOnly()
    {
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(1);
        UnitWindow *other = bench.add(2);
        QVERIFY(startTest(w, QStringLiteral("Quick ramp"), {QStringLiteral("Unplugged")}));
        QVERIFY(startTest(other, QStringLiteral("Quick ramp"), {QStringLiteral("Plugged")}));
        // Both runs are under way before unit 1's line is cut, so the other unit shows what an
        // unaffected run looks like.
        bench.clock.advance(20 * 1000);
        // The line hangs up: reported once, beside the run, no box per tick.
        bench.devices.at(1)->close();
        bench.clock.advance(30 * 1000);
        QVERIFY(w->isRunning());
        // The fault text names the unit and sits in the status bar; no message box is opened for
        // it.
        QVERIFY2(textIn(w, "lblFault").startsWith(QStringLiteral("Unit 1: ")), qPrintable(textIn(w, "lblFault")));
        QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("No Response"));
        QVERIFY(!visibleBox());
        // The other unit shows no fault and keeps "Running Test".
        QVERIFY(textIn(other, "lblFault").isEmpty());
        QCOMPARE(textIn(other, "lblActiveFlag"), QStringLiteral("Running Test"));
        // Back on the line: the port reopens and the note goes.
        bench.devices.at(1)->open();
        // The fault note clears first, then the status returns to "Running Test" on a later
        // reading.
        QVERIFY(bench.runUntil([&] { return textIn(w, "lblFault").isEmpty(); }, 30));
        QVERIFY(bench.runUntil([&] { return textIn(w, "lblActiveFlag") == QLatin1String("Running Test"); }, 60));
    }

    // An automatic shut-down says why where the run's status is read, with
    // no box to answer, and keeps saying it once the unit is idle.
    void automaticShutDownSaysWhyInTheStatusBar()
    {
        TestSequence sequence;
        sequence.name = QStringLiteral("Break");
        sequence.rampSampleRate = 1;
        sequence.samplePointsAverage = 2;
        sequence.sampleInterval = 10;
        // The run must shut down when viscosity stays below 50 cP for 2 minutes.
        sequence.shutDownMinutes = 2;
        sequence.shutDownViscosity = 50;
        sequence.steps = {Step{30, 200, 5, 100, 0, 10}};
        // The simulator is made Newtonian with flow index 1 and no temperature thinning, so the
        // viscosity stays at 30 cP whatever the rate or temperature.
        Bench bench(sequence, [](int unit) {
            SimulatorConfig config = steadyInstrumentFor(unit);
            config.fluid.consistency = 0.3; // 30 cP
            config.fluid.flowIndex = 1;
            config.fluid.thinningPerDegree = 0;
            return config;
        });
        const QString oldCwd = QDir::currentPath();
        // The working directory is switched to the bench's temporary directory so any error log is
        // written there. It is restored once the run has ended.
        QDir::setCurrent(bench.dir.path()); // the error log goes here
        UnitWindow *w = bench.add(1);
        QVERIFY(startTest(w, QStringLiteral("Break"), {QStringLiteral("Thin")}));
        QVERIFY(bench.runUntil([&] { return !w->isRunning(); }, 600));
        QDir::setCurrent(oldCwd);
        // The shut-down cannot come before the two minutes it averages over.
        QVERIFY(w->engine().elapsedSeconds() >= 120);
        QCOMPARE(textIn(w, "lblActiveFlag"), QStringLiteral("InActive"));
        QVERIFY(!visibleBox());
        // The time of the shut-down varies, so it is matched as two two-digit fields while the
        // rest is fixed.
        const QRegularExpression why(
            QStringLiteral("^Shut down at \\d\\d:\\d\\d: mean viscosity 30\\.0 cP over 2 min below 50 cP$"));
        QVERIFY2(why.match(textIn(w, "lblProgress")).hasMatch(), qPrintable(textIn(w, "lblProgress")));
        // A further minute with the unit idle must not replace the message.
        bench.clock.advance(60 * 1000);
        QVERIFY2(why.match(textIn(w, "lblProgress")).hasMatch(), qPrintable(textIn(w, "lblProgress")));
        // The next test shows its own progress again.
        QVERIFY(startTest(w, QStringLiteral("Break"), {QStringLiteral("Thin again")}));
        // Starting a new test replaces the shut-down text with the new run's progress.
        QVERIFY(textIn(w, "lblProgress").startsWith(QStringLiteral("Step 1 of 1")));
        w->stopTest();
        // Stopping from code leaves the progress label empty.
        QCOMPARE(textIn(w, "lblProgress"), QString());
    }

    void setPointQuestionChangesNothing()
    {
        Bench bench(rampSequence());
        UnitWindow *w = bench.add(1);
        QVERIFY(startTest(w, QStringLiteral("Quick ramp"), {QStringLiteral("Set-point")}));
        // Waiting for "200." means the set-point read-out holds its value before it is edited.
        QVERIFY(bench.runUntil([&] { return textIn(w, "txtTempSetPoint") == QLatin1String("200."); }, 60));
        // The instrument's command count is recorded so any command sent by the edit would show as
        // a change.
        const int commands = bench.instruments.at(1)->commandsReceived();
        bench.console->activateWindow();
        // Focus only moves within the active window, so the console is activated and waited on
        // before focus is set.
        QVERIFY(QTest::qWaitForWindowActive(bench.console.get()));
        editIn(w, "txtTempSetPoint")->setFocus();
        QVERIFY(editIn(w, "txtTempSetPoint")->hasFocus());
        // One typed key changes the set-point text, and moving focus to another edit then raises
        // the question.
        QTest::keyClicks(editIn(w, "txtTempSetPoint"), "5");
        editIn(w, "txtSpeed")->setFocus();
        QMessageBox *box = visibleBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Change Confirmation."));
        QCOMPARE(box->text(), QStringLiteral("Do you reall want to change the temperature setpoint? "));
        answerBox(QMessageBox::Ok);
        // After the question is answered, the read-out goes back to "200." and no command reaches
        // the instrument.
        QCOMPARE(textIn(w, "txtTempSetPoint"), QStringLiteral("200."));
        QCOMPARE(bench.instruments.at(1)->commandsReceived(), commands);
        // Leaving it untouched asks nothing.
        editIn(w, "txtTempSetPoint")->setFocus();
        editIn(w, "txtSpeed")->setFocus();
        QVERIFY(!visibleBox());
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TestUnitWindow as a
// test, each _data slot supplying rows to its partner.
QTEST_MAIN(TestUnitWindow)
#include "tst_unitwindow.moc"
