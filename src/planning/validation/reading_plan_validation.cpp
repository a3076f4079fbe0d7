#include "planning/validation/reading_plan_validation.h"

#include "documents/document_language.h"
#include "planning/math/contextual_math_speech.h"
#include "planning/math/math_vocabulary.h"
#include "planning/narration/narration_order.h"
#include "planning/text/contextual_honorific_speech.h"
#include "planning/text/contextual_roman_speech.h"
#include "planning/text/english_number_words.h"
#include "planning/text/source_hyphenation.h"
#include "planning/text/speech_text_helpers.h"
#include "planning/text/unspoken_characters.h"
#include "platform/text/graphemes.h"
#include "platform/text/normalization.h"
#include "platform/text/whitespace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumavoce {

namespace {

using Failure = Status<ReadingPlanningError>;

Failure mismatch(const QString& reason)
{
    return fail(ReadingPlanningError::invalidSourceMapping(reason));
}

QString pageReason(qint64 index)
{
    return QStringLiteral("page-") + QString::number(index);
}

// The page text at a range, when the range lies within it.
std::optional<QString> textAt(const QString& text, const SourceRange& range)
{
    if (range.location < 0 || range.length < 0 || range.location > text.size() - range.length)
        return std::nullopt;
    return text.mid(range.location, range.length);
}

bool equalText(const QString& a, const QString& b)
{
    return a == b || isCanonicallyEquivalent(a, b);
}

bool inside(const SourceRange& inner, const SourceRange& outer)
{
    return outer.location <= inner.location && inner.end() <= outer.end();
}

bool isEnglishOnly(const ReadingPlan& plan)
{
    if (!plan.languageMetadata)
        return true;
    const DocumentLanguageMetadata& metadata = *plan.languageMetadata;
    if (metadata.containsUnrecognizedTags || metadata.tags.isEmpty())
        return false;
    return std::all_of(metadata.tags.begin(), metadata.tags.end(), [](const DocumentLanguageTag& tag) {
        const QString primary = tag.identifier.section(QLatin1Char('-'), 0, 0);
        return primary == QLatin1String("en") || primary == QLatin1String("eng");
    });
}

bool containsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool isListMarker(const QString& text)
{
    std::vector<TextRange> characters;
    forEachComposedCharacter(text, [&](TextRange range) {
        characters.push_back(range);
        return true;
    });
    if (characters.size() < 2)
        return false;
    const QString first = text.mid(characters[0].location, characters[0].length);
    if (first != QStringLiteral("•") && first != QStringLiteral("◦") && first != QStringLiteral("▪")
        && first != QStringLiteral("‣"))
        return false;
    for (std::size_t i = 1; i < characters.size(); ++i) {
        const QString character = text.mid(characters[i].location, characters[i].length);
        if (character != QStringLiteral(" ") && character != QStringLiteral("\t"))
            return false;
    }
    return true;
}

bool isWithinPauseBounds(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds <= maximumPlannedPauseSeconds;
}

// Per page, computed at most once per run and only for pages that need them.
struct PageCaches {
    std::optional<QSet<SourceRange>> decorativeRanges;
    std::optional<MathReplacementMap> mathReplacements;
};

const QSet<SourceRange>& decorativeRangesOf(PageCaches& caches, const SourcePage& page)
{
    if (!caches.decorativeRanges) {
        const QList<SourceRange> ranges = decorativeSymbolRanges(page.canonicalText);
        caches.decorativeRanges = QSet<SourceRange>(ranges.begin(), ranges.end());
    }
    return *caches.decorativeRanges;
}

const MathReplacementMap& mathReplacementsOf(PageCaches& caches, const SourcePage& page,
                                             const std::optional<QString>& mathLanguage)
{
    if (!caches.mathReplacements) {
        MathReplacementMap map;
        if (mathLanguage) {
            for (const MathSpeechReplacement& replacement :
                 ContextualMathSpeech::mathSpeechReplacements(page.canonicalText, *mathLanguage))
                map.insert(replacement.range, replacement.text);
        }
        caches.mathReplacements = std::move(map);
    }
    return *caches.mathReplacements;
}

Failure validateSkipReason(const SkippedSource& skip, const SourcePage& page, PageCaches& caches)
{
    const SourceRanges omissions = page.narrationOmissionRanges.value_or(SourceRanges());
    const SourceRanges imageLabels = page.genericImageLabelRanges.value_or(SourceRanges());
    bool accepted = true;
    switch (skip.reason) {
    case SkippedSourceReason::decorativeOrnament: {
        accepted = isDecorativeOrnamentText(skip.sourceText);
        if (accepted) {
            const QSet<SourceRange>& pageRanges = decorativeRangesOf(caches, page);
            for (const SourceRange& range : decorativeSymbolRanges(skip.sourceText)) {
                if (!pageRanges.contains({range.location + skip.sourceRange.location, range.length})) {
                    accepted = false;
                    break;
                }
            }
        }
        break;
    }
    case SkippedSourceReason::epubNavigationLabel:
        accepted = remainsEmptyAfterRemovingRanges(skip.sourceText, skip.sourceRange.location, omissions);
        break;
    case SkippedSourceReason::epubGenericImageLabel: {
        const qint64 start = skip.sourceRange.location;
        const qint64 end = start + skip.sourceText.size();
        const bool intersects = std::any_of(imageLabels.begin(), imageLabels.end(), [&](const SourceRange& r) {
            return std::max(r.location, start) < std::min(r.end(), end);
        });
        accepted = intersects && remainsEmptyAfterRemovingRanges(skip.sourceText, start, imageLabels + omissions);
        break;
    }
    case SkippedSourceReason::unspokenText:
        accepted = isUnspokenText(skip.sourceText);
        break;
    case SkippedSourceReason::repeatedHeader:
    case SkippedSourceReason::repeatedFooter:
    case SkippedSourceReason::standalonePageNumber:
    case SkippedSourceReason::duplicateExtraction:
    case SkippedSourceReason::marginLineNumber:
        break;
    }
    if (!accepted)
        return mismatch(skip.id);
    return success();
}

} // namespace

