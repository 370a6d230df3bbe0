#pragma once
#include "qualification.h"
#include "requirement.h"
#include <QString>
#include <QStringList>

namespace qualify {

// The qualification figures as text, the same on the command line and in
// the reports: viscosities in cP to one decimal, times in minutes to two,
// empty where there is none.
QStringList csvHeader();
// Header cells with their units, for aligned tables.
QStringList tableHeader();
QStringList fields(const QString &testName, const Requirement &requirement, const Qualification &qualification);
QString verdictText(const Qualification &qualification);

// The requirement and how far the samples so far meet it, e.g.
// "≥ 200 cP at 100 1/s: held 45 of 120 min".
QString progressText(const Requirement &requirement, const Qualification &qualification, bool belowNow = false);

QString viscosityText(double cP);
QString minutesText(double minutes);
QString rateText(double rate);

} // namespace qualify
