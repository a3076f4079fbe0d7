/*
 * Gives the parts of a reading plan their text names, their identifiers and their hashes. Constant
 * tables pair enumerators with names and serve both directions, so writing and reading a name
 * cannot drift apart. Identifiers are computed from document, page, range and purpose, which makes
 * them repeatable for the same input. The hashes build on one another: a plan hashes its segments
 * and skips, and a segment hashes its pause and actions, with combine folding the fields together
 * in order.
 */
#include "planning/model/reading_plan.h"

#include <array>
#include <utility>

namespace lumavoce {

// Our own qHash overloads would hide Qt's for plain numbers.
using ::qHash;

namespace {

// Returns a null string for an enumerator without a row, so a new enumerator needs a row in its
// table before it can be written out.
template<class E, std::size_t N>
QString nameOf(E value, const std::array<std::pair<E, const char*>, N>& table)
{
    for (const auto& [each, name] : table) {
        if (each == value)
            return QString::fromLatin1(name);
    }
    return QString();
}

// The match is exact and case-sensitive: "listItem" is found, "listitem" is not. An unknown name
// comes back as nullopt, leaving the caller to decide what to do with it.
template<class E, std::size_t N>
std::optional<E> caseNamed(QStringView name, const std::array<std::pair<E, const char*>, N>& table)
{
    for (const auto& [each, text] : table) {
        if (name == QLatin1StringView(text))
            return each;
    }
    return std::nullopt;
}

constexpr std::array<std::pair<ReadingStructuralRole, const char*>, 4> roleNames{{
    {ReadingStructuralRole::heading, "heading"},
    {ReadingStructuralRole::paragraph, "paragraph"},
    {ReadingStructuralRole::dialogue, "dialogue"},
    {ReadingStructuralRole::listItem, "listItem"},
}};

// These names also feed skippedSourceIDSuffix, so renaming one such as "repeatedHeader" changes
// the identifiers of those skips as well as the JSON.
constexpr std::array<std::pair<SkippedSourceReason, const char*>, 9> reasonNames{{
    {SkippedSourceReason::repeatedHeader, "repeatedHeader"},
    {SkippedSourceReason::repeatedFooter, "repeatedFooter"},
    {SkippedSourceReason::standalonePageNumber, "standalonePageNumber"},
    {SkippedSourceReason::duplicateExtraction, "duplicateExtraction"},
    {SkippedSourceReason::decorativeOrnament, "decorativeOrnament"},
    {SkippedSourceReason::epubNavigationLabel, "epubNavigationLabel"},
    {SkippedSourceReason::epubGenericImageLabel, "epubGenericImageLabel"},
    {SkippedSourceReason::marginLineNumber, "marginLineNumber"},
    {SkippedSourceReason::unspokenText, "unspokenText"},
}};

// The array size is written by hand and must grow with the rows. A size that is too large compiles
// and pads the table with an entry whose name is null.
constexpr std::array<std::pair<NormalizationActionKind, const char*>, 16> kindNames{{
    {NormalizationActionKind::dehyphenatedLineBreak, "dehyphenatedLineBreak"},
    {NormalizationActionKind::preservedHyphenatedLineBreak, "preservedHyphenatedLineBreak"},
    {NormalizationActionKind::discretionaryHyphen, "discretionaryHyphen"},
    {NormalizationActionKind::joinedLineBreak, "joinedLineBreak"},
    {NormalizationActionKind::collapsedWhitespace, "collapsedWhitespace"},
    {NormalizationActionKind::listMarkerAsPause, "listMarkerAsPause"},
    {NormalizationActionKind::contextualRomanNumeral, "contextualRomanNumeral"},
    {NormalizationActionKind::contextualHonorific, "contextualHonorific"},
    {NormalizationActionKind::contextualMath, "contextualMath"},
    {NormalizationActionKind::decorativeSymbolAsPause, "decorativeSymbolAsPause"},
    {NormalizationActionKind::epubNavigationLabel, "epubNavigationLabel"},
    {NormalizationActionKind::epubGenericImageLabel, "epubGenericImageLabel"},
    {NormalizationActionKind::epubChapterOrdinal, "epubChapterOrdinal"},
    {NormalizationActionKind::presentationFormsAsLetters, "presentationFormsAsLetters"},
    {NormalizationActionKind::removedUnspokenCharacters, "removedUnspokenCharacters"},
    {NormalizationActionKind::footnoteMarker, "footnoteMarker"},
}};

// Zero and negative zero compare equal, so they must hash alike.
size_t hashNumber(double value, size_t seed)
{
    return qHash(value == 0.0 ? 0.0 : value, seed);
}

// Scoped enumerations do not convert to int by themselves; the cast selects Qt's integer overload.
// The hash therefore follows the enumerator's numeric value, not its JSON name.
template<class E>
size_t hashCase(E value, size_t seed)
{
    return qHash(static_cast<int>(value), seed);
}

// A present value gets an altered seed, so one that hashes like 0 is still told apart from an
// absent one, which hashes 0 under the plain seed.
template<class T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHash(*value, seed ^ 0x9e3779b9u) : qHash(0, seed);
}

// The result depends on the order of the arguments, so swapping two fields' values normally
// changes the hash. With seed 0 and hash 1 it gives 0x9e3779ba; with seed 1 and hash 0 it gives
// 0x9e3779f8. The added constant lets a field that hashes to 0 still alter the state.
size_t combine(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b9u + (seed << 6) + (seed >> 2));
}