bool isValidNormalizationAction(const NormalizationAction& action, const ReadingSegment& segment,
                                const SourcePage& page, const QSet<SourceRange>& decorativeRanges,
                                const MathReplacementMap& mathReplacements, const ReadingPlan& plan)
{
    const qint64 relative = action.sourceRange.location - segment.sourceRange.location;
    const SourceRange local{relative, action.sourceRange.length};
    switch (action.kind) {
    case NormalizationActionKind::dehyphenatedLineBreak:
    case NormalizationActionKind::preservedHyphenatedLineBreak:
    case NormalizationActionKind::discretionaryHyphen: {
        const auto replacements = SourceHyphenation::replacements(segment.sourceText);
        return std::any_of(replacements.begin(), replacements.end(), [&](const SourceHyphenation::Replacement& r) {
            return r.range == local && r.kind == action.kind && equalText(r.text, action.replacementText);
        });
    }
    case NormalizationActionKind::joinedLineBreak:
        return action.replacementText == QStringLiteral(" ") && containsLineBreak(action.originalText)
            && !hasNonWhitespaceContent(action.originalText);
    case NormalizationActionKind::collapsedWhitespace:
        return action.replacementText == QStringLiteral(" ") && action.originalText != QStringLiteral(" ")
            && !containsLineBreak(action.originalText) && !hasNonWhitespaceContent(action.originalText);
    case NormalizationActionKind::listMarkerAsPause:
        return action.replacementText.isEmpty() && isListMarker(action.originalText);
    case NormalizationActionKind::contextualRomanNumeral: {
        if (!isEnglishOnly(plan) || relative < 0 || relative > segment.sourceText.size() - action.sourceRange.length)
            return false;
        const auto replacement = contextualRomanReplacement(segment.sourceText, local);
        return replacement
            && equalText(segment.sourceText.mid(relative, action.sourceRange.length), action.originalText)
            && equalText(replacement->text, action.replacementText);
    }
    case NormalizationActionKind::contextualHonorific: {
        if (!isEnglishOnly(plan))
            return false;
        const auto replacements = ContextualHonorificSpeech::honorificReplacements(segment.sourceText);
        return std::any_of(replacements.begin(), replacements.end(),
                           [&](const ContextualHonorificSpeech::Replacement& r) {
                               return r.range == local && equalText(r.text, action.replacementText);
                           });
    }
    case NormalizationActionKind::contextualMath: {
        const auto found = mathReplacements.constFind(action.sourceRange);
        return !mathReplacements.isEmpty() && found != mathReplacements.constEnd()
            && equalText(*found, action.replacementText);
    }
    case NormalizationActionKind::decorativeSymbolAsPause:
        return action.replacementText == QStringLiteral(" ") && decorativeRanges.contains(action.sourceRange);
    case NormalizationActionKind::epubNavigationLabel: {
        const SourceRanges ranges = page.narrationOmissionRanges.value_or(SourceRanges());
        return action.replacementText.isEmpty() && std::any_of(ranges.begin(), ranges.end(), [&](const SourceRange& r) {
                   return inside(action.sourceRange, r);
               });
    }
    case NormalizationActionKind::epubGenericImageLabel: {
        const SourceRanges ranges = page.genericImageLabelRanges.value_or(SourceRanges());
        return action.replacementText.isEmpty() && std::any_of(ranges.begin(), ranges.end(), [&](const SourceRange& r) {
                   return inside(action.sourceRange, r);
               });
    }
    case NormalizationActionKind::epubChapterOrdinal: {
        if (!isEnglishOnly(plan) || !page.chapterOrdinalRanges.value_or(SourceRanges()).contains(action.sourceRange))
            return false;
        const auto value = romanNumeralValue(action.originalText);
        return value && action.replacementText == QStringLiteral("Chapter ") + englishCardinalWords(*value);
    }
    case NormalizationActionKind::presentationFormsAsLetters: {
        const QList<PresentationFormRun> runs = presentationFormRuns(action.originalText);
        return runs.size() == 1 && runs.first().range == SourceRange{0, action.originalText.size()}
        && runs.first().letters == action.replacementText;
    }
    case NormalizationActionKind::removedUnspokenCharacters: {
        const QList<SourceRange> runs = unspokenCharacterRuns(action.originalText);
        return action.replacementText.isEmpty() && runs.size() == 1
            && runs.first() == SourceRange{0, action.originalText.size()};
    }
    }
    return false;
}

