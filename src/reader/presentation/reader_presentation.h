#pragma once

// The reader's display model of one document: the book's text cut into blocks (each tied to one
// source range of one page and to a run of reading segments) and its chapters, with three
// markers that only the EPUB path sets. Built from a reading plan, never stored on disk; a
// presentation is trusted only after it has been validated against its plan.
//
// Plain values: equality and hashing go member by member in declaration order; texts compare
// under canonical equivalence (a precomposed é equals e + U+0301) and hash by their NFC form.

#include "documents/source_range.h"
#include "foundation/result.h"
#include "documents/colors/reader_text_color.h"
#include "reader/presentation/display_edits.h"
#include "reader/presentation/document_presentation_error.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <limits>
#include <optional>

namespace lumavoce {

struct ReadingPlan;

// The location that means "no position", as a selection reports when nothing is selected.
inline constexpr qint64 readerNotFoundLocation = std::numeric_limits<qint64>::max();

// The version every builder writes and validation accepts.
inline constexpr qint64 currentPresentationVersion = 2;

// Declaration order is part of the model; the raw strings are the case names.
enum class ReaderBlockRole { title, heading, subtitle, body, list };
enum class ReaderChapterOrigin { embeddedOutline, detectedHeading, fallbackSection };

QString rawValue(ReaderBlockRole role);
QString rawValue(ReaderChapterOrigin origin);

struct ReaderBlock {
    QString id;
    // The source page (PDF page or EPUB section) whose canonical text holds the block.
    qint64 pageIndex = 0;
    // In that page's canonical text.
    SourceRange sourceRange;
    // The page text at sourceRange in its display form (readerDisplayText with displayEdits).
    QString text;
    // Words the voice reads otherwise than printed, shown as it reads them (readerDisplayEdits of
    // the block's segments); empty for most blocks.
    QList<ReaderDisplayEdit> displayEdits;
    ReaderBlockRole role = ReaderBlockRole::body;
    // Indices into the plan's segments, inclusive. A silent block (skipped text shown, nothing
    // spoken) has endSegmentIndex == startSegmentIndex - 1.
    qint64 startSegmentIndex = 0;
    qint64 endSegmentIndex = -1;
    // Ordered stretches of `text` in a distinct colour; empty for most blocks.
    QList<ReaderTextColorRun> colorRuns;

    bool isSilent() const { return endSegmentIndex < startSegmentIndex; }
    bool operator==(const ReaderBlock& other) const;
};

struct ReaderChapter {
    QString id;
    QString title;
    qint64 startSegmentIndex = 0;
    qint64 endSegmentIndex = 0;
    // The lower page bound of the chapter's first segment.
    qint64 pageIndex = 0;
    ReaderChapterOrigin origin = ReaderChapterOrigin::fallbackSection;

    bool operator==(const ReaderChapter& other) const;
};

struct ReaderPresentation {
    QUuid documentID;
    QList<ReaderBlock> blocks;
    QList<ReaderChapter> chapters;
    qint64 extractionVersion = 0;
    qint64 planVersion = 0;
    qint64 presentationVersion = currentPresentationVersion;
    // Where the body matter begins (EPUB only).
    std::optional<qint64> bodyStartSegmentIndex;
    // The last segment of the image cover that opens the book (EPUB only).
    std::optional<qint64> leadingImageCoverEndSegmentIndex;
    // Page indices of the sections in the book's linear reading order, ascending (EPUB only).
    std::optional<QList<qint64>> epubLinearSectionIndices;

    const QUuid& id() const { return documentID; }

    // Whether the presentation still describes `plan` exactly; see presentation_validation.h.
    Status<DocumentPresentationError> validate(const ReadingPlan& plan) const;

    bool operator==(const ReaderPresentation&) const = default;
};

size_t qHash(const ReaderBlock& block, size_t seed = 0) noexcept;
size_t qHash(const ReaderChapter& chapter, size_t seed = 0) noexcept;
size_t qHash(const ReaderPresentation& presentation, size_t seed = 0) noexcept;

// Identifiers: the document's UUID in lower case with hyphens, then
//   ":block:" page ":" start "-" end            (PDF and plan-only presentations)
//   ":block:epub:" page ":" start "-" end       (EPUB presentations)
//   ":chapter:" origin ":" first segment's id
// with the numbers in decimal and end exclusive. Deterministic; nothing parses them.
QString readerBlockID(const QUuid& documentID, qint64 pageIndex, const SourceRange& range, bool epub = false);
QString readerChapterID(const QUuid& documentID, ReaderChapterOrigin origin, const QString& firstSegmentID);

} // namespace lumavoce
