/*
 * Covers the way from kana to phoneme chunks. readingToPhonemes sounds one kana with the help of
 * its neighbours, phonemizeTokens joins the sounds of whole tokens with spacing and punctuation,
 * and chunkPhonemes cuts the outcome into pieces of limited length. The tests share the symbol
 * table of the fixture front end, so a test that needs another table works on a copy.
 */
#include "japanese_fixture.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using J = JapaneseFrontendError;

// Without a pron the reading falls back to the surface, so kana words such as ねこ need no second
// argument.
JapaneseMorphToken known(const QString& surface, const QString& pron = {})
{
    return JapaneseMorphToken{surface, pron, QString(), 2, false, std::nullopt, std::nullopt};
}

// For an unknown token the character class matters: below, class 7 is read through its katakana,
// class 5 is looked up among the English readings, and class 2 is refused when it is not ASCII.
JapaneseMorphToken unknownToken(const QString& surface, qint64 charType)
{
    return JapaneseMorphToken{surface, QString(), QString(), charType, true, std::nullopt, std::nullopt};
}

TEST(JapaneseKanaReading, KatakanaShiftsToHiragana)
{
    // The shift is 0x60 code points, from ァ (U+30A1) to ヶ (U+30F6): キ, U+30AD, becomes き, U+304D.
    // ヷ is one past the end and stays, as do the dot, the long mark and ヽ.
    EXPECT_EQ(JapaneseLegacyFrontend::katakanaToHiragana(u"キャット・ーヽヴヵヶヷ猫a"_qs),
              u"きゃっと・ーヽゔゕゖヷ猫a"_qs);
}

TEST(JapaneseKanaReading, ReadsOneKanaBetweenItsNeighbours)
{
    const QHash<QString, QString>& table = fixtureFrontend().table;
    // A copy, so that the shared table keeps its entry. Without it きゃ has to be put together from
    // its two kana.
    QHash<QString, QString> withoutPair = table;
    withoutPair.remove(u"きゃ"_qs);
    struct Case {
        const char* name;
        std::optional<QString> previous;
        QString current;
        std::optional<QString> next;
        const QHash<QString, QString>* table;
        std::optional<QString> expected; // absent: unsupportedReading
    };
    // An empty string is a valid answer and means a silent kana. With きゃ in the table, き is silent
    // and ゃ gives the whole kʲa; without it, き gives kja and ゃ is silent, so either way the pair
    // sounds once. The sound of ん follows the first symbol of the next kana: m before p or b, ŋ
    // before k or g, ɲ before ɲ, ʨ or ʥ, n before n or ɾ. In the remaining cases it is ɴ, even
    // when the next kana is not in the table.
    const Case cases[] = {
        {"pair read at its second kana", u"き"_qs, u"ゃ"_qs, {}, &table, u"kʲa"_qs},
        {"first kana of a pair", {}, u"き"_qs, u"ゃ"_qs, &table, QString()},
        {"without the pair: own entry shortened", {}, u"き"_qs, u"ゃ"_qs, &withoutPair, u"kja"_qs},
        {"without the pair: small kana silent", u"き"_qs, u"ゃ"_qs, {}, &withoutPair, QString()},
        {"small tsu before a small kana", {}, u"っ"_qs, u"ゃ"_qs, &withoutPair, QString()},
        {"n before p", {}, u"ん"_qs, u"ぱ"_qs, &table, u"m"_qs},
        {"n before b", {}, u"ん"_qs, u"ぶ"_qs, &table, u"m"_qs},
        {"n before k", {}, u"ん"_qs, u"か"_qs, &table, u"ŋ"_qs},
        {"n before g", {}, u"ん"_qs, u"ぎ"_qs, &table, u"ŋ"_qs},
        {"n before ɲ", {}, u"ん"_qs, u"に"_qs, &table, u"ɲ"_qs},
        {"n before ʨ", {}, u"ん"_qs, u"ち"_qs, &table, u"ɲ"_qs},
        {"n before ʥ", {}, u"ん"_qs, u"じ"_qs, &table, u"ɲ"_qs},
        {"n before n", {}, u"ん"_qs, u"な"_qs, &table, u"n"_qs},
        {"n before ɾ", {}, u"ん"_qs, u"ら"_qs, &table, u"n"_qs},
        {"n before a vowel", {}, u"ん"_qs, u"あ"_qs, &table, u"ɴ"_qs},
        {"n at the end", {}, u"ん"_qs, {}, &table, u"ɴ"_qs},
        {"n before something unknown", {}, u"ん"_qs, u"ゟ"_qs, &table, u"ɴ"_qs},
        {"small tsu before a kana", {}, u"っ"_qs, u"か"_qs, &table, u"ʔ"_qs},
        {"long mark", u"か"_qs, u"ー"_qs, {}, &table, u"ː"_qs},
        {"plain kana", {}, u"か"_qs, u"な"_qs, &table, u"ka"_qs},
        {"iteration mark", u"か"_qs, u"々"_qs, {}, &table, {}},
        {"voiced iteration mark", u"か"_qs, u"ゞ"_qs, {}, &table, {}},
        {"not in the table", {}, u"ゟ"_qs, {}, &table, {}},
        {"small kana after a kana without entry", {}, u"ゟ"_qs, u"ゃ"_qs, &table, {}},
    };
    for (const Case& c : cases) {
        const auto result = JapaneseLegacyFrontend::readingToPhonemes(c.previous, c.current, c.next, *c.table);
        if (c.expected) {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(*result, *c.expected) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), J::unsupportedReading) << c.name;
        }
    }
}

