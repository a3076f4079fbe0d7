#include "pronunciation/english/g2p/word_parts.h"

#include "pronunciation/english/tokens/character_walk.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace lumavoce {

namespace {

const QChar primary(0x02C8);
const QChar secondary(0x02CC);

// Exemplar pairs: the affixed word and its base, both dictionary words whose readings line up;
// the first pair of an affix that lines up in the dialect gives its sound. Bases that begin with
// a consonant keep a British «hyper» or «counter» free of a linking «r».
struct Exemplar {
    const char* affix;
    const char* word;
    const char* base;
};

constexpr Exemplar prefixExemplars[] = {
    {"un", "unhappy", "happy"},
    {"re", "retell", "tell"},
    {"dis", "dislike", "like"},
    {"mis", "misplace", "place"},
    {"non", "nonstop", "stop"},
    {"hyper", "hypersensitive", "sensitive"},
    {"hyper", "hyperactive", "active"},
    {"over", "overcome", "come"},
    {"out", "outrun", "run"},
    {"counter", "counterpart", "part"},
    {"under", "underline", "line"},
    {"inter", "interchange", "change"},
    {"super", "superstar", "star"},
    {"sub", "subway", "way"},
    {"anti", "antibody", "body"},
    {"semi", "semifinal", "final"},
    {"multi", "multicolored", "colored"},
};

constexpr Exemplar suffixExemplars[] = {
    {"ness", "kindness", "kind"},   {"less", "helpless", "help"},   {"ful", "helpful", "help"},
    {"ment", "payment", "pay"},     {"able", "washable", "wash"},   {"ship", "friendship", "friend"},
    {"hood", "childhood", "child"}, {"ly", "quickly", "quick"},     {"dom", "freedom", "free"},
    {"ish", "childish", "child"},   {"like", "childlike", "child"}, {"wise", "clockwise", "clock"},
    {"ward", "homeward", "home"},   {"ist", "tourist", "tour"},
};

bool isStressMark(QChar c)
{
    return c == primary || c == secondary;
}

QString withoutStress(const QString& phonemes)
{
    QString plain = phonemes;
    plain.remove(primary).remove(secondary);
    return plain;
}

// Primary stress becomes secondary.
QString demoted(QString phonemes)
{
    return phonemes.replace(primary, secondary);
}

// The part of `word`'s reading before (prefix) or after (suffix) `base`'s reading, compared
// without stress marks; absent when the base's sound is not at that end.
std::optional<QString> affixSound(const QString& word, const QString& base, bool prefix)
{
    const QString plainWord = withoutStress(word);
    const QString plainBase = withoutStress(base);
    if (plainBase.isEmpty() || plainWord.size() <= plainBase.size())
        return std::nullopt;
    if (prefix ? !plainWord.endsWith(plainBase) : !plainWord.startsWith(plainBase))
        return std::nullopt;
    // The plain position where the affix ends (prefix) or starts (suffix), mapped back onto the
    // marked reading.
    const qsizetype boundary = prefix ? plainWord.size() - plainBase.size() : plainBase.size();
    qsizetype plainSeen = 0;
    qsizetype at = 0;
    for (; at < word.size() && plainSeen < boundary; ++at) {
        if (!isStressMark(word[at]))
            ++plainSeen;
    }
    if (prefix) {
        // A mark right before the base belongs to it.
        while (at > 0 && isStressMark(word[at - 1]))
            --at;
        return word.left(at);
    }
    return word.mid(at);
}

bool isVowelLetter(QChar c)
{
    return QStringView(u"aeiouy").contains(c.toLower());
}

// Where to cut a run into pieces of four to twelve letters, each about as long as the others:
// before a consonant that follows a vowel and precedes one (the start of a syllable), nearest the
// even cut.
std::vector<qsizetype> syllableCuts(const QString& run)
{
    constexpr qsizetype shortest = 4;
    constexpr qsizetype longest = WordParts::longestSpelledRun;
    std::vector<qsizetype> cuts;
    qsizetype from = 0;
    while (run.size() - from > longest) {
        const qsizetype rest = run.size() - from;
        const qsizetype pieces = (rest + 9) / 10;
        const qsizetype even = from + (rest + pieces - 1) / pieces;
        const qsizetype lowest = std::max(from + shortest, even - 3);
        const qsizetype highest = std::min({from + longest, even + 3, run.size() - shortest});
        qsizetype cut = std::clamp(even, lowest, highest);
        for (qsizetype distance = 0; distance <= 3; ++distance) {
            const auto syllableStart = [&](qsizetype at) {
                return at >= lowest && at <= highest && isVowelLetter(run[at - 1]) && !isVowelLetter(run[at])
                    && isVowelLetter(run[at + 1]);
            };
            if (syllableStart(even - distance)) {
                cut = even - distance;
                break;
            }
            if (syllableStart(even + distance)) {
                cut = even + distance;
                break;
            }
        }
        cuts.push_back(cut);
        from = cut;
    }
    return cuts;
}

} // namespace

struct WordParts::Piece {
    enum class Kind { prefix, word, suffix, spelled };
    Kind kind = Kind::spelled;
    qsizetype start = 0;
    qsizetype end = 0;
    QString phonemes; // empty for a spelled run until it is spelled
};

