#pragma once
#include "store/calibrationrecords.h"
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// The one-page certificate of a calibration check.
namespace calibration {

// Paints the certificate into page (device coordinates of the painter).
void paintCertificate(QPainter &painter, const QRectF &page, const store::CalibrationCheckRow &check);
// US Letter, portrait. False with *error when the file cannot be written or
// is refused as a station file (OutputTargetCheck), before anything is written.
bool writeCertificatePdf(const QString &fileName, const store::CalibrationCheckRow &check, QString *error = nullptr);
// The page as a picture (white background), e.g. for a preview.
QImage renderCertificate(const store::CalibrationCheckRow &check, int dotsPerInch = 100);

} // namespace calibration
