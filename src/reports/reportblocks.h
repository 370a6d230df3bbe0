#pragma once
#include "datareport.h"
#include "reportdata.h"
#include <QStringList>

// The qualification block and the approval block, the same in every report:
// labelled values, the figures in the texts of `rovudaze-cli qualify`.
namespace reports {

inline const QString kQualificationTitle = QStringLiteral("Qualification");
inline const QString kSealTitle = QStringLiteral("Approval and digest");

// "at least 200.0 cP at 100 1/s for 120.00 min, drops lasting 5.00 min; break below 50.0 cP"
QString requirementDescription(const qualify::Requirement &requirement);

// Requirement, peak, peak time, reached, held, break and verdict.
QVector<LabelledValue> qualificationBlock(const ReportQualification &qualification);
// Who approved, when (with its offset) and what it means, or "Not approved";
// the digest; a warning when the rows were changed outside the program.
QVector<LabelledValue> sealBlock(const ReportSeal &seal);

// Both blocks as fixed-width lines under their titles, for the brief
// report; nothing for a block the test does not have.
QStringList reviewBlockLines(const TestReportData &data);

// Both blocks as the data report lists them after the test's information.
QVector<LabelledValue> dataReportRecord(const std::optional<ReportQualification> &qualification,
                                        const std::optional<ReportSeal> &seal);
// The same read for the test: its samples streamed once when it has a
// requirement. Throws StoreError.
QVector<LabelledValue> readDataReportRecord(store::DatabaseConnection *connection, qint64 testId);

} // namespace reports
