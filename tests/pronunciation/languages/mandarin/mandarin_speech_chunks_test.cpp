/*
 * Tests how a finished pronunciation is cut into chunks that stay within a phone limit. Small
 * pronunciations are assembled from pieces, some are then damaged on purpose, and makeChunks is
 * run on them. describe turns either outcome into one line of text, so chunks and errors fit the
 * same table column. The counting helpers are tested first, because the numbers expected from the
 * chunks follow their rules for spaces.
 */
#include "pronunciation/languages/mandarin/mandarin_speech_chunks.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

namespace C = MandarinSpeechChunks;
using E = MandarinSpeechChunkError;

// A pronunciation from pieces: (source text, phonemes, spoken?) in order; spoken pieces carry one
// syllable.
struct Piece {
    QString source;
    QString phonemes;
    bool spoken = true;
};

// Each span starts where the strings end so far, so its offsets must be read before the piece is
// appended. The result tiles source and phonemes by construction, and a test that needs a broken
// mapping alters it afterwards.
MandarinPronunciation pronunciationOf(const QList<Piece>& pieces)
{
    MandarinPronunciation result;
    for (const Piece& piece : pieces) {
        MandarinPhoneSpan span;
        span.sourceLocation = result.source.size();
        span.sourceLength = piece.source.size();
        span.phonemeLocation = result.phonemes.size();
        span.phonemeLength = piece.phonemes.size();
        // The pinyin list is what separates spoken spans from punctuation. Its content need not
        // match the phonemes of the piece.
        if (piece.spoken)
            span.pinyin = {QStringLiteral("a1")};
        result.source += piece.source;
        result.phonemes += piece.phonemes;
        result.spans.append(span);
    }
    return result;
}

// "source/phonemes/count" per chunk, joined with " | "; or the error.
QString describe(const Result<QList<MandarinSpeechChunk>, MandarinChunkFailure>& result)
{
    if (!result) {
        // Indexed by the numeric value of the error, so the names must stay in the order in which
        // the enum declares them.
        static const char* const names[] = {"invalidLimit", "invalidMapping", "indivisibleSpanExceedsLimit",
                                            "chunkWithoutPronunciation"};
        if (const auto* error = std::get_if<MandarinSpeechChunkError>(&result.error()))
            return QLatin1String(names[int(*error)]);
        return QStringLiteral("cancelled");
    }
    QStringList chunks;
    for (const MandarinSpeechChunk& chunk : *result)
        chunks.append(QStringLiteral("%1/%2/%3").arg(chunk.source, chunk.phonemes).arg(chunk.phoneCount));
    return chunks.join(QStringLiteral(" | "));
}

TEST(MandarinSpeechChunks, PhoneCountsAndMarks)
{
    // A space counts only between phones, and a run of spaces counts once. The count can be
    // carried on: "a " gives 1 with a space pending, and the b that follows makes it 3.
    EXPECT_EQ(C::countPhones(u"a b").count, 3);
    EXPECT_EQ(C::countPhones(u" ab ").count, 2);
    EXPECT_EQ(C::countPhones(u"a  b").count, 3);
    EXPECT_EQ(C::countPhones(u"b", C::countPhones(u"a ")).count, 3); // carried across pieces
    EXPECT_EQ(C::countPhones(u"ꭧʊ→ŋ").count, 4);
    // Trailing spaces and closing quotes or brackets are skipped to find the mark that ends the
    // sentence. With nothing else in the text there is no mark to return.
    EXPECT_EQ(C::lastMarkScalar(u"a.” "), U'.');
    EXPECT_EQ(C::lastMarkScalar(u" ) "), std::nullopt);
}

