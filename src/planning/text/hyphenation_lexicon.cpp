#include "planning/text/hyphenation_lexicon.h"

#include "planning/text/hyphenation_scan.h"
#include "platform/text/case_mapping.h"
#include "platform/text/unicode_properties.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace lumavoce {

namespace {

// The words broken with hard hyphens: what the rest of the document is searched for.
struct BrokenWords {
    QHash<QString, QString> joinedOf; // folded broken form -> folded joined word
    QSet<QString> joinedWords;        // the joined words looked for
    QSet<qsizetype> lengths;          // UTF-16 lengths of what is looked for, before folding

    // Folds a stretch only when something of its length is looked for.
    std::optional<QString> folded(const QString& text, qsizetype start, qsizetype end) const
    {
        if (!lengths.contains(end - start))
            return std::nullopt;
        // Most words are ASCII, whose case folding is its lower case: no trip through ICU.
        const QStringView stretch = QStringView(text).sliced(start, end - start);
        QString folded(stretch.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(folded.data());
        for (const QChar unit : stretch) {
            const char16_t c = unit.unicode();
            if (c >= 0x80)
                return caseFolded(stretch.toString());
            *out++ = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
        }
        return folded;
    }
};

// What one page says of them.
struct FoundWords {
    QSet<QString> joinedFound; // joined words spelt unbroken
    QSet<QString> inlineFound; // broken forms set inside a line
};

QList<HyphenationMatch> lineBreakMatches(const QString& text)
{
    QList<HyphenationMatch> matches = findHyphenations(text);
    matches.removeIf([](const HyphenationMatch& m) { return m.type == HyphenationMatch::Type::softHyphen; });
    return matches;
}

// Every word of the text outside its line-end breaks, and every hyphenated compound inside a line
// (whole, and each two neighbouring parts of it).
FoundWords readWords(const QString& text, const QList<HyphenationMatch>& breaks, const BrokenWords& words)
{
    FoundWords found;
    qsizetype nextBreak = 0;
    const auto insideBreak = [&](qsizetype index) {
        while (nextBreak < breaks.size() && breaks.at(nextBreak).range.end() <= index)
            ++nextBreak;
        return nextBreak < breaks.size() && breaks.at(nextBreak).range.location <= index;
    };
    const auto seeWord = [&](qsizetype start, qsizetype end) {
        if (const auto word = words.folded(text, start, end); word && words.joinedWords.contains(*word))
            found.joinedFound.insert(*word);
    };
    const auto seeCompound = [&](qsizetype start, qsizetype end) {
        if (const auto form = words.folded(text, start, end); form && words.joinedOf.contains(*form))
            found.inlineFound.insert(*form);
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
    return found;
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

HyphenationLexicon::HyphenationLexicon(const QList<SourcePage>& pages, const QList<QString>& moreBrokenWords,
                                       const ParallelOptions& parallel)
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
    // Pages are found on the workers and taken in order, so the words are the same however
    // many workers there are.
    ParallelOptions perPage = parallel;
    perPage.indexesPerWorker = std::max<qsizetype>(perPage.indexesPerWorker, 16);
    QList<QList<HyphenationMatch>> breaks;
    breaks.reserve(pages.size());
    forEachInOrderBatched(
        pages.size(), perPage, [&](qsizetype p) { return lineBreakMatches(pages.at(p).canonicalText); },
        [&](qsizetype, QList<HyphenationMatch>&& matches) {
            for (const HyphenationMatch& match : std::as_const(matches)) {
                if (match.type == HyphenationMatch::Type::brokenWithHardHyphen)
                    addBroken(match.text);
            }
            breaks.append(std::move(matches));
            return true;
        });
    if (words.joinedOf.isEmpty())
        return;
    FoundWords found;
    forEachInOrderBatched(
        pages.size(), perPage, [&](qsizetype p) { return readWords(pages.at(p).canonicalText, breaks.at(p), words); },
        [&](qsizetype, FoundWords&& page) {
            found.joinedFound.unite(page.joinedFound);
            found.inlineFound.unite(page.inlineFound);
            return true;
        });
    for (auto it = words.joinedOf.cbegin(); it != words.joinedOf.cend(); ++it) {
        if (found.joinedFound.contains(it.value()) && !found.inlineFound.contains(it.key()))
            m_joined.insert(it.key());
    }
}

bool HyphenationLexicon::joins(const QString& brokenWord) const
{
    return !m_joined.isEmpty() && m_joined.contains(caseFolded(brokenWord));
}

} // namespace lumavoce
