#pragma once

// Why a reader presentation could not be made or no longer fits its plan. Four cases share one
// sentence; the payloads (a page index, a reason code or a block id) are for diagnosis only and
// never shown.

#include "foundation/cancellation.h"

#include <QString>

namespace lumavoce {

struct DocumentPresentationError {
    enum class Kind {
        sourceMismatch,             // pageIndex: the first page that disagrees with the plan
        invalidPresentationMapping, // reason: a kebab-case code or a block's id
        sourceMustBeAFileURL,
        fileMissing,
        corruptDocument,
        protectedDocument,
        documentMismatch,
        invalidReadingPlan,
        cancelled, // the build was cancelled; the library store falls back as for any failure
    };

    Kind kind = Kind::corruptDocument;
    qint64 pageIndex = 0; // sourceMismatch only
    QString reason;       // invalidPresentationMapping only

    static DocumentPresentationError sourceMismatch(qint64 page) { return {Kind::sourceMismatch, page, {}}; }
    static DocumentPresentationError invalidPresentationMapping(const QString& why)
    {
        return {Kind::invalidPresentationMapping, 0, why};
    }
    static DocumentPresentationError sourceMustBeAFileURL() { return {Kind::sourceMustBeAFileURL, 0, {}}; }
    static DocumentPresentationError fileMissing() { return {Kind::fileMissing, 0, {}}; }
    static DocumentPresentationError corruptDocument() { return {Kind::corruptDocument, 0, {}}; }
    static DocumentPresentationError protectedDocument() { return {Kind::protectedDocument, 0, {}}; }
    static DocumentPresentationError documentMismatch() { return {Kind::documentMismatch, 0, {}}; }
    static DocumentPresentationError invalidReadingPlan() { return {Kind::invalidReadingPlan, 0, {}}; }
    static DocumentPresentationError cancelled() { return {Kind::cancelled, 0, {}}; }

    // The user-facing sentence.
    QString message() const;
    bool operator==(const DocumentPresentationError&) const = default;
};

} // namespace lumavoce
