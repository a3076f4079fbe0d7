#include "pronunciation/english/g2p/heteronym_reading.h"

#include "pronunciation/english/g2p/token_neighbourhood.h"
#include "pronunciation/english/lexicon/lexicon.h"
#include "pronunciation/english/tokens/english_vocabulary.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace lumavoce {

using namespace token_neighbourhood;

namespace {

struct WordSets {
    // Words after which a verb stands in its base form.
    QSet<QString> baseFormGovernors =
        wordSet({"to",     "will",   "would",    "shall",     "should",  "can",     "could",  "may",    "might",
                 "must",   "do",     "does",     "did",       "don't",   "doesn't", "didn't", "won't",  "wouldn't",
                 "can't",  "cannot", "couldn't", "shouldn't", "mustn't", "let",     "let's",  "please", "i'll",
                 "you'll", "we'll",  "they'll",  "he'll",     "she'll",  "i'd",     "you'd",  "we'd",   "they'd"});
    QSet<QString> haveForms = wordSet({"have", "has", "had", "having", "i've", "you've", "we've", "they've", "'ve"});
    QSet<QString> beForms =
        wordSet({"am",    "is",     "are", "was",    "were",  "be",      "been",  "being",  "it's",   "he's",
                 "she's", "that's", "i'm", "you're", "we're", "they're", "isn't", "wasn't", "aren't", "weren't"});
    QSet<QString> goForms = wordSet({"go", "goes", "went", "going", "gone"});
    QSet<QString> subjectPronouns = wordSet({"i", "you", "we", "they"});
    QSet<QString> singularSubjects = wordSet({"he", "she", "it", "who", "that", "which", "one", "this"});
    QSet<QString> determiners =
        wordSet({"a",    "an",   "the", "this",    "that", "these", "those", "my",    "your", "his",
                 "her",  "its",  "our", "their",   "some", "any",   "no",    "every", "each", "another",
                 "many", "much", "few", "several", "such", "what",  "whose", "which"});
    QSet<QString> objectStarts = wordSet({"a",   "an",   "the", "this",  "that",  "these", "those", "my",  "your",
                                          "his", "her",  "its", "our",   "their", "it",    "them",  "him", "me",
                                          "us",  "some", "any", "every", "each",  "all",   "both",  "up",  "down"});
    QSet<QString> prepositions = wordSet({"of", "in", "for", "with", "at", "on", "into", "from", "by", "without",
                                          "under", "about", "beyond", "after", "before"});
    QSet<QString> pastTimes = wordSet({"yesterday", "ago", "last", "earlier", "previously", "formerly"});
    QSet<QString> irregularPasts =
        wordSet({"was",    "were",   "had",     "did",    "said",  "went",   "came",   "saw",    "took",   "got",
                 "made",   "knew",   "thought", "told",   "found", "gave",   "felt",   "left",   "kept",   "began",
                 "stood",  "heard",  "brought", "wrote",  "sat",   "ran",    "spoke",  "met",    "held",   "sent",
                 "fell",   "lay",    "rose",    "drew",   "grew",  "threw",  "flew",   "wore",   "chose",  "broke",
                 "ate",    "drank",  "sang",    "won",    "lost",  "paid",   "sold",   "bought", "caught", "taught",
                 "fought", "meant",  "slept",   "spent",  "built", "became", "forgot", "shook",  "woke",   "rode",
                 "drove",  "smiled", "looked",  "turned", "asked", "seemed", "wanted", "opened", "closed", "walked"});
    // Nouns that make the metal of «lead» («a lead pipe»).
    QSet<QString> metalNouns =
        wordSet({"pipe",    "pipes",     "paint",    "poisoning", "pencil", "pencils", "weight", "weights", "shot",
                 "crystal", "mine",      "mines",    "ore",       "roof",   "roofs",   "sinker", "sinkers", "acetate",
                 "oxide",   "soldier",   "soldiers", "piping",    "sheet",  "sheets",  "lining", "alloy",   "bullet",
                 "bullets", "shielding", "apron",    "content",   "levels", "glass",   "type",   "seal",    "casket"});
    // Words that follow the verb «live» («live in», «live alone»), not a noun it describes.
    QSet<QString> afterLiveVerb =
        wordSet({"in",    "on",       "at",         "with",      "here",   "there",    "near",    "alone",
                 "by",    "across",   "next",       "nearby",    "abroad", "together", "happily", "far",
                 "off",   "upstairs", "downstairs", "somewhere", "inside", "outside",  "among",   "under",
                 "above", "below",    "beside",     "beyond",    "close",  "quietly",  "well",    "long"});
    QSet<QString> windingPaths = wordSet({"through", "around", "along", "up", "down", "round", "past", "across",
                                          "between", "toward", "towards", "its", "back", "away", "into", "over"});
    QSet<QString> rippingParticles =
        wordSet({"up", "down", "apart", "off", "open", "away", "into", "through", "at", "out"});
    QSet<QString> closingTimes = wordSet({"at", "on", "early", "late", "down", "soon", "for", "tomorrow", "today",
                                          "tonight", "now", "its", "their", "his", "her", "the", "in"});
    // Nouns that make «minute» the unit of time («the minute hand»).
    QSet<QString> minuteNouns =
        wordSet({"hand",    "hands", "walk",     "drive",     "ride",  "break",   "mark",  "silence", "delay",
                 "warning", "timer", "interval", "intervals", "man",   "men",     "steak", "book",    "books",
                 "glass",   "gun",   "meeting",  "meetings",  "read",  "later",   "ago",   "counts",  "passed",
                 "left",    "long",  "video",    "segment",   "drill", "session", "rest"});
    QSet<QString> degreeWords = wordSet({"so", "very", "too", "most", "quite", "rather", "extremely", "really"});
};

const WordSets& sets()
{
    static const WordSets table;
    return table;
}

// What stands around the heteronym at `index`.
struct Surroundings {
    const TokenList& tokens;
    size_t index;
    bool british;
    const MToken* before;   // the word right before, or null
    QString beforeWord;     // its lower case, or empty
    const MToken* governor; // the word before, past adverbs
    QString governorWord;
    const MToken* after; // the word right after, or null
    QString afterWord;
    bool sentenceStart;

