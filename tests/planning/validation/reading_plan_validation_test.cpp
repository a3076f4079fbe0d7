/*
 * Checks that validateReadingPlan accepts a sound reading plan and refuses a changed one under the
 * name of the place that fails. The builders makePage, makeSegment and makeSkip derive texts and
 * ids from a page, and validPlan joins their kind of data into a two-page plan that several tests
 * alter. failure turns each verdict into one string that a table can compare. Rewrites of the
 * source text are judged singly through isValidNormalizationAction and also inside whole plans.
 * The last test sends damaged caches through decoding and validation.
 */
#include "planning/validation/reading_plan_validation.h"

#include "planning/math/contextual_math_speech.h"
#include "planning/model/reading_plan_json.h"
#include "planning/text/source_hyphenation.h"
#include "planning/text/speech_text_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// GoogleTest finds PrintTo through the namespace of the argument's type. QString lives in the
// global namespace, so this has to stand outside lumavoce to be used for failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

namespace lumavoce {
namespace {

// Pages, segments and skips must all carry the id of their plan, and segment and skip ids are
// worked out from it, so the builders share this one.
const QUuid documentID = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));

// globalStart is the page's place in the text of the whole document. The caller must leave one
// unit between the end of a page and the start of the next.
SourcePage makePage(qint64 index, const QString& text, qint64 globalStart, const QList<SourceRange>& paragraphs)
{
    SourcePage page;
    page.documentID = documentID;
    page.pageIndex = index;
    page.canonicalText = text;
    page.globalUTF16Range = {globalStart, text.size()};
    QList<SourceTextBlock> blocks;
    for (const SourceRange& range : paragraphs)
        blocks.append({range, SourceTextBlockRole::paragraph});
    page.textBlocks = blocks;
    return page;
}

ReadingSegment makeSegment(const SourcePage& page, qint64 location, qint64 length, PauseMetadata pause)
{
    ReadingSegment segment;
    segment.sourceRange = {location, length};
    // The id is formed from the document, the page and the range, so the range has to be set
    // first.
    segment.id = readingSegmentID(documentID, page.pageIndex, segment.sourceRange);
    segment.documentID = documentID;
    segment.pageRange = {page.pageIndex, page.pageIndex};
    segment.sourceText = page.canonicalText.mid(location, length);
    // Right only while the segment has no actions. A test that adds some must also set the spoken
    // text to their result, or the plan is refused for that instead.
    segment.spokenText = segment.sourceText;
    segment.pause = pause;
    return segment;
}

// Two pages: an honorific and collapsed spaces, a sentence running over the page break, and a
// skipped page number.
ReadingPlan validPlan()
{
    // The first paragraph takes units 0 to 18 and the second starts at 21, after two line feeds,
    // which makes 31 units. On the second page "house." takes 0 to 5 and the page number stands at
    // 8.
    const QString first = QStringLiteral("Mr. Smith  arrived.\n\nIt was the");
    const QString second = QStringLiteral("house.\n\n7");
    ReadingPlan plan;
    plan.documentID = documentID;
    // The second page starts at 31 + 1 = 32 of the document, which leaves the one unit that
    // separates pages.
    plan.sourcePages = {makePage(0, first, 0, {{0, 19}, {21, 10}}),
                        makePage(1, second, first.size() + 1, {{0, 6}, {8, 1}})};
    plan.languageMetadata = DocumentLanguageMetadata::fromRawTags({QStringLiteral("en")});

    ReadingSegment arrival = makeSegment(plan.sourcePages[0], 0, 19, {0, 0.32});
    // Actions must stand in the order of their ranges and quote the page exactly. Applied to "Mr.
    // Smith  arrived." they give the spoken text set below, three units longer for the title and
    // one shorter for the space.
    arrival.actions = {
        {{0, 3}, NormalizationActionKind::contextualHonorific, QStringLiteral("Mr."), QStringLiteral("Mister")},
        {{9, 2}, NormalizationActionKind::collapsedWhitespace, QStringLiteral("  "), QStringLiteral(" ")},
    };
    arrival.spokenText = QStringLiteral("Mister Smith arrived.");
    // No pause after it, because the next segment continues the sentence; a pause at that seam
    // would make the plan invalid.
    ReadingSegment runsOn = makeSegment(plan.sourcePages[0], 21, 10, {0, 0});
    ReadingSegment continues = makeSegment(plan.sourcePages[1], 0, 6, {0, 0.32});
    continues.continuesPreviousSentence = true;
    plan.segments = {arrival, runsOn, continues};

    SkippedSource number;
    // The blank lines before the number need no skip of their own, since only text with content
    // has to be covered by a segment or a skip.
    number.sourceRange = {8, 1};
    number.id = skippedSourceID(documentID, 1, number.sourceRange, SkippedSourceReason::standalonePageNumber);
    number.documentID = documentID;
    number.pageIndex = 1;
    number.sourceText = QStringLiteral("7");
    number.reason = SkippedSourceReason::standalonePageNumber;
    plan.skips = {number};
    return plan;
}

