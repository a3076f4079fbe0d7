/*
 * Checks a reading plan against the page texts it carries and reports the first failure.
 * validateReadingPlan lets checkPage judge the pages on workers, then walks the plan in a fixed
 * order and takes those verdicts where their step comes. A segment passes when its source text is
 * the page's text at its range, each of its rewrites is allowed by the rule for its kind, and
 * replaying them gives its spoken text. Segments and skips together must claim all text of a page
 * other than white space, without overlap.
 */
#include "planning/validation/reading_plan_validation.h"

#include "documents/colors/word_break_gap.h"
#include "documents/document_language.h"
#include "foundation/ordered_parallel.h"
#include "planning/math/contextual_math_speech.h"
#include "planning/math/math_vocabulary.h"
#include "planning/narration/narration_order.h"
#include "planning/text/contextual_honorific_speech.h"
#include "planning/text/contextual_roman_speech.h"
#include "planning/text/english_number_words.h"
#include "planning/text/footnote_markers.h"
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

// The reason tells where the plan failed: the id of a segment or skip, a page, or a step such as
// "narration-order".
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
    // The length is subtracted from the size, not added to the location, so a huge location can't
    // overflow the test. With 10 units and length 4, the last location to pass is 6; a length
    // above the size leaves a negative limit that no location meets.
    if (range.location < 0 || range.length < 0 || range.location > text.size() - range.length)
        return std::nullopt;
    return text.mid(range.location, range.length);
}

// Plain equality settles the usual case without normalization. Texts that differ just in composed
// and decomposed characters count as equal, so equal texts can still differ in length.
bool equalText(const QString& a, const QString& b)
{
    return a == b || isCanonicallyEquivalent(a, b);
}

bool inside(const SourceRange& inner, const SourceRange& outer)
{
    return outer.location <= inner.location && inner.end() <= outer.end();
}

// A plan without language metadata counts as English, while metadata with no tags or with
// unrecognized ones does not. The part before the first hyphen decides, so "en-GB" passes; a
// single tag of another language beside it refuses the whole plan.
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

// Accepts one bullet followed by at least one space or tab and nothing else: "• " passes, "•"
// alone does not. The comparison goes by composed characters, so a bullet with a combining mark
// attached is not a match.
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

// Zero and the maximum itself pass; NaN, infinities and negative values fail.
bool isWithinPauseBounds(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds <= maximumPlannedPauseSeconds;
}

// Per page, computed at most once per run and only for pages that need them.
struct PageCaches {
    std::optional<QSet<SourceRange>> decorativeRanges;
    std::optional<MathReplacementMap> mathReplacements;
    std::optional<QList<SourceRange>> footnoteMarkers;
};

// The symbols are looked for in the whole page text, so the ranges count from the page start and
// compare directly with an action's source range. The returned reference points into caches and
// lasts no longer than that.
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
    // Without a math language an empty map is stored all the same, which marks the work as done
    // for the page.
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

