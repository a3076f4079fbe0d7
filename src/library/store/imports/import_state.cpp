/*
 * Gives the known import errors their user-facing sentence; being plain functions, these overloads
 * win over the header's generic template, so an error type without one falls back to the generic
 * sentence.
 */
#include "library/store/imports/import_state.h"

#include "documents/document_import_error.h"
#include "documents/epub/model/epub_extraction_error.h"
#include "documents/pdf_extraction_error.h"
#include "planning/model/reading_planning_error.h"

namespace lumavoce {

QString importFailureMessage(const DocumentImportError& error)
{
    return error.message();
}

QString importFailureMessage(const PDFExtractionError& error)
{
    return error.message();
}

QString importFailureMessage(const EPUBExtractionError& error)
{
    return error.message();
}

QString importFailureMessage(const ReadingPlanningError&)
{
    return readingPlanFailureSentence;
}

} // namespace lumavoce