TEST(MandarinSpeechChunks, EdgeCases)
{
    const QList<Piece> twoWords{{"你", "ni"}, {"好", " hau"}};
    const auto word = [](int phones) { return Piece{"字", QString(phones, u'x')}; };
    struct Case {
        const char* name;
        MandarinPronunciation pronunciation;
        qsizetype limit;
        QString expected;
    };
    MandarinPronunciation gap = pronunciationOf(twoWords);
    // The second span now starts at 2 instead of 1, so 好 belongs to no span, while the end still
    // agrees with the length of the source.
    gap.spans[1].sourceLocation += 1;
    gap.spans[1].sourceLength -= 1;
    MandarinPronunciation overlap = pronunciationOf(twoWords);
    // Start and length change together: the span runs from 1 to 6 instead of 2 to 6. The total
    // still fits, and only the overlap is wrong.
    overlap.spans[1].phonemeLocation -= 1;
    overlap.spans[1].phonemeLength += 1;
    MandarinPronunciation emptyRange = pronunciationOf({{"你", "ni"}, {"", ""}, {"好", "hau"}});
    MandarinPronunciation shortLast = pronunciationOf(twoWords);
    // The source grows to three units while the spans still end at 2.
    shortLast.source += u'。';
    MandarinPronunciation shortPhonemes = pronunciationOf(twoWords);
    shortPhonemes.spans[1].phonemeLength -= 1;
    // In the sentence cut row, seven phones fit up to the 字 before the last. The cut goes back to
    // the full stop, leaving a chunk of 2, although a comma lies further on. The rest is cut at
    // that comma, giving 3, and the last two words make 5. In the quote row the closing quote
    // stays with its sentence, and its trailing space is kept in the text but not counted, so the
    // chunk has 4 phones.
    const Case cases[] = {
        {"limit 1", pronunciationOf({{"a", "a"}}), 1, "a/a/1"},
        {"limit 510", pronunciationOf(twoWords), 510, "你好/ni hau/6"},
        {"limit 0", MandarinPronunciation{}, 0, "invalidLimit"},
        {"limit 511", MandarinPronunciation{}, 511, "invalidLimit"},
        {"no spans", MandarinPronunciation{}, 10, "invalidMapping"},
        {"a gap in the text", gap, 10, "invalidMapping"},
        {"overlapping phonemes", overlap, 10, "invalidMapping"},
        {"an empty text range", emptyRange, 10, "invalidMapping"},
        {"spans short of the text's end", shortLast, 10, "invalidMapping"},
        {"spans short of the phonemes' end", shortPhonemes, 10, "invalidMapping"},
        {"an empty phoneme range", pronunciationOf({{"“", "", false}, {"你", "ni"}, {"”", "”", false}}), 10,
         "“你”/ni”/3"},
        {"punctuation only", pronunciationOf({{"，", ", ", false}, {"。", ".", false}}), 10,
         "chunkWithoutPronunciation"},
        {"an indivisible word after words that fit", pronunciationOf({word(2), word(2), word(6)}), 5,
         "indivisibleSpanExceedsLimit"},
        {"a sentence cut beats a later clause cut",
         pronunciationOf(
             {word(1), {"。", ".", false}, word(1), word(1), {"，", ",", false}, word(1), word(1), word(3)}),
         7, "字。/x./2 | 字字，/xx,/3 | 字字字/xxxxx/5"},
        {"only clause cuts: the last one",
         pronunciationOf({word(1), {"，", ",", false}, word(1), {"，", ",", false}, word(1), word(4)}), 6,
         "字，字，/x,x,/4 | 字字/xxxxx/5"},
        {"no cut: as many units as fit", pronunciationOf({word(2), word(2), word(2)}), 5, "字字/xxxx/4 | 字/xx/2"},
        {"a full stop before a closing quote",
         pronunciationOf({word(2), {"。", ".", false}, {"”", "” ", false}, word(2), word(3)}), 6,
         "字。”/xx.” /4 | 字字/xxxxx/5"},
        {"leading punctuation in the first chunk", pronunciationOf({{"《", "“", false}, word(2), word(3)}), 3,
         "《字/“xx/3 | 字/xxx/3"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(describe(C::makeChunks(each.pronunciation, each.limit)).toStdString(), each.expected.toStdString())
            << each.name;
}

TEST(MandarinSpeechChunks, ACancelledTokenStopsTheCut)
{
    CancellationToken token;
    token.cancel();
    // A single short piece within the limit, which would make one chunk if the token were not
    // cancelled.
    const auto result = C::makeChunks(pronunciationOf({{"你", "ni"}}), 10, token);
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result.error()));
}

} // namespace
} // namespace lumavoce
