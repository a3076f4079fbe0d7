/*
 * Turns a language tag, or a document's language metadata, into the words for mathematical
 * notation. The word rows and the key list are parallel arrays joined by position, and
 * mathVocabulary converts them to hashes on the first call that finds a row. A tag is
 * canonicalized, cut to its primary subtag and compared with the table, so regional variants share
 * one row. mathLanguageCode turns the resolved reading language into a code and returns it once
 * mathVocabulary confirms that the code has words. Names for variable letters come from two
 * separate tables and are not part of a vocabulary. Callers need no setup or order of calls.
 */
#include "planning/math/math_vocabulary.h"

#include "platform/language/locale_codes.h"
#include "documents/language/reading_language.h"

#include <array>

namespace lumavoce {

namespace {

// Words per key in table order, one column per language.
struct LanguageWords {
    // Compared for plain equality with the result of primaryLanguageSubtag, so a new row must
    // spell its code exactly as that function returns it; a row under any other spelling would not
    // be found.
    const char16_t* language;
    std::array<const char16_t*, 22> words;
};

// The word at index i belongs to keyNames[i], and nothing but position ties them together: index 3
// is "times", so it holds "maal" in the nl row and "mal" in the de row. A row with too few words
// still compiles and ends in null pointers, so count to 22 when adding a language. Indexes 1 and 2
// stay separate because hi, ja and zh use different words for "minus" and "negative". Rows may be
// reordered, since lookups search by code.
constexpr std::array<LanguageWords, 11> languageWords{{
    {u"en",
     {u"plus",
      u"minus",
      u"minus",
      u"multiplied by",
      u"divided by",
      u"equals",
      u"does not equal",
      u"is less than",
      u"is greater than",
      u"is less than or equal to",
      u"is greater than or equal to",
      u"is approximately equal to",
      u"plus or minus",
      u"square root of",
      u"squared",
      u"cubed",
      u"to the power of",
      u"open parenthesis",
      u"close parenthesis",
      u"",
      u"pi",
      u"infinity"}},
    {u"nl",
     {u"plus",
      u"min",
      u"min",
      u"maal",
      u"gedeeld door",
      u"is gelijk aan",
      u"is niet gelijk aan",
      u"is kleiner dan",
      u"is groter dan",
      u"is kleiner dan of gelijk aan",
      u"is groter dan of gelijk aan",
      u"is ongeveer gelijk aan",
      u"plus of min",
      u"vierkantswortel van",
      u"in het kwadraat",
      u"tot de derde macht",
      u"tot de macht",
      u"haakje openen",
      u"haakje sluiten",
      u"",
      u"pi",
      u"oneindig"}},
    {u"fr",
     {u"plus",
      u"moins",
      u"moins",
      u"multiplié par",
      u"divisé par",
      u"égale",
      u"est différent de",
      u"est inférieur à",
      u"est supérieur à",
      u"est inférieur ou égal à",
      u"est supérieur ou égal à",
      u"est approximativement égal à",
      u"plus ou moins",
      u"racine carrée de",
      u"au carré",
      u"au cube",
      u"à la puissance",
      u"parenthèse ouvrante",
      u"parenthèse fermante",
      u"",
      u"pi",
      u"infini"}},
    {u"hi",
     {u"जमा",
      u"घटा",
      u"ऋण",
      u"गुणा",
      u"बटा",
      u"बराबर",
      u"बराबर नहीं",
      u"छोटा है",
      u"बड़ा है",
      u"छोटा या बराबर है",
      u"बड़ा या बराबर है",
      u"लगभग बराबर",
      u"धन या ऋण",
      u"वर्गमूल",
      u"का वर्ग",
      u"का घन",
      u"की घात",
      u"कोष्ठक खोलें",
      u"कोष्ठक बंद करें",
      u"",
      u"पाई",
      u"अनंत"}},
    {u"de",
     {u"plus",
      u"minus",
      u"minus",
      u"mal",
      u"geteilt durch",
      u"ist gleich",
      u"ist ungleich",
      u"ist kleiner als",
      u"ist größer als",
      u"ist kleiner oder gleich",
      u"ist größer oder gleich",
      u"ist ungefähr gleich",
      u"plus oder minus",
      u"Wurzel aus",
      u"zum Quadrat",
      u"hoch drei",
      u"hoch",
      u"Klammer auf",
      u"Klammer zu",
      u"",
      u"Pi",
      u"unendlich"}},
    {u"it",
     {u"più",
      u"meno",
      u"meno",
      u"per",
      u"diviso",
      u"è uguale a",
      u"è diverso da",
      u"è minore di",
      u"è maggiore di",
      u"è minore o uguale a",
      u"è maggiore o uguale a",
      u"è approssimativamente uguale a",
      u"più o meno",
      u"radice quadrata di",
      u"al quadrato",
      u"al cubo",
      u"elevato a",
      u"parentesi aperta",
      u"parentesi chiusa",
      u"",
      u"pi",
      u"infinito"}},
    {u"ja",
     {u"たす",
      u"ひく",
      u"マイナス",
      u"かける",
      u"わる",
      u"イコール",
      u"ノットイコール",
      u"小なり",
      u"大なり",
      u"小なりイコール",
      u"大なりイコール",
      u"ニアリーイコール",
      u"プラスマイナス",
      u"ルート",
      u"の二乗",
      u"の三乗",
      u"の",
      u"かっこ開く",
      u"かっこ閉じる",
      u"乗",
      u"パイ",
      u"無限大"}},
    {u"zh", {u"加",   u"减",       u"负",       u"乘以",   u"除以",   u"等于",  u"不等于", u"小于",
             u"大于", u"小于等于", u"大于等于", u"约等于", u"正负",   u"根号",  u"的平方", u"的立方",
             u"的",   u"左括号",   u"右括号",   u"次方",   u"圆周率", u"无穷大"}},
    {u"pt",
     {u"mais",
      u"menos",
      u"menos",
      u"vezes",
      u"dividido por",
      u"é igual a",
      u"é diferente de",
      u"é menor que",
      u"é maior que",
      u"é menor ou igual a",
      u"é maior ou igual a",
      u"é aproximadamente igual a",
      u"mais ou menos",
      u"raiz quadrada de",
      u"ao quadrado",
      u"ao cubo",
      u"elevado a",
      u"abre parênteses",
      u"fecha parênteses",
      u"",
      u"pi",
      u"infinito"}},
    {u"es",
     {u"más",
      u"menos",
      u"menos",
      u"por",
      u"dividido entre",
      u"es igual a",
      u"es distinto de",
      u"es menor que",
      u"es mayor que",
      u"es menor o igual que",
      u"es mayor o igual que",
      u"es aproximadamente igual a",
      u"más o menos",
      u"raíz cuadrada de",
      u"al cuadrado",
      u"al cubo",
      u"elevado a",
      u"abre paréntesis",
      u"cierra paréntesis",
      u"",
      u"pi",
      u"infinito"}},
    {u"uk",
     {u"плюс",
      u"мінус",
      u"мінус",
      u"помножити на",
      u"поділити на",
      u"дорівнює",
      u"не дорівнює",
      u"менше ніж",
      u"більше ніж",
      u"менше або дорівнює",
      u"більше або дорівнює",
      u"приблизно дорівнює",
      u"плюс або мінус",
      u"квадратний корінь з",
      u"у квадраті",
      u"у кубі",
      u"у степені",
      u"відкрити дужку",
      u"закрити дужку",
      u"",
      u"пі",
      u"нескінченність"}},
}};

// Moving or inserting a key means making the same change in all the rows of languageWords, and in
// the array sizes if the count changes. Keys must be unique: a repeated one would overwrite the
// earlier word in the hash and leave a vocabulary one entry short.
constexpr std::array<const char16_t*, 22> keyNames{
    u"plus",     u"minus",       u"negative",    u"times",           u"dividedBy",        u"equals",      u"notEqual",
    u"lessThan", u"greaterThan", u"lessOrEqual", u"greaterOrEqual",  u"approximately",    u"plusMinus",   u"squareRoot",
    u"squared",  u"cubed",       u"power",       u"openParenthesis", u"closeParenthesis", u"powerSuffix", u"pi",
    u"infinity"};

// Letter names A to Z.
constexpr std::array<const char16_t*, 26> hindiLetters{
    u"ए",  u"बी", u"सी", u"डी", u"ई",  u"एफ", u"जी", u"एच", u"आई", u"जे",    u"के",   u"एल",  u"एम",
    u"एन", u"ओ",  u"पी", u"क्यू", u"आर", u"एस", u"टी", u"यू",  u"वी", u"डब्ल्यू", u"एक्स", u"वाई", u"ज़ेड"};
// Indexed by the distance from 'A', as hindiLetters is: X is 23 and gives "ікс". The name at 22,
// for W, contains a space itself, so the text joined by spokenVariableName cannot be split on
// spaces to get the letters back.
constexpr std::array<const char16_t*, 26> ukrainianLetters{
    u"а",  u"бе", u"це", u"де", u"е",  u"еф", u"же", u"аш", u"і",  u"йот",      u"ка",  u"ель",   u"ем",
    u"ен", u"о",  u"пе", u"ку", u"ер", u"ес", u"те", u"у",  u"ве", u"дубль ве", u"ікс", u"ігрек", u"зет"};
// Finds the row by linear search and returns a pointer into languageWords, which lives as long as
// the program. mathVocabulary subtracts the table's start from this pointer, so it must not point
// to a copy. Null means a malformed tag or a language without a row.
const LanguageWords* wordsOfLanguage(const QString& languageTag)
{
    const std::optional<QString> canonical = canonicalLanguageTag(languageTag);
    if (!canonical)
        return nullptr;
    // Region and script play no part from here on: "pt-BR" and "pt-PT" both search for "pt".
    const QString primary = primaryLanguageSubtag(*canonical);
    for (const LanguageWords& entry : languageWords) {
        if (primary == QStringView(entry.language))
            return &entry;
    }
    return nullptr;
}

} // namespace

const QStringList& mathVocabularyKeys()
{
    // A function-local static is built on the first call, even when several threads arrive
    // together, and later calls return a reference to the same list.
    static const QStringList keys = [] {
        QStringList list;
        for (const char16_t* key : keyNames)
            list.append(QString::fromUtf16(key));
        return list;
    }();
    return keys;
}

// English and Mandarin map to fixed codes; other languages derive theirs from the resolved tag.
// The metadata goes to the policy even when absent, so the default language is decided there and
// not here.
std::optional<QString> mathLanguageCode(const std::optional<DocumentLanguageMetadata>& metadata)
{
    const ResolvedReadingLanguage resolved = SpeechLanguagePolicy::resolveReadingLanguage(metadata);
    std::optional<QString> code;
    switch (resolved.kind) {
    case ResolvedReadingLanguage::Kind::english:
        code = QStringLiteral("en");
        break;
    case ResolvedReadingLanguage::Kind::mandarin:
        code = QStringLiteral("zh");
        break;
    // Neither outcome names a language to speak in, so the function stops here without falling
    // back to English words.
    case ResolvedReadingLanguage::Kind::choiceRequired:
    case ResolvedReadingLanguage::Kind::unusable:
        return std::nullopt;
    case ResolvedReadingLanguage::Kind::other: {
        const std::optional<QString> canonical = canonicalLanguageTag(resolved.tag);
        if (!canonical)
            return std::nullopt;
        const QString primary = primaryLanguageSubtag(*canonical);
        // Vocabulary rows are keyed by two-letter codes, so a shorter equivalent of the primary
        // subtag is preferred. Without one the lower-cased subtag goes on unchanged, and the check
        // below decides whether it has words.
        code = twoLetterLanguageCode(primary).value_or(primary.toLower());
        break;
    }
    }
    // A code that gets past this line has a row, so passing it back to mathVocabulary yields
    // words. For example, a resolved "ja-JP" has the primary subtag "ja", which is in the table,
    // while a language without a row ends as nullopt even though it was resolved without trouble.
    // The test on code itself covers a kind that matches no case above.
    if (!code || !mathVocabulary(*code))
        return std::nullopt;
    return code;
}

std::optional<MathVocabulary> mathVocabulary(const QString& languageTag)
{
    // Looking for the row first means that a tag without words returns before the hashes are
    // built.
    const LanguageWords* entry = wordsOfLanguage(languageTag);
    if (!entry)
        return std::nullopt;
    // Built once for every language (immutable afterwards, so any thread may share them); each
    // caller gets an implicitly shared copy.
    static const std::array<MathVocabulary, languageWords.size()> vocabularies = [] {
        std::array<MathVocabulary, languageWords.size()> built;
        for (size_t language = 0; language < languageWords.size(); ++language) {
            // Room for the full key count up front keeps the hash from growing while it is filled.
            built[language].reserve(qsizetype(keyNames.size()));
            for (size_t index = 0; index < keyNames.size(); ++index)
                built[language].insert(QString::fromUtf16(keyNames[index]),
                                       QString::fromUtf16(languageWords[language].words[index]));
        }
        return built;
    }();
    // The hashes were built in row order, so the row's offset in languageWords is also its index
    // here: "pt-BR" finds the pt row, the ninth, and returns vocabularies[8]. Building them in
    // another order, or leaving out a row, would hand callers the words of a different language.
    return vocabularies[size_t(entry - languageWords.data())];
}

// Works letter by letter and gives either a name for the whole variable or nothing, so a caller
// does not receive a partly translated result.
std::optional<QString> spokenVariableName(const QString& letters, const QString& languageTag)
{
    const std::optional<QString> canonical = canonicalLanguageTag(languageTag);
    if (!canonical)
        return std::nullopt;
    const QString primary = primaryLanguageSubtag(*canonical);
    // Other languages leave the pointer null, which the next test turns into nullopt, even for
    // those that have a vocabulary.
    const std::array<const char16_t*, 26>* names = primary == u"hi" ? &hindiLetters
        : primary == u"uk"                                          ? &ukrainianLetters
                                                                    : nullptr;
    // The size counts UTF-16 units, which equals the number of letters for the ASCII input
    // accepted below.
    if (!names || letters.isEmpty() || letters.size() > 2)
        return std::nullopt;
    QStringList spoken;
    for (const QChar letter : letters) {
        const char16_t unit = letter.unicode();
        const bool ascii = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
        // One unit outside A-Z and a-z rejects the whole variable. The check also keeps the table
        // index below within 0 to 25.
        if (!ascii)
            return std::nullopt;
        // Lower-case letters come after the capitals in ASCII, so one comparison is enough once
        // the unit is known to be a letter. 'x' becomes 'X' and then index 23. Case is lost here:
        // "x" and "X" are spoken alike.
        const char16_t upper = unit >= u'a' ? char16_t(unit - u'a' + u'A') : unit;
        spoken.append(QString::fromUtf16((*names)[size_t(upper - u'A')]));
    }
    return spoken.join(u' ');
}

} // namespace lumavoce
