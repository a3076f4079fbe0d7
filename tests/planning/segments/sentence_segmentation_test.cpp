/*
 * Checks how text is divided into sentences, grouped up to a length limit and cut when one
 * sentence is too long. Fixed cases pin the boundaries and the exact ranges of cuts. A slow scan
 * written here acts as a second opinion for sentenceRanges on random runs of punctuation. A last
 * random test checks only general properties of segmentRanges: order, trimming, whole characters
 * and length.
 */
#include "planning/segments/sentence_segmentation.h"

#include "planning/text/source_lines.h"
#include "platform/text/graphemes.h"
#include "platform/text/whitespace.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace lumavoce {
namespace {

// Turns ranges into the text they cover, so that a failed comparison shows words rather than
// numbers.
QStringList texts(const QString& text, const QList<SourceRange>& ranges)
{
    QStringList result;
    for (const SourceRange& range : ranges)
        result.append(text.mid(range.location, range.length));
    return result;
}

QStringList sentences(const QString& text, bool english = true)
{
    return texts(text, sentenceRanges(text, {0, text.size()}, english));
}

TEST(SentenceSegmentationTest, SentenceBoundaries)
{
    struct Case {
        QString text;
        bool english;
        QStringList expected;
    };
    // The pairs differ in one condition. "Dr." ends a sentence only without English rules. A
    // number with a full stop opens "1. Introduction" without ending a sentence, but ends one
    // after "Chapter". Chinese stops need no space after them, whereas "Hello.World" stays whole.
    // Blank text gives no sentence at all.
    const Case cases[] = {
        {u"Dr. Watson arrived. He sat."_qs, true, {u"Dr. Watson arrived."_qs, u"He sat."_qs}},
        {u"Dr. Watson arrived. He sat."_qs, false, {u"Dr."_qs, u"Watson arrived."_qs, u"He sat."_qs}},
        {u"It cost 3.50 dollars."_qs, true, {u"It cost 3.50 dollars."_qs}},
        {u"See Fig. 2 below."_qs, true, {u"See Fig. 2 below."_qs}},
        {QStringLiteral("He said \u201CStop.\u201D Then he left."),
         true,
         {QStringLiteral("He said \u201CStop.\u201D"), u"Then he left."_qs}},
        {QStringLiteral("C'est fini. \u00BB Puis"), false, {QStringLiteral("C'est fini. \u00BB"), u"Puis"_qs}},
        {QStringLiteral("\u4F60\u597D\u3002\u518D\u89C1\u3002"),
         false,
         {QStringLiteral("\u4F60\u597D\u3002"), QStringLiteral("\u518D\u89C1\u3002")}},
        {u"Hello.World"_qs, true, {u"Hello.World"_qs}},
        {u"1. Introduction"_qs, true, {u"1. Introduction"_qs}},
        {u"Chapter 1. Introduction"_qs, true, {u"Chapter 1."_qs, u"Introduction"_qs}},
        {u"J. Smith wrote e.g. this. Then?! More..."_qs,
         true,
         {u"J. Smith wrote e.g. this."_qs, u"Then?!"_qs, u"More..."_qs}},
        {u"Visit www.example.com. Now"_qs, true, {u"Visit www.example.com. Now"_qs}},
        {u"   "_qs, true, {}},
        {u"  no terminator here  "_qs, true, {u"no terminator here"_qs}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sentences(c.text, c.english), c.expected) << c.text.toStdString();

    // Closing quotes at the end are passed over to find the terminator, but a trailing space is
    // not, and closing marks alone do not count.
    EXPECT_TRUE(endsWithSentenceTerminator(QStringLiteral("Done.\u201D"), true));
    EXPECT_FALSE(endsWithSentenceTerminator(u"Dr."_qs, true));
    EXPECT_TRUE(endsWithSentenceTerminator(u"Dr."_qs, false));
    EXPECT_FALSE(endsWithSentenceTerminator(u"Done. "_qs, true));
    EXPECT_FALSE(endsWithSentenceTerminator(u""_qs, true));
    EXPECT_FALSE(endsWithSentenceTerminator(u"\")"_qs, true));
    EXPECT_TRUE(endsWithSentenceTerminator(QStringLiteral("\u5B8C\u3002"), false));
}

// The sentence scan step by step, asking the period rules at every period, as the reference for
// the scan that measures each run of terminators once.
QList<SourceRange> referenceSentences(const QString& text, bool english)
{
    const auto terminator = [](QChar c) { return QStringView(u".!?\u2026\u3002\uFF01\uFF1F\u0964\u0965").contains(c); };
    // These terminators end a sentence even when the next character follows directly. The others
    // need white space or the end of the range after them.
    const auto wide = [](QChar c) { return QStringView(u"\u3002\uFF01\uFF1F\u0964\u0965").contains(c); };
    const auto closing = [](QChar c) {
        return QStringView(
                   u"\"')]}\u2019\u201D\u2018\u201C\u00BB\u203A\u300D\u300F\u3011\uFF09\u300B\u3009\u3015\u3017\u3019\u301B")
            .contains(c);
    };
    const auto space = [](QChar c) { return isWhitespaceUnit(c.unicode()); };
    const SourceRange range = trimmedSourceRange(text, {0, text.size()});
    const qint64 end = range.end();
    QList<SourceRange> result;
    qint64 start = range.location;
    for (qint64 i = range.location; i < end;) {
        const QChar unit = text.at(i);
        // The period rules get the trimmed range, so "at the start" means the first visible
        // character. A period they reject is skipped alone, and the next one in the same run is
        // asked afresh.
        if (!terminator(unit)
            || (unit == u'.' && isNonTerminalPeriod(i, text, range.location, range.length, english))) {
            ++i;
            continue;
        }
        // j moves past the rest of the run, with closing quotes and brackets, so that all of it
        // stays with the sentence it ends.
        qint64 j = i + 1;
        while (j < end) {
            if (terminator(text.at(j)) || closing(text.at(j))) {
                ++j;
                continue;
            }
            // A closing guillemet may stand after white space and still belong to the sentence. In
            // "C'est fini. » Puis" the stop is at 10 and the mark at 12, so j becomes 13 and the
            // sentence is {0, 13}; the next round finds "P" and stops.
            qint64 past = j;
            while (past < end && space(text.at(past)))
                ++past;
            if (past == j || past == end || (text.at(past) != QChar(0x00BB) && text.at(past) != QChar(0x203A)))
                break;
            j = past + 1;
        }
        qint64 k = j;
        while (k < end && space(text.at(k)))
            ++k;
        // Only the first unit of the run is tested for being wide. After a refusal the scan moves
        // by one and not to j, so in "!。x" the "!" fails, but the wide stop after it is tried next
        // and ends the sentence.
        if (!(k == end || k > j || wide(unit))) {
            ++i;
            continue;
        }
        const SourceRange sentence = trimmedSourceRange(text, {start, j - start});
        if (sentence.length > 0)
            result.append(sentence);
        // The next sentence starts after the white space, so the space between two sentences
        // belongs to neither.
        start = k;
        i = k;
    }
    // Text after the last accepted terminator still counts as a sentence. The length test keeps a
    // blank remainder out.
    const SourceRange rest = trimmedSourceRange(text, {start, end - start});
    if (start < end && rest.length > 0)
        result.append(rest);
    return result;
}

TEST(SentenceSegmentationTest, RunsOfTerminatorsSplitAsTheStepwiseScan)
{
    // The full stop and the space are listed twice to make them more frequent, since runs of stops
    // followed by a space are the case of interest.
    const QString units[] = {u"."_qs,
                             u"."_qs,
                             u"!"_qs,
                             u"?"_qs,
                             QStringLiteral("\u2026"),
                             QStringLiteral("\u3002"),
                             u"\""_qs,
                             u"'"_qs,
                             u")"_qs,
                             QStringLiteral("\u201D"),
                             QStringLiteral("\u00BB"),
                             u" "_qs,
                             u" "_qs,
                             u"\n"_qs,
                             u"@"_qs,
                             u"www"_qs,
                             u"e"_qs,
                             u"Dr"_qs,
                             u"J"_qs,
                             u"12"_qs,
                             u"3"_qs,
                             u","_qs,
                             u"ab"_qs,
                             u"Xy"_qs};
    // Runs in which the answer for one period may differ from that for the next: after www, after
    // an address, and after an abbreviation with a second stop.
    for (const QString& text : {u"Go to www... Then"_qs, u"Go to www.). Then"_qs, u"Mail a@b.'. now. Then"_qs,
                                u"www.\u00BB. Then"_qs, u"Dr.. Then"_qs, u"e.g.. this"_qs})
        EXPECT_EQ(sentenceRanges(text, {0, text.size()}, true), referenceSentences(text, true)) << text.toStdString();
    QRandomGenerator random(21);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int count = int(random.bounded(1, 30));
        for (int i = 0; i < count; ++i)
            text += units[random.bounded(int(std::size(units)))];
        const bool english = round % 2 == 0;
        ASSERT_EQ(sentenceRanges(text, {0, text.size()}, english), referenceSentences(text, english))
            << text.toStdString();
    }
}

TEST(SentenceSegmentationTest, GroupingAndTheIdeographicLimit)
{
    // The first two sentences take 25 units and the third would bring the group to 30, so a limit
    // of 26 gives two groups. The default limit holds all three.
    const QString prose = u"One two. Three four five. Six."_qs;
    EXPECT_EQ(texts(prose, segmentRanges(prose, {0, prose.size()}, true, {}, 26)),
              (QStringList{u"One two. Three four five."_qs, u"Six."_qs}));
    EXPECT_EQ(texts(prose, segmentRanges(prose, {0, prose.size()}, true, {})), QStringList{prose});
    EXPECT_TRUE(segmentRanges(u" \n "_qs, {0, 3}, true, {}).isEmpty());
    // A block outside the text gives nothing rather than reading past it.
    EXPECT_TRUE(segmentRanges(prose, {20, 40}, true, {}).isEmpty());
    // The two numbers are a location and a length, so this range would end at 60 in a text of 30
    // units.
    EXPECT_TRUE(splitOverlongRange(20, 40, prose, 10, {}).isEmpty());

    // 30 Chinese sentences of 20 units: groups stay within 240 units although the limit is 480.
    QString chinese;
    // Twelve sentences of 20 units make exactly 240, so 600 units give two full groups and one of
    // 120.
    for (int i = 0; i < 30; ++i)
        chinese += QString(19, QChar(0x5B57)) + QChar(0x3002);
    const QList<SourceRange> pieces = segmentRanges(chinese, {0, chinese.size()}, false, {});
    EXPECT_EQ(pieces, (QList<SourceRange>{{0, 240}, {240, 240}, {480, 120}}));
}

TEST(SentenceSegmentationTest, CuttingOverlongSentences)
{
    // A comma and a space at 400 and 401: cut right after the comma; the space belongs to neither.
    QString text = QString(400, u'a') + u", "_qs + QString(198, u'b');
    EXPECT_EQ(segmentRanges(text, {0, text.size()}, true, {}), (QList<SourceRange>{{0, 401}, {402, 198}}));

    // No clause mark or space: a hard cut at 480, widened over the accent it would split.
    text = QString(479, u'a') + QStringLiteral("e\u0301") + QString(119, u'c');
    EXPECT_EQ(segmentRanges(text, {0, text.size()}, true, {}), (QList<SourceRange>{{0, 481}, {481, 119}}));

    // A cut inside "Mr. Smith" moves before the title under English rules only.
    text = QString(470, u'a') + u" Mr. Smith went home and then some more words"_qs;
    EXPECT_EQ(segmentRanges(text, {0, text.size()}, true, {}).first(), (SourceRange{0, 470}));
    EXPECT_EQ(segmentRanges(text, {0, text.size()}, false, {}).first(), (SourceRange{0, 474}));

    // A cut inside a word hyphenated across a line end moves before the word.
    text = QString(470, u'a') + u" exam-\nple and then some more words here"_qs;
    EXPECT_EQ(segmentRanges(text, {0, text.size()}, false, {}).first(), (SourceRange{0, 470}));

    // Additional protected ranges hold too.
    text = QString(470, u'a') + u" x + y = z and some more words"_qs;
    EXPECT_EQ(segmentRanges(text, {0, text.size()}, false, {{471, 9}}).first(), (SourceRange{0, 470}));

    // The last word travels with a closing tail of punctuation.
    text = QStringLiteral("aaaa bbbbbbb.\u201D");
    EXPECT_EQ(splitOverlongRange(0, text.size(), text, 12, {}), (QList<SourceRange>{{0, 4}, {5, 9}}));
    // A range within the limit comes back unchanged, even though it starts and ends inside words.
    EXPECT_EQ(splitOverlongRange(3, 5, text, 12, {}), (QList<SourceRange>{{3, 5}}));
}

TEST(SentenceSegmentationTest, ProtectedContexts)
{
    // Ranges come back in text order although they stem from different rules, and the doubled
    // space inside "Chapter  IV" is kept. The range {43, 4} used below holds only " IV ": the
    // keyword lies outside it, so no context is found.
    const QString text = u"Ask Mr. Smith about Henry VIII and Chapter  IV now."_qs;
    EXPECT_EQ(texts(text, protectedRanges(text, {0, text.size()})),
              (QStringList{u"Mr. Smith"_qs, u"Henry VIII"_qs, u"Chapter  IV"_qs}));
    // A numeral context starts at the range start when only white space precedes it there.
    EXPECT_EQ(romanNumeralContextRanges(text, {43, 4}), QList<SourceRange>{});
    const QString chapter = u"See Chapter IV"_qs;
    EXPECT_EQ(texts(chapter, romanNumeralContextRanges(chapter, {0, 14})), QStringList{u"Chapter IV"_qs});
}

TEST(SentenceSegmentationTest, PiecesAreTrimmedOrderedDisjointWholeAndWithinLimit)
{
    // The list mixes places where a cut is forbidden (titles, a hyphenated line end, an accent, a
    // surrogate pair) with long words. The empty gap joins neighbours into still longer runs.
    const QString words[] = {u"word"_qs,
                             u"Mr."_qs,
                             u"Smith"_qs,
                             u"Dr."_qs,
                             u"3.50"_qs,
                             QStringLiteral("e\u0301t\u00E9"),
                             QStringLiteral("\U0001F319"),
                             u"exam-\nple"_qs,
                             u","_qs,
                             u"."_qs,
                             u"!"_qs,
                             QStringLiteral("\u201D"),
                             u"Chapter IV"_qs,
                             QStringLiteral("\u5B57\u5B57\u3002"),
                             u"longerwordwithoutbreaks"_qs};
    const QString gaps[] = {u" "_qs, u" "_qs, u"  "_qs, u"\n"_qs, u""_qs};
    QRandomGenerator random(99);
    for (int round = 0; round < 500; ++round) {
        QString text;
        const int count = int(random.bounded(1, 200));
        for (int i = 0; i < count; ++i)
            text += words[random.bounded(int(std::size(words)))] + gaps[random.bounded(int(std::size(gaps)))];
        // Limits from 20 to 219 are far below the default, so that short random texts are cut
        // often.
        const qint64 limit = 20 + random.bounded(200);
        const QList<SourceRange> pieces = segmentRanges(text, {0, text.size()}, round % 2 == 0, {}, limit);
        qint64 cursor = 0;
        for (const SourceRange& piece : pieces) {
            // Gaps between pieces are allowed because the white space at a cut is dropped; overlap
            // is not.
            ASSERT_GE(piece.location, cursor) << text.toStdString();
            ASSERT_GT(piece.length, 0);
            const QString pieceText = text.mid(piece.location, piece.length);
            ASSERT_EQ(trimmedText(pieceText), pieceText);
            ASSERT_TRUE(isOnComposedCharacterBoundaries(text, {qsizetype(piece.location), qsizetype(piece.length)}));
            // Only a protected context or a long word may push a piece past the limit.
            ASSERT_LE(piece.length, limit + 40) << text.toStdString();
            cursor = piece.end();
        }
    }
}

} // namespace
} // namespace lumavoce
