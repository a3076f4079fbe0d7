/*
 * Turns an error kind into readable English text; of the four texts, only the one for
 * invalidSourceMapping includes reason.
 */
#include "planning/model/reading_planning_error.h"

namespace lumavoce {

QString ReadingPlanningError::message() const
{
    switch (kind) {
    case Kind::invalidSourceMapping:
        return QStringLiteral("The reading plan no longer matches its source near ") + reason
            + QStringLiteral(". Re-extract the PDF.");
    case Kind::noReadableSegments:
        return QStringLiteral("No readable text remained after removing repeated page furniture.");
    case Kind::unsupportedCachedVersion:
        return QStringLiteral("This saved reading plan was created by an incompatible version. Re-extract the PDF.");
    case Kind::speechSegmentTooLong:
        return QStringLiteral("A text unit is too large to read safely without splitting its characters.");
    }
    // Every declared kind has returned above, so only a value outside the enum gets here, and it
    // yields a null string.
    return QString();
}

} // namespace lumavoce