Status<ReadingPlanningError> validateSegmentActions(const ReadingSegment& segment, const SourcePage& page,
                                                    const QSet<SourceRange>& decorativeRanges,
                                                    const MathReplacementMap& mathReplacements, const ReadingPlan& plan)
{
    qint64 position = segment.sourceRange.location;
    for (const NormalizationAction& action : segment.actions) {
        const SourceRange& range = action.sourceRange;
        const auto original = textAt(page.canonicalText, range);
        const bool valid = range.length >= 1 && range.location >= position && range.end() <= segment.sourceRange.end()
            && original && equalText(*original, action.originalText)
            && isValidNormalizationAction(action, segment, page, decorativeRanges, mathReplacements, plan);
        if (!valid)
            return mismatch(segment.id);
        if (action.kind == NormalizationActionKind::listMarkerAsPause
            && !(segment.role == ReadingStructuralRole::listItem && range.location == segment.sourceRange.location
                 && range.length < segment.sourceRange.length && segment.pause.before > 0))
            return mismatch(segment.id);
        position = range.end();
    }

    QString spoken = segment.sourceText;
    for (auto it = segment.actions.crbegin(); it != segment.actions.crend(); ++it) {
        const qint64 relative = it->sourceRange.location - segment.sourceRange.location;
        const auto current = textAt(spoken, {relative, it->sourceRange.length});
        if (relative < 0 || !current || !equalText(*current, it->originalText))
            return mismatch(segment.id);
        spoken.replace(relative, it->sourceRange.length, it->replacementText);
    }
    if (spoken != segment.spokenText)
        return mismatch(segment.id);
    return success();
}

