#include "planning/text/hyphenation_lexicon.h"

#include "planning/text/hyphenation_scan.h"
#include "platform/text/case_mapping.h"
#include "platform/text/unicode_properties.h"

#include <QHash>

#include <optional>

namespace lumavoce {

namespace {

// The words broken with hard hyphens, and what the rest of the document says of each.
struct BrokenWords {
    QHash<QString, QString> joinedOf; // folded broken form -> folded joined word
    QSet<QString> joinedWords;        // the joined words looked for
    QSet<qsizetype> lengths;          // UTF-16 lengths of what is looked for, before folding
    QSet<QString> joinedFound;        // joined words spelt unbroken
    QSet<QString> inlineFound;        // broken forms set inside a line

    // Folds a stretch only when something of its length is looked for.
    std::optional<QString> folded(const QString& text, qsizetype start, qsizetype end) const
    {
        if (!lengths.contains(end - start))
            return std::nullopt;
        return caseFolded(text.mid(start, end - start));
    }
};

QList<HyphenationMatch> lineBreakMatches(const QString& text)
{
    QList<HyphenationMatch> matches = findHyphenations(text);
    matches.removeIf([](const HyphenationMatch& m) { return m.type == HyphenationMatch::Type::softHyphen; });
    return matches;
}

// Every word of the text outside its line-end breaks, and every hyphenated compound inside a line
// (whole, and each two neighbouring parts of it).
void readWords(const QString& text, const QList<HyphenationMatch>& breaks, BrokenWords& words)
{
    qsizetype nextBreak = 0;
    const auto insideBreak = [&](qsizetype index) {
        while (nextBreak < breaks.size() && breaks.at(nextBreak).range.end() <= index)
            ++nextBreak;
        return nextBreak < breaks.size() && breaks.at(nextBreak).range.location <= index;
    };
    const auto seeWord = [&](qsizetype start, qsizetype end) {
        if (const auto word = words.folded(text, start, end); word && words.joinedWords.contains(*word))
            words.joinedFound.insert(*word);
    };
    const auto seeCompound = [&](qsizetype start, qsizetype end) {
        if (const auto form = words.folded(text, start, end); form && words.joinedOf.contains(*form))
            words.inlineFound.insert(*form);
    };
    qsizetype index = 0;
    while (index < text.size()) {
        if (insideBreak(index)) {
            index = breaks.at(nextBreak).range.end();
            continue;
        }
        const qsizetype runEnd = letterRunEnd(text, index);
        if (runEnd == index) {
            index += utf16Length(scalarAt(text, index));
            continue;
        }
        seeWord(index, runEnd);
        qsizetype partStart = index;
        qsizetype end = runEnd;
        bool compound = false;
        while (end + 1 < text.size() && isHardHyphen(text.at(end).unicode()) && !insideBreak(end + 1)) {
            const qsizetype partEnd = letterRunEnd(text, end + 1);
            if (partEnd == end + 1)
                break;
            seeWord(end + 1, partEnd);
            seeCompound(partStart, partEnd);
            compound = true;
            partStart = end + 1;
            end = partEnd;
        }
        if (compound)
            seeCompound(index, end);
        index = end;
    }
}

} // namespace

QString withoutHardHyphens(const QString& brokenWord)
{
    QString joined;
    joined.reserve(brokenWord.size());
    for (const QChar unit : brokenWord) {
        if (!isHardHyphen(unit.unicode()))
            joined.append(unit);
    }
    return joined;
}

HyphenationLexicon::HyphenationLexicon(const QList<SourcePage>& pages, const QList<QString>& moreBrokenWords)
{
    BrokenWords words;
    const auto addBroken = [&words](const QString& broken) {
        const QString joined = withoutHardHyphens(broken);
        words.joinedOf.insert(caseFolded(broken), caseFolded(joined));
        words.joinedWords.insert(caseFolded(joined));
        words.lengths.insert(broken.size());
        words.lengths.insert(joined.size());
    };
    for (const QString& broken : moreBrokenWords)
        addBroken(broken);
    QList<QList<HyphenationMatch>> breaks;
    breaks.reserve(pages.size());
    for (const SourcePage& page : pages) {
        breaks.append(lineBreakMatches(page.canonicalText));
        for (const HyphenationMatch& match : std::as_const(breaks.last())) {
            if (match.type == HyphenationMatch::Type::brokenWithHardHyphen)
                addBroken(match.text);
        }
    }
    if (words.joinedOf.isEmpty())
        return;
    for (qsizetype p = 0; p < pages.size(); ++p)
        readWords(pages.at(p).canonicalText, breaks.at(p), words);
    for (auto it = words.joinedOf.cbegin(); it != words.joinedOf.cend(); ++it) {
        if (words.joinedFound.contains(it.value()) && !words.inlineFound.contains(it.key()))
            m_joined.insert(it.key());
    }
}

bool HyphenationLexicon::joins(const QString& brokenWord) const
{
    return !m_joined.isEmpty() && m_joined.contains(caseFolded(brokenWord));
}

} // namespace lumavoce