TEST(JapaneseKanaReading, EverySymbolIsInTheKokoroVocabulary)
{
    // The 115 one-character symbols of the Kokoro voices' tokenizer.
    const QString vocabulary =
        u" !\"$(),.:;?AIOQSTWYabcdefhijklmnopqrstuvwxyzæçðøŋœɐɑɒɔɕɖəɚɛɜɟɡɣɤɥɨɪɯɰɲɳɴɸɹɻɽɾʁʂʃʈʊʋʌʎʒʔʝʣʤʥʦʧʨʰʲˈˌː̃βθχᵊᵝᵻ—“”…→↓↗↘ꭧ"_qs;
    // Symbols that the rules for ー, っ and ん produce by themselves. They are added by hand because
    // looking through the table entries alone could miss them.
    QString produced = u"ːʔmŋɲnɴ"_qs;
    for (const QString& entry : fixtureFrontend().table)
        produced += entry;
    for (const QChar c : produced)
        EXPECT_TRUE(vocabulary.contains(c)) << QString(c).toStdString();
}

// One call of phonemizeTokens with its outcome. A case sets either expected or error, and the
// other stays empty.
struct AssemblyCase {
    const char* name;
    QList<JapaneseMorphToken> tokens;
    QHash<QString, QString> english;
    std::optional<QString> expected;
    std::optional<J> error;
    QSet<QString> words = {};
    // Counted in UTF-8 bytes, not characters: 猫犬 takes 6, so a limit of 5 keeps the two tokens
    // apart although the compound is in the word list.
    qint64 maximumWordUTF8 = 64;
};

TEST(JapaneseKanaReading, AssemblesGroupsWithSpacing)
{
    const JapaneseLegacyFrontend& f = fixtureFrontend();
    // The token is fine by itself, so the number of tokens is the one thing that can cause the
    // refusal.
    QList<JapaneseMorphToken> tooMany(8193, known(u"ねこ"_qs));
    const QSet<QString> compound{u"猫犬"_qs};
    // Words are parted by one space, which goes after a comma and not before it. A glottal stop at
    // the edge of a word drops the space: ねこ and っと give nekoʔto. Punctuation between the two
    // keeps it, as in "neko? ʔto". An empty English reading is an error and not silence, since the
    // word would otherwise vanish from the speech.
    const AssemblyCase cases[] = {
        {"unknown class 2, not ASCII", {unknownToken(u"漢"_qs, 2)}, {}, {}, J::unsupportedReading},
        {"unknown katakana read through its surface", {unknownToken(u"ネコ"_qs, 7)}, {}, u"neko"_qs, {}},
        {"pron before kana before surface",
         {JapaneseMorphToken{u"は"_qs, u"ワ"_qs, u"ハ"_qs, 3, false, {}, {}}},
         {},
         u"wa"_qs,
         {}},
        {"ASCII percent", {known(u"ねこ"_qs), unknownToken(u"%"_qs, 0)}, {}, {}, J::unsupportedText},
        {"comma and question mark pass",
         {known(u"ねこ"_qs), known(u","_qs), known(u"いぬ"_qs), known(u"?"_qs)},
         {},
         u"neko, inɯ?"_qs,
         {}},
        {"corner brackets",
         {known(u"ねこ"_qs), known(u"「"_qs), known(u"いぬ"_qs), known(u"」"_qs), known(u"ねこ"_qs)},
         {},
         u"neko “inɯ” neko"_qs,
         {}},
        {"brackets become guillemets",
         {known(u"ねこ"_qs), known(u"("_qs), known(u"いぬ"_qs), known(u")"_qs)},
         {},
         u"neko «inɯ»"_qs,
         {}},
        {"glottal stop joins the word before", {known(u"ねこ"_qs), known(u"っと"_qs)}, {}, u"nekoʔto"_qs, {}},
        {"glottal stop after punctuation keeps its space",
         {known(u"ねこ"_qs), known(u"?"_qs), known(u"っと"_qs)},
         {},
         u"neko? ʔto"_qs,
         {}},
        {"glottal stop joins the word after", {known(u"ねこっ"_qs), known(u"いぬ"_qs)}, {}, u"nekoʔinɯ"_qs, {}},
        {"glottal stop before an opening quote",
         {known(u"ねこっ"_qs), known(u"「"_qs), known(u"いぬ"_qs)},
         {},
         u"nekoʔ “inɯ"_qs,
         {}},
        {"compound read as one group",
         {known(u"猫"_qs, u"ネコ"_qs), known(u"犬"_qs, u"イヌ"_qs)},
         {},
         u"nekoinɯ"_qs,
         {},
         compound},
        {"compound past the byte stop",
         {known(u"猫"_qs, u"ネコ"_qs), known(u"犬"_qs, u"イヌ"_qs)},
         {},
         u"neko inɯ"_qs,
         {},
         compound,
         5},
        {"English reading",
         {known(u"ねこ"_qs), unknownToken(u"cat"_qs, 5)},
         {{u"cat"_qs, u"kˈæt"_qs}},
         u"neko kˈæt"_qs,
         {}},
        {"English reading too long",
         {unknownToken(u"cat"_qs, 5)},
         {{u"cat"_qs, QString(4097, u'a')}},
         {},
         J::unsupportedReading},
        {"empty English reading", {unknownToken(u"cat"_qs, 5)}, {{u"cat"_qs, QString()}}, {}, J::unsupportedReading},
        {"no tokens", {}, {}, {}, J::invalidTokenization},
        {"8193 tokens", tooMany, {}, {}, J::invalidTokenization},
    };
    for (const AssemblyCase& c : cases) {
        const auto result =
            JapaneseLegacyFrontend::phonemizeTokens(c.tokens, c.english, f.table, c.words, c.maximumWordUTF8);
        // The result becomes an optional so that one pair of checks serves both outcomes: a
        // success must have no error, and a failure must have no text.
        EXPECT_EQ(result ? std::optional(*result) : std::nullopt, c.expected) << c.name;
        EXPECT_EQ(frontendError(result), c.error) << c.name;
    }
}