// The text is cut from the page itself, so where a row adds such a skip to the valid plan, it is
// refused for its position and not for its text.
SkippedSource makeSkip(const SourcePage& page, qint64 location, qint64 length)
{
    SkippedSource skip;
    skip.sourceRange = {location, length};
    skip.id = skippedSourceID(documentID, page.pageIndex, skip.sourceRange, SkippedSourceReason::duplicateExtraction);
    skip.documentID = documentID;
    skip.pageIndex = page.pageIndex;
    skip.sourceText = page.canonicalText.mid(location, length);
    skip.reason = SkippedSourceReason::duplicateExtraction;
    return skip;
}

QString failure(const ReadingPlan& plan)
{
    const auto result = validateReadingPlan(plan);
    if (result)
        return QStringLiteral("valid");
    // A wrong version is told by the kind of the error, not by a place, so it gets a fixed word
    // here. Other refusals give their reason: a segment or skip id, or a label such as "page-1".
    if (result.error().kind == ReadingPlanningError::Kind::unsupportedCachedVersion)
        return QStringLiteral("unsupportedCachedVersion");
    return result.error().reason;
}

// Each row changes a valid plan and names the place expected to be blamed. Most rows alter one
// thing; the rows that alter more fix which check comes first.
TEST(ReadingPlanValidation, OneFieldChangedPerRow)
{
    const ReadingPlan base = validPlan();
    // Taken from the untouched plan, so that a row which changes an id or the order of segments
    // can still name the original.
    const QString arrival = base.segments[0].id;
    const QString runsOn = base.segments[1].id;
    const QString continues = base.segments[2].id;
    const QString number = base.skips[0].id;
    struct Case {
        const char* name;
        std::function<void(ReadingPlan&)> change;
        QString expected;
    };
    const Case cases[] = {
        {"unchanged", [](ReadingPlan&) {}, "valid"},
        {"pages stored in reverse order", [](ReadingPlan& p) { std::swap(p.sourcePages[0], p.sourcePages[1]); },
         "valid"},
        {"override without metadata, old version",
         [](ReadingPlan& p) {
             // Both the override and the version are wrong in this row. The answer shows that the
             // override is checked before the version.
             p.languageOverride = DocumentLanguageTag{QStringLiteral("en")};
             p.languageMetadata.reset();
             p.planVersion = 11;
         },
         "language-override"},
        {"override matching its metadata",
         [](ReadingPlan& p) { p.languageOverride = DocumentLanguageTag{QStringLiteral("en")}; }, "valid"},
        {"plan version 11 with no pages",
         [](ReadingPlan& p) {
             // The version is checked before the pages: without that order a plan of another
             // version would be blamed for its empty page list.
             p.planVersion = 11;
             p.sourcePages.clear();
         },
         "unsupportedCachedVersion"},
        {"extraction version 4", [](ReadingPlan& p) { p.extractionVersion = 4; }, "unsupportedCachedVersion"},
        {"no segments", [](ReadingPlan& p) { p.segments.clear(); }, "coverage"},
        {"page of another document", [](ReadingPlan& p) { p.sourcePages[1].documentID = QUuid::createUuid(); },
         "page-1"},
        {"global length differs", [](ReadingPlan& p) { p.sourcePages[1].globalUTF16Range.length += 1; }, "page-1"},
        {"repeated page index", [](ReadingPlan& p) { p.sourcePages[1].pageIndex = 0; }, "page-0"},
        {"pages 0 and 2", [](ReadingPlan& p) { p.sourcePages[1].pageIndex = 2; }, "page-2"},
        {"no separator between pages", [](ReadingPlan& p) { p.sourcePages[1].globalUTF16Range.location -= 1; },
         "page-1"},
        {"block outside its page", [](ReadingPlan& p) { (*p.sourcePages[0].textBlocks)[1].sourceRange.length = 99; },
         "page-semantics-0"},
        {"segments out of order", [](ReadingPlan& p) { std::swap(p.segments[0], p.segments[1]); }, "narration-order"},
        {"segment of another document", [](ReadingPlan& p) { p.segments[0].documentID = QUuid::createUuid(); },
         arrival},
        {"repeated segment id", [&](ReadingPlan& p) { p.segments[2].id = runsOn; }, runsOn},
        {"two pages in one segment", [](ReadingPlan& p) { p.segments[0].pageRange.upperBound = 1; }, arrival},
        {"source text differs", [](ReadingPlan& p) { p.segments[1].sourceText = QStringLiteral("It was thy"); },
         runsOn},
        {"blank spoken text", [](ReadingPlan& p) { p.segments[1].spokenText = QStringLiteral(" \n"); }, runsOn},
        {"spoken text differs", [](ReadingPlan& p) { p.segments[1].spokenText = QStringLiteral("It was"); }, runsOn},
        {"endless pause", [](ReadingPlan& p) { p.segments[0].pause.after = 1e300; }, arrival},
        {"pause not a number",
         [](ReadingPlan& p) { p.segments[0].pause.before = std::numeric_limits<double>::quiet_NaN(); }, arrival},
        {"negative pause", [](ReadingPlan& p) { p.segments[0].pause.before = -0.1; }, arrival},
        {"largest planned pause", [](ReadingPlan& p) { p.segments[0].pause.after = maximumPlannedPauseSeconds; },
         "valid"},
        {"first segment continues", [](ReadingPlan& p) { p.segments[0].continuesPreviousSentence = true; },
         "sentence-continuation"},
        {"pause at the seam", [](ReadingPlan& p) { p.segments[1].pause.after = 0.32; }, "sentence-continuation"},
        {"present false does not continue", [](ReadingPlan& p) { p.segments[2].continuesPreviousSentence = false; },
         "valid"},
        {"honorific in a French book",
         [](ReadingPlan& p) { p.languageMetadata = DocumentLanguageMetadata::fromRawTags({QStringLiteral("fr")}); },
         arrival},
        {"honorific without metadata", [](ReadingPlan& p) { p.languageMetadata.reset(); }, "valid"},
        {"action text differs from the page",
         [](ReadingPlan& p) { p.segments[0].actions[0].originalText = QStringLiteral("Mr"); }, arrival},
        {"actions out of order", [](ReadingPlan& p) { std::swap(p.segments[0].actions[0], p.segments[0].actions[1]); },
         arrival},
        {"skip text differs", [](ReadingPlan& p) { p.skips[0].sourceText = QStringLiteral("8"); }, number},
        {"skip of another document", [](ReadingPlan& p) { p.skips[0].documentID = QUuid::createUuid(); }, number},
        {"uncovered text", [](ReadingPlan& p) { p.skips.clear(); }, "page-1-coverage"},
        {"skip overlapping the segment after it",
         [](ReadingPlan& p) { p.skips.prepend(makeSkip(p.sourcePages[0], 19, 3)); }, runsOn},
        {"skip starting inside a segment", [](ReadingPlan& p) { p.skips.prepend(makeSkip(p.sourcePages[1], 5, 1)); },
         makeSkip(base.sourcePages[1], 5, 1).id},
        {"skips in reverse position order", [](ReadingPlan& p) { p.skips.append(makeSkip(p.sourcePages[1], 7, 1)); },
         makeSkip(base.sourcePages[1], 7, 1).id},
    };
    // Where two pieces overlap, the one that starts later is blamed. A skip over units 19 to 21
    // runs into the segment at 21, so the segment is named; a skip at 5 lies inside the segment
    // over 0 to 5, so the skip is named. Skips must also be stored by position, so one at 7 listed
    // after the one at 8 is refused although it covers only a line feed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that changes do not add up.
        ReadingPlan plan = base;
        c.change(plan);
        EXPECT_EQ(failure(plan), c.expected);
    }
}