WordParts::WordParts(const Lexicon& lexicon)
    : m_lexicon(lexicon)
{
    const auto entry = [&](const char* word) {
        return m_lexicon.lookupEntry(QString::fromLatin1(word), std::nullopt, std::nullopt, std::nullopt).phonemes;
    };
    const auto derive = [&](const Exemplar* first, const Exemplar* last, bool prefix, QHash<QString, QString>& into) {
        for (const Exemplar* exemplar = first; exemplar != last; ++exemplar) {
            if (into.contains(QString::fromLatin1(exemplar->affix)))
                continue;
            const auto word = entry(exemplar->word);
            const auto base = entry(exemplar->base);
            if (!word || !base)
                continue;
            if (const auto sound = affixSound(*word, *base, prefix); sound && !withoutStress(*sound).isEmpty())
                into.insert(QString::fromLatin1(exemplar->affix), prefix ? demoted(*sound) : *sound);
        }
    };
    derive(std::begin(prefixExemplars), std::end(prefixExemplars), true, m_prefixes);
    derive(std::begin(suffixExemplars), std::end(suffixExemplars), false, m_suffixes);
}

std::optional<QString> WordParts::known(const QString& piece) const
{
    // Short words are too often met by chance inside a longer one («est», «doc»), and the
    // secondary dictionary holds many short names; its longer words are fair parts («putdown»).
    if (piece.size() < shortestWordPart)
        return std::nullopt;
    if (m_lexicon.golds.contains(piece) || (piece.size() >= shortestSecondaryPart && m_lexicon.silvers.contains(piece)))
        return m_lexicon.lookupEntry(piece, std::nullopt, std::nullopt, std::nullopt).phonemes;
    for (const auto stem : {&Lexicon::stemS, &Lexicon::stemEd, &Lexicon::stemIng}) {
        const LexiconResult derived = (m_lexicon.*stem)(piece, std::nullopt, std::nullopt, std::nullopt);
        if (derived.found() && derived.rating == 4)
            return derived.phonemes;
    }
    return std::nullopt;
}

std::optional<QString> WordParts::spellRun(const QString& run, const Speller& spell) const
{
    if (run.size() <= longestSpelledRun)
        return spell(run);
    QString phonemes;
    qsizetype from = 0;
    std::vector<qsizetype> cuts = syllableCuts(run);
    cuts.push_back(run.size());
    for (const qsizetype cut : cuts) {
        const auto piece = spell(run.mid(from, cut - from));
        if (!piece)
            return std::nullopt;
        phonemes += from == 0 ? *piece : demoted(*piece);
        from = cut;
    }
    return phonemes;
}

std::optional<QString> WordParts::read(const QString& word, const Speller& spell) const
{
    if (word.size() < minimumLetters || !isAsciiLetters(word))
        return spellRun(word, spell);
    const QString lower = word.toLower();
    const qsizetype n = lower.size();

    // Cheapest reading of each prefix of the word: known parts cost little, a longer known part
    // less than two short ones, and every letter left to the speller a lot.
    constexpr int unreachable = std::numeric_limits<int>::max();
    constexpr int letterCost = 10;
    constexpr qsizetype shortestSpelledRun = 4;
    struct Step {
        int cost = unreachable;
        qsizetype from = -1;
        Piece::Kind kind = Piece::Kind::spelled;
        QString phonemes;
    };
    std::vector<Step> best(size_t(n) + 1);
    best[0].cost = 0;
    for (qsizetype start = 0; start < n; ++start) {
        const Step& here = best[size_t(start)];
        if (here.cost == unreachable)
            continue;
        const bool afterPrefixes = start == 0 || here.kind == Piece::Kind::prefix;
        const auto offer = [&](qsizetype end, int cost, Piece::Kind kind, const QString& phonemes) {
            Step& there = best[size_t(end)];
            if (here.cost + cost < there.cost)
                there = {here.cost + cost, start, kind, phonemes};
        };
        for (qsizetype end = start + 1; end <= n; ++end) {
            const qsizetype length = end - start;
            if (length >= 2 && end < n && afterPrefixes) {
                if (const auto found = m_prefixes.constFind(lower.mid(start, length)); found != m_prefixes.constEnd())
                    offer(end, 3, Piece::Kind::prefix, *found);
            }
            if (length >= 2 && start > 0) {
                if (const auto found = m_suffixes.constFind(lower.mid(start, length));
                    found != m_suffixes.constEnd() && (end == n || m_suffixes.contains(lower.mid(end))))
                    offer(end, 3, Piece::Kind::suffix, *found);
            }
            if (length < n) {
                if (const auto phonemes = known(lower.mid(start, length)))
                    offer(end, 4, Piece::Kind::word, *phonemes);
            }
            // A run of a few letters spelled on its own would be noise («K», «rel»).
            if ((here.kind != Piece::Kind::spelled || start == 0) && length >= shortestSpelledRun)
                offer(end, letterCost * int(length) + letterCost, Piece::Kind::spelled, QString());
        }
    }

    if (best[size_t(n)].cost == unreachable)
        return spellRun(word, spell);
    std::vector<Piece> pieces;
    for (qsizetype end = n; end > 0;) {
        const Step& step = best[size_t(end)];
        pieces.insert(pieces.begin(), Piece{step.kind, step.from, end, step.phonemes});
        end = step.from;
    }
    qsizetype knownLetters = 0;
    for (const Piece& piece : pieces) {
        if (piece.kind != Piece::Kind::spelled)
            knownLetters += piece.end - piece.start;
    }
    // Parts that cover too little would only break a name or a coinage the speller reads whole.
    if (pieces.size() < 2 || knownLetters * 10 < n * 6)
        return spellRun(word, spell);

    QString phonemes;
    bool headTaken = false;
    for (const Piece& piece : pieces) {
        QString sound = piece.phonemes;
        if (piece.kind == Piece::Kind::spelled) {
            const auto spelled = spellRun(word.mid(piece.start, piece.end - piece.start), spell);
            if (!spelled)
                return std::nullopt;
            sound = *spelled;
        }
        const bool head = !headTaken && piece.kind == Piece::Kind::word;
        headTaken = headTaken || head;
        phonemes += head ? sound : demoted(sound);
    }
    return phonemes;
}

} // namespace lumavoce
