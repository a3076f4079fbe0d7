/*
 * Tests how hyphens in extracted text become spoken words. findHyphenations reports words broken
 * over lines and soft hyphens inside words, and SourceHyphenation gives the replacement and action
 * kind for the same cases. A HyphenationLexicon built from the pages decides whether a hard hyphen
 * at a line end is dropped, and pageBreakHyphenations finds words split between two pages.
 * documentHyphenation joins these last two steps into replacements keyed by page. Ranges count
 * UTF-16 units of the source text, and the sections share the soft constant and pagesOf.
 */
#include "planning/text/hyphenation_scan.h"

#include "platform/text/regular_expression.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

namespace lumavoce {
namespace {

using Type = HyphenationMatch::Type;
// One UTF-16 unit, so it adds one to the length of a range although it prints nothing.
const QString soft = QStringLiteral("\u00AD");

// The range covers the broken word as it stands in the source, with the line break and the blanks
// around it, while the text is the word as spoken. In "an exam-\nple here" the word starts at 3
// and takes 5 + 1 + 3 = 9 units, but is spoken as "exam-ple".
TEST(HyphenationScanTest, Examples)
{
    struct Case {
        QString text;
        QList<HyphenationMatch> expected;
    };
    // A broken word needs a letter or a combining mark on both sides of the break, so "page-\n12"
    // and "page-\n(ple)" give nothing. A hard hyphen inside a line is not reported either. A soft
    // hyphen inside a line counts only between letters or marks, which is why the two that touch a
    // space are left out.
    const Case cases[] = {
        {u"an exam-\nple here"_qs, {{{3, 9}, u"exam-ple"_qs, Type::brokenWithHardHyphen}}},
        {u"exam"_qs + soft + u"\nple"_qs, {{{0, 9}, u"example"_qs, Type::brokenWithSoftHyphen}}},
        {u"well-\nknown-\nfact."_qs, {{{0, 17}, u"well-known-fact"_qs, Type::brokenWithHardHyphen}}},
        {u"exam- \t\r\n  ple"_qs, {{{0, 14}, u"exam-ple"_qs, Type::brokenWithHardHyphen}}},
        {u"exam-\rple"_qs, {{{0, 9}, u"exam-ple"_qs, Type::brokenWithHardHyphen}}},
        {QStringLiteral("exam\u2010\u2028ple"),
         {{{0, 9}, QStringLiteral("exam\u2010ple"), Type::brokenWithHardHyphen}}},
        {u"page-\n12"_qs, {}},
        {u"page-\n(ple)"_qs, {}},
        {u"well-known"_qs, {}},
        {u"in"_qs + soft + u"side"_qs, {{{2, 1}, u""_qs, Type::softHyphen}}},
        // The broken word ends where no further line break follows; the next soft hyphen is its own.
        {u"soft"_qs + soft + u"\nhy"_qs + soft + u"phen"_qs,
         {{{0, 8}, u"softhy"_qs, Type::brokenWithSoftHyphen}, {{8, 1}, u""_qs, Type::softHyphen}}},
        {u"a "_qs + soft + u"b c"_qs + soft + u" d"_qs, {}},
        // A soft hyphen at a break together with a hard one keeps the hard one only.
        {u"co-\nop"_qs + soft + u"\nerate"_qs, {{{0, 13}, u"co-operate"_qs, Type::brokenWithHardHyphen}}},
        // Combining marks are part of the word; supplementary letters count as letters.
        {QStringLiteral("cafe\u0301-\n\U0001D400b"),
         {{{0, 10}, QStringLiteral("cafe\u0301-\U0001D400b"), Type::brokenWithHardHyphen}}},
        {u"plain text"_qs, {}},
        {u""_qs, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findHyphenations(c.text), c.expected) << c.text.toStdString();
}

// The same rules written with the ICU patterns they stand for.
QList<HyphenationMatch> referenceHyphenations(const QString& text)
{
    // Compiled once: compiling the property sets costs far more than matching these short texts.
    static const auto word = makeRegularExpression(
        u"[\\p{L}\\p{M}]+(?:[-\\u00AD\\u2010\\u2011][\\t\\p{Zs}]*(?:\\r\\n|\\r|\\n|\\u2028)[\\t\\p{Zs}]*[\\p{L}\\p{M}]+)+"_qs);
    // Takes the blanks on both sides of the break as well, so "exam- \t\r\n  ple" shrinks to
    // "exam-ple" with its hyphen still in place.
    static const auto lineBreak = makeRegularExpression(u"[\\t\\p{Zs}]*(?:\\r\\n|\\r|\\n|\\u2028)[\\t\\p{Zs}]*"_qs);
    // The letters around the soft hyphen are only looked at, not taken, so the match is one unit
    // long and a letter between two soft hyphens can serve both.
    static const auto softHyphen = makeRegularExpression(u"(?<=[\\p{L}\\p{M}])\\u00AD(?=[\\p{L}\\p{M}])"_qs);
    QList<HyphenationMatch> lineBreaks;
    for (const RegularExpressionMatch& match : word->allMatches(text)) {
        // First the breaks go, then the soft hyphens; hard hyphens stay. For "co-\nop", a soft
        // hyphen, and "\nerate" this leaves "co-op", the soft hyphen and "erate", and then
        // "co-operate".
        QString spoken = *lineBreak->replacingAllMatches(match.text(), QString());
        spoken.remove(QChar(0x00AD));
        const QString raw = match.text();
        // One hard hyphen at any of its breaks makes the whole word a hard one, even if its other
        // breaks are soft.
        const bool hard = raw.contains(u'-') || raw.contains(QChar(0x2010)) || raw.contains(QChar(0x2011));
        lineBreaks.append({{match.range().location, match.range().length},
                           spoken,
                           hard ? Type::brokenWithHardHyphen : Type::brokenWithSoftHyphen});
    }
    QList<HyphenationMatch> all = lineBreaks;
    for (const RegularExpressionMatch& match : softHyphen->allMatches(text)) {
        const qint64 at = match.range().location;
        // The end of a range is exclusive. In the Examples row where the broken word takes units 0
        // to 7, the next soft hyphen is at 8, so it is not covered and gets an entry of its own.
        const bool covered = std::any_of(lineBreaks.begin(), lineBreaks.end(), [&](const HyphenationMatch& m) {
            return m.range.location <= at && at < m.range.end();
        });
        if (!covered)
            all.append({{at, 1}, QString(), Type::softHyphen});
    }
    // Each of the two lists is in text order by itself. The sort merges them, since the comparison
    // with the scan goes element by element from left to right.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
    return all;
}

TEST(HyphenationScanTest, NextHyphenFindsEachKindAtEveryPosition)
{
    // Every kind of hyphen at every offset of a text longer than the eight units tested at once,
    // among look-alikes that differ in one bit or byte.
    const char16_t hyphens[] = {u'-', 0x2010, 0x2011, 0x00AD};
    // U+2012 is one bit away from U+2010, U+00AC from the soft hyphen and the comma from the
    // hyphen-minus, while U+2D2D holds the byte of the hyphen-minus twice.
    const QString filler = QStringLiteral("a\u2012\u00AC,\u2D2D\u200F-x");
    for (const char16_t hyphen : hyphens) {
        // 21 units make two full groups of eight and a rest of five, so a search from the start
        // meets the hyphen in each group and in the rest.
        for (qsizetype at = 0; at < 21; ++at) {
            QString text(21, QChar(u'w'));
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar unit = filler.at(i % filler.size());
                // The filler holds a real hyphen, which is swapped for a letter here. The one put
                // in below must be the only hyphen in the text, or the expected position would be
                // wrong.
                text[i] = unit == u'-' ? QChar(u'w') : unit;
            }
            text[at] = QChar(hyphen);
            // Starting on the hyphen must find it, and starting just behind it must find none,
            // which nextHyphen reports as the size of the text. With the hyphen at 20 the last
            // start is 21, the end of the text itself.
            for (const qsizetype from : {qsizetype(0), at, at + 1}) {
                const qsizetype expected = from <= at ? at : text.size();
                EXPECT_EQ(nextHyphen(text, from), expected) << int(hyphen) << " at " << at << " from " << from;
            }
        }
    }
    EXPECT_EQ(nextHyphen(QString(), 0), 0);
}

TEST(HyphenationScanTest, AgreesWithIcuPatterns)
{
    // Few and equally likely pieces make breaks and hyphens meet often. U+2029 ends no line in the
    // patterns, and the lone surrogate is half a character that must be taken neither for a letter
    // nor for a part of its neighbour.
    const QString pieces[] = {u"a"_qs,
                              u"b"_qs,
                              QStringLiteral("\u0301"),
                              QStringLiteral("\U0001D400"),
                              u"-"_qs,
                              soft,
                              QStringLiteral("\u2010"),
                              QStringLiteral("\u2011"),
                              u" "_qs,
                              u"\t"_qs,
                              QStringLiteral("\u00A0"),
                              u"\r"_qs,
                              u"\n"_qs,
                              QStringLiteral("\u2028"),
                              QStringLiteral("\u2029"),
                              u"1"_qs,
                              u"."_qs,
                              QString(QChar(0xD800))};
    // The fixed seed gives the same texts on each run, so a disagreement can be repeated.
    QRandomGenerator random(4242);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The upper bound is exclusive: a text has 1 to 15 pieces, and more units than that where
        // supplementary letters are among them.
        const int length = int(random.bounded(1, 16));
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))];
        // Stops at the first disagreement and prints its text, instead of going on through the
        // remaining rounds.
        ASSERT_EQ(findHyphenations(text), referenceHyphenations(text)) << text.toStdString();
    }
}

} // namespace
} // namespace lumavoce

