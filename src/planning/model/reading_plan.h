#pragma once

// The reading plan: how one document is read aloud. The ordered spoken segments, each tied to one
// range of one source page, the source text left unread, the extraction quality carried over,
// the versions that produced it and the languages it was planned for. Plain values: equality is
// field by field in declaration order (a negative zero equals zero) and hashing agrees with it.

#include "documents/document_language.h"
#include "documents/extracted_document.h"
#include "documents/extraction_quality.h"
#include "documents/source_page.h"
#include "documents/source_range.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

// The version of the planning rules; a cached plan of another version is rebuilt.
inline constexpr qint64 currentPlanVersion = 15;

// The most UTF-16 units of source one segment reads (the plan builder's segment limit).
inline constexpr qint64 maximumReadingSegmentUTF16Units = 480;

// Page indexes with 0 <= lowerBound <= upperBound; a built plan always names a single page.
struct PageRange {
    qint64 lowerBound = 0;
    qint64 upperBound = 0;

    bool isValid() const { return lowerBound >= 0 && upperBound >= lowerBound; }
    bool operator==(const PageRange&) const = default;
};

// Seconds of silence before and after a segment.
struct PauseMetadata {
    double before = 0;
    double after = 0;

    bool operator==(const PauseMetadata&) const = default;
};

// In this order: the pause tables index their rows by it.
enum class ReadingStructuralRole { heading, paragraph, dialogue, listItem };

enum class SkippedSourceReason {
    repeatedHeader,
    repeatedFooter,
    standalonePageNumber,
    duplicateExtraction,
    decorativeOrnament,
    epubNavigationLabel,
    epubGenericImageLabel,
    // A line of the column of line numbers printed in the margin beside body lines.
    marginLineNumber,
    // A passage with nothing to read aloud: nothing but characters that are never spoken, or
    // mostly the raw glyph codes of a font without a Unicode map.
    unspokenText,
};

enum class NormalizationActionKind {
    dehyphenatedLineBreak,
    preservedHyphenatedLineBreak,
    discretionaryHyphen,
    joinedLineBreak,
    collapsedWhitespace,
    listMarkerAsPause,
    contextualRomanNumeral,
    contextualHonorific,
    contextualMath,
    decorativeSymbolAsPause,
    epubNavigationLabel,
    epubGenericImageLabel,
    epubChapterOrdinal,
    // Presentation forms (Arabic and Hebrew contextual letter shapes, Latin ligatures such as
    // "ﬁ") read as the base letters they show.
    presentationFormsAsLetters,
    // Characters that are never spoken, removed (a run of format, control, unassigned or
    // private-use code points).
    removedUnspokenCharacters,
    // A footnote marker glued to the text ("modem.1"), left out of the sentence; the footnote
    // is read in its own place.
    footnoteMarker,
};

// Case names, as written in the cache; reading takes exactly these spellings.
QString jsonName(ReadingStructuralRole role);
QString jsonName(SkippedSourceReason reason);
QString jsonName(NormalizationActionKind kind);
std::optional<ReadingStructuralRole> readingStructuralRoleFromJsonName(QStringView name);
std::optional<SkippedSourceReason> skippedSourceReasonFromJsonName(QStringView name);
std::optional<NormalizationActionKind> normalizationActionKindFromJsonName(QStringView name);

// One rewrite that turns source text into spoken text.
struct NormalizationAction {
    // In the page's coordinates, not the segment's.
    SourceRange sourceRange;
    NormalizationActionKind kind = NormalizationActionKind::collapsedWhitespace;
    // Exactly the page text at sourceRange.
    QString originalText;
    // What stands for it in the spoken text; may be empty.
    QString replacementText;

    bool operator==(const NormalizationAction&) const = default;
};

// One spoken unit.
struct ReadingSegment {
    QString id;
    QUuid documentID;
    PageRange pageRange;
    // The range of the page's canonical text that is read; length at least 1.
    SourceRange sourceRange;
    // Exactly the page text at sourceRange.
    QString sourceText;
    // sourceText with every action applied: what the speech engine gets.
    QString spokenText;
    ReadingStructuralRole role = ReadingStructuralRole::paragraph;
    PauseMetadata pause;
    // Ordered by position, not overlapping.
    QList<NormalizationAction> actions;
    // Continues the sentence of the segment before it in narration order. Absent reads as false
    // but is a different value from a present false.
    std::optional<bool> continuesPreviousSentence;

    bool continuesSentence() const { return continuesPreviousSentence.value_or(false); }
    bool operator==(const ReadingSegment&) const = default;
};

// Source text that is not read.
struct SkippedSource {
    QString id;
    QUuid documentID;
    qint64 pageIndex = 0;
    SourceRange sourceRange;
    QString sourceText;
    SkippedSourceReason reason = SkippedSourceReason::repeatedHeader;

    bool operator==(const SkippedSource&) const = default;
};

struct ReadingPlan {
    QUuid documentID;
    // Ordered by pageIndex; page i has pageIndex i.
    QList<SourcePage> sourcePages;
    // In narration order.
    QList<ReadingSegment> segments;
    // By page, then by position.
    QList<SkippedSource> skips;
    QList<DocumentQualityWarning> warnings;
    ExtractionQuality quality;
    qint64 extractionVersion = currentExtractionVersion;
    qint64 planVersion = currentPlanVersion;
    std::optional<DocumentLanguageMetadata> languageMetadata;
    // When present, languageMetadata is the metadata of this one tag.
    std::optional<DocumentLanguageTag> languageOverride;

    bool operator==(const ReadingPlan&) const = default;
};

// Identifiers: the lower-case document UUID, ":" page ":" start "-" end ":" suffix, the numbers
// in decimal. Everything but the plan builder treats them as opaque.
QString readingSegmentID(const QUuid& documentID, qint64 pageIndex, const SourceRange& range);
QString skippedSourceID(const QUuid& documentID, qint64 pageIndex, const SourceRange& range,
                        SkippedSourceReason reason);
// "skip-" and the case name for page furniture, else "decoration", "epub-navigation" or
// "epub-image-label".
QString skippedSourceIDSuffix(SkippedSourceReason reason);

size_t qHash(const PageRange& range, size_t seed = 0) noexcept;
size_t qHash(const PauseMetadata& pause, size_t seed = 0) noexcept;
size_t qHash(const NormalizationAction& action, size_t seed = 0) noexcept;
size_t qHash(const ReadingSegment& segment, size_t seed = 0) noexcept;
size_t qHash(const SkippedSource& skip, size_t seed = 0) noexcept;
size_t qHash(const ReadingPlan& plan, size_t seed = 0) noexcept;

} // namespace lumavoce

// Every member moves as plain bytes: a long plan's segment list grows in place.
Q_DECLARE_TYPEINFO(lumavoce::ReadingSegment, Q_RELOCATABLE_TYPE);
