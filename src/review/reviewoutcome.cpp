/*
 * Builds the ReviewOutcome for each refusal the review code reports: an error code, the title of
 * its OK-only message box and the text shown in it.
 */
#include "reviewoutcome.h"

namespace review {

QString applicationTitle()
{
    return QStringLiteral("Rovudaze");
}

ReviewOutcome ReviewOutcome::nameNotFound()
{
    return {ReviewError::NameNotFound, applicationTitle(),
            QStringLiteral("Your test sequence name is not found.  Please try again.")};
}

ReviewOutcome ReviewOutcome::noOpenTest()
{
    return {ReviewError::NoOpenTest, QStringLiteral("Operation Error"),
            QStringLiteral("No opened test to overlap on.  Please open one test first.")};
}

ReviewOutcome ReviewOutcome::overlapItself()
{
    return {ReviewError::OverlapItself, QStringLiteral("Selection Error."),
            QStringLiteral("Test can not overlap itself!")};
}

ReviewOutcome ReviewOutcome::notOverlappable()
{
    return {ReviewError::NotOverlappable, applicationTitle(),
            QStringLiteral("Another test can be overlapped on the 2D charts only, and not on \"Visc, Temp Vs "
                           "Time\". Choose another 2D chart type first.")};
}

// The store's own text becomes the message, so needsMessage() is false only when that text is
// empty.
ReviewOutcome ReviewOutcome::database(const QString &detail)
{
    return {ReviewError::Database, applicationTitle(), detail};
}

} // namespace review
