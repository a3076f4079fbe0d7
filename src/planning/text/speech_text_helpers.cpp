#include "planning/text/speech_text_helpers.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
#include "platform/text/roman_numerals.h"
#include "platform/text/unicode_properties.h"
#include "platform/text/whitespace.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace lumavoce {

namespace {

struct Character {
    TextRange range;
    QString text;
};

std::vector<Character> charactersOf(const QString& text)
{
    std::vector<Character> characters;
    forEachComposedCharacter(text, [&](TextRange range) {
        characters.push_back({range, text.mid(range.location, range.length)});
        return true;
    });
    return characters;
}

// A character is white space when its first scalar has the White_Space property (so CR LF,
// one character, counts).
bool isWhiteSpaceCharacter(const QString& character)
{
    return !character.isEmpty() && hasWhiteSpaceProperty(scalarAt(character, 0));
}

bool sliceIsBlank(const QString& text, qint64 from, qint64 to)
{
    return isBlank(text.mid(from, to - from));
}

bool onCharacterBoundaries(const QString& text, const SourceRange& range)
{
    return isOnComposedCharacterBoundaries(text, TextRange{qsizetype(range.location), qsizetype(range.length)});
}

// Ranges that are non-empty, ascending, non-overlapping, within the text and on character
// boundaries.
bool areOrderedDisjointCharacterRanges(const QList<SourceRange>& ranges, const QString& text)
{
    qint64 cursor = 0;
    for (const SourceRange& range : ranges) {
        if (!range.isValid() || range.length < 1 || range.location < cursor || range.end() > text.size())
            return false;
        if (!onCharacterBoundaries(text, range))
            return false;
        cursor = range.end();
    }
    return true;
}

bool hasDuplicates(const QList<SourceRange>& ranges)
{
    QSet<SourceRange> seen;
    for (const SourceRange& range : ranges) {
        if (seen.contains(range))
            return true;
        seen.insert(range);
    }
    return false;
}

// Every decorative symbol holds one of these code units (U+1F319 ends in the low surrogate DF19),
// so text without any of them needs no character walk: most pages and pieces have none.
bool mayHoldDecorativeSymbol(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t unit = c.unicode();
        return unit == 0x2726 || unit == 0x2727 || unit == 0x2728 || unit == 0xDF19;
    });
}

bool isAscendingByLocation(const QList<SourceRange>& ranges)
{
    return std::is_sorted(ranges.begin(), ranges.end(),
                          [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
}

} // namespace

bool hasNonWhitespaceContent(const QString& text)
{
    return !isBlank(text);
}

bool isDecorativeSymbol(const QString& character)
{
    static const std::array<QString, 4> symbols{
        QStringLiteral("\u2726"), QStringLiteral("\u2727"), QStringLiteral("\u2728"), QStringLiteral("\U0001F319")};
    return std::find(symbols.begin(), symbols.end(), character) != symbols.end();
}

QList<SourceRange> decorativeSymbolRanges(const QString& text)
{
    if (!mayHoldDecorativeSymbol(text))
        return {};
    const std::vector<Character> characters = charactersOf(text);
    const auto isSeparating = [&](size_t index) {
        return isWhiteSpaceCharacter(characters[index].text) || isDecorativeSymbol(characters[index].text);
    };
    QList<SourceRange> ranges;
    for (size_t index = 0; index < characters.size(); ++index) {
        if (!isDecorativeSymbol(characters[index].text))
            continue;
        const bool before = index == 0 || isSeparating(index - 1);
        const bool after = index + 1 == characters.size() || isSeparating(index + 1);
        if (before && after)
            ranges.append(SourceRange{characters[index].range.location, characters[index].range.length});
    }
    return ranges;
}

bool isDecorativeOrnamentText(const QString& text)
{
    if (!mayHoldDecorativeSymbol(text))
        return false;
    bool sawSymbol = false;
    for (const Character& character : charactersOf(text)) {
        if (isDecorativeSymbol(character.text))
            sawSymbol = true;
        else if (!isWhiteSpaceCharacter(character.text))
            return false;
    }
    return sawSymbol;
}

bool remainsEmptyAfterRemovingRanges(const QString& text, qint64 textStart, const QList<SourceRange>& pageRanges)
{
    const qint64 textEnd = textStart + text.size();
    std::vector<bool> removed(size_t(text.size()), false);
    bool overlapped = false;
    for (const SourceRange& range : pageRanges) {
        if (!range.isValid())
            continue;
        const qint64 start = std::max(range.location, textStart);
        const qint64 end = std::min(range.end(), textEnd);
        if (end - start < 1)
            continue;
        overlapped = true;
        std::fill(removed.begin() + (start - textStart), removed.begin() + (end - textStart), true);
    }
    if (!overlapped)
        return false;
    QString rest;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (!removed[size_t(index)])
            rest.append(text.at(index));
    }
    return isBlank(rest);
}