// Builds "document:page:start-end:suffix". A range from 10 to 15 on page index 3 gives
// "<uuid>:3:10-15:segment", with the UUID in lower case and without braces. The page index is
// written as passed in, with nothing added.
QString rangeID(const QUuid& documentID, qint64 pageIndex, const SourceRange& range, const QString& suffix)
{
    return documentID.toString(QUuid::WithoutBraces).toLower() + QLatin1Char(':') + QString::number(pageIndex)
        + QLatin1Char(':') + QString::number(range.location) + QLatin1Char('-') + QString::number(range.end())
        + QLatin1Char(':') + suffix;
}

} // namespace

QString jsonName(ReadingStructuralRole role)
{
    return nameOf(role, roleNames);
}

QString jsonName(SkippedSourceReason reason)
{
    return nameOf(reason, reasonNames);
}

QString jsonName(NormalizationActionKind kind)
{
    return nameOf(kind, kindNames);
}

std::optional<ReadingStructuralRole> readingStructuralRoleFromJsonName(QStringView name)
{
    return caseNamed(name, roleNames);
}

std::optional<SkippedSourceReason> skippedSourceReasonFromJsonName(QStringView name)
{
    return caseNamed(name, reasonNames);
}

std::optional<NormalizationActionKind> normalizationActionKindFromJsonName(QStringView name)
{
    return caseNamed(name, kindNames);
}

// The text is not part of the identifier, so two segments over the same range of the same page
// share one, whatever they say.
QString readingSegmentID(const QUuid& documentID, qint64 pageIndex, const SourceRange& range)
{
    return rangeID(documentID, pageIndex, range, QStringLiteral("segment"));
}

// Five reasons derive their suffix from the JSON name, as in "skip-repeatedHeader"; the other four
// have fixed words of their own. The suffixes differ from one another and from "segment", which
// keeps the identifiers of different entries over the same range apart.
QString skippedSourceIDSuffix(SkippedSourceReason reason)
{
    switch (reason) {
    case SkippedSourceReason::repeatedHeader:
    case SkippedSourceReason::repeatedFooter:
    case SkippedSourceReason::standalonePageNumber:
    case SkippedSourceReason::duplicateExtraction:
    case SkippedSourceReason::marginLineNumber:
        return QStringLiteral("skip-") + jsonName(reason);
    case SkippedSourceReason::decorativeOrnament:
        return QStringLiteral("decoration");
    case SkippedSourceReason::epubNavigationLabel:
        return QStringLiteral("epub-navigation");
    case SkippedSourceReason::epubGenericImageLabel:
        return QStringLiteral("epub-image-label");
    case SkippedSourceReason::unspokenText:
        return QStringLiteral("unspoken");
    }
    // Reached for a value that matches no case. The identifier would then end in a bare colon, so
    // a new reason needs a case above.
    return QString();
}

