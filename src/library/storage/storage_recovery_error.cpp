/*
 * Translates kinds of interrupted files to their kept names and back, with rawValue as the one
 * table for both directions.
 */
#include "library/storage/storage_recovery_error.h"

namespace lumavoce {

QString rawValue(InterruptedArtifactKind kind)
{
    switch (kind) {
    case InterruptedArtifactKind::document:
        return QStringLiteral("document.pdf");
    case InterruptedArtifactKind::ebook:
        return QStringLiteral("document.epub");
    case InterruptedArtifactKind::readingPlan:
        return QStringLiteral("reading.json");
    case InterruptedArtifactKind::stagingCopy:
        break;
    }
    return QStringLiteral("staged.importing");
}

std::optional<InterruptedArtifactKind> interruptedArtifactKind(const QString& text)
{
    // A new kind must be added to this list too, or interruptedArtifactKind would not recognise
    // the text that rawValue gives for it.
    for (auto kind : {InterruptedArtifactKind::document, InterruptedArtifactKind::ebook,
                      InterruptedArtifactKind::readingPlan, InterruptedArtifactKind::stagingCopy})
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

} // namespace lumavoce
