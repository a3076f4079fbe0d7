#pragma once

// Why a build of the reader presentation failed: the presentation's own error, or, for an EPUB
// that the extractor refuses, the extractor's error unchanged. The extractor's cancellation is
// folded into the presentation error's cancelled case, so a cancelled build always reads the
// same way.

#include "documents/epub/model/epub_extraction_error.h"
#include "reader/presentation/document_presentation_error.h"

#include <QString>

#include <variant>

namespace lumavoce {

class PresentationBuildError {
public:
    PresentationBuildError() = default;
    PresentationBuildError(const DocumentPresentationError& error)
        : m_value(error)
    {
    }
    PresentationBuildError(const EPUBExtractionError& error);

    static PresentationBuildError cancelled() { return DocumentPresentationError::cancelled(); }
    bool isCancellation() const;

    // Exactly one of the two is set.
    const DocumentPresentationError* presentationError() const { return std::get_if<0>(&m_value); }
    const EPUBExtractionError* extractionError() const { return std::get_if<1>(&m_value); }

    // The user-facing sentence of either case.
    QString message() const;

    bool operator==(const PresentationBuildError&) const = default;

private:
    std::variant<DocumentPresentationError, EPUBExtractionError> m_value;
};

} // namespace lumavoce
