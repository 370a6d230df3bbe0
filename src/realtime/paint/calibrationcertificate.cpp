/*
 * Draws the one-page certificate of a calibration check with QPainter, into either a Letter PDF or
 * a white preview image. paintCertificate lays everything out on a logical page 1000 units wide.
 * It moves a running y downward through the title, an info table, one table row per stored
 * reading, a coloured verdict, an explanation and signature lines. writeCertificatePdf first asks
 * OutputTargetCheck whether the file name is refused, then paints. Once the writer is gone, it
 * confirms that a non-empty file exists.
 */
#include "calibrationcertificate.h"
#include "realtime/calibration.h"
#include "store/outputtargetcheck.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

using namespace realtime;
using namespace store;

namespace calibration {
namespace {

QString orDash(const QString &text)
{
    // Whitespace-only or empty text shows as "-"; other text is shown as given, untrimmed.
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

void paintCertificate(QPainter &painter, const QRectF &page, const CalibrationCheckRow &check)
{
    // Saved and restored so the translate, scale, pen and font changes never reach the caller's
    // painter.
    painter.save();
    // Everything is laid out on a 1000-unit-wide page, scaled to the device.
    const double scale = page.width() / 1000.0;
    painter.translate(page.topLeft());
    painter.scale(scale, scale);
    // The height in logical units follows the page's aspect, not its resolution: a 100-dpi image
    // of 850 by 1100 pixels gives a scale of 0.85 and a height of about 1294.
    const double height = page.height() / scale;
    painter.setPen(Qt::black);

    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(34);
    title.setBold(true);
    QFont heading = title;
    heading.setPixelSize(20);
    QFont body(QStringLiteral("Sans Serif"));
    body.setPixelSize(17);
    QFont bold = body;
    bold.setBold(true);

    // The margins leave a text width of 840 units.
    const double left = 80, right = 920;
    double y = 90;
    painter.setFont(title);
    painter.drawText(QRectF(left, y, right - left, 50), Qt::AlignHCenter, QStringLiteral("Calibration Certificate"));
    y += 52;
    painter.setFont(body);
    painter.drawText(QRectF(left, y, right - left, 30), Qt::AlignHCenter,
                     QStringLiteral("KX720pH rotational viscometer, unit %1").arg(check.unit));
    y += 50;
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    y += 25;

    const QList<QPair<QString, QString>> info = {
        {QStringLiteral("Date"), check.date.toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("Standard"), orDash(check.standard)},
        {QStringLiteral("Lot"), orDash(check.lot)},
        {QStringLiteral("Operator"), orDash(check.operatorName)},
        {QStringLiteral("Rotor/bob"), orDash(check.bob)},
        {QStringLiteral("Tolerance"), QStringLiteral("±%1 %").arg(check.tolerancePercent, 0, 'g', 4)},
        {QStringLiteral("Record"), check.checkId > 0 ? QString::number(check.checkId) : QStringLiteral("-")},
    };
    for (const auto &[label, value] : info) {
        painter.setFont(bold);
        painter.drawText(QRectF(left, y, 200, 26), Qt::AlignLeft | Qt::AlignVCenter, label + QLatin1Char(':'));
        painter.setFont(body);
        painter.drawText(QRectF(left + 200, y, right - left - 200, 26), Qt::AlignLeft | Qt::AlignVCenter, value);
        // Each info row advances 30 units, so the seven rows take 210.
        y += 30;
    }
    y += 25;

    painter.setFont(heading);
    painter.drawText(QRectF(left, y, right - left, 30), Qt::AlignLeft, QStringLiteral("Readings"));
    y += 38;
    const QStringList headers = {QStringLiteral("Nominal\nrate (1/s)"),
                                 QStringLiteral("Measured\nrate (1/s)"),
                                 QStringLiteral("Sample\ntemp. (°F)"),
                                 QStringLiteral("Measured\nvisc. (cP)"),
                                 QStringLiteral("Certified\nvisc. (cP)"),
                                 QStringLiteral("Deviation\n(%)"),
                                 QStringLiteral("Verdict")};
    // 840 units over seven headers gives 120 units per column.
    const double columnWidth = (right - left) / headers.size();
    painter.setFont(bold);
    for (int c = 0; c < headers.size(); ++c)
        painter.drawText(QRectF(left + c * columnWidth, y, columnWidth, 48), Qt::AlignCenter, headers.at(c));
    y += 52;
    painter.drawLine(QPointF(left, y), QPointF(right, y));
    y += 6;
    painter.setFont(body);
    for (int i = 0; i < check.readings.size(); ++i) {
        const CalibrationReadingRow &r = check.readings.at(i);
        // The nominal rate is taken by the reading's position in kShearRates; readings past the
        // end of that array show "-".
        const QString nominal = i < int(CalibrationCheck::kShearRates.size())
            ? QString::number(CalibrationCheck::kShearRates[std::size_t(i)], 'f', 1)
            : QStringLiteral("-");
        const QStringList cells = {nominal,
                                   QString::number(r.shearRate, 'f', 1),
                                   QString::number(r.meanTemperature, 'f', 1),
                                   QString::number(r.measuredViscosity, 'f', 2),
                                   QString::number(r.certifiedViscosity, 'f', 2),
                                   QString::asprintf("%+.2f", r.deviationPercent),
                                   r.passed ? QStringLiteral("Pass") : QStringLiteral("FAIL")};
        for (int c = 0; c < cells.size(); ++c)
            painter.drawText(QRectF(left + c * columnWidth, y, columnWidth, 28), Qt::AlignCenter, cells.at(c));
        y += 30;
    }
    painter.drawLine(QPointF(left, y + 4), QPointF(right, y + 4));
    y += 45;

    QFont verdict = title;
    verdict.setPixelSize(28);
    painter.setFont(verdict);
    // Green for a pass and red for a fail; the pen goes back to black at once so the paragraph and
    // the signature lines stay black.
    painter.setPen(check.passed ? QColor(0, 110, 0) : QColor(180, 0, 0));
    painter.drawText(QRectF(left, y, right - left, 40), Qt::AlignHCenter,
                     check.passed ? QStringLiteral("Result: PASSED") : QStringLiteral("Result: FAILED"));
    painter.setPen(Qt::black);
    y += 60;
    painter.setFont(body);
    painter.drawText(QRectF(left, y, right - left, 80), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("Each shear rate was held 60 s; the readings of its last 20 s are averaged. The "
                                    "certified viscosity is taken at the mean sample temperature, interpolated in "
                                    "log-viscosity between the certified temperatures. A rate passes when its "
                                    "deviation is within the tolerance; the check passes when every rate does."));

    // The signature lines sit 150 units above the bottom, or 120 below the paragraph's top if the
    // content runs long. With a height of 1294 and a paragraph at y = 800, max(920, 1144) places
    // them at 1144.
    const double signatureY = std::max(y + 120, height - 150);
    painter.drawLine(QPointF(left, signatureY), QPointF(left + 330, signatureY));
    painter.drawLine(QPointF(right - 330, signatureY), QPointF(right, signatureY));
    painter.drawText(QRectF(left, signatureY + 6, 330, 26), Qt::AlignLeft, QStringLiteral("Operator"));
    painter.drawText(QRectF(right - 330, signatureY + 6, 330, 26), Qt::AlignLeft, QStringLiteral("Reviewed by / date"));
    painter.restore();
}

bool writeCertificatePdf(const QString &fileName, const CalibrationCheckRow &check, QString *error)
{
    // Checked before any QPdfWriter exists, so a refused name never creates a file.
    if (const QString refusal = OutputTargetCheck::forCurrentStation().refusal(fileName); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    {
        QPdfWriter writer(fileName);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        // At 300 dpi, writer.width() and writer.height() are in 300-dpi device pixels, which
        // paintCertificate scales down to its 1000-unit layout.
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Calibration certificate, unit %1").arg(check.unit));
        writer.setCreator(QStringLiteral("Rovudaze"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("Cannot write %1.").arg(fileName);
            return false;
        }
        paintCertificate(painter, QRectF(0, 0, writer.width(), writer.height()), check);
        painter.end();
    }
    // A painter that began successfully is not taken as proof: a missing or empty file gets the
    // same message as a failed begin.
    if (!QFile::exists(fileName) || QFile(fileName).size() == 0) {
        if (error)
            *error = QStringLiteral("Cannot write %1.").arg(fileName);
        return false;
    }
    return true;
}

QImage renderCertificate(const CalibrationCheckRow &check, int dotsPerInch)
{
    const QSizeF inches = QPageSize(QPageSize::Letter).size(QPageSize::Inch);
    // Letter is 8.5 by 11 inches, so the default 100 dpi gives 850 by 1100 pixels.
    QImage image(qRound(inches.width() * dotsPerInch), qRound(inches.height() * dotsPerInch), QImage::Format_RGB32);
    // The image has no alpha channel and starts with undefined pixels, so it is filled white
    // before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintCertificate(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), check);
    return image;
}

} // namespace calibration