TEST(JapaneseKanaReading, AssemblyStopsWhenCancelled)
{
    CancellationToken token;
    token.cancel();
    const auto result =
        JapaneseLegacyFrontend::phonemizeTokens({known(u"ねこ"_qs)}, {}, fixtureFrontend().table, {}, 64, token);
    ASSERT_FALSE(result);
    // Cancellation has its own alternative in the failure type, so it cannot be mistaken for text
    // that could not be read.
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result.error()));
}

// Words of ten scalars each ("aaaaaaaaa "), with the marks given put at the end of word n.
QString words(int count, const QHash<int, QChar>& marks = {})
{
    QString out;
    for (int i = 1; i <= count; ++i) {
        QString word(9, u'a');
        // The mark takes the place of the ninth letter, so a marked word is still ten scalars long
        // with its space.
        if (marks.contains(i))
            word.back() = marks.value(i);
        out += word + u' ';
    }
    return out;
}

TEST(JapaneseKanaReading, ChunksPreferSentencesThenClausesThenWords)
{
    struct Case {
        const char* name;
        QString phonemes;
        std::optional<qsizetype> firstChunk; // absent: invalidChunks
    };
    // words(51) is 510 scalars and fits whole; the added z makes 511 and forces a cut. A full stop
    // ending word 20 cuts at 200, although the comma at word 30 would have allowed 300. With the
    // comma alone the cut is at 300, and with no mark at all it is at 500, after the last word
    // that fits. A single word of 511 has no place for a cut and is an error, and so is text
    // without any word.
    const Case cases[] = {
        {"510 scalars", words(51), 510},
        {"511 at a sentence mark", words(51, {{20, u'.'}, {30, u','}}) + u'z', 200},
        {"511 at a clause mark", words(51, {{30, u','}}) + u'z', 300},
        {"511 at a closing quote after a sentence",
         words(51, {{20, u'”'}, {30, u','}}).replace(u"aaaaaaaa” "_qs, u"aaaaaaa.” "_qs) + u'z', 200},
        {"511 at the last word that fits", words(50) + QString(11, u'a'), 500},
        {"leading punctuation stays with the first word", u"“ "_qs + words(3), 32},
        {"one word of 511", QString(511, u'a'), {}},
        {"punctuation only", u"... , !"_qs, {}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        const auto result = JapaneseLegacyFrontend::chunkPhonemes(c.phonemes, 510);
        if (!c.firstChunk) {
            EXPECT_EQ(frontendError(result), J::invalidChunks) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        // Lengths are counted in Unicode scalars, hence the conversion, and not in the UTF-16
        // units of QString::size().
        EXPECT_EQ(result->first().toUcs4().size(), *c.firstChunk) << c.name;
        // The chunks must add up to the input exactly, so spaces at a cut stay in one of the two
        // chunks.
        EXPECT_EQ(result->join(QString()), c.phonemes) << c.name;
        for (const QString& chunk : *result)
            EXPECT_LE(chunk.toUcs4().size(), 510) << c.name;
    }
    // The limit itself is checked: 511 and 0 are refused, even for a text of one letter.
    EXPECT_EQ(frontendError(JapaneseLegacyFrontend::chunkPhonemes(u"a"_qs, 511)), J::invalidChunks);
    EXPECT_EQ(frontendError(JapaneseLegacyFrontend::chunkPhonemes(u"a"_qs, 0)), J::invalidChunks);
}

} // namespace
} // namespace lumavoce
