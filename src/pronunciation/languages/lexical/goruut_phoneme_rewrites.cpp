/*
 * Brings the bridge's phonemes into the symbols a voice reads, and carries the Italian final
 * accent around the bridge. italianAccents runs before the call and removes the accent;
 * validatePhonemes rewrites and tests the answer; placeStressMarks then uses the remembered vowel
 * to set the stress. The functions keep no state between calls.
 */
#include "pronunciation/languages/lexical/goruut_phoneme_rewrites.h"

#include "platform/text/normalization.h"

#include <array>

namespace lumavoce {

namespace {

constexpr auto refused = OptionalSpeechError::unsupportedPhone;

struct AccentRow {
    char32_t accented;
    char32_t plain;
    char32_t stressed;
};

// Only e and o have two rows, because the accent tells open from close: "è" gives "ɛ" and "é"
// gives "e".
constexpr std::array<AccentRow, 7> accentTable{{
    {U'à', U'a', U'a'},
    {U'è', U'e', U'ɛ'},
    {U'é', U'e', U'e'},
    {U'ì', U'i', U'i'},
    {U'ò', U'o', U'ɔ'},
    {U'ó', U'o', U'o'},
    {U'ù', U'u', U'u'},
}};

const AccentRow* accentRow(char32_t c)
{
    for (const AccentRow& row : accentTable) {
        if (row.accented == c)
            return &row;
    }
    return nullptr;
}

bool isVowel(char32_t c)
{
    return std::u32string_view(U"aɑeɛiɪoɔuʊ").find(c) != std::u32string_view::npos;
}

// Accepts either quality of the plain vowel: the bridge saw the word without its accent, so its
// "e" or "ɛ" says nothing about the right one.
bool realises(char32_t phoneme, char32_t plain)
{
    switch (plain) {
    case U'a':
        return phoneme == U'a' || phoneme == U'ɑ';
    case U'e':
        return phoneme == U'e' || phoneme == U'ɛ';
    case U'i':
        return phoneme == U'i' || phoneme == U'ɪ';
    case U'o':
        return phoneme == U'o' || phoneme == U'ɔ';
    case U'u':
        return phoneme == U'u' || phoneme == U'ʊ';
    default:
        return false;
    }
}

} // namespace

Result<QString, OptionalSpeechError> GoruutPhonemeRewrites::validatePhonemes(const QString& phonemes,
                                                                             const GoruutLexicon& lexicon)
{
    // Decomposing first lets the rewrites below match a base letter followed by its mark. It also
    // means a precomposed symbol is tested against the allowed set as separate scalars.
    QString text = canonicalDecomposition(phonemes);
    text.replace(u'g', QChar(0x0261));
    if (lexicon.modelKind == GoruutModelKind::kokoro) {
        // Affricates of two or three scalars become one symbol: "t͡ʃ" and "tʃ" both give "ʧ".
        static const std::array<std::pair<QString, QString>, 8> kokoro{{
            {QStringLiteral("t͡ʃ"), QStringLiteral("ʧ")},
            {QStringLiteral("d͡ʒ"), QStringLiteral("ʤ")},
            {QStringLiteral("tʃ"), QStringLiteral("ʧ")},
            {QStringLiteral("dʒ"), QStringLiteral("ʤ")},
            {QStringLiteral("t͡s"), QStringLiteral("ʦ")},
            {QStringLiteral("d͡z"), QStringLiteral("ʣ")},
            {QStringLiteral("g"), QStringLiteral("ɡ")},
            {QStringLiteral("ɫ"), QStringLiteral("l")},
        }};
        for (const auto& [from, to] : kokoro)
            text.replace(from, to);
        // Reduces Hindi detail to plainer symbols: "d̪ʱ" loses the dental mark and changes its
        // aspiration sign, giving "dʰ".
        if (lexicon.locale == u"hi-IN") {
            text.replace(QStringLiteral("a\u0308"), QStringLiteral("a"));
            text.remove(QChar(0x032A));
            text.remove(QChar(0x031A));
            text.replace(QChar(0x0266), u'h');
            text.replace(QChar(0x02B1), QChar(0x02B0));
            text.replace(QChar(0x0253), u'b');
        }
    }
    if (lexicon.locale == u"uk-UA") {
        // A non-syllabic vowel becomes a glide, so "au̯" gives "aw".
        text.replace(QStringLiteral("u\u032F"), QStringLiteral("w"));
        text.replace(QStringLiteral("i\u032F"), QStringLiteral("j"));
        text.remove(QChar(0x032A));
    }
    // Measured after the rewrites, which can shorten the text or even empty it.
    const qsizetype scalars = scalarCount(text);
    if (scalars == 0 || scalars > maximumScalars || !lexicon.allows(text))
        return fail(refused);
    return text;
}

std::optional<ItalianFinalAccent> GoruutPhonemeRewrites::italianAccents(const QString& word)
{
    // Composition makes an accented vowel one scalar, so "a" with a combining grave is found in
    // the table as well.
    std::u32string scalars = canonicalComposition(word).toStdU32String();
    if (scalars.size() < 2)
        return std::nullopt;
    const AccentRow* last = accentRow(scalars.back());
    if (last == nullptr)
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < scalars.size(); ++i) {
        if (accentRow(scalars[i]) != nullptr)
            return std::nullopt;
    }
    // "perché" gives "perche", 'e' and 'e'; "caffè" gives "caffe", 'e' and 'ɛ'.
    scalars.back() = last->plain;
    return ItalianFinalAccent{QString::fromStdU32String(scalars), last->plain, last->stressed};
}

// Moves the stress to the final vowel. With 'a' and 'a', "ʧˈitːa" first loses its mark, then its
// last vowel, and ends as "ʧitːˈa".
Result<QString, OptionalSpeechError> GoruutPhonemeRewrites::placeStressMarks(const QString& phonemes,
                                                                             char32_t plainVowel,
                                                                             char32_t stressedPhoneme)
{
    std::u32string kept;
    for (const char32_t c : phonemes.toStdU32String()) {
        if (c == 0x02C8 || c == 0x02CC)
            continue;
        // Length is dropped after a vowel but kept after a consonant, where it marks a double
        // consonant as in "tː".
        if (c == 0x02D0 && !kept.empty() && isVowel(kept.back()))
            continue;
        kept.push_back(c);
    }
    // If the answer does not end in the expected vowel, there is no place for the stress and the
    // word is refused.
    if (kept.empty() || !realises(kept.back(), plainVowel))
        return fail(refused);
    kept.pop_back();
    // The remaining vowels are now unstressed, and standard Italian has open e and o only under
    // stress.
    for (char32_t& c : kept) {
        if (c == U'ɛ')
            c = U'e';
        else if (c == U'ɔ')
            c = U'o';
    }
    kept.push_back(0x02C8);
    kept.push_back(stressedPhoneme);
    return QString::fromStdU32String(kept);
}

} // namespace lumavoce