// Because the reason is part of the identifier, one range skipped for two reasons yields two
// distinct identifiers.
QString skippedSourceID(const QUuid& documentID, qint64 pageIndex, const SourceRange& range, SkippedSourceReason reason)
{
    return rangeID(documentID, pageIndex, range, skippedSourceIDSuffix(reason));
}

size_t qHash(const PageRange& range, size_t seed) noexcept
{
    return qHashMulti(seed, range.lowerBound, range.upperBound);
}

size_t qHash(const PauseMetadata& pause, size_t seed) noexcept
{
    return combine(hashNumber(pause.before, seed), hashNumber(pause.after, 0));
}

size_t qHash(const NormalizationAction& action, size_t seed) noexcept
{
    size_t hash = qHash(action.sourceRange, seed);
    hash = combine(hash, hashCase(action.kind, 0));
    hash = combine(hash, qHash(action.originalText));
    return combine(hash, qHash(action.replacementText));
}

// Fields hashed here must also count in the type's equality, or equal segments could hash
// differently and be missed in a hash container. Leaving a field out would merely cause more
// collisions.
size_t qHash(const ReadingSegment& segment, size_t seed) noexcept
{
    size_t hash = qHash(segment.id, seed);
    hash = combine(hash, qHash(segment.documentID));
    hash = combine(hash, qHash(segment.pageRange));
    hash = combine(hash, qHash(segment.sourceRange));
    hash = combine(hash, qHash(segment.sourceText));
    hash = combine(hash, qHash(segment.spokenText));
    hash = combine(hash, hashCase(segment.role, 0));
    hash = combine(hash, qHash(segment.pause));
    // Hashes the actions one by one with the overload above, in sequence, so the same actions in
    // another order normally give another hash.
    hash = combine(hash, qHashRange(segment.actions.begin(), segment.actions.end()));
    return combine(hash, hashOptional(segment.continuesPreviousSentence, 0));
}

size_t qHash(const SkippedSource& skip, size_t seed) noexcept
{
    size_t hash = qHash(skip.id, seed);
    hash = combine(hash, qHash(skip.documentID));
    hash = combine(hash, qHash(skip.pageIndex));
    hash = combine(hash, qHash(skip.sourceRange));
    hash = combine(hash, qHash(skip.sourceText));
    return combine(hash, hashCase(skip.reason, 0));
}

// Visits each segment and skip including its texts, so the cost grows with the size of the plan
// and the result is not cached.
size_t qHash(const ReadingPlan& plan, size_t seed) noexcept
{
    size_t hash = qHash(plan.documentID, seed);
    hash = combine(hash, qHashRange(plan.sourcePages.begin(), plan.sourcePages.end()));
    hash = combine(hash, qHashRange(plan.segments.begin(), plan.segments.end()));
    hash = combine(hash, qHashRange(plan.skips.begin(), plan.skips.end()));
    hash = combine(hash, qHashRange(plan.warnings.begin(), plan.warnings.end()));
    hash = combine(hash, qHash(plan.quality));
    hash = combine(hash, qHash(plan.extractionVersion));
    hash = combine(hash, qHash(plan.planVersion));
    // Both language fields are optional and go through hashOptional, so a plan without an override
    // normally hashes differently from one that has it.
    hash = combine(hash, hashOptional(plan.languageMetadata, 0));
    return combine(hash, hashOptional(plan.languageOverride, 0));
}

} // namespace lumavoce