TEST(ReadingPlanValidation, SegmentsReadAtMostTheSegmentLimit)
{
    // 480 units are the most a segment may have. The text has no spaces and no actions, so source
    // and spoken text are equally long on both sides of the limit.
    for (qint64 length : {qint64(480), qint64(481)}) {
        const QString text(length, QLatin1Char('a'));
        ReadingPlan plan;
        plan.documentID = documentID;
        plan.sourcePages = {makePage(0, text, 0, {{0, length}})};
        plan.segments = {makeSegment(plan.sourcePages[0], 0, length, {0, 0.32})};
        EXPECT_EQ(failure(plan), length == 480 ? QStringLiteral("valid") : plan.segments[0].id);
    }
}

// Every kind of rewrite, once accepted and once refused, judged against a one-segment page.
TEST(ReadingPlanValidation, EachActionKind)
{
    using Kind = NormalizationActionKind;
    struct Case {
        const char* name;
        QString text;
        NormalizationAction action;
        bool accepted;
        // Rows that need no special page or language leave this empty, and the loop checks for
        // that before calling it.
        std::function<void(SourcePage&, ReadingPlan&)> setUp = {};
    };
    // Takes the action from SourceHyphenation itself, so an accepted row shows that the validation
    // agrees with what that code proposes for the same text.
    const auto hyphenation = [](const QString& text, Kind kind) {
        for (const auto& replacement : SourceHyphenation::replacements(text)) {
            if (replacement.kind == kind)
                return NormalizationAction{replacement.range, kind,
                                           text.mid(replacement.range.location, replacement.range.length),
                                           replacement.text};
        }
        // Records the failure and goes on with an empty action, because a lambda that returns a
        // value cannot use a fatal assertion.
        ADD_FAILURE() << "no hyphenation of kind " << int(kind);
        return NormalizationAction{};
    };
    // The action is passed by value, so only the copy gets the other replacement; range, kind and
    // original text stay right and the refusal must come from the words.
    const auto changed = [](NormalizationAction action, QString replacement) {
        action.replacementText = std::move(replacement);
        return action;
    };
    const QString softBreak = QStringLiteral("exam\u00AD\nple");
    const QString hardBreak = QStringLiteral("well-\nknown");
    const QString softHyphen = QStringLiteral("ex\u00ADample");
    const QString math = QStringLiteral("so x² + 1 = y here");
    // Called on the spot, so the two math rows share one action and differ only in the language of
    // the plan.
    const auto mathAction = [&] {
        const auto replacements = ContextualMathSpeech::mathSpeechReplacements(math, QStringLiteral("en"));
        if (replacements.isEmpty()) {
            ADD_FAILURE() << "no math replacement";
            return NormalizationAction{};
        }
        const auto& first = replacements.first();
        return NormalizationAction{first.range, Kind::contextualMath,
                                   math.mid(first.range.location, first.range.length), first.text};
    }();
    const auto french = [](SourcePage&, ReadingPlan& plan) {
        plan.languageMetadata = DocumentLanguageMetadata::fromRawTags({QStringLiteral("fr")});
    };
    // The ranges fit the texts of the rows that use them: "[1]" stands at 4 over 3 units,
    // "[image]" at 4 over 7, and "IV" at 0 over 2.
    const auto omission = [](SourcePage& page, ReadingPlan&) { page.narrationOmissionRanges = SourceRanges{{4, 3}}; };
    const auto imageLabel = [](SourcePage& page, ReadingPlan&) { page.genericImageLabelRanges = SourceRanges{{4, 7}}; };
    const auto ordinal = [](SourcePage& page, ReadingPlan&) { page.chapterOrdinalRanges = SourceRanges{{0, 2}}; };

    // An action is given as range, kind, original text and replacement, with ranges in UTF-16
    // units: the bullet and its space are two units, though the bullet takes three bytes in the
    // literal. A refused row often repeats an accepted one with a single change. Lines of Latin
    // text must be joined with a space and Japanese ones with nothing, so each replacement is
    // right in one row and refused in the other.
    const Case cases[] = {
        {"soft-hyphen line break", softBreak, hyphenation(softBreak, Kind::dehyphenatedLineBreak), true},
        {"soft-hyphen line break, other words", softBreak,
         changed(hyphenation(softBreak, Kind::dehyphenatedLineBreak), "exam ple"), false},
        {"hard-hyphen line break", hardBreak, hyphenation(hardBreak, Kind::preservedHyphenatedLineBreak), true},
        {"hard-hyphen line break, hyphen lost", hardBreak,
         changed(hyphenation(hardBreak, Kind::preservedHyphenatedLineBreak), "wellknown"), false},
        {"discretionary hyphen", softHyphen, hyphenation(softHyphen, Kind::discretionaryHyphen), true},
        {"discretionary hyphen, kept", softHyphen, changed(hyphenation(softHyphen, Kind::discretionaryHyphen), "-"),
         false},
        {"joined line break", "one\ntwo", {{3, 1}, Kind::joinedLineBreak, "\n", " "}, true},
        {"joined line break over a letter", "one\ntwo", {{2, 2}, Kind::joinedLineBreak, "e\n", " "}, false},
        {"Japanese lines joined", u"日本\n語"_qs, {{2, 1}, Kind::joinedLineBreak, "\n", ""}, true},
        {"Japanese lines joined with a space", u"日本\n語"_qs, {{2, 1}, Kind::joinedLineBreak, "\n", " "}, false},
        {"Latin lines joined without a space", "one\ntwo", {{3, 1}, Kind::joinedLineBreak, "\n", ""}, false},
        {"collapsed spaces", "one  two", {{3, 2}, Kind::collapsedWhitespace, "  ", " "}, true},
        {"collapsed single space", "one two", {{3, 1}, Kind::collapsedWhitespace, " ", " "}, false},
        {"bullet marker", "• item", {{0, 2}, Kind::listMarkerAsPause, "• ", ""}, true},
        {"numbered marker", "1. item", {{0, 3}, Kind::listMarkerAsPause, "1. ", ""}, false},
        {"roman numeral", "Chapter IV begins", {{8, 2}, Kind::contextualRomanNumeral, "IV", "four"}, true},
        {"roman numeral in a French book",
         "Chapter IV begins",
         {{8, 2}, Kind::contextualRomanNumeral, "IV", "four"},
         false,
         french},
        {"honorific", "Mr. Smith", {{0, 3}, Kind::contextualHonorific, "Mr.", "Mister"}, true},
        {"honorific, other words", "Mr. Smith", {{0, 3}, Kind::contextualHonorific, "Mr.", "Mr"}, false},
        {"math", math, mathAction, true},
        {"math in a book without a math language", math, mathAction, false, french},
        {"decorative symbol", "one ✦ two", {{4, 1}, Kind::decorativeSymbolAsPause, "✦", " "}, true},
        {"decorative symbol dropped", "one ✦ two", {{4, 1}, Kind::decorativeSymbolAsPause, "✦", ""}, false},
        {"navigation label", "one [1] two", {{4, 3}, Kind::epubNavigationLabel, "[1]", ""}, true, omission},
        {"navigation label outside the ranges", "one [1] two", {{4, 3}, Kind::epubNavigationLabel, "[1]", ""}, false},
        {"image label", "see [image] here", {{4, 7}, Kind::epubGenericImageLabel, "[image]", ""}, true, imageLabel},
        {"image label replaced",
         "see [image] here",
         {{4, 7}, Kind::epubGenericImageLabel, "[image]", "picture"},
         false,
         imageLabel},
        {"chapter ordinal", "IV", {{0, 2}, Kind::epubChapterOrdinal, "IV", "Chapter four"}, true, ordinal},
        {"chapter ordinal in digits", "IV", {{0, 2}, Kind::epubChapterOrdinal, "IV", "Chapter 4"}, false, ordinal},
        {"unspoken characters",
         u"one\u200B\u2060two"_qs,
         {{3, 2}, Kind::removedUnspokenCharacters, u"\u200B\u2060"_qs, ""},
         true},
        {"unspoken characters and a letter",
         u"one\u200Btwo"_qs,
         {{3, 2}, Kind::removedUnspokenCharacters, u"\u200Bt"_qs, ""},
         false},
        {"control and private-use characters",
         u"one\u0012\uE000two"_qs,
         {{3, 2}, Kind::removedUnspokenCharacters, u"\u0012\uE000"_qs, ""},
         true},
        {"a tab is white space, not unspoken",
         u"one\ttwo"_qs,
         {{3, 1}, Kind::removedUnspokenCharacters, u"\t"_qs, ""},
         false},
        {"presentation forms",
         u"a \uFB01ne \uFEE3\uFEAE"_qs,
         {{2, 1}, Kind::presentationFormsAsLetters, u"\uFB01"_qs, "fi"},
         true},
        {"presentation forms, other letters",
         u"a \uFB01ne"_qs,
         {{2, 1}, Kind::presentationFormsAsLetters, u"\uFB01"_qs, "f"},
         false},
        {"base letters are no presentation forms",
         u"a fine"_qs,
         {{2, 2}, Kind::presentationFormsAsLetters, u"fi"_qs, "fi"},
         false},
        {"unspoken characters replaced",
         u"one\u200Btwo"_qs,
         {{3, 1}, Kind::removedUnspokenCharacters, u"\u200B"_qs, " "},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingPlan plan;
        plan.documentID = documentID;
        SourcePage page = makePage(0, c.text, 0, {{0, c.text.size()}});
        if (c.setUp)
            c.setUp(page, plan);
        // Its spoken text stays equal to the source. That does no harm here, because the action is
        // judged by itself and the segment is not checked as part of a plan.
        ReadingSegment segment = makeSegment(page, 0, c.text.size(), {0, 0.32});
        const QList<SourceRange> decorative = decorativeSymbolRanges(page.canonicalText);
        MathReplacementMap mathMap;
        // A plan without language metadata is read as English. In the French rows the map stays
        // empty, so the math action has no entry to agree with.
        if (!plan.languageMetadata || plan.languageMetadata->tags.value(0).identifier == QStringLiteral("en")) {
            for (const auto& replacement : ContextualMathSpeech::mathSpeechReplacements(page.canonicalText, "en"))
                mathMap.insert(replacement.range, replacement.text);
        }
        // The caller supplies the decorative ranges and the math replacements for the page, so
        // they have to be worked out from the same text as the action.
        EXPECT_EQ(isValidNormalizationAction(c.action, segment, page,
                                             QSet<SourceRange>(decorative.begin(), decorative.end()), mathMap, plan),
                  c.accepted);
    }
}

// The math words are the plan's own language's: the validation must resolve that language, and a
// language without math words refuses every math rewrite.
TEST(ReadingPlanValidation, MathRewritesFollowThePlansLanguage)
{
    const QString text = QStringLiteral("so x² + 1 = y here");
    ReadingPlan base;
    base.documentID = documentID;
    base.sourcePages = {makePage(0, text, 0, {{0, text.size()}})};
    ReadingSegment segment = makeSegment(base.sourcePages[0], 0, text.size(), {0, 0.32});
    const auto replacements = ContextualMathSpeech::mathSpeechReplacements(text, QStringLiteral("en"));
    // With no replacements the segment would hold no rewrite, and the rows for languages without
    // math words could not fail as expected.
    ASSERT_FALSE(replacements.isEmpty());
    for (const auto& replacement : replacements)
        segment.actions.append({replacement.range, NormalizationActionKind::contextualMath,
                                text.mid(replacement.range.location, replacement.range.length), replacement.text});
    // Goes from the last replacement to the first, because a replacement of another length shifts
    // what follows it. If one at 3 added five units, a later range at 8 would have to be looked
    // for at 13. Page offsets serve for the spoken text because the segment starts at 0.
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it)
        segment.spokenText.replace(it->range.location, it->range.length, it->text);
    base.segments = {segment};

    // The segment keeps its English math words in each row and only the language tag changes.
    // British English accepts them as plain English does, while French and Swedish refuse the
    // segment.
    const struct {
        const char* tag; // none: no language metadata, read as English
        bool valid;
    } rows[] = {{nullptr, true}, {"en-GB", true}, {"fr", false}, {"sv", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag ? row.tag : "no metadata");
        ReadingPlan plan = base;
        if (row.tag)
            plan.languageMetadata = DocumentLanguageMetadata::fromRawTags({QString::fromUtf8(row.tag)});
        EXPECT_EQ(failure(plan), row.valid ? QStringLiteral("valid") : segment.id);
    }
}

