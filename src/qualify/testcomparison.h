#pragma once
#include "candidatetests.h"
#include "qualification.h"
#include "requirement.h"
#include "rheology/rampanalysis.h"
#include <QByteArray>
#include <QPointF>
#include <QVector>
#include <optional>

namespace store {
class DatabaseConnection;
}
namespace qualify {

// One test of a comparison: its viscosity at the rate against time (thinned
// for drawing), its qualification figures and its first and last ramp.
struct ComparedTest
{
    qint64 testId = 0;
    QString name;
    double rate = Requirement::kDefaultRate; // of the curve and the figures
    std::optional<Requirement> requirement;  // judged by; none: peak only, no verdict
    Qualification qualification;
    QVector<QPointF> curve; // (minutes, cP)
    std::optional<rheology::RampResult> firstRamp;
    std::optional<rheology::RampResult> lastRamp;
};

// Up to eight saved tests side by side, the way a lab compares formulations,
// lots and breaker loadings. Each test is judged by the requirement entered
// for the comparison, else by its own stored one.
class TestComparison
{
public:
    static constexpr int kMaxTests = 8;
    // Points kept per curve: every peak and trough of a long test still shows.
    static constexpr int kDrawBuckets = 800;

    // Empty when the test is chosen (or already was); otherwise why not.
    QString choose(const CandidateTest &test);
    void remove(qint64 testId);
    void clear() { m_chosen.clear(); }
    const QList<CandidateTest> &chosen() const { return m_chosen; }
    bool isChosen(qint64 testId) const;

    void setEnteredRequirement(const std::optional<Requirement> &requirement) { m_entered = requirement; }
    const std::optional<Requirement> &enteredRequirement() const { return m_entered; }

    // Reads each chosen test once, in the order chosen. Throws StoreError
    // when a read fails; a test deleted meanwhile is reported in *problem
    // and the result is empty.
    QList<ComparedTest> compare(store::DatabaseConnection *connection, QString *problem) const;

private:
    QList<CandidateTest> m_chosen;
    std::optional<Requirement> m_entered;
};

// The minimum drawn as a line: the entered requirement's, or the one every
// compared test shares; none when they differ or a test has none.
std::optional<Requirement> sharedRequirement(const QList<ComparedTest> &tests);

// The table as the window shows it and the CSV holds it: the qualification
// columns of `rovudaze-cli qualify`, then n' and K' (lbf·s^n/100 ft², as the
// results table shows them) of the first and last ramp, empty without a ramp.
QStringList comparisonCsvHeader();
QStringList comparisonHeader();
QStringList comparisonFields(const ComparedTest &test);
QByteArray comparisonCsv(const QList<ComparedTest> &tests);

} // namespace qualify
