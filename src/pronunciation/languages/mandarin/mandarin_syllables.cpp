/*
 * Turns tone-numbered pinyin into phoneme strings by way of a table of toneless syllables, and
 * tells for a single character whether it is Han and how it is read as punctuation. The syllable
 * table joins syllables written out whole with the pairings of initial and final that
 * finalsByInitial lists. Each template holds one "0", which the lookup replaces with the arrow of
 * the tone, so "zhong1" finds "ꭧʊ0ŋ" and gives "ꭧʊ→ŋ". Once built, the table is only read.
 */
#include "pronunciation/languages/mandarin/mandarin_syllables.h"

#include "pronunciation/languages/mandarin/mandarin_errors.h"

#include <array>
#include <utility>

namespace lumavoce::mandarin {

namespace {

// Both pointers refer to null-terminated literals, since text() reads up to the terminator. The
// row count of each array is written by hand: a count above the rows given would leave null
// pointers at the end, so change the two together.
struct Row {
    const char16_t* key;
    const char16_t* value;
};

// The full-width marks bring their own spacing: a comma or stop gets a space after it, an opening
// bracket one before it, a closing bracket one after it. The ASCII rows add none, so the spacing
// around them stays as the text has it.
constexpr std::array<std::pair<char32_t, const char16_t*>, 33> punctuationRows{{
    {0x3001, u", "},      {0xFF0C, u", "},      {0x3002, u". "},      {0xFF0E, u". "},      {0xFF01, u"! "},
    {0xFF1A, u": "},      {0xFF1B, u"; "},      {0xFF1F, u"? "},      {0x00AB, u" \u201C"}, {0x00BB, u"\u201D "},
    {0x300A, u" \u201C"}, {0x300B, u"\u201D "}, {0x300C, u" \u201C"}, {0x300D, u"\u201D "}, {0x3010, u" \u201C"},
    {0x3011, u"\u201D "}, {0xFF08, u" ("},      {0xFF09, u") "},      {0x002C, u","},       {0x002E, u"."},
    {0x0021, u"!"},       {0x003A, u":"},       {0x003B, u";"},       {0x003F, u"?"},       {0x201C, u"\u201C"},
    {0x201D, u"\u201D"},  {0x0022, u"\""},      {0x0028, u"("},       {0x0029, u")"},       {0x2026, u"\u2026"},
    {0x2014, u"\u2014"},  {0x002D, u"-"},       {0x0027, u"'"},
}};

constexpr std::array<Row, 21> initials{{
    {u"b", u"p"},    {u"p", u"pʰ"},     {u"m", u"m"},  {u"f", u"f"}, {u"d", u"t"},  {u"t", u"tʰ"}, {u"n", u"n"},
    {u"g", u"k"},    {u"k", u"kʰ"},     {u"h", u"x"},  {u"j", u"ʨ"}, {u"q", u"ʨʰ"}, {u"x", u"ɕ"},  {u"l", u"l"},
    {u"zh", u"ꭧ"}, {u"ch", u"ꭧʰ"}, {u"sh", u"ʂ"}, {u"r", u"ɻ"}, {u"z", u"ʦ"},  {u"c", u"ʦʰ"}, {u"s", u"s"},
}};

// The "0" stands after the vowels and before a closing nasal, so "ang" in tone 4 ends as "a↘ŋ".
// Each value needs exactly one: with none the tone would be lost, with two the arrow would appear
// twice.
constexpr std::array<Row, 32> finals{{
    {u"a", u"a0"},     {u"ai", u"ai0"},    {u"an", u"a0n"},    {u"ang", u"a0ŋ"},  {u"ao", u"au0"},  {u"e", u"ɤ0"},
    {u"ei", u"ei0"},   {u"en", u"ə0n"},    {u"eng", u"ə0ŋ"},   {u"o", u"wo0"},    {u"ou", u"ou0"},  {u"i", u"i0"},
    {u"ia", u"ja0"},   {u"ian", u"jɛ0n"},  {u"iang", u"ja0ŋ"}, {u"iao", u"jau0"}, {u"ie", u"je0"},  {u"in", u"i0n"},
    {u"ing", u"i0ŋ"},  {u"iong", u"jʊ0ŋ"}, {u"iu", u"jou0"},   {u"ong", u"ʊ0ŋ"},  {u"u", u"u0"},    {u"ua", u"wa0"},
    {u"uai", u"wai0"}, {u"uan", u"wa0n"},  {u"uang", u"wa0ŋ"}, {u"ui", u"wei0"},  {u"un", u"wə0n"}, {u"uo", u"wo0"},
    {u"v", u"y0"},     {u"ve", u"ɥe0"},
}};

// These syllables can't be derived from the finals: "o" alone is "ɔ0" but "wo0" after an initial,
// and "yuan" is "ɥɛ0n" where the final "uan" is "wa0n".
constexpr std::array<Row, 43> wholeSyllables{{
    {u"a", u"a0"},     {u"ai", u"ai0"},    {u"an", u"a0n"},   {u"ang", u"a0ŋ"},   {u"ao", u"au0"},    {u"e", u"ɤ0"},
    {u"ei", u"ei0"},   {u"en", u"ə0n"},    {u"eng", u"ə0ŋ"},  {u"er", u"ɚ0"},     {u"o", u"ɔ0"},      {u"ou", u"ou0"},
    {u"ê", u"ɛ0"},     {u"ya", u"ja0"},    {u"yan", u"jɛ0n"}, {u"yang", u"ja0ŋ"}, {u"yao", u"jau0"},  {u"ye", u"je0"},
    {u"yi", u"i0"},    {u"yin", u"i0n"},   {u"ying", u"i0ŋ"}, {u"yo", u"wo0"},    {u"yong", u"jʊ0ŋ"}, {u"you", u"jou0"},
    {u"yu", u"y0"},    {u"yuan", u"ɥɛ0n"}, {u"yue", u"ɥe0"},  {u"yun", u"y0n"},   {u"wa", u"wa0"},    {u"wai", u"wai0"},
    {u"wan", u"wa0n"}, {u"wang", u"wa0ŋ"}, {u"wei", u"wei0"}, {u"wen", u"wə0n"},  {u"weng", u"wə0ŋ"}, {u"wo", u"wo0"},
    {u"wong", u"ʊ0ŋ"}, {u"wu", u"u0"},     {u"m", u"m0"},     {u"n", u"n0"},      {u"ng", u"ŋ0"},     {u"hm", u"hm0"},
    {u"hng", u"hŋ0"},
}};

// The finals each consonant initial takes; every other pairing has no template.
constexpr std::array<Row, 21> finalsByInitial{{
    {u"b", u"a ai an ang ao ei en eng i ian iang iao ie in ing o ong u"},
    {u"p", u"a ai an ang ao ei en eng i ian iao ie in ing o ou u"},
    {u"m", u"a ai an ang ao e ei en eng i ian iao ie in ing iu o ou u"},
    {u"f", u"a an ang ei en eng iao o ou u"},
    {u"d", u"a ai an ang ao e ei en eng i ia ian iao ie in ing iu ong ou u uan ui un uo"},
    {u"t", u"a ai an ang ao e ei eng i ian iao ie ing ong ou u uan ui un uo"},
    {u"n", u"a ai an ang ao e ei en eng i ia ian iang iao ie in ing iu ong ou u uan un uo v ve"},
    {u"l", u"a ai an ang ao e ei en eng i ia ian iang iao ie in ing iu o ong ou u uan un uo v ve"},
    {u"g", u"a ai an ang ao e ei en eng ong ou u ua uai uan uang ui un uo"},
    {u"k", u"a ai an ang ao e ei en eng ong ou u ua uai uan uang ui un uo"},
    {u"h", u"a ai an ang ao e ei en eng ong ou u ua uai uan uang ui un uo"},
    {u"j", u"i ia ian iang iao ie in ing iong iu u uan ue un"},
    {u"q", u"i ia ian iang iao ie in ing iong iu u uan ue un"},
    {u"x", u"i ia ian iang iao ie in ing iong iu u uan ue un"},
    {u"zh", u"a ai an ang ao e ei en eng i ong ou u ua uai uan uang ui un uo"},
    {u"ch", u"a ai an ang ao e en eng i ong ou u ua uai uan uang ui un uo"},
    {u"sh", u"a ai an ang ao e ei en eng i ou u ua uai uan uang ui un uo"},
    {u"r", u"an ang ao e en eng i ong ou u ua uan ui un uo"},
    {u"z", u"a ai an ang ao e ei en eng i ong ou u uan ui un uo"},
    {u"c", u"a ai an ang ao e ei en eng i ong ou u uan ui un uo"},
    {u"s", u"a ai an ang ao e en eng i ong ou u uan ui un uo"},
}};

QString text(const char16_t* value)
{
    return QString::fromUtf16(value);
}

// The final's template after `initial`, with the retroflex and palatal overrides.
QString finalTemplate(const QString& initial, const QString& final)
{
    // z, c and s belong here too, so "zi" and "zhi" both end in "ɨ0", while "li" keeps the "i0" of
    // the table.
    static const QStringList retroflex{"zh", "ch", "sh", "r", "z", "c", "s"};
    static const QStringList palatal{"j", "q", "x"};
    if (final == u"i" && retroflex.contains(initial))
        return QStringLiteral("ɨ0");
    // After j, q and x a written u stands for ü, so "ju" ends in "y0" where "zhu" ends in "u0".
    // These checks come before the table, which would answer "u", "uan" and "un" with the other
    // vowel and has no row for "ue".
    if (palatal.contains(initial)) {
        if (final == u"u")
            return QStringLiteral("y0");
        if (final == u"ue")
            return QStringLiteral("ɥe0");
        if (final == u"uan")
            return QStringLiteral("ɥɛ0n");
        if (final == u"un")
            return QStringLiteral("y0n");
    }
    for (const Row& row : finals) {
        if (final == text(row.key))
            return text(row.value);
    }
    // An empty result would leave a template of the initial alone, with no place for the tone. A
    // final named in finalsByInitial therefore needs a row in finals or an override above.
    return {};
}

QHash<QString, QString> buildTemplates()
{
    QHash<QString, QString> templates;
    for (const Row& row : wholeSyllables)
        templates.insert(text(row.key), text(row.value));
    // insert replaces an existing value, so a syllable present in both sources would take the one
    // built here. The present rows don't overlap.
    for (const Row& row : finalsByInitial) {
        const QString initial = text(row.key);
        QString initialPhonemes;
        for (const Row& each : initials) {
            if (initial == text(each.key))
                initialPhonemes = text(each.value);
        }
        // The finals must be parted by single spaces: split keeps empty parts, so a double space
        // would add the bare initial as a syllable.
        const QStringList takes = text(row.value).split(u' ');
        for (const QString& final : takes)
            templates.insert(initial + final, initialPhonemes + finalTemplate(initial, final));
    }
    return templates;
}

QString toneMark(QChar digit)
{
    switch (digit.unicode()) {
    case u'1':
        return QStringLiteral("\u2192");
    case u'2':
        return QStringLiteral("\u2197");
    case u'3':
        return QStringLiteral("\u2193");
    case u'4':
        return QStringLiteral("\u2198");
    // Tone 5 gets no arrow, and the empty string then removes the "0": "ma5" becomes "ma".
    default:
        return {};
    }
}

} // namespace

bool isHanScalar(char32_t scalar)
{
    // U+3007 is the character 〇, which lies outside the ideograph blocks and so is tested by
    // itself.
    return (scalar >= 0x3400 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF)
        || (scalar >= 0x20000 && scalar <= 0x323AF) || scalar == 0x3007;
}

std::optional<QString> punctuationReading(char32_t scalar)
{
    for (const auto& [source, reading] : punctuationRows) {
        if (source == scalar)
            return text(reading);
    }
    return std::nullopt;
}

const QHash<QString, QString>& syllableTemplates()
{
    // Each call returns this same hash, which is what lets pinyinToPhonemes compare an iterator
    // from one call with the end from another.
    static const QHash<QString, QString> templates = buildTemplates();
    return templates;
}

Result<QString, MandarinFrontendError> pinyinToPhonemes(QStringView syllable)
{
    // The error carries the syllable as the caller wrote it, with its digit and its ü.
    const auto refuse = [&] {
        return MandarinFrontendError{MandarinFrontendError::Kind::invalidPinyin, syllable.toString(), 0, 0};
    };
    // Two units are the least that can hold a base and a digit. The check also keeps back() away
    // from an empty view.
    if (syllable.size() < 2)
        return fail(refuse());
    const QChar digit = syllable.back();
    if (digit < u'1' || digit > u'5')
        return fail(refuse());
    QString base = syllable.chopped(1).toString();
    // The table spells ü as v: "lü4" becomes "lv", finds "ly0" and gives "ly↘". Lookup is
    // case-sensitive, so "Ma1" is refused.
    base.replace(QChar(0x00FC), QChar(u'v'));
    const auto found = syllableTemplates().constFind(base);
    if (found == syllableTemplates().cend())
        return fail(refuse());
    QString phonemes = *found;
    phonemes.replace(QChar(u'0'), toneMark(digit));
    return phonemes;
}

Result<QString, MandarinFrontendError> wordPhonemes(const QStringList& syllables)
{
    if (syllables.isEmpty())
        return fail(frontendError(MandarinFrontendError::Kind::emptyPronunciation));
    QString phonemes;
    // The first refused syllable ends the word, and what was joined so far is dropped. "ni3" and
    // "hao3" give "ni↓xau↓".
    for (const QString& syllable : syllables) {
        auto one = pinyinToPhonemes(syllable);
        if (!one)
            return one.failure();
        phonemes += *one;
    }
    return phonemes;
}

} // namespace lumavoce::mandarin
