#pragma once
#include <QDateTime>
#include <QString>

namespace store {

// One TEST_RESULT row (a stored sample), fields in column order. Eleven
// doubles, no padding: large tests are held as plain vectors of these.
struct TestResultRow
{
    double testResultId = 0;
    double testId = 0;
    double rampNo = 0;
    double rampStepNo = 0;
    double resultTime = 0;  // seconds from the start of the test
    double sampleTemp = 0;  // °F
    double press = 0;       // always 0
    double shearRate = 0;   // 1/s
    double shearStress = 0; // dyn/cm²
    double typeId = 0;      // 0 normal step, 1 shear ramp
    double pH = 0;          // stored in RESULT_BATH_TEMP

    static constexpr int columnCount = 11;
    double operator[](int column) const { return (&testResultId)[column]; }
    double &operator[](int column) { return (&testResultId)[column]; }
};
static_assert(sizeof(TestResultRow) == 11 * sizeof(double));

// One TEST_INFO row, fields in column order.
struct TestInfoRow
{
    qint64 testId = 0;
    QString testName;
    QString fluidId;
    QDateTime testTime;
    QString researcherName = QStringLiteral("UNKOWN");
    QString rotorNo = QStringLiteral("R1");
    QString bobNo = QStringLiteral("B5");
    double bobRadius = 1.5987;  // cm
    double bobEffLength = 7.62; // cm
    double pretestPH = 7;
    double posttestPH = 7;
    QString safety;
};

// One TEST_ADDITIVE row.
struct TestAdditiveRow
{
    qint64 testAddId = 0;
    qint64 testId = 0;
    QString additiveName;
    double concentration = 0;
    QString unit;
    QString lotNo;
};

// One line of the list of stored tests (TEST_NAME, TEST_TIME, RESEARCHER_NAME).
struct TestListEntry
{
    QString name;
    QDateTime time; // invalid when none is stored
    QString researcher;
};

// One SEQUENCE_INFO row: a stored test sequence's header.
struct SequenceInfoRow
{
    qint64 sequenceId = 0;
    QString sequenceName;
    double timeBeforeRead = 20; // s
    double rampSampleRate = 2;  // s per ramp reading
    double samplePointsAverage = 5;
    double shutDownTime = 20;     // min (SHUT_DOWN_ATIME)
    double shutDownViscosity = 0; // cP (SHUT_DOWN_VISC)
    int sampleInterval = 60;      // s, whole seconds
};

// One SEQUENCE_RAMP row: a timed step of a sequence.
struct SequenceStepRow
{
    qint64 sequenceRampId = 0;
    qint64 sequenceId = 0;
    double rampNo = 1;
    double rampElapseTime = 0;
    double rampTemp = 0;
    double rampStartError = 0;
    double shearRate = 100;
    double runRamp = 1;
    double recordRate = 20;
};

// One SEQUENCE_RAMP_DEFINE row: a step of a sequence's shear-rate staircase.
struct SequenceRampRateRow
{
    qint64 sequenceDefId = 0;
    qint64 sequenceId = 0;
    double rampStepNo = 0;
    double rampShearRate = 0;
};

} // namespace store
