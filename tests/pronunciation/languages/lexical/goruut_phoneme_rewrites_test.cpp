/*
 * Runs three parts of the phoneme handling against tables of cases: rewriting and checking a
 * phoneme string for a voice, moving the stress onto an accented final vowel in Italian, and
 * packing phoneme strings into chunks of limited length. Each table row holds the input and either
 * the expected output or the refusal. The Italian test feeds the result of its first call into the
 * second, with the answer for the bridge word supplied by the row. A failed ASSERT ends the whole
 * test, so rows after it are not run.
 */
#include "pronunciation/languages/lexical/goruut_chunks.h"
#include "pronunciation/languages/lexical/goruut_phoneme_rewrites.h"

#include "platform/text/normalization.h"

#include <gtest/gtest.h>

namespace lumavoce::testing {
namespace {

// Builds the smallest lexicon that validation reads here: locale, model kind and allowed symbols.
// The string is walked as UTF-32, so a combining mark becomes an entry of its own, apart from its
// base letter.
GoruutLexicon lexiconFor(const char* locale, GoruutModelKind kind, const QString& symbols)
{
    GoruutLexicon lexicon;
    lexicon.locale = QString::fromLatin1(locale);
    lexicon.modelKind = kind;
    for (const char32_t c : symbols.toStdU32String())
        lexicon.allowed.insert(c);
    // Space is added for every lexicon because phoneme strings of several words, such as "tʃa
    // dʒa", contain it.
    lexicon.allowed.insert(U' ');
    return lexicon;
}

TEST(GoruutPhonemeValidation, RewritesForTheVoiceAndTestsTheSymbols)
{
    // Holds the symbols before rewriting as well as those after it, such as both g and ɡ, or ʱ and
    // ʰ. A rewrite that did not happen therefore shows up as a wrong string and not as a refused
    // symbol.
    const QString everything =
        QStringLiteral("abdefghijklmnopstuvwzɡʧʤʦʣʃʒɛɔɦʱʰɓˈːɫ\u0361\u032A\u031A\u032F\u0303\u0308");
    const auto kokoro = lexiconFor("es-ES", GoruutModelKind::kokoro, everything);
    const auto piper = lexiconFor("de-DE", GoruutModelKind::piper, everything);
    const auto hindi = lexiconFor("hi-IN", GoruutModelKind::kokoro, everything);
    const auto ukrainian = lexiconFor("uk-UA", GoruutModelKind::piper, everything);
    // Only a, o and space are allowed, so the rows on length and on refused symbols depend on
    // nothing else.
    const auto narrow = lexiconFor("es-ES", GoruutModelKind::kokoro, QStringLiteral("ao"));
    struct Case {
        const char* name;
        // A reference, so the lexicons above must outlive the table.
        const GoruutLexicon& lexicon;
        QString phonemes;
        std::optional<QString> expected;
    };
    // The locale and the model kind together choose the rewrites. For Kokoro, t͡ʃ and tʃ both
    // become the single symbol ʧ, while Piper keeps them as written but still gets ɡ for g. In the
    // Hindi row ɦ becomes h, ʱ becomes ʰ, ɓ becomes b and the three combining marks are dropped,
    // giving hatdbʰb. Symbols are checked in decomposed form, so ã needs both a and U+0303 in the
    // set. A string may have 256 scalars but not 257, and not zero.
    const std::vector<Case> cases{
        {"Kokoro tie-bar affricate", kokoro, QStringLiteral("t͡ʃa"), QStringLiteral("ʧa")},
        {"Kokoro plain affricate", kokoro, QStringLiteral("tʃa dʒa"), QStringLiteral("ʧa ʤa")},
        {"Kokoro ts and dz", kokoro, QStringLiteral("t͡s d͡z"), QStringLiteral("ʦ ʣ")},
        {"Kokoro g and dark l", kokoro, QStringLiteral("gaɫ"), QStringLiteral("ɡal")},
        {"Piper keeps affricates", piper, QStringLiteral("t͡ʃa tʃa"), QStringLiteral("t͡ʃa tʃa")},
        {"Piper still gets the script g", piper, QStringLiteral("ga"), QStringLiteral("ɡa")},
        {"Hindi rules", hindi, QStringLiteral("ɦa\u0308t\u032Ad\u031Abʱɓ"), QStringLiteral("hatdbʰb")},
        {"Hindi rules not for Spanish", kokoro, QStringLiteral("ɦa"), QStringLiteral("ɦa")},
        {"Ukrainian non-syllabic vowels", ukrainian, QStringLiteral("ou\u032F ai\u032F t\u032A"),
         QStringLiteral("ow aj t")},
        {"decomposed output", kokoro, QStringLiteral("ã"), QStringLiteral("a\u0303")},
        {"256 scalars", narrow, QString(256, u'a'), QString(256, u'a')},
        {"257 scalars", narrow, QString(257, u'a'), std::nullopt},
        {"empty", narrow, QString(), std::nullopt},
        {"outside the set", narrow, QStringLiteral("ab"), std::nullopt},
        {"combining mark not allowed", narrow, QStringLiteral("ã"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = GoruutPhonemeRewrites::validatePhonemes(c.phonemes, c.lexicon);
        if (!c.expected) {
            // The result must be known to be a failure before error() is read, hence ASSERT here
            // and EXPECT below.
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), OptionalSpeechError::unsupportedPhone) << c.name;
        } else {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(*result, *c.expected) << c.name << ": " << result->toStdString();
        }
    }
}

// The bridge is asked for the word without its accent, and its answer is then corrected. For però
// it is asked pero and answers pˈɛro; the old stress mark goes, ɛ closes to e now that it is
// unstressed, and the final o becomes ˈɔ, giving perˈɔ.
TEST(GoruutItalianAccent, SendsThePlainVowelAndPlacesTheStress)
{
    struct Case {
        const char* word;
        const char* bridgeWord; // "" when the rule does not apply
        QString answer;
        std::optional<QString> expected;
    };
    // The answer has to end in the plain vowel: a final length mark is ignored and ɑ counts as a,
    // but pˈɛri does not fit però and ˈː has no vowel left, so both are refused. The rule does not
    // apply to the single letter è, to èrà with its second accent, or to a word without an accent.
    const std::vector<Case> cases{
        {"città", "citta", QStringLiteral("ʧˈitta"), QStringLiteral("ʧittˈa")},
        {"città", "citta", QStringLiteral("ʧˈittaː"), QStringLiteral("ʧittˈa")},
        {"città", "citta", QStringLiteral("ʧˈittɑ"), QStringLiteral("ʧittˈa")},
        {"perché", "perche", QStringLiteral("pˈɛrke"), QStringLiteral("perkˈe")},
        {"però", "pero", QStringLiteral("pˈɛro"), QStringLiteral("perˈɔ")},
        {"però", "pero", QStringLiteral("pˈɛri"), std::nullopt},
        {"però", "pero", QStringLiteral("ˈː"), std::nullopt},
        {"è", "", {}, {}},
        {"èrà", "", {}, {}},
        {"casa", "", {}, {}},
    };
    for (const Case& c : cases) {
        const auto accent = GoruutPhonemeRewrites::italianAccents(QString::fromUtf8(c.word));
        // Rows with an empty bridge word end here, so their answer and expected fields are not
        // read.
        if (*c.bridgeWord == 0) {
            EXPECT_FALSE(accent) << c.word;
            continue;
        }
        ASSERT_TRUE(accent) << c.word;
        EXPECT_EQ(accent->bridgeWord, QString::fromUtf8(c.bridgeWord));
        const auto placed =
            GoruutPhonemeRewrites::placeStressMarks(c.answer, accent->plainVowel, accent->stressedPhoneme);
        if (!c.expected) {
            ASSERT_FALSE(placed) << c.word;
            EXPECT_EQ(placed.error(), OptionalSpeechError::unsupportedPhone);
        } else {
            ASSERT_TRUE(placed) << c.word;
            EXPECT_EQ(*placed, *c.expected) << c.word << ": " << placed->toStdString();
        }
    }
}

// Strings are joined by single spaces, and the spaces count towards the limit. Punctuation stays
// with a word to form a unit that is not split.
TEST(GoruutChunks, PacksUnitsAtBreaksAndRejoinsToTheInput)
{
    QSet<char32_t> allowed{U' ', U'a', U'.', U',', U'"'};
    const QString a200 = QString(200, u'a');
    const QString a300 = QString(300, u'a');
    struct Case {
        const char* name;
        QStringList strings;
        qsizetype limit;
        std::variant<QStringList, OptionalSpeechError> expected;
    };
    // Three strings of 200 make 602 with their spaces, so the longest fit under 510 is two of
    // them, 401 long. With a full stop after the first, 403 would still fit, but the cut falls at
    // the stop, leaving 202 and 401; a comma acts the same way. A limit of 0 or 511 is refused. A
    // word of 510 plus " ." is a unit of 512 and gives invalidChunks, whereas a single string of
    // 511 gives unsupportedPhone.
    const std::vector<Case> cases{
        {"300 and 300", {a300, a300}, 510, QStringList{a300, a300}},
        {"sentence break wins",
         {a200, QStringLiteral("."), a200, a200},
         510,
         QStringList{a200 + QStringLiteral(" ."), a200 + u' ' + a200}},
        {"clause break",
         {a200, QStringLiteral(","), a200, a200},
         510,
         QStringList{a200 + QStringLiteral(" ,"), a200 + u' ' + a200}},
        {"no break: longest fit", {a200, a200, a200}, 510, QStringList{a200 + u' ' + a200, a200}},
        {"punctuation before the first word",
         {QStringLiteral("\""), QStringLiteral("a"), QStringLiteral(".")},
         510,
         QStringList{QStringLiteral("\" a .")}},
        {"all fits",
         {QStringLiteral("a"), QStringLiteral(","), QStringLiteral("a")},
         510,
         QStringList{QStringLiteral("a , a")}},
        {"limit 0", {QStringLiteral("a")}, 0, OptionalSpeechError::invalidChunks},
        {"limit 511", {QStringLiteral("a")}, 511, OptionalSpeechError::invalidChunks},
        {"no word content", {QStringLiteral("."), QStringLiteral(",")}, 510, OptionalSpeechError::invalidChunks},
        {"unit over the limit", {QString(510, u'a'), QStringLiteral(".")}, 510, OptionalSpeechError::invalidChunks},
        {"string over the limit", {QString(511, u'a')}, 510, OptionalSpeechError::unsupportedPhone},
        {"empty string", {QStringLiteral("a"), QString()}, 510, OptionalSpeechError::unsupportedPhone},
        {"symbol outside the set", {QStringLiteral("b")}, 510, OptionalSpeechError::unsupportedPhone},
    };
    for (const Case& c : cases) {
        const auto chunks = joinGoruutChunks(c.strings, c.limit, allowed, CancellationToken());
        if (const auto* expected = std::get_if<QStringList>(&c.expected)) {
            ASSERT_TRUE(chunks) << c.name;
            EXPECT_EQ(*chunks, *expected) << c.name;
            // Nothing may be lost, added or reordered by chunking: joining the chunks gives the
            // same text as joining the input.
            EXPECT_EQ(chunks->join(u' '), c.strings.join(u' ')) << c.name;
            for (const QString& chunk : *chunks)
                EXPECT_LE(chunk.size(), c.limit) << c.name;
        } else {
            ASSERT_FALSE(chunks) << c.name;
            EXPECT_EQ(chunks.error(), GoruutChunkFailure(std::get<OptionalSpeechError>(c.expected))) << c.name;
        }
    }

    // The input would fit in one chunk, so only the token, cancelled before the call, can stop it.
    // Cancellation has its own alternative in the error variant, apart from the speech errors.
    CancellationToken cancelled;
    cancelled.cancel();
    const auto stopped = joinGoruutChunks({QStringLiteral("a")}, 510, allowed, cancelled);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(std::holds_alternative<CancellationError>(stopped.error()));
}

} // namespace
} // namespace lumavoce::testing