    Surroundings(const TokenList& list, size_t at, bool isBritish)
        : tokens(list)
        , index(at)
        , british(isBritish)
        , before(wordBefore(list, at))
        , beforeWord(before ? lowered(*before) : QString())
        , governor(wordBeforeAdverbs(list, at))
        , governorWord(governor ? lowered(*governor) : QString())
        , after(wordAfter(list, at))
        , afterWord(after ? lowered(*after) : QString())
        , sentenceStart(startsSentence(list, at))
    {
    }

    bool beforeIsDeterminer() const
    {
        return before && (sets().determiners.contains(beforeWord) || before->tag == NLTag::determiner);
    }
    bool beforeIsModifier() const
    {
        return beforeIsDeterminer() || (before && (before->tag == NLTag::adjective || before->tag == NLTag::number))
            || beforeWord.endsWith(QLatin1String("'s"));
    }
    bool afterIsObject() const { return after && sets().objectStarts.contains(afterWord); }
    bool afterIsNoun() const { return after && after->tag == NLTag::noun; }

    // A verb in its base form: governed by «to», a modal or «do», with «I», «you», «we» or
    // «they» as subject, or opening an imperative («Close the door»).
    bool verbCue() const
    {
        return sets().baseFormGovernors.contains(governorWord) || sets().subjectPronouns.contains(governorWord)
            || (sentenceStart && afterIsObject());
    }
    bool singularSubjectBefore() const { return sets().singularSubjects.contains(governorWord); }
    // The word before is a noun that may be the verb's subject («the road winds»).
    bool nounSubjectBefore() const { return before && before->tag == NLTag::noun && !beforeIsDeterminer(); }
};

// The reading a heteronym gets: the entry of a word the dictionaries read with its sound in both
// dialects (past «read» as «red»), or its own tagged entry under a class, with an ending added
// as the lexicon adds it. An empty word keeps the token's own lookup.
struct Choice {
    enum class Ending { none, s, d };
    QString word;
    std::optional<NLTag> tag;
    Ending ending = Ending::none;
};

Choice soundsAs(const char* word, Choice::Ending ending = Choice::Ending::none)
{
    return {QString::fromLatin1(word), std::nullopt, ending};
}

Choice tagged(const char* word, NLTag tag, Choice::Ending ending = Choice::Ending::none)
{
    return {QString::fromLatin1(word), tag, ending};
}

bool sentenceIsPast(const Surroundings& s)
{
    const SentenceSpan span = sentenceAround(s.tokens, s.index);
    for (size_t at = span.first; at <= span.last; ++at) {
        if (at == s.index)
            continue;
        const MToken& token = *s.tokens[at];
        if (!isWord(token))
            continue;
        const QString word = lowered(token);
        if (sets().pastTimes.contains(word) || sets().irregularPasts.contains(word))
            return true;
        if (token.tag == NLTag::verb && word.size() > 3 && word.endsWith(QLatin1String("ed"))
            && !word.endsWith(QLatin1String("eed")))
            return true;
    }
    return false;
}

Choice readRead(const Surroundings& s)
{
    const Choice past = soundsAs("red");
    const Choice present = soundsAs("reed");
    if (sets().haveForms.contains(s.governorWord) || sets().beForms.contains(s.governorWord))
        return past; // «have read», «was read»
    if (sets().baseFormGovernors.contains(s.governorWord) || s.beforeIsModifier() || s.sentenceStart)
        return present; // «will read», «a good read», «Read it aloud»
    if (s.governorWord.endsWith(QLatin1String("'ve")) || s.governorWord.endsWith(QLatin1String("'d")))
        return past;
    // «She read», «Anna read»: a third-person present would be «reads».
    if (s.singularSubjectBefore() || (s.governor && s.governor->tag == NLTag::noun && !s.governorWord.endsWith(u's')))
        return past;
    return sentenceIsPast(s) ? past : present;
}

Choice readLead(const Surroundings& s)
{
    const Choice metal = soundsAs("led");
    const Choice guide = soundsAs("leed");
    if (sets().metalNouns.contains(s.afterWord))
        return metal;
    const bool nounPhraseEnds = !s.after || s.after->tag == NLTag::conjunction || s.after->tag == NLTag::preposition;
    if ((s.beforeWord == QLatin1String("of") || s.beforeWord == QLatin1String("with")
         || s.beforeWord == QLatin1String("molten"))
        && nounPhraseEnds)
        return metal; // «made of lead», «lined with lead»
    return guide;
}

Choice readLive(const Surroundings& s)
{
    const Choice verb = soundsAs("liv");
    const Choice adjective = {}; // the entry: «live» is read as in «alive»
    if (s.verbCue())
        return verb;
    if (s.beforeIsDeterminer() || (s.afterIsNoun() && !sets().afterLiveVerb.contains(s.afterWord)))
        return adjective; // «a live wire», «live music»
    if ((sets().beForms.contains(s.governorWord) || sets().goForms.contains(s.governorWord))
        && (!s.after || s.after->tag == NLTag::preposition || s.after->tag == NLTag::adverb))
        return adjective; // «the show is live», «we went live on air»
    return verb;
}

Choice readLives(const Surroundings& s)
{
    const Choice noun = soundsAs("lives'"); // the plural possessive: «lives» of «life»
    const Choice verb = soundsAs("liv", Choice::Ending::s);
    if (s.beforeIsModifier() || (s.before && s.before->tag == NLTag::verb))
        return noun; // «their lives», «nine lives», «saved lives»
    if (s.singularSubjectBefore() || (s.nounSubjectBefore() && sets().afterLiveVerb.contains(s.afterWord)))
        return verb; // «she lives», «the cat lives in»
    return noun;
}

Choice readWind(const Surroundings& s)
{
    const Choice verb = soundsAs("wined");
    const Choice air = soundsAs("winn", Choice::Ending::d); // «winn» with «d»: the wind that blows
    if (s.verbCue())
        return verb;
    if ((s.afterWord == QLatin1String("up") || s.afterWord == QLatin1String("down")) && !s.beforeIsModifier())
        return verb; // «to wind up», «wind down the window»
    return air;
}

Choice readWinds(const Surroundings& s)
{
    if (s.singularSubjectBefore() || (s.nounSubjectBefore() && sets().windingPaths.contains(s.afterWord)))
        return soundsAs("wined", Choice::Ending::s); // «the road winds through»
    return {};
}

Choice readTear(const Surroundings& s)
{
    const Choice rip = s.british ? soundsAs("teare") : Choice{}; // the American entry rips
    const Choice drop = soundsAs("tier");
    if (s.verbCue())
        return rip;
    if (sets().rippingParticles.contains(s.afterWord) && !s.beforeIsModifier())
        return rip; // «tear up the letter»
    if (s.beforeWord == QLatin1String("and") && s.index >= 2) {
        const MToken* wear = wordBefore(s.tokens, s.index - 1);
        if (wear && lowered(*wear) == QLatin1String("wear"))
            return rip;
    }
    return drop;
}

Choice readTears(const Surroundings& s)
{
    if (s.singularSubjectBefore() || (s.nounSubjectBefore() && s.afterIsObject()))
        return s.british ? soundsAs("teare", Choice::Ending::s) : Choice{}; // «he tears the page»
    return soundsAs("tiers");
}

Choice readClose(const Surroundings& s)
{
    const Choice verb = tagged("close", NLTag::verb);
    if (s.verbCue())
        return verb;
    if (s.nounSubjectBefore() && sets().closingTimes.contains(s.afterWord))
        return verb; // «the shops close at five»
    if (s.beforeIsDeterminer() && (!s.after || s.afterWord == QLatin1String("of")))
        return verb; // the noun «the close of day», «came to a close»: its sound is the verb's
    return tagged("close", NLTag::adjective);
}

Choice readUse(const Surroundings& s)
{
    const bool governed = s.beforeIsModifier() || sets().prepositions.contains(s.beforeWord);
    if (s.verbCue() || (s.afterIsObject() && !governed))
        return soundsAs("ewes"); // the verb sounds as «ewes»
    return {};
}

Choice readUses(const Surroundings& s)
{
    if (s.singularSubjectBefore() || (s.afterIsObject() && !s.beforeIsModifier()))
        return soundsAs("ewes", Choice::Ending::s);
    return {};
}

// «present», «object», «record» and their plurals: verb or noun by the words around them.
Choice readStressShift(const Surroundings& s, const char* singular, bool plural, bool objectsTo)
{
    const Choice::Ending ending = plural ? Choice::Ending::s : Choice::Ending::none;
    if (s.verbCue() || (plural && s.singularSubjectBefore()))
        return tagged(singular, NLTag::verb, ending);
    if (objectsTo && s.afterWord == QLatin1String("to") && !s.beforeIsModifier())
        return tagged(singular, NLTag::verb, ending); // «parents object to»
    if (s.beforeIsModifier() || sets().prepositions.contains(s.beforeWord))
        return tagged(singular, NLTag::noun, ending);
    return {};
}

Choice readMinute(const Surroundings& s)
{
    const bool countedBefore = s.before && (s.before->tag == NLTag::number || startsWithDigit(s.beforeWord));
    const bool describes = s.afterIsNoun() && !sets().minuteNouns.contains(s.afterWord) && !countedBefore
        && !isOneOf(s.beforeWord, {"every", "each", "this", "that", "any", "one", "last", "next"});
    if (describes || sets().degreeWords.contains(s.beforeWord) || (sets().beForms.contains(s.governorWord) && !s.after))
        return tagged("minute", NLTag::adjective); // «in minute detail», «the difference is minute»
    return tagged("minute", NLTag::noun);
}

using Rule = Choice (*)(const Surroundings&);

const QHash<QString, Rule>& rules()
{
    static const QHash<QString, Rule> table{
        {QStringLiteral("read"), &readRead},
        {QStringLiteral("lead"), &readLead},
        {QStringLiteral("live"), &readLive},
        {QStringLiteral("lives"), &readLives},
        {QStringLiteral("wind"), &readWind},
        {QStringLiteral("winds"), &readWinds},
        {QStringLiteral("tear"), &readTear},
        {QStringLiteral("tears"), &readTears},
        {QStringLiteral("close"), &readClose},
        {QStringLiteral("use"), &readUse},
        {QStringLiteral("uses"), &readUses},
        {QStringLiteral("present"), [](const Surroundings& s) { return readStressShift(s, "present", false, false); }},
        {QStringLiteral("presents"), [](const Surroundings& s) { return readStressShift(s, "present", true, false); }},
        {QStringLiteral("object"), [](const Surroundings& s) { return readStressShift(s, "object", false, true); }},
        {QStringLiteral("objects"), [](const Surroundings& s) { return readStressShift(s, "object", true, true); }},
        {QStringLiteral("record"), [](const Surroundings& s) { return readStressShift(s, "record", false, false); }},
        {QStringLiteral("records"), [](const Surroundings& s) { return readStressShift(s, "record", true, false); }},
        // The other nouns and verbs told apart by stress that the dictionaries tag.
        {QStringLiteral("permit"), [](const Surroundings& s) { return readStressShift(s, "permit", false, false); }},
        {QStringLiteral("permits"), [](const Surroundings& s) { return readStressShift(s, "permit", true, false); }},
        {QStringLiteral("project"), [](const Surroundings& s) { return readStressShift(s, "project", false, false); }},
        {QStringLiteral("projects"), [](const Surroundings& s) { return readStressShift(s, "project", true, false); }},
        {QStringLiteral("contract"),
         [](const Surroundings& s) { return readStressShift(s, "contract", false, false); }},
        {QStringLiteral("contracts"),
         [](const Surroundings& s) { return readStressShift(s, "contract", true, false); }},
        {QStringLiteral("refuse"), [](const Surroundings& s) { return readStressShift(s, "refuse", false, false); }},
        {QStringLiteral("minute"), &readMinute},
    };
    return table;
}

} // namespace