#include "planning/text/source_hyphenation.h"

namespace lumavoce {
namespace {

TEST(SourceHyphenationTest, KindsOfTheThreeCases)
{
    // The first word takes units 0 to 8. "sen" starts at 11, and its break and rest bring the
    // length to 3 + 1 + 1 + 5 = 10. The last soft hyphen stands at 28, after "in" at 26.
    const QString text = u"exam-\nple, sen"_qs + soft + u"\ntence and in"_qs + soft + u"side"_qs;
    const QList<SourceHyphenation::Replacement> replacements = SourceHyphenation::replacements(text);
    // An assertion rather than an expectation, because the lines below index the list.
    ASSERT_EQ(replacements.size(), 3);
    EXPECT_EQ(replacements[0],
              (SourceHyphenation::Replacement{
                  {0, 9}, u"exam-ple"_qs, NormalizationActionKind::preservedHyphenatedLineBreak}));
    EXPECT_EQ(
        replacements[1],
        (SourceHyphenation::Replacement{{11, 10}, u"sentence"_qs, NormalizationActionKind::dehyphenatedLineBreak}));
    EXPECT_EQ(replacements[2],
              (SourceHyphenation::Replacement{{28, 1}, u""_qs, NormalizationActionKind::discretionaryHyphen}));
    EXPECT_TRUE(SourceHyphenation::isHyphenationKind(NormalizationActionKind::discretionaryHyphen));
    EXPECT_FALSE(SourceHyphenation::isHyphenationKind(NormalizationActionKind::joinedLineBreak));
}

} // namespace
} // namespace lumavoce

