#include "pronunciation/english/g2p/abbreviation_reading.h"

#include "pronunciation/english/g2p/token_neighbourhood.h"

#include <QHash>

#include <optional>

namespace lumavoce {

using namespace token_neighbourhood;

namespace {

enum class Kind {
    title,        // a name follows: never a sentence end before a word
    beforeNumber, // «No. 5»: an abbreviation only before a number
    inSentence,   // «e.g.», «vs.»: never a sentence end before a word
    mayEnd,       // «etc.», «U.S.», months, street words: a sentence end before a capitalised word
    doctorOrDrive,
    saintOrStreet,
};

struct Abbreviation {
    Kind kind = Kind::mayEnd;
    QString alias;        // the word read in its place; empty: its own entry
    bool anyCase = false; // written in any letter case («etc.», «Vs.»); kept in lower case
    bool monthBesideNumber = false;
    bool letterGroups = false;
};

const QHash<QString, Abbreviation>& abbreviations()
{
    static const QHash<QString, Abbreviation> table = [] {
        QHash<QString, Abbreviation> rows;
        const auto add = [&](const char* written, Kind kind, const char* alias = "", bool anyCase = false) {
            rows.insert(QString::fromLatin1(written), {kind, QString::fromLatin1(alias), anyCase, false, false});
        };
        for (const char* title : {"Mr", "Mrs", "Ms", "Messrs"})
            add(title, Kind::title);
        add("Prof", Kind::title, "professor");
        add("Rev", Kind::title, "reverend");
        add("Revd", Kind::title, "reverend");
        add("Capt", Kind::title, "captain");
        add("Col", Kind::title, "colonel");
        add("Gen", Kind::title, "general");
        add("Lt", Kind::title, "lieutenant");
        add("Sgt", Kind::title, "sergeant");
        add("Maj", Kind::title, "major");
        add("Gov", Kind::title, "governor");
        add("Sen", Kind::title, "senator");
        add("Mt", Kind::title, "mount");
        add("Dr", Kind::doctorOrDrive);
        add("St", Kind::saintOrStreet);
        add("Jr", Kind::mayEnd, "junior");
        add("Sr", Kind::mayEnd, "senior");
        add("Ave", Kind::mayEnd, "avenue");
        add("Rd", Kind::mayEnd, "road");
        add("no", Kind::beforeNumber, "number", true);
        add("nos", Kind::beforeNumber, "numbers", true);
        add("vs", Kind::inSentence, "versus", true);
        add("cf", Kind::inSentence, "compare", true);
        add("viz", Kind::inSentence, "namely", true);
        add("approx", Kind::inSentence, "approximately", true);
        add("etc", Kind::mayEnd, "", true);
        const std::pair<const char*, const char*> months[] = {
            {"Jan", "january"},    {"Feb", "february"}, {"Mar", "march"},    {"Apr", "april"},
            {"Jun", "june"},       {"Jul", "july"},     {"Aug", "august"},   {"Sep", "september"},
            {"Sept", "september"}, {"Oct", "october"},  {"Nov", "november"}, {"Dec", "december"},
        };
        for (const auto& [written, month] : months)
            rows.insert(QString::fromLatin1(written), {Kind::mayEnd, QString::fromLatin1(month), false, true, false});
        return rows;
    }();
    return table;
}

// «e.g», «i.e», «U.S», «a.m» as the tagger leaves them before their last stop: letter groups of
// one or two letters between stops.
bool isLetterGroups(const QString& text)
{
    if (!text.contains(u'.'))
        return false;
    const QStringList groups = text.split(u'.');
    for (const QString& group : groups) {
        if (group.isEmpty() || group.size() > 2)
            return false;
        for (const QChar c : group) {
            if (!c.isLetter())
                return false;
        }
    }
    return true;
}

std::optional<Abbreviation> abbreviationOf(const QString& text)
{
    const auto& table = abbreviations();
    if (const auto found = table.constFind(text); found != table.constEnd())
        return *found;
    if (text.size() <= 6) {
        const auto lower = table.constFind(text.toLower());
        if (lower != table.constEnd() && lower->anyCase)
            return *lower;
    }
    if (isLetterGroups(text))
        return Abbreviation{Kind::mayEnd, text + u'.', true, false, true};
    return std::nullopt;
}

// The word before stands for a name: a capitalised word that does not merely open the sentence
// as a function word («The», «On»), or a number («221 Baker St.» has «Baker»).
bool followsName(const TokenList& tokens, size_t index)
{
    const MToken* before = wordBefore(tokens, index);
    if (!before)
        return false;
    if (startsWithDigit(before->text))
        return true;
    if (!isCapitalised(before->text))
        return false;
    if (!startsSentence(tokens, index - 1))
        return true;
    return before->tag == NLTag::noun || before->tag == NLTag::personalName || before->tag == NLTag::placeName
        || before->tag == NLTag::organizationName;
}

// Whether a sentence ends at the stop at `stop`, closing an abbreviation of `kind`.
bool endsSentenceAt(const TokenList& tokens, size_t stop, Kind kind)
{
    size_t next = stop + 1;
    bool closed = false;
    while (next < tokens.size() && isClosing(*tokens[next])) {
        closed = true;
        ++next;
    }
    if (next >= tokens.size())
        return true;
    const MToken& after = *tokens[next];
    if (!isWord(after))
        return false; // the mark that follows carries the pause
    const bool capitalised = isCapitalised(after.text);
    if (closed)
        return capitalised;
    switch (kind) {
    case Kind::title:
    case Kind::beforeNumber:
    case Kind::inSentence:
    case Kind::doctorOrDrive:
        return false;
    case Kind::mayEnd:
    case Kind::saintOrStreet:
        return capitalised;
    }
    return false;
}

} // namespace

void readAbbreviations(const TokenList& tokens)
{
    for (size_t index = 0; index < tokens.size(); ++index) {
        MToken& word = *tokens[index];
        if (word._.alias || word.phonemes)
            continue;
        const bool stopped = index + 1 < tokens.size() && word.whitespace.isEmpty()
            && tokens[index + 1]->text == QLatin1String(".") && !tokens[index + 1]->phonemes;
        // Abbreviations are short words before a stop, capitalised titles and months, or letter
        // groups: most words are none of these.
        const bool dotted = word.text.contains(u'.');
        if (!dotted && (word.text.size() > 6 || !(stopped || isCapitalised(word.text))))
            continue;
        if (!isWord(word))
            continue;
        const auto abbreviation = abbreviationOf(word.text);
        if (!abbreviation)
            continue;
        const size_t afterIndex = stopped ? index + 1 : index;
        const MToken* next = wordAfter(tokens, afterIndex);
        const bool beforeName = next && isCapitalised(next->text);
        const bool beforeNumber = next && startsWithDigit(next->text);
        Kind kind = abbreviation->kind;

        // Without its stop a word is read as an abbreviation only where it cannot be a word of
        // its own: a title capitalised before a name («Dr Pike», «St Anne's»), a month beside a
        // number, letter groups («e.g»).
        if (!stopped) {
            const bool titleBeforeName =
                (kind == Kind::title || kind == Kind::doctorOrDrive || kind == Kind::saintOrStreet) && beforeName
                && word.text != word.text.toUpper();
            const bool monthBesideNumber = abbreviation->monthBesideNumber && beforeNumber;
            if (!titleBeforeName && !monthBesideNumber && !abbreviation->letterGroups)
                continue;
        }

        QString alias = abbreviation->alias;
        switch (kind) {
        case Kind::beforeNumber:
            if (!beforeNumber)
                continue; // «no.» ending a sentence is the word «no»
            break;
        case Kind::doctorOrDrive:
            if (!beforeName && followsName(tokens, index)) {
                alias = QStringLiteral("drive");
                kind = Kind::mayEnd;
            } else {
                alias = QStringLiteral("doctor");
            }
            break;
        case Kind::saintOrStreet:
            if (followsName(tokens, index)) {
                alias = QStringLiteral("street");
                kind = Kind::mayEnd;
            } else {
                alias = QStringLiteral("saint");
                kind = Kind::title;
            }
            break;
        case Kind::mayEnd:
            if (abbreviation->monthBesideNumber) {
                const MToken* before = wordBefore(tokens, index);
                if (!beforeNumber && !(before && startsWithDigit(before->text)))
                    alias.clear();
            }
            break;
        case Kind::title:
        case Kind::inSentence:
            break;
        }
        if (!alias.isEmpty())
            word._.alias = alias;
        if (stopped && !endsSentenceAt(tokens, index + 1, kind)) {
            MToken& stop = *tokens[index + 1];
            stop.phonemes = QString();
            stop._.rating = 4;
        }
    }
}

} // namespace lumavoce