void chooseHeteronymReadings(const TokenList& tokens, const Lexicon& lexicon)
{
    const auto& table = rules();
    for (size_t index = 0; index < tokens.size(); ++index) {
        MToken& token = *tokens[index];
        if (token.text.size() < 3 || token.text.size() > 9 || token._.alias || token.phonemes)
            continue;
        if (!QStringView(u"rlwtcupomRLWTCUPOM").contains(token.text.front()))
            continue; // no heteronym of the table starts otherwise
        if (!isWord(token))
            continue;
        const bool lowerCase =
            std::none_of(token.text.cbegin(), token.text.cend(), [](QChar c) { return c.isUpper(); });
        const auto rule = table.constFind(lowerCase ? token.text : lowered(token));
        if (rule == table.constEnd())
            continue;
        const Choice choice = (*rule)(Surroundings(tokens, index, lexicon.british));
        if (choice.word.isEmpty())
            continue;
        const LexiconResult entry = lexicon.lookupEntry(choice.word, choice.tag, std::nullopt, std::nullopt);
        std::optional<QString> phonemes = entry.phonemes;
        if (choice.ending == Choice::Ending::s)
            phonemes = lexicon.appendS(phonemes);
        else if (choice.ending == Choice::Ending::d)
            phonemes = lexicon.appendEd(phonemes);
        if (!phonemes)
            continue; // a dictionary without the word: the token's own lookup reads it
        token.phonemes = phonemes;
        token._.rating = entry.rating;
        if (choice.tag)
            token.tag = choice.tag;
    }
}

} // namespace lumavoce