#include "planning/text/hyphenation_lexicon.h"

namespace lumavoce {
namespace {

QList<SourcePage> pagesOf(const QStringList& texts)
{
    QList<SourcePage> pages;
    for (const QString& text : texts) {
        SourcePage page;
        // Read before the page is appended, so the first page gets index 0. Furniture maps and
        // page break results in the tests below are keyed by these indexes.
        page.pageIndex = pages.size();
        page.canonicalText = text;
        pages.append(page);
    }
    return pages;
}

// A hyphen is dropped only if the joined word stands whole somewhere in the book and the
// hyphenated form does not stand inside a line. If both are found, as with "thanair" and
// "than-air", the hyphen stays.
TEST(HyphenationLexiconTest, HardHyphensAtLineEndsDropWhereTheBookSpellsTheWordWhole)
{
    struct Case {
        const char* name;
        QStringList pages;
        QString broken; // as spoken with its hyphen
        bool joins;
    };
    // The word asked for is the part around the break only: in "heavier-than-\nair" the first
    // hyphen is not at a line end, so the word is "than-air". Longer words count differently for
    // the two forms: "electrical" is no evidence for "electric", but "well-known-ish" does count
    // for "well-known".
    const Case cases[] = {
        {"joined word elsewhere", {u"the elec-\ntric light"_qs, u"An Electric lamp."_qs}, u"elec-tric"_qs, true},
        {"joined word on the same page", {u"electric and elec-\ntric"_qs}, u"elec-tric"_qs, true},
        {"no joined word", {u"the elec-\ntric light"_qs, u"a lamp"_qs}, u"elec-tric"_qs, false},
        {"joined word only inside a longer word", {u"elec-\ntric"_qs, u"electrical"_qs}, u"elec-tric"_qs, false},
        {"joined word only broken again", {u"elec-\ntric"_qs, u"elec-\ntric"_qs}, u"elec-tric"_qs, false},
        {"hyphenated form inside a line",
         {u"heavier-than-\nair, electric"_qs, u"than-air and thanair"_qs},
         u"than-air"_qs,
         false},
        {"hyphenated form inside a compound",
         {u"well-\nknown"_qs, u"a well-known-ish wellknown fact"_qs},
         u"well-known"_qs,
         false},
        {"case-folded", {u"Amer-\nican"_qs, u"AMERICAN"_qs}, u"Amer-ican"_qs, true},
    };
    for (const Case& c : cases) {
        const HyphenationLexicon lexicon(pagesOf(c.pages));
        EXPECT_EQ(lexicon.joins(c.broken), c.joins) << c.name;
    }
    EXPECT_TRUE(HyphenationLexicon(pagesOf({u"no hyphens at all"_qs})).isEmpty());
}

TEST(HyphenationLexiconTest, ALongBookReadOnWorkersGivesTheSameLexicon)
{
    // The evidence for each word lies pages apart, so that different workers read it.
    QList<QString> texts(240, u"plain filler words on this page"_qs);
    texts[3] = u"elec-\ntric"_qs;
    texts[150] = u"the electric light"_qs;
    texts[10] = u"heavier-than-\nair"_qs;
    texts[200] = u"thanair, and than-air"_qs;
    texts[40] = u"Amer-\nican"_qs;
    texts[120] = u"AMERICAN"_qs;
    // The capital and the small letter here lie outside ASCII, so this pair matches only if case
    // is folded for accented letters too.
    texts[60] = u"\u00C9co-\nle"_qs;
    texts[230] = u"une \u00E9cole"_qs;
    const QList<SourcePage> pages = pagesOf(texts);
    const struct {
        QString broken;
        bool joins;
    } words[] = {
        {u"elec-tric"_qs, true},
        {u"than-air"_qs, false},
        {u"Amer-ican"_qs, true},
        {u"\u00C9co-le"_qs, true},
    };
    // One worker sets the plain result, and four must give the same answers although the broken
    // word and its evidence may be read apart.
    for (const int workers : {1, 4}) {
        const HyphenationLexicon lexicon(pages, {}, {.workers = workers});
        for (const auto& word : words)
            EXPECT_EQ(lexicon.joins(word.broken), word.joins) << word.broken.toStdString() << ", workers " << workers;
    }
}

TEST(HyphenationLexiconTest, ReplacementsFollowTheLexicon)
{
    // "elec-\ntric" fills units 0 to 9 and is joined because the second page holds "electric".
    // "than" starts at 26, behind "heavier-", and its word is 4 + 1 + 1 + 3 = 9 units long;
    // "thanair" stands nowhere, so that hyphen stays.
    const QString text = u"elec-\ntric light, heavier-than-\nair"_qs;
    const HyphenationLexicon lexicon(pagesOf({text, u"electric"_qs}));
    const QList<SourceHyphenation::Replacement> replacements = SourceHyphenation::replacements(text, lexicon);
    ASSERT_EQ(replacements.size(), 2);
    EXPECT_EQ(
        replacements[0],
        (SourceHyphenation::Replacement{{0, 10}, u"electric"_qs, NormalizationActionKind::dehyphenatedLineBreak}));
    EXPECT_EQ(replacements[1],
              (SourceHyphenation::Replacement{
                  {26, 9}, u"than-air"_qs, NormalizationActionKind::preservedHyphenatedLineBreak}));
    // Without a lexicon every hard hyphen stays.
    EXPECT_EQ(SourceHyphenation::replacements(text)[0].kind, NormalizationActionKind::preservedHyphenatedLineBreak);
}

} // namespace
} // namespace lumavoce