// A marker may be replaced by a pause only if the segment is a list item and really has a pause
// before it. Each condition is broken alone.
TEST(ReadingPlanValidation, ListMarkersNeedAListItemWithAPause)
{
    ReadingPlan plan;
    plan.documentID = documentID;
    plan.sourcePages = {makePage(0, QStringLiteral("• item"), 0, {{0, 6}})};
    ReadingSegment item = makeSegment(plan.sourcePages[0], 0, 6, {0.08, 0.28});
    item.role = ReadingStructuralRole::listItem;
    item.actions = {{{0, 2}, NormalizationActionKind::listMarkerAsPause, QStringLiteral("• "), QString()}};
    item.spokenText = QStringLiteral("item");
    plan.segments = {item};
    EXPECT_EQ(failure(plan), QStringLiteral("valid"));

    // The marker is left out of the spoken text, so without the pause nothing would stand for it.
    plan.segments[0].pause.before = 0;
    EXPECT_EQ(failure(plan), item.id);
    // Puts the pause back first, so that the role is the only thing wrong in the next check.
    plan.segments[0] = item;
    plan.segments[0].role = ReadingStructuralRole::paragraph;
    EXPECT_EQ(failure(plan), item.id);
}

TEST(ReadingPlanValidation, MessagesNameThePlace)
{
    ReadingPlan plan = validPlan();
    // Leaves the page number "7" at unit 8 of the second page without a segment or skip, which is
    // the place the message names.
    plan.skips.clear();
    EXPECT_EQ(
        validateReadingPlan(plan).error().message(),
        QStringLiteral("The reading plan no longer matches its source near page-1-coverage. Re-extract the PDF."));
    // The skip is still gone, but the version is checked before the coverage, so the message
    // changes to the one about the version.
    plan.planVersion = 11;
    EXPECT_EQ(validateReadingPlan(plan).error().message(),
              QStringLiteral("This saved reading plan was created by an incompatible version. Re-extract the PDF."));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

// Some reasons must be borne out by the skipped text or by ranges marked on the page, and others
// are taken as given: "12" passes as a repeated footer without further evidence.
TEST(ReadingPlanValidation, SkipReasons)
{
    struct Case {
        const char* name;
        QString text; // a five-unit segment "Text.", a separator, then the skipped text
        SkippedSourceReason reason;
        std::function<void(SourcePage&)> setUp;
        bool valid;
    };
    // The loop calls setUp for each row without checking it, so a row that marks nothing needs a
    // function that does nothing.
    const auto none = [](SourcePage&) {};
    // The skipped text starts at 6, after the five units of "Text." and the separator, so both
    // kinds of mark start there too.
    const auto omission = [](SourcePage& page) { page.narrationOmissionRanges = SourceRanges{{6, 3}}; };
    const auto label = [](SourcePage& page) { page.genericImageLabelRanges = SourceRanges{{6, 7}}; };
    // An ornament may hold symbols and white space only. For unspoken text the share counts: with
    // three raw codes and one letter the skip is accepted, with one code and one letter it is
    // refused, so half is not enough. A zero-width space beside a letter does not pass either.
    const Case cases[] = {
        {"ornament", "Text.\n✦ ✦", SkippedSourceReason::decorativeOrnament, none, true},
        {"ornament with a letter", "Text.\n✦ x", SkippedSourceReason::decorativeOrnament, none, false},
        {"navigation label", "Text. [1]", SkippedSourceReason::epubNavigationLabel, omission, true},
        {"navigation label not omitted", "Text. [1]", SkippedSourceReason::epubNavigationLabel, none, false},
        {"image label", "Text. [image]", SkippedSourceReason::epubGenericImageLabel, label, true},
        {"image label not marked", "Text. [image]", SkippedSourceReason::epubGenericImageLabel, none, false},
        {"furniture needs no rule", "Text. 12", SkippedSourceReason::repeatedFooter, none, true},
        {"unspoken characters", u"Text. \u200B\uFEFF"_qs, SkippedSourceReason::unspokenText, none, true},
        {"mostly raw glyph codes", u"Text. \u0012\u0098A\uE000"_qs, SkippedSourceReason::unspokenText, none, true},
        {"half raw glyph codes", u"Text. \u0012A"_qs, SkippedSourceReason::unspokenText, none, false},
        {"unspoken beside a letter", u"Text. \u200Bx"_qs, SkippedSourceReason::unspokenText, none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingPlan plan;
        plan.documentID = documentID;
        // The second block runs from 6 to the end of the text, whatever its length, so block and
        // skip cover the same units.
        SourcePage page = makePage(0, c.text, 0, {{0, 5}, {6, c.text.size() - 6}});
        c.setUp(page);
        plan.sourcePages = {page};
        plan.segments = {makeSegment(page, 0, 5, {0, 0.32})};
        SkippedSource skip = makeSkip(page, 6, c.text.size() - 6);
        // Set after makeSkip has formed the id, which therefore stays the same for each reason;
        // the expected id is read from this very skip.
        skip.reason = c.reason;
        plan.skips = {skip};
        EXPECT_EQ(failure(plan), c.valid ? QStringLiteral("valid") : skip.id);
    }
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

// A damaged cache that still decodes must be refused or accepted, never read out of bounds:
// every integer of a valid plan's cache is replaced in turn by values around the edges.
TEST(ReadingPlanValidation, DamagedNumbersNeverReadOutOfBounds)
{
    const QByteArray cache = *encodeReadingPlan(validPlan());
    // 31 is the length of the first page and 32 the start of the second in the document, so these
    // values fall on and next to real bounds. The last two are the limits of a signed 64-bit
    // integer, where adding a length to a location could overflow.
    const QList<QByteArray> replacements = {
        "-1", "0", "1", "2", "31", "32", "9223372036854775807", "-9223372036854775808"};
    int decoded = 0;
    // Looking one byte back is possible for each digit found, since a JSON text of this kind opens
    // with a brace or a bracket and the first byte is never a digit.
    for (qsizetype i = 0; i < cache.size(); ++i) {
        // The start of each run of digits after a colon or a bracket.
        if (!(cache.at(i) >= '0' && cache.at(i) <= '9') || (cache.at(i - 1) != ':' && cache.at(i - 1) != '['))
            continue;
        qsizetype end = i;
        // The decimal point belongs to the run, so a pause of 0.32 is replaced as a whole and does
        // not turn into something like -1.32.
        while (end < cache.size() && ((cache.at(end) >= '0' && cache.at(end) <= '9') || cache.at(end) == '.'))
            ++end;
        for (const QByteArray& replacement : replacements) {
            // The change is made in a copy, so positions in the original stay right when a
            // replacement has another length, and each damaged cache has one changed number.
            QByteArray damaged = cache;
            damaged.replace(i, end - i, replacement);
            const auto plan = decodeReadingPlan(damaged);
            // Refusal by the decoder is a good outcome as well; there is then no plan left to
            // validate.
            if (!plan)
                continue;
            // The verdict itself is dropped, because either answer will do. What matters is that
            // the call returns.
            ++decoded;
            (void)validateReadingPlan(*plan);
        }
    }
    // Guards the test itself: if nearly all damaged caches failed to decode, the validation would
    // hardly have been tried and the loop would prove nothing.
    EXPECT_GT(decoded, 100);
}

} // namespace
} // namespace lumavoce
