/*
 * Answers yes-or-no and range questions about decorative symbols and about text left blank once
 * parts are removed. The symbol functions first look for telltale code units and only then split
 * the text into composed characters, which they judge whole. The removal test works on single
 * UTF-16 units instead, because its ranges come in page coordinates.
 */
#include "planning/text/speech_text_helpers.h"

#include "platform/text/case_mapping.h"
#include "platform/text/graphemes.h"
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
    // Ranges and copied texts stay together so that a caller can look at a character's neighbours
    // by index, which the forward-only walk does not offer.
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

// Every decorative symbol holds one of these code units (U+1F319 ends in the low surrogate DF19),
// so text without any of them needs no character walk: most pages and pieces have none.
bool mayHoldDecorativeSymbol(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t unit = c.unicode();
        return unit == 0x2726 || unit == 0x2727 || unit == 0x2728 || unit == 0xDF19;
    });
}

} // namespace

bool hasNonWhitespaceContent(const QString& text)
{
    return !isBlank(text);
}

bool isDecorativeSymbol(const QString& character)
{
    static const std::array<QString, 4> symbols{QStringLiteral("\u2726"), QStringLiteral("\u2727"),
                                                QStringLiteral("\u2728"), QStringLiteral("\U0001F319")};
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
        // The text's edges count as separators. In "a ✦ b" the symbol has a space on each side and
        // gives the range at 2 of length 1; in "a✦ b" the letter before it rules it out. In "✦✦"
        // each symbol separates the other, so both are returned.
        const bool before = index == 0 || isSeparating(index - 1);
        const bool after = index + 1 == characters.size() || isSeparating(index + 1);
        if (before && after)
            ranges.append(SourceRange{characters[index].range.location, characters[index].range.length});
    }
    return ranges;
}

bool isDecorativeOrnamentText(const QString& text)
{
    // This also settles the empty text as false. The test may let other characters through, as
    // many share the low surrogate, so the loop below still compares whole characters.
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
    // One flag per unit lets ranges overlap, repeat or come in any order without a unit being
    // counted twice.
    std::vector<bool> removed(size_t(text.size()), false);
    bool overlapped = false;
    for (const SourceRange& range : pageRanges) {
        if (!range.isValid())
            continue;
        // Each range is clipped to the text before it becomes an index. For a text of 5 units
        // starting at 100, a range from 98 to 102 becomes 100 to 102 and sets flags 0 and 1;
        // unclipped, it would write before the first flag.
        const qint64 start = std::max(range.location, textStart);
        const qint64 end = std::min(range.end(), textEnd);
        if (end - start < 1)
            continue;
        overlapped = true;
        std::fill(removed.begin() + (start - textStart), removed.begin() + (end - textStart), true);
    }
    // Without this, a text that was blank from the start would be reported as emptied by ranges
    // that never touched it.
    if (!overlapped)
        return false;
    QString rest;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (!removed[size_t(index)])
            rest.append(text.at(index));
    }
    return isBlank(rest);
}

} // namespace lumavoce