#include "planning/text/page_break_hyphenation.h"

namespace lumavoce {
namespace {

TEST(PageBreakHyphenationTest, WordsBrokenOverAPageBreakAndItsFurniture)
{
    // Page 0 ends "be-" before its foot; page 1 opens with a head, then "tween".
    const QString first = u"a long time be-\nBinary packages"_qs;
    const QString second = u"xiv PREFACE\ntween one and two, between builds"_qs;
    const FurnitureRangesByPage furniture{{0, {SourceRange{16, 15}}}, {1, {SourceRange{0, 11}}}};
    struct Case {
        const char* name;
        QStringList pages;
        FurnitureRangesByPage furniture;
        QList<PageBreakHyphenation> words;
    };
    // An expected word holds the index of the page it starts on, the range of its first part
    // there, the range of the rest on the next page, the spoken form, and whether the hyphen is a
    // hard one. The range of the rest takes in a space that follows, so "tween " has length 6, but
    // not a line feed: "tween\none" gives 5.
    const Case cases[] = {
        {"over furniture", {first, second}, furniture, {{0, {12, 3}, {12, 6}, u"be-tween"_qs, true}}},
        {"without furniture", {u"time be-"_qs, u"tween one"_qs}, {}, {{0, {5, 3}, {0, 6}, u"be-tween"_qs, true}}},
        {"soft hyphen", {u"time be\u00ad"_qs, u"tween\none"_qs}, {}, {{0, {5, 3}, {0, 5}, u"between"_qs, false}}},
        {"foot not known as furniture", {first, second}, {}, {}},
        {"next page opens with a number", {u"time be-"_qs, u"12 tween"_qs}, {}, {}},
        {"page ends with a word", {u"time be"_qs, u"tween"_qs}, {}, {}},
        {"hyphen alone on its line", {u"time\n-"_qs, u"tween"_qs}, {}, {}},
        // What printed pages set between the two parts is passed; the rest comes from the first line
        // that goes on with the sentence.
        {"past a figure label",
         {u"how polymorphism is imple-"_qs, u"Objects\nmented here, and"_qs},
         {},
         {{0, {20, 6}, {8, 7}, u"imple-mented"_qs, true}}},
        {"past a running head left in",
         {u"the FAT filesys-"_qs, u"Chapter 14: OS facilities\ntems (commonly used)"_qs},
         {},
         {{0, {8, 8}, {26, 5}, u"filesys-tems"_qs, true}}},
        {"past a caption",
         {u"time be-"_qs, u"Figure 3.2: The lighthouse from the sea at dusk, seen from the north\ntween one"_qs},
         {},
         {{0, {5, 3}, {69, 6}, u"be-tween"_qs, true}}},
        {"the next page opens with a sentence", {u"time be-"_qs, u"The lamp was lit.\ntween one"_qs}, {}, {}},
        {"nothing left to say after the rest", {u"time be-"_qs, u"tween."_qs}, {}, {}},
        {"the rest ends its sentence", {u"time be-"_qs, u"tween. Then more"_qs}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageBreakHyphenations(pagesOf(c.pages), c.furniture), c.words) << c.name;

    // Where both pages have blocks, the rest opens a block of the same kind as the broken word's,
    // and a note at the foot of a page holds no broken word of the text.
    QList<SourcePage> blocked =
        pagesOf({u"the old imple-\n1 A note that goes on-"_qs, u"OBJECTS\nmented here, and"_qs});
    blocked[0].textBlocks =
        QList<SourceTextBlock>{{{0, 14}, SourceTextBlockRole::paragraph}, {{15, 22}, SourceTextBlockRole::paragraph}};
    // The note ends in a hyphen too, and it comes last on the page. Marking it as a footnote
    // leaves "imple-" as the end of the running text.
    blocked[0].footnoteRanges = SourceRanges{{15, 22}};
    blocked[1].textBlocks =
        QList<SourceTextBlock>{{{0, 7}, SourceTextBlockRole::heading}, {{8, 16}, SourceTextBlockRole::paragraph}};
    EXPECT_EQ(pageBreakHyphenations(blocked, {}),
              (QList<PageBreakHyphenation>{{0, {8, 6}, {8, 7}, u"imple-mented"_qs, true}}));
    // Only the role of the second block changes, from paragraph to list item, and that alone keeps
    // the two parts from being joined.
    blocked[1].textBlocks =
        QList<SourceTextBlock>{{{0, 7}, SourceTextBlockRole::heading}, {{8, 16}, SourceTextBlockRole::listItem}};
    EXPECT_EQ(pageBreakHyphenations(blocked, {}), QList<PageBreakHyphenation>{});
    // A label and the rest set in one block: the rest does not open it.
    blocked[1].textBlocks = QList<SourceTextBlock>{{{0, 24}, SourceTextBlockRole::paragraph}};
    EXPECT_EQ(pageBreakHyphenations(blocked, {}), QList<PageBreakHyphenation>{});

    // Joined where the book spells the word whole (it does: "between builds").
    const DocumentHyphenation hyphenation = documentHyphenation(pagesOf({first, second}), furniture);
    // The first page speaks the whole word in place of its "be-", and the second page replaces
    // "tween " with nothing, so the word is heard once and the page goes on with "one".
    EXPECT_EQ(hyphenation.pageBreaks.value(0),
              (QList<SourceHyphenation::Replacement>{
                  {{12, 3}, u"between"_qs, NormalizationActionKind::dehyphenatedLineBreak}}));
    EXPECT_EQ(
        hyphenation.pageBreaks.value(1),
        (QList<SourceHyphenation::Replacement>{{{12, 6}, u""_qs, NormalizationActionKind::dehyphenatedLineBreak}}));
    // This second page no longer says "between", so nothing in the book shows the word whole and
    // the hyphen is kept.
    const DocumentHyphenation kept = documentHyphenation(pagesOf({first, u"xiv PREFACE\ntween one"_qs}), furniture);
    EXPECT_EQ(kept.pageBreaks.value(0).value(0).text, u"be-tween"_qs);
    EXPECT_EQ(kept.pageBreaks.value(0).value(0).kind, NormalizationActionKind::preservedHyphenatedLineBreak);
}

} // namespace
} // namespace lumavoce