// Checks that the skipped text bears out the reason given for it. The caller must already have
// matched that text to the page, since the ranges below are worked out from its start and size.
// The reasons in the last group add no test of their own here.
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
            // Ranges found in the passage count from its own start and are shifted to page
            // positions first: {0, 1} in a skip at 40 becomes {40, 1}. A symbol that is decorative
            // in the passage alone, but not amid the page's text, refuses the skip.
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
        // The omissions count from the page start and the passage's text from 0, so its location
        // goes along to line them up.
        accepted = remainsEmptyAfterRemovingRanges(skip.sourceText, skip.sourceRange.location, omissions);
        break;
    case SkippedSourceReason::epubGenericImageLabel: {
        const qint64 start = skip.sourceRange.location;
        const qint64 end = start + skip.sourceText.size();
        // Two half-open ranges overlap when the later start lies before the earlier end. A label
        // over 10 to 15 and a passage over 15 to 20 give 15 < 15, so touching is not enough.
        const bool intersects = std::any_of(imageLabels.begin(), imageLabels.end(), [&](const SourceRange& r) {
            return std::max(r.location, start) < std::min(r.end(), end);
        });
        // The overlap is required as well because navigation omissions alone could empty the
        // passage, and it would then pass as an image label without holding one.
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

// Decides whether one rewrite is allowed by the rule for its kind, mostly by working out the
// expected result again and comparing. The caller must first have matched the original text to the
// page at a range of at least one unit. The sets, maps and marker list must belong to this page,
// because their ranges are compared with positions in it.
bool isValidNormalizationAction(const NormalizationAction& action, const ReadingSegment& segment,
                                const SourcePage& page, const QSet<SourceRange>& decorativeRanges,
                                const MathReplacementMap& mathReplacements, const ReadingPlan& plan,
                                const DocumentHyphenation& hyphenation, const QList<SourceRange>& footnoteMarkers)
{
    // Two ways of counting are in use below: action.sourceRange counts from the page start, local
    // from the segment start. An action at 112 in a segment at 100 has the local location 12.
    // Comparing a range with a list of the other kind would refuse valid rewrites or match wrong
    // ones.
    const qint64 relative = action.sourceRange.location - segment.sourceRange.location;
    const SourceRange local{relative, action.sourceRange.length};
    switch (action.kind) {
    case NormalizationActionKind::dehyphenatedLineBreak:
    case NormalizationActionKind::preservedHyphenatedLineBreak:
    case NormalizationActionKind::discretionaryHyphen: {
        const auto replacements = SourceHyphenation::replacements(segment.sourceText, hyphenation.lexicon);
        const auto brokenOverPages = hyphenation.pageBreaks.constFind(page.pageIndex);
        // Builds the test for a given range, because the two lists count differently: the
        // segment's own replacements are asked with the local range, the breaks that run over
        // pages with the page range.
        const auto matches = [&](const SourceRange& range) {
            return [&](const SourceHyphenation::Replacement& r) {
                return r.range == range && r.kind == action.kind && equalText(r.text, action.replacementText);
            };
        };
        // Kind, range and text must all agree with one and the same replacement, so a removed
        // hyphen can't pass as a preserved one.
        return std::any_of(replacements.begin(), replacements.end(), matches(local))
            || (brokenOverPages != hyphenation.pageBreaks.cend()
                && std::any_of(brokenOverPages->begin(), brokenOverPages->end(), matches(action.sourceRange)));
    }
    case NormalizationActionKind::joinedLineBreak:
        // The original must be white space with a line break in it. White space without a break
        // belongs to collapsedWhitespace, which refuses breaks in turn, so no stretch can pass as
        // both kinds.
        if (!containsLineBreak(action.originalText) || hasNonWhitespaceContent(action.originalText))
            return false;
        // Lines of Chinese or Japanese join with nothing between them; all others with a space.
        return action.replacementText
            == (liesBetweenSpacelessCharacters(segment.sourceText, relative, relative + action.sourceRange.length)
                    ? QString()
                    : QStringLiteral(" "));
    case NormalizationActionKind::collapsedWhitespace:
        // A single space is refused as the original, since that rewrite would change nothing; a
        // lone tab is accepted.
        return action.replacementText == QStringLiteral(" ") && action.originalText != QStringLiteral(" ")
            && !containsLineBreak(action.originalText) && !hasNonWhitespaceContent(action.originalText);
    case NormalizationActionKind::listMarkerAsPause:
        // Just the text is judged here. Where the marker stands and the pause that takes its place
        // are checked in validateSegmentActions.
        return action.replacementText.isEmpty() && isListMarker(action.originalText);
    case NormalizationActionKind::contextualRomanNumeral: {
        // The range is held within the segment before the numeral is looked up there and its text
        // cut out.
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
        // The whole segment is searched, not just the action's own text, so the words around the
        // title can decide the result. The action must then equal one of the finds in range and
        // text.
        const auto replacements = ContextualHonorificSpeech::honorificReplacements(segment.sourceText);
        return std::any_of(replacements.begin(), replacements.end(),
                           [&](const ContextualHonorificSpeech::Replacement& r) {
                               return r.range == local && equalText(r.text, action.replacementText);
                           });
    }
    case NormalizationActionKind::contextualMath: {
        // The map is keyed by page ranges, so a rewrite that covers part of a formula finds
        // nothing. An empty map, as for a plan without a math language, refuses every rewrite of
        // this kind.
        const auto found = mathReplacements.constFind(action.sourceRange);
        return !mathReplacements.isEmpty() && found != mathReplacements.constEnd()
            && equalText(*found, action.replacementText);
    }
    case NormalizationActionKind::decorativeSymbolAsPause:
        // The range must equal a decorative range of the page; a part of one is refused.
        return action.replacementText == QStringLiteral(" ") && decorativeRanges.contains(action.sourceRange);
    case NormalizationActionKind::epubNavigationLabel: {
        const SourceRanges ranges = page.narrationOmissionRanges.value_or(SourceRanges());
        // Lying within an omitted range is enough, so a label that is split between segments can
        // be removed piece by piece.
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
        // Unlike the labels above, the ordinal must match its marked range exactly: part of a
        // numeral would have another value, as the "I" of "IV" is 1 and not 4.
        if (!isEnglishOnly(plan) || !page.chapterOrdinalRanges.value_or(SourceRanges()).contains(action.sourceRange))
            return false;
        const auto value = romanNumeralValue(action.originalText);
        return value && action.replacementText == QStringLiteral("Chapter ") + englishCardinalWords(*value);
    }
    case NormalizationActionKind::presentationFormsAsLetters: {
        // The original must be one run from end to end. U+FB01 alone passes with the letters "fi";
        // U+FB01 followed by "x" gives the run {0, 1} against a size of 2 and is refused, so
        // ordinary letters can't slip into the rewrite.
        const QList<PresentationFormRun> runs = presentationFormRuns(action.originalText);
        return runs.size() == 1 && runs.first().range == SourceRange{0, action.originalText.size()}
        && runs.first().letters == action.replacementText;
    }
    case NormalizationActionKind::footnoteMarker:
        return action.replacementText.isEmpty() && footnoteMarkers.contains(action.sourceRange);
    case NormalizationActionKind::removedUnspokenCharacters: {
        // One run over the whole original means that no speakable character is lost: a letter
        // between two zero width spaces would give two runs, and a letter at either end a run that
        // is too short.
        const QList<SourceRange> runs = unspokenCharacterRuns(action.originalText);
        return action.replacementText.isEmpty() && runs.size() == 1
            && runs.first() == SourceRange{0, action.originalText.size()};
    }
    }
    // The cases above all return, so a kind value that has no case ends here and is refused.
    return false;
}

// Works in two passes. The first checks the actions one by one against the page and their rules,
// the second applies them to the segment's source text and compares the outcome with its spoken
// text. A failure in either names the segment.
Status<ReadingPlanningError> validateSegmentActions(const ReadingSegment& segment, const SourcePage& page,
                                                    const QSet<SourceRange>& decorativeRanges,
                                                    const MathReplacementMap& mathReplacements, const ReadingPlan& plan,
                                                    const DocumentHyphenation& hyphenation,
                                                    const QList<SourceRange>& footnoteMarkers)
{
    // The end of the last accepted action. Actions must ascend without overlap, though one may
    // begin right where the one before it ends; the replay below depends on that order.
    qint64 position = segment.sourceRange.location;
    for (const NormalizationAction& action : segment.actions) {
        const SourceRange& range = action.sourceRange;
        const auto original = textAt(page.canonicalText, range);
        // The tests run from left to right: original is known to exist before it is read, and the
        // rule for the kind sees just actions whose range and text already fit.
        const bool valid = range.length >= 1 && range.location >= position && range.end() <= segment.sourceRange.end()
            && original && equalText(*original, action.originalText)
            && isValidNormalizationAction(action, segment, page, decorativeRanges, mathReplacements, plan, hyphenation,
                                          footnoteMarkers);
        if (!valid)
            return mismatch(segment.id);
        // A list marker becomes the pause before its item. It must therefore open a list item,
        // leave text after it, and have a pause above zero to stand in for it.
        if (action.kind == NormalizationActionKind::listMarkerAsPause
            && !(segment.role == ReadingStructuralRole::listItem && range.location == segment.sourceRange.location
                 && range.length < segment.sourceRange.length && segment.pause.before > 0))
            return mismatch(segment.id);
        position = range.end();
    }

    QString spoken = segment.sourceText;
    // Applied from the last to the first, so a change of length never moves a range still to come.
    // In "• one  two" the double space at 5 is replaced first, then the marker at 0. The other way
    // round the spaces would already have moved to 3.
    for (auto it = segment.actions.crbegin(); it != segment.actions.crend(); ++it) {
        const qint64 relative = it->sourceRange.location - segment.sourceRange.location;
        // The first pass compared with the page text, this one compares with the segment's copy.
        // The two may be canonically equal and yet differ in length, and a shifted range would
        // then replace the wrong units.
        const auto current = textAt(spoken, {relative, it->sourceRange.length});
        if (relative < 0 || !current || !equalText(*current, it->originalText))
            return mismatch(segment.id);
        spoken.replace(relative, it->sourceRange.length, it->replacementText);
    }
    // Compared unit by unit, without canonical equivalence, as the spoken text must be just what
    // the rewrites produce.
    if (spoken != segment.spokenText)
        return mismatch(segment.id);
    return success();
}

namespace {

// The segments and skips that name each page index, in plan order, and each segment's place in
// its page's list.
struct PlanByPage {
    QHash<qint64, QList<qsizetype>> segments;
    QHash<qint64, QList<qsizetype>> skips;
    std::vector<qsizetype> segmentRank;
};

// Files a segment under the lower bound of its page range. One that spans several pages lands on
// the first of them and is refused there by checkPage.
PlanByPage planByPage(const ReadingPlan& plan)
{
    PlanByPage byPage;
    byPage.segmentRank.reserve(size_t(plan.segments.size()));
    for (qsizetype i = 0; i < plan.segments.size(); ++i) {
        QList<qsizetype>& list = byPage.segments[plan.segments.at(i).pageRange.lowerBound];
        // The rank is the list's size before the append: segments on pages 0, 0, 1, 0 get the
        // ranks 0, 1, 0, 2. The walk later uses it to find a segment's verdict within its page.
        byPage.segmentRank.push_back(list.size());
        list.append(i);
    }
    for (qsizetype i = 0; i < plan.skips.size(); ++i)
        byPage.skips[plan.skips.at(i).pageIndex].append(i);
    return byPage;
}

// What one segment's own checks found: whether it reads its page's text within the bounds, and
// the failure of its rewrites (checked only when it does).
struct SegmentVerdict {
    bool matches = false;
    std::optional<ReadingPlanningError> actions;
};

// The checks of one page that need nothing of the others, made on a worker before the checks
// are walked in their order: its semantic ranges, its segments' own checks (in plan order, up to
// the first that fails: the walk ends there), and its coverage by its segments and skips (when
// every segment passed: only then is it asked).
struct PageVerdicts {
    bool validSemantics = false;
    std::vector<SegmentVerdict> segments;
    std::optional<Status<ReadingPlanningError>> coverage;
    std::optional<QSet<SourceRange>> decorativeRanges;
};

// Runs on a worker, reads the plan and the shared tables without changing them, and writes to its
// own result alone. Failures are recorded rather than returned, because an earlier step of the
// walk may still have another one to report.
PageVerdicts checkPage(const ReadingPlan& plan, const SourcePage& page, const PlanByPage& byPage,
                       const std::optional<QString>& mathLanguage, const DocumentHyphenation& hyphenation,
                       const QList<SourceRange>& furniture)
{
    static const QSet<SourceRange> noDecorations;
    static const MathReplacementMap noMath;
    static const QList<SourceRange> noMarkers;
    PageVerdicts verdicts;
    verdicts.validSemantics = hasValidSemanticRanges(page);
    const QList<qsizetype> segments = byPage.segments.value(page.pageIndex);
    PageCaches caches;
    verdicts.segments.reserve(size_t(segments.size()));
    for (const qsizetype index : segments) {
        const ReadingSegment& segment = plan.segments.at(index);
        const auto source = textAt(page.canonicalText, segment.sourceRange);
        SegmentVerdict& verdict = verdicts.segments.emplace_back();
        // The source text is tested for presence before it is compared. A spoken text of white
        // space alone fails, as does a segment that spans more than one page.
        verdict.matches = segment.documentID == plan.documentID
            && segment.pageRange.lowerBound == segment.pageRange.upperBound && segment.sourceRange.length >= 1
            && !trimmedText(segment.spokenText).isEmpty() && source
            && equalText(*source, segment.sourceText)
            // Bounds the player relies on: a damaged cache must not stall or flood it.
            && segment.sourceRange.length <= maximumReadingSegmentUTF16Units
            && isWithinPauseBounds(segment.pause.before) && isWithinPauseBounds(segment.pause.after);
        if (!verdict.matches)
            break;
        // The scans of the whole page are made when a segment has an action that depends on them,
        // and the cache then serves the page's later segments.
        const auto needs = [&](NormalizationActionKind kind) {
            return std::any_of(segment.actions.begin(), segment.actions.end(),
                               [kind](const NormalizationAction& a) { return a.kind == kind; });
        };
        if (needs(NormalizationActionKind::decorativeSymbolAsPause))
            decorativeRangesOf(caches, page);
        if (needs(NormalizationActionKind::contextualMath))
            mathReplacementsOf(caches, page, mathLanguage);
        if (needs(NormalizationActionKind::footnoteMarker) && !caches.footnoteMarkers)
            caches.footnoteMarkers = footnoteMarkerRanges(page, furniture);
        if (auto actions = validateSegmentActions(
                segment, page, caches.decorativeRanges ? *caches.decorativeRanges : noDecorations,
                caches.mathReplacements ? *caches.mathReplacements : noMath, plan, hyphenation,
                caches.footnoteMarkers ? *caches.footnoteMarkers : noMarkers);
            !actions) {
            // Kept apart from matches because the walk checks sentence continuation between the
            // two, and that failure has to come first when both are present.
            verdict.actions = actions.error();
            break;
        }
    }
    // A page without segments passes this test too, so a page that is skipped as a whole still
    // gets its coverage checked.
    const bool segmentsPassed =
        std::all_of(verdicts.segments.begin(), verdicts.segments.end(),
                    [](const SegmentVerdict& verdict) { return verdict.matches && !verdict.actions; });
    if (segmentsPassed) {
        // Segments go in first and skips after them; validatePageCoverage puts them in text order
        // itself.
        QList<SourceOwnership> owners;
        for (const qsizetype index : segments) {
            const ReadingSegment& segment = plan.segments.at(index);
            owners.append({page.pageIndex, segment.sourceRange, segment.id});
        }
        for (const qsizetype index : byPage.skips.value(page.pageIndex)) {
            const SkippedSource& skip = plan.skips.at(index);
            owners.append({page.pageIndex, skip.sourceRange, skip.id});
        }
        verdicts.coverage = validatePageCoverage(page, std::move(owners));
    }
    // The skips' checks ask only for the decorations, and only then.
    verdicts.decorativeRanges = std::move(caches.decorativeRanges);
    return verdicts;
}

} // namespace

// Sweeps over the page's claimed ranges in text order. Overlaps are refused, and so is text other
// than white space in a gap between ranges, before the first or after the last. With no owners at
// all, the page must be blank.
Status<ReadingPlanningError> validatePageCoverage(const SourcePage& page, QList<SourceOwnership> owners)
{
    // Two owners with the same range keep the order they came in, so the later one is named as the
    // overlap. The choice stays the same from run to run.
    std::stable_sort(owners.begin(), owners.end(), [](const SourceOwnership& a, const SourceOwnership& b) {
        if (a.sourceRange.location != b.sourceRange.location)
            return a.sourceRange.location < b.sourceRange.location;
        return a.sourceRange.end() < b.sourceRange.end();
    });
    const QString coverage = pageReason(page.pageIndex) + QStringLiteral("-coverage");
    const QString& text = page.canonicalText;
    qint64 covered = 0;
    for (const SourceOwnership& owner : owners) {
        // The end of the claimed text must not lie beyond the next start: after {0, 5} an owner at
        // 4 fails, one at 5 follows directly, and one at 6 leaves unit 5 to the gap test.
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

// The order of the steps is part of the result, since the first failure is what the caller gets.
// Later steps also rely on earlier ones: page lookups need unique indexes, and the verdict on
// coverage needs segments and skips that passed.
Status<ReadingPlanningError> validateReadingPlan(const ReadingPlan& plan, const ParallelOptions& parallel)
{
    // 1. Language override, before the versions.
    if (plan.languageOverride) {
        // The metadata must be what the override's tag alone gives. Metadata that is absent, or
        // that still lists other tags, fails.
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

    // What each page's checks need of no other page is checked first, on the workers; the steps
    // below then walk the checks in their order and take those verdicts where they come, so the
    // first failure is the same as when every check runs in turn.
    const std::optional<QString> mathLanguage = mathLanguageCode(plan.languageMetadata);
    // Built before the workers start and not changed afterwards, so they can all read it without a
    // lock.
    const PlanByPage byPage = planByPage(plan);
    FurnitureRangesByPage furniture;
    // Collects the headers, footers and page numbers by page, for the search for words broken over
    // pages and for footnote markers. The skips are taken as the plan states them; their own
    // checks come in step 10.
    for (const SkippedSource& skip : plan.skips) {
        if (skip.reason == SkippedSourceReason::repeatedHeader || skip.reason == SkippedSourceReason::repeatedFooter
            || skip.reason == SkippedSourceReason::standalonePageNumber)
            furniture[skip.pageIndex].append(skip.sourceRange);
    }
    const DocumentHyphenation hyphenation = documentHyphenation(plan.sourcePages, furniture, parallel);
    // One slot per page, found by its position in sourcePages. The page index can't serve here:
    // until steps 4 and 5 it may be negative, repeated or beyond the number of pages.
    std::vector<PageVerdicts> verdicts(size_t(plan.sourcePages.size()));
    forEachInOrderBatched(
        plan.sourcePages.size(), parallel,
        [&](qsizetype position) {
            const SourcePage& page = plan.sourcePages.at(position);
            return checkPage(plan, page, byPage, mathLanguage, hyphenation, furniture.value(page.pageIndex));
        },
        [&](qsizetype position, PageVerdicts&& page) {
            verdicts[size_t(position)] = std::move(page);
            return true;
        });
    // Gives a page's position from its address, so it takes pointers into plan.sourcePages alone.
    // The loops below bind pages by reference for that reason; a copied page would give a
    // meaningless position.
    const auto positionOf = [&](const SourcePage* page) { return size_t(page - plan.sourcePages.constData()); };

    // 4. Pages, in stored order.
    SourcePagesByIndex pagesByIndex;
    pagesByIndex.reserve(plan.sourcePages.size());
    for (const SourcePage& page : plan.sourcePages) {
        const qint64 n = page.pageIndex;
        // The stated length must equal the text's size, because step 5 adds up these lengths to
        // place the pages. A repeated index is refused before the insert, which would otherwise
        // replace the earlier page.
        if (page.documentID != plan.documentID || n < 0 || page.globalUTF16Range.length != page.canonicalText.size()
            || pagesByIndex.contains(n))
            return mismatch(pageReason(n));
        pagesByIndex.insert(n, &page);
        // The verdict is read here, after the page's identity was checked, so a page with both
        // defects is reported for its identity.
        if (!verdicts[positionOf(&page)].validSemantics)
            return mismatch(QStringLiteral("page-semantics-") + QString::number(n));
        qint64 previousEnd = 0;
        for (const SourceRange& range : page.narrationOmissionRanges.value_or(SourceRanges())) {
            // Omissions must be at least one unit long, ascend, stay within the page and not
            // overlap: {0, 3} and {3, 2} pass, {0, 3} and {2, 2} don't.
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
        // Once sorted, the indexes must run from 0 without a gap. Pages of 10 and 5 units must
        // start at 0 and 11: the first page's 10 units and one separator come before the second.
        if (page.pageIndex != k || page.globalUTF16Range.location != offset)
            return mismatch(pageReason(page.pageIndex));
        // Tested by subtraction before the sum is made, since signed overflow is undefined. The
        // separator's single unit gets the same care below.
        if (page.globalUTF16Range.length > std::numeric_limits<qint64>::max() - offset)
            return mismatch(QStringLiteral("pages"));
        offset += page.globalUTF16Range.length;
        // No separator follows the last page.
        if (k + 1 < sorted.size()) {
            if (offset == std::numeric_limits<qint64>::max())
                return mismatch(QStringLiteral("pages"));
            offset += 1;
        }
    }

    // 6. Narration order.
    const std::vector<qsizetype> ordered = narrationOrder(plan.segments, plan.sourcePages);
    // The sizes are compared first, so that ordered[i] stays within its vector in the loop.
    bool inOrder = qsizetype(ordered.size()) == plan.segments.size();
    // The computed order must leave every segment where it is. Segments are compared by id, and a
    // repeated id is left to step 7.
    for (qsizetype i = 0; inOrder && i < plan.segments.size(); ++i)
        inOrder = plan.segments.at(ordered[i]).id == plan.segments.at(i).id;
    if (!inOrder)
        return mismatch(QStringLiteral("narration-order"));

    // 7. Segments, in plan order.
    const SpokenBlocksByPage spokenBlocks = spokenBlocksByPage(plan.segments, pagesByIndex);
    QSet<QString> segmentIDs;
    segmentIDs.reserve(plan.segments.size());
    const ReadingSegment* previous = nullptr;
    for (qsizetype i = 0; i < plan.segments.size(); ++i) {
        const ReadingSegment& segment = plan.segments.at(i);
        const SourcePage* page = pagesByIndex.value(segment.pageRange.lowerBound, nullptr);
        // A set does not grow when it already holds the id, so an unchanged size shows a
        // repetition with a single lookup.
        const qsizetype before = segmentIDs.size();
        segmentIDs.insert(segment.id);
        const bool repeated = segmentIDs.size() == before;
        // The page's check of its segments ends at its first failing one, as this walk does.
        const std::vector<SegmentVerdict>* pageVerdicts = page ? &verdicts[positionOf(page)].segments : nullptr;
        const size_t rank = size_t(byPage.segmentRank[size_t(i)]);
        // No verdict exists when the page is unknown or its check stopped at an earlier segment.
        // Ranks follow plan order, so in the second case the walk has already ended at that
        // segment.
        const SegmentVerdict* verdict = pageVerdicts && rank < pageVerdicts->size() ? &(*pageVerdicts)[rank] : nullptr;
        if (!verdict || !verdict->matches || repeated)
            return mismatch(segment.id);

        // A segment that continues a sentence needs one before it that it can continue across the
        // break, and no pause on either side, which would be heard in the middle of the sentence.
        // The first segment of a plan can't continue anything.
        if (segment.continuesSentence()
            && !(previous && continuesAcrossBreak(*previous, segment, pagesByIndex, spokenBlocks)
                 && previous->pause.after == 0 && segment.pause.before == 0))
            return mismatch(QStringLiteral("sentence-continuation"));
        previous = &segment;

        // The worker's error is passed on as it was recorded, after the continuation test has had
        // its turn.
        if (verdict->actions)
            return fail(*verdict->actions);
    }

    // 10. Skips, in plan order.
    QHash<qint64, PageCaches> caches;
    QSet<QString> skipIDs;
    skipIDs.reserve(plan.skips.size());
    const SkippedSource* previousSkip = nullptr;
    for (const SkippedSource& skip : plan.skips) {
        const SourcePage* page = pagesByIndex.value(skip.pageIndex, nullptr);
        const qsizetype before = skipIDs.size();
        skipIDs.insert(skip.id);
        const bool repeated = skipIDs.size() == before;
        // An unknown page leaves the source absent, so the condition below refuses the skip before
        // the page pointer is used.
        const auto source = page ? textAt(page->canonicalText, skip.sourceRange) : std::nullopt;
        if (skip.documentID != plan.documentID || repeated || !page || skip.sourceRange.length < 1 || !source
            || !equalText(*source, skip.sourceText))
            return mismatch(skip.id);
        PageCaches& pageCaches = caches[page->pageIndex];
        // The set that the worker found is moved over once per page. After that the cache holds a
        // value, so the emptied one is not taken again. If the worker had no need of it, it is
        // worked out when a decorative skip first asks.
        if (!pageCaches.decorativeRanges)
            pageCaches.decorativeRanges = std::move(verdicts[positionOf(page)].decorativeRanges);
        if (auto reason = validateSkipReason(skip, *page, pageCaches); !reason)
            return reason;
        if (previousSkip) {
            // Skips must ascend by page, and within a page each must start at or after the end of
            // the one before it: after {0, 4} the next may start at 4 but not at 3.
            const bool ordered = previousSkip->pageIndex == skip.pageIndex
                ? skip.sourceRange.location >= previousSkip->sourceRange.end()
                : previousSkip->pageIndex < skip.pageIndex;
            if (!ordered)
                return mismatch(skip.id);
        }
        previousSkip = &skip;
    }

    // 11. Coverage, page by page in index order. Every segment passed, so each page's coverage
    // was checked with the pages' other checks.
    for (const SourcePage* page : sorted) {
        // The workers made this verdict before the skips were checked. It is read now, when step
        // 10 has shown that the skips' ranges lie within their pages. An absent verdict counts as
        // a failure, not as full coverage.
        const std::optional<Status<ReadingPlanningError>>& covered = verdicts[positionOf(page)].coverage;
        if (!covered)
            return mismatch(pageReason(page->pageIndex) + QStringLiteral("-coverage"));
        if (!*covered)
            return *covered;
    }
    return success();
}

} // namespace lumavoce
