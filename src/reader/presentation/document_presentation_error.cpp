/*
 * Maps each failure kind to the sentence the user sees; the page index and reason stay out of it.
 */
#include "reader/presentation/document_presentation_error.h"

namespace lumavoce {

QString DocumentPresentationError::message() const
{
    switch (kind) {
    case Kind::sourceMismatch:
    case Kind::invalidPresentationMapping:
    case Kind::documentMismatch:
    case Kind::invalidReadingPlan:
        return QStringLiteral("The reader presentation no longer matches this document. Rebuild its reading plan.");
    case Kind::sourceMustBeAFileURL:
        return QStringLiteral("The reader can only prepare a managed local document.");
    case Kind::fileMissing:
        return QStringLiteral("The managed document is missing. Import it again.");
    case Kind::corruptDocument:
        return QStringLiteral("This document is damaged or could not be opened.");
    case Kind::protectedDocument:
        return QStringLiteral("Password-protected PDFs cannot be prepared for reading.");
    case Kind::cancelled:
        // Borrowed from CancellationError, so a cancelled build reads the same as other
        // cancellations that use its sentence.
        return CancellationError{}.message();
    }
    // Reached only if `kind` holds a value outside the enumerators.
    return {};
}

} // namespace lumavoce