Status<ReadingPlanningError> validatePageCoverage(const SourcePage& page, QList<SourceOwnership> owners)
{
    std::stable_sort(owners.begin(), owners.end(), [](const SourceOwnership& a, const SourceOwnership& b) {
        if (a.sourceRange.location != b.sourceRange.location)
            return a.sourceRange.location < b.sourceRange.location;
        return a.sourceRange.end() < b.sourceRange.end();
    });
    const QString coverage = pageReason(page.pageIndex) + QStringLiteral("-coverage");
    const QString& text = page.canonicalText;
    qint64 covered = 0;
    for (const SourceOwnership& owner : owners) {
        if (owner.sourceRange.location < covered)
            return mismatch(owner.identifier);
        if (owner.sourceRange.location > covered
            && hasNonWhitespaceContent(text.mid(covered, owner.sourceRange.location - covered)))
            return mismatch(coverage);
        covered = owner.sourceRange.end();
    }
    if (covered < text.size() && hasNonWhitespaceContent(text.mid(covered)))
        return mismatch(coverage);
    return success();
}

Status<ReadingPlanningError> validateReadingPlan(const ReadingPlan& plan)
{
    // 1. Language override, before the versions.
    if (plan.languageOverride) {
        const auto expected = DocumentLanguageMetadata::fromRawTags({plan.languageOverride->identifier});
        if (!plan.languageMetadata || *plan.languageMetadata != expected)
            return mismatch(QStringLiteral("language-override"));
    }
    // 2. Versions.
    if (plan.planVersion != currentPlanVersion || plan.extractionVersion != currentExtractionVersion)
        return fail(ReadingPlanningError::unsupportedCachedVersion());
    // 3. Emptiness.
    if (plan.sourcePages.isEmpty() || plan.segments.isEmpty())
        return mismatch(QStringLiteral("coverage"));

    // 4. Pages, in stored order.
    SourcePagesByIndex pagesByIndex;
    pagesByIndex.reserve(plan.sourcePages.size());
    for (const SourcePage& page : plan.sourcePages) {
        const qint64 n = page.pageIndex;
        if (page.documentID != plan.documentID || n < 0 || page.globalUTF16Range.length != page.canonicalText.size()
            || pagesByIndex.contains(n))
            return mismatch(pageReason(n));
        pagesByIndex.insert(n, &page);
        if (!hasValidSemanticRanges(page))
            return mismatch(QStringLiteral("page-semantics-") + QString::number(n));
        qint64 previousEnd = 0;
        for (const SourceRange& range : page.narrationOmissionRanges.value_or(SourceRanges())) {
            if (range.length < 1 || range.location < previousEnd
                || range.location > page.canonicalText.size() - range.length)
                return mismatch(QStringLiteral("page-navigation-") + QString::number(n));
            previousEnd = range.end();
        }
    }

    // 5. Page placement: the pages tile the document text in index order, one separator apart.
    QList<const SourcePage*> sorted;
    sorted.reserve(plan.sourcePages.size());
    for (const SourcePage& page : plan.sourcePages)
        sorted.append(&page);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SourcePage* a, const SourcePage* b) { return a->pageIndex < b->pageIndex; });
    qint64 offset = 0;
    for (qsizetype k = 0; k < sorted.size(); ++k) {
        const SourcePage& page = *sorted.at(k);
        if (page.pageIndex != k || page.globalUTF16Range.location != offset)
            return mismatch(pageReason(page.pageIndex));
        if (page.globalUTF16Range.length > std::numeric_limits<qint64>::max() - offset)
            return mismatch(QStringLiteral("pages"));
        offset += page.globalUTF16Range.length;
        if (k + 1 < sorted.size()) {
            if (offset == std::numeric_limits<qint64>::max())
                return mismatch(QStringLiteral("pages"));
            offset += 1;
        }
    }

    // 6. Narration order.
    const std::vector<qsizetype> ordered = narrationOrder(plan.segments, plan.sourcePages);
    bool inOrder = qsizetype(ordered.size()) == plan.segments.size();
    for (qsizetype i = 0; inOrder && i < plan.segments.size(); ++i)
        inOrder = plan.segments.at(ordered[i]).id == plan.segments.at(i).id;
    if (!inOrder)
        return mismatch(QStringLiteral("narration-order"));

    // 7. Segments, in plan order.
    const SpokenBlocksByPage spokenBlocks = spokenBlocksByPage(plan.segments, pagesByIndex);
    const std::optional<QString> mathLanguage = mathLanguageCode(plan.languageMetadata);
    QHash<qint64, PageCaches> caches;
    QHash<qint64, QList<SourceOwnership>> ownership;
    QSet<QString> segmentIDs;
    segmentIDs.reserve(plan.segments.size());
    const ReadingSegment* previous = nullptr;
    for (const ReadingSegment& segment : plan.segments) {
        const SourcePage* page = pagesByIndex.value(segment.pageRange.lowerBound, nullptr);
        const bool repeated = segmentIDs.contains(segment.id);
        segmentIDs.insert(segment.id);
        const auto source = page ? textAt(page->canonicalText, segment.sourceRange) : std::nullopt;
        const bool matches = segment.documentID == plan.documentID && !repeated
            && segment.pageRange.lowerBound == segment.pageRange.upperBound && page && segment.sourceRange.length >= 1
            && !trimmedText(segment.spokenText).isEmpty() && source
            && equalText(*source, segment.sourceText)
            // Bounds the player relies on: a damaged cache must not stall or flood it.
            && segment.sourceRange.length <= maximumReadingSegmentUTF16Units
            && isWithinPauseBounds(segment.pause.before) && isWithinPauseBounds(segment.pause.after);
        if (!matches)
            return mismatch(segment.id);

        if (segment.continuesSentence()
            && !(previous && continuesAcrossBreak(*previous, segment, pagesByIndex, spokenBlocks)
                 && previous->pause.after == 0 && segment.pause.before == 0))
            return mismatch(QStringLiteral("sentence-continuation"));
        previous = &segment;

        PageCaches& pageCaches = caches[page->pageIndex];
        const auto needs = [&](NormalizationActionKind kind) {
            return std::any_of(segment.actions.begin(), segment.actions.end(),
                               [kind](const NormalizationAction& a) { return a.kind == kind; });
        };
        static const QSet<SourceRange> noDecorations;
        static const MathReplacementMap noMath;
        if (needs(NormalizationActionKind::decorativeSymbolAsPause))
            decorativeRangesOf(pageCaches, *page);
        if (needs(NormalizationActionKind::contextualMath))
            mathReplacementsOf(pageCaches, *page, mathLanguage);
        if (auto actions = validateSegmentActions(
                segment, *page, pageCaches.decorativeRanges ? *pageCaches.decorativeRanges : noDecorations,
                pageCaches.mathReplacements ? *pageCaches.mathReplacements : noMath, plan);
            !actions)
            return actions;
        ownership[page->pageIndex].append({page->pageIndex, segment.sourceRange, segment.id});
    }

    // 10. Skips, in plan order.
    QSet<QString> skipIDs;
    skipIDs.reserve(plan.skips.size());
    const SkippedSource* previousSkip = nullptr;
    for (const SkippedSource& skip : plan.skips) {
        const SourcePage* page = pagesByIndex.value(skip.pageIndex, nullptr);
        const bool repeated = skipIDs.contains(skip.id);
        skipIDs.insert(skip.id);
        const auto source = page ? textAt(page->canonicalText, skip.sourceRange) : std::nullopt;
        if (skip.documentID != plan.documentID || repeated || !page || skip.sourceRange.length < 1 || !source
            || !equalText(*source, skip.sourceText))
            return mismatch(skip.id);
        if (auto reason = validateSkipReason(skip, *page, caches[page->pageIndex]); !reason)
            return reason;
        if (previousSkip) {
            const bool ordered = previousSkip->pageIndex == skip.pageIndex
                ? skip.sourceRange.location >= previousSkip->sourceRange.end()
                : previousSkip->pageIndex < skip.pageIndex;
            if (!ordered)
                return mismatch(skip.id);
        }
        ownership[page->pageIndex].append({page->pageIndex, skip.sourceRange, skip.id});
        previousSkip = &skip;
    }

    // 11. Coverage, page by page in index order.
    for (const SourcePage* page : sorted) {
        if (auto covered = validatePageCoverage(*page, ownership.value(page->pageIndex)); !covered)
            return covered;
    }
    return success();
}

} // namespace lumavoce
