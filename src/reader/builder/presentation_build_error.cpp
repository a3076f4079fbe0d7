/*
 * Picks the variant alternative when an extractor error is converted, so the cancellation test
 * needs to look only at the presentation alternative, while the message comes from whichever one
 * is held.
 */
#include "reader/builder/presentation_build_error.h"

namespace lumavoce {

PresentationBuildError::PresentationBuildError(const EPUBExtractionError& error)
{
    if (error.isCancellation())
        m_value = DocumentPresentationError::cancelled();
    else
        m_value = error;
}

bool PresentationBuildError::isCancellation() const
{
    const DocumentPresentationError* own = presentationError();
    return own && own->kind == DocumentPresentationError::Kind::cancelled;
}

QString PresentationBuildError::message() const
{
    return std::visit([](const auto& value) { return value.message(); }, m_value);
}

} // namespace lumavoce
