#pragma once
// Saved tests to compare, with their information, additives, samples and
// job requirements, shared by the comparison's core and window tests.
#include "store/databaseconnection.h"
#include "store/records.h"
#include <QDateTime>
#include <QStringList>
#include <optional>
#include <vector>

namespace comparisonfixture {

inline const QString kBase = QStringLiteral("BASE GEL");
inline const QString kBreaker = QStringLiteral("BREAKER 2 PPT");
inline const QString kRamps = QStringLiteral("RAMPS");

// A sample at `rate` whose apparent viscosity is `viscosity` cP.
store::TestResultRow sample(double seconds, double viscosity, double rate = 100);

struct TestSpec
{
    QString name;
    QString fluid;
    QString researcher;
    QDateTime time;
    QStringList additives;
    std::vector<store::TestResultRow> samples;
    double bobRadius = 1.5987;
};
// Stores the test in one transaction; returns its key.
qint64 storeTest(store::DatabaseConnection *connection, const TestSpec &test);
// Stores a job requirement with the test (no break level when breakLevel is empty).
void storeRequirement(store::DatabaseConnection *connection, qint64 testId, double minViscosity, double minutes,
                      std::optional<double> breakLevel = {});

// BASE GEL (HPG 35 borate, Ann Lee, 2 Mar 2026, Borate XL): 300 cP at
// 100 1/s every minute to 60 min. BREAKER 2 PPT (HPG 35 borate, Bo Ray,
// 5 Mar 2026, Borate XL and Breaker AP): 300 cP to 20 min, then 80 cP from
// 21 to 60 min. Both need 200 cP for 45 min, break below 100: BASE holds
// 60 min (the last sample) and passes; BREAKER holds from 0 to the drop
// starting at 21 min, where it also breaks. RAMPS (Linear gel, Ann Lee,
// 20 Feb 2026, no additives): the ramp fixture (30, 10, 10 cP at 100 1/s at
// 0.5, 2.5, 4 min; ramp 1 n' 0.6 K' 1 lbf·s^n/100 ft², ramp 3 rejected with
// n' 6), no requirement.
void storeThreeTests(store::DatabaseConnection *connection);

// A crosslinked gel at 100 1/s, a sample a minute for `minutes`, a shear
// ramp every 30 min: builds to `peak` cP in 15 min, then falls away at
// `decayPerHour` (a fraction of the peak). For pictures and the like.
std::vector<store::TestResultRow> crosslinkedGel(int minutes, double peak, double decayPerHour);

} // namespace comparisonfixture
