/*
 * Holds importFailureMessage to its texts: extraction errors pass their own message() through, a
 * planning error and the rest get one fixed sentence each, and an error wrapped in
 * DocumentExtractionError is judged by what it wraps.
 */
#include "library/store/imports/import_state.h"

#include "documents/extraction/document_extractor.h"
#include "foundation/safe_file.h"
#include "planning/model/reading_planning_error.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

TEST(ImportFailureMessage, ExtractionErrorsSpeakForThemselvesPlanningAndEverythingElseGetFixedSentences)
{
    const auto tooLarge = DocumentImportError::fileTooLarge(200000000, 104857600);
    PDFExtractionError protectedPDF;
    protectedPDF.kind = PDFExtractionError::Kind::protectedDocument;
    const EPUBExtractionError drm(EPUBExtractionError::Kind::missingPackageDocument);
    const ReadingPlanningError planning{ReadingPlanningError::Kind::noReadableSegments, {}};

    EXPECT_EQ(importFailureMessage(tooLarge), tooLarge.message());
    EXPECT_EQ(importFailureMessage(protectedPDF), protectedPDF.message());
    EXPECT_EQ(importFailureMessage(drm), drm.message());
    EXPECT_EQ(importFailureMessage(planning),
              QStringLiteral("A faithful reading plan could not be built. Try a simpler text-based document."));
    const QString generic = QStringLiteral("This document could not be opened. Try a smaller, unprotected PDF or "
                                           "DRM-free EPUB and check available storage. Your original is unchanged.");
    // The error's own detail, "x" and 5, must not reach the reader, so the whole text is compared.
    EXPECT_EQ(importFailureMessage(SafeFileError{SafeFileError::Kind::ioFailure, QStringLiteral("x"), 5}), generic);

    // Through the extractor's error variant, each alternative by its own rule.
    EXPECT_EQ(importFailureMessage(DocumentExtractionError(protectedPDF)), protectedPDF.message());
    EXPECT_EQ(importFailureMessage(DocumentExtractionError(drm)), drm.message());
    // Cancellation is an alternative of the variant without a text of its own here, so it falls to
    // the general sentence.
    EXPECT_EQ(importFailureMessage(DocumentExtractionError(CancellationError{})), generic);
    // Guards the first expectation: if both texts were equal, a size error that fell through to
    // the general sentence would go unnoticed.
    EXPECT_NE(tooLarge.message(), generic);
}

} // namespace
} // namespace lumavoce