bool isGenericImageLabel(const QString& text)
{
    static const QSet<QString> labels{u"illustration"_qs, u"[illustration]"_qs, u"image"_qs,  u"[image]"_qs,
                                      u"picture"_qs,      u"[picture]"_qs,      u"photo"_qs,  u"[photo]"_qs};
    return labels.contains(lowercased(trimmedText(text)));
}

std::optional<int> romanNumeralValue(const QString& text)
{
    return canonicalRomanNumeralValue(text);
}

QString canonicalRomanNumeral(int value)
{
    return canonicalRomanNumeralText(value);
}

bool hasValidSemanticRanges(const SourcePage& page)
{
    const QString& text = page.canonicalText;
    const qint64 length = text.size();

    if (!page.textBlocks) {
        if (page.blockReadingOrder || page.footnoteRanges || page.blockContinuationRanges)
            return false;
    } else {
        const QList<SourceTextBlock>& blocks = *page.textBlocks;
        qint64 cursor = 0;
        QList<SourceRange> blockRanges;
        QSet<SourceRange> paragraphRanges;
        for (const SourceTextBlock& block : blocks) {
            const SourceRange& range = block.sourceRange;
            if (!range.isValid() || range.length < 1 || range.location < cursor || range.end() > length)
                return false;
            if (!onCharacterBoundaries(text, range) || !sliceIsBlank(text, cursor, range.location))
                return false;
            cursor = range.end();
            blockRanges.append(range);
            if (block.role == SourceTextBlockRole::paragraph)
                paragraphRanges.insert(range);
        }
        if (!sliceIsBlank(text, cursor, length))
            return false;

        if (page.blockReadingOrder) {
            const QList<SourceRange>& order = *page.blockReadingOrder;
            if (order.size() != blockRanges.size() || hasDuplicates(order))
                return false;
            const QSet<SourceRange> blockSet(blockRanges.begin(), blockRanges.end());
            for (const SourceRange& range : order) {
                if (!blockSet.contains(range))
                    return false;
            }
        }
        if (page.footnoteRanges) {
            const QList<SourceRange>& footnotes = *page.footnoteRanges;
            if (hasDuplicates(footnotes) || !isAscendingByLocation(footnotes))
                return false;
            for (const SourceRange& range : footnotes) {
                if (!paragraphRanges.contains(range))
                    return false;
            }
        }
        if (page.blockContinuationRanges) {
            const QList<SourceRange>& continuations = *page.blockContinuationRanges;
            if (hasDuplicates(continuations) || !isAscendingByLocation(continuations))
                return false;
            const QList<SourceRange>& order = page.blockReadingOrder ? *page.blockReadingOrder : blockRanges;
            QHash<SourceRange, qsizetype> firstPosition;
            for (qsizetype index = order.size() - 1; index >= 0; --index)
                firstPosition.insert(order.at(index), index);
            for (const SourceRange& range : continuations) {
                const qsizetype position = firstPosition.value(range, -1);
                if (order.isEmpty() || position < 1 || !paragraphRanges.contains(range)
                    || !paragraphRanges.contains(order.at(position - 1)))
                    return false;
            }
        }
    }

    const QList<SourceRange> labels = page.genericImageLabelRanges.value_or(QList<SourceRange>{});
    const QList<SourceRange> ordinals = page.chapterOrdinalRanges.value_or(QList<SourceRange>{});
    const QList<SourceRange> omissions = page.narrationOmissionRanges.value_or(QList<SourceRange>{});
    QList<SourceRange> all = labels + ordinals + omissions;
    std::stable_sort(all.begin(), all.end(),
                     [](const SourceRange& a, const SourceRange& b) { return a.location < b.location; });
    if (!areOrderedDisjointCharacterRanges(all, text))
        return false;
    if (!isAscendingByLocation(labels) || !isAscendingByLocation(ordinals))
        return false;
    for (const SourceRange& range : labels) {
        if (!isGenericImageLabel(text.mid(range.location, range.length)))
            return false;
    }
    for (const SourceRange& range : ordinals) {
        if (!romanNumeralValue(text.mid(range.location, range.length)))
            return false;
        // Views, not copies: a page may hold many ordinals.
        const QStringView before = QStringView(text).left(range.location);
        const QStringView after = QStringView(text).mid(range.end());
        if (!(before.isEmpty() || before.endsWith(u"\n\n")) || !(after.isEmpty() || after.startsWith(u"\n\n")))
            return false;
    }
    return true;
}

} // namespace lumavoce
