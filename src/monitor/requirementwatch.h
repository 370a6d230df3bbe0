#pragma once
#include "qualify/qualification.h"
#include "qualify/requirement.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

namespace store {
class DatabaseConnection;
}
namespace monitor {

// Judges each running test against its job requirement as its samples are
// stored, with the pass the station's unit uses: each round reads only the
// samples stored since the last one (constant work per sample).
class RequirementWatch
{
public:
    // Follows the tests given (the running ones) and forgets the others.
    // Throws StoreError; a test whose samples could not be read is taken up
    // where it was on the next round.
    void update(store::DatabaseConnection *connection, const QSet<qint64> &runningTests);

    // The tests whose viscosity, once reached, has stayed below the minimum
    // for the persistence, with the requirement's state as the unit shows it.
    QHash<qint64, QString> belowRequirement() const;

private:
    struct Followed
    {
        qualify::Requirement requirement;
        std::unique_ptr<qualify::QualificationPass> pass;
        qint64 lastKey = 0;
    };
    void follow(store::DatabaseConnection *connection, qint64 testId);

    // A running test without a requirement is asked again each round: one
    // may be stored with it later.
    QHash<qint64, std::shared_ptr<Followed>> m_tests;
};

} // namespace monitor
