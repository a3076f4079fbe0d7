#include "platform/pdf/pdf_text_order.h"

#include "platform/text/bidi_order.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>
#include <cmath>

namespace lumavoce::pdf_detail {
namespace {

// Two words on a line with more room between them than this share of the font size read as
// two words (poppler starts a new word at a tenth of an em).
constexpr double wordGapEm = 0.12;

// Glyphs poppler put into one word although they stand further apart than a word space: runs
// placed one by one on a baseline (table cells, say) that poppler joins when the gap is wide.
// The share is of the taller glyph box, about a font size.
constexpr double joinedGapShare = 0.3;

bool standApart(const PDFRect& left, const PDFRect& right, double gap)
{
    const double tallest = std::max(left.height, right.height);
    const double overlap = std::min(left.maxY(), right.maxY()) - std::max(left.minY(), right.minY());
    return tallest > 0 && overlap >= 0.5 * std::min(left.height, right.height) && gap > joinedGapShare * tallest;
}

struct Unit {
    char32_t scalar = 0;
    PDFRect box;
    double size = 0;
    qsizetype source = -1;
};

// A word as poppler grouped it, or a space put between two words.
struct Token {
    std::vector<Unit> units;
    bool space = false;
    double minX = 0;
    double maxX = 0;
    double minY = 0;
    double maxY = 0;

    double midX() const { return (minX + maxX) / 2; }
    double em() const
    {
        double size = 0;
        for (const Unit& unit : units)
            size = std::max(size, unit.size);
        return size > 0 ? size : (maxY - minY);
    }
    bool marksOnly() const
    {
        return std::all_of(units.begin(), units.end(), [](const Unit& u) { return isMark(u.scalar); });
    }
    void measure()
    {
        minX = minY = INFINITY;
        maxX = maxY = -INFINITY;
        for (const Unit& unit : units) {
            minX = std::min(minX, unit.box.minX());
            maxX = std::max(maxX, unit.box.maxX());
            minY = std::min(minY, unit.box.minY());
            maxY = std::max(maxY, unit.box.maxY());
        }
    }
};

struct Line {
    std::vector<Token> tokens;
    // The line break that ends the line, if any.
    std::optional<Unit> lineBreak;
};

enum class Embedding { leftToRight, rightToLeft };

double distanceTo(const Unit& unit, double x)
{
    return x < unit.box.minX() ? unit.box.minX() - x : x > unit.box.maxX() ? x - unit.box.maxX() : 0;
}

// A mark poppler left on its own goes to the letter its glyph sits on, right after that letter
// (and the marks it already has).
bool attachMarks(Token& marks, Token& word)
{
    const double x = marks.midX();
    const double tolerance = 0.1 * std::max(word.em(), 1.0);
    if (x < word.minX - tolerance || x > word.maxX + tolerance)
        return false;
    std::optional<size_t> base;
    for (size_t i = 0; i < word.units.size(); ++i) {
        if (!isLetter(word.units[i].scalar))
            continue;
        if (!base || distanceTo(word.units[i], x) < distanceTo(word.units[*base], x))
            base = i;
    }
    if (!base)
        return false;
    size_t at = *base + 1;
    while (at < word.units.size() && isMark(word.units[at].scalar))
        ++at;
    word.units.insert(word.units.begin() + qsizetype(at), marks.units.begin(), marks.units.end());
    word.measure();
    return true;
}

char32_t representative(const Token& token)
{
    if (token.space)
        return U' ';
    for (const Unit& unit : token.units) {
        if (isStrongRightToLeft(unit.scalar) || isStrongLeftToRight(unit.scalar))
            return unit.scalar;
    }
    return token.units.front().scalar;
}

// Marks with no letter before them in their word (poppler put them after a full stop, say, or
// first in a word) become words of their own, to be attached to the letter they sit on.
std::vector<Token> withDetachedMarks(std::vector<Token> words)
{
    std::vector<Token> result;
    for (Token& word : words) {
        Token kept, marks;
        bool afterLetter = false;
        for (const Unit& unit : word.units) {
            if (isMark(unit.scalar) && !afterLetter) {
                marks.units.push_back(unit);
                continue;
            }
            if (!marks.units.empty()) {
                result.push_back(std::move(marks));
                marks = Token();
            }
            if (!isMark(unit.scalar))
                afterLetter = isLetter(unit.scalar);
            kept.units.push_back(unit);
        }
        if (!kept.units.empty())
            result.push_back(std::move(kept));
        if (!marks.units.empty())
            result.push_back(std::move(marks));
    }
    for (Token& word : result)
        word.measure();
    return result;
}

// The line's words in reading order, with a space wherever two of them stand apart.
std::vector<Token> orderedLine(std::vector<Token> poppler)
{
    std::vector<Token> words = withDetachedMarks(std::move(poppler));
    std::stable_sort(words.begin(), words.end(), [](const Token& a, const Token& b) { return a.midX() < b.midX(); });
    for (size_t i = 0; i < words.size();) {
        if (words[i].marksOnly() && words.size() > 1) {
            // The nearer neighbour first.
            std::vector<size_t> neighbours;
            if (i > 0)
                neighbours.push_back(i - 1);
            if (i + 1 < words.size())
                neighbours.push_back(i + 1);
            std::sort(neighbours.begin(), neighbours.end(), [&](size_t a, size_t b) {
                return std::abs(words[a].midX() - words[i].midX()) < std::abs(words[b].midX() - words[i].midX());
            });
            bool attached = false;
            for (size_t n : neighbours) {
                if (!words[n].marksOnly() && attachMarks(words[i], words[n])) {
                    attached = true;
                    break;
                }
            }
            if (attached) {
                words.erase(words.begin() + qsizetype(i));
                continue;
            }
        }
        ++i;
    }

    std::vector<Token> visual;
    qsizetype rightToLeft = 0, leftToRight = 0;
    for (const Token& word : words) {
        if (!visual.empty()) {
            const Token& before = visual.back();
            const double gap = word.minX - before.maxX;
            if (gap > wordGapEm * std::max(before.em(), word.em())) {
                Token space;
                space.space = true;
                space.minX = before.maxX;
                space.maxX = word.minX;
                space.minY = std::min(before.minY, word.minY);
                space.maxY = std::max(before.maxY, word.maxY);
                visual.push_back(space);
            }
        }
        for (const Unit& unit : word.units) {
            rightToLeft += isStrongRightToLeft(unit.scalar) ? 1 : 0;
            leftToRight += isStrongLeftToRight(unit.scalar) ? 1 : 0;
        }
        visual.push_back(word);
    }

    QString line;
    std::vector<size_t> tokenOfUnit;
    for (size_t i = 0; i < visual.size(); ++i) {
        const char32_t scalar = representative(visual[i]);
        const QString text = QString::fromUcs4(&scalar, 1);
        line += text;
        tokenOfUnit.insert(tokenOfUnit.end(), size_t(text.size()), i);
    }
    std::vector<Token> logical;
    std::vector<bool> taken(visual.size(), false);
    for (qsizetype index : logicalOrderOfVisualLine(line, rightToLeft > leftToRight)) {
        const size_t token = tokenOfUnit[size_t(index)];
        if (taken[token])
            continue;
        taken[token] = true;
        // No space at either end of the line or next to another.
        if (visual[token].space && (logical.empty() || logical.back().space))
            continue;
        logical.push_back(std::move(visual[token]));
    }
    while (!logical.empty() && logical.back().space)
        logical.pop_back();
    return logical;
}

} // namespace

std::optional<OrderedPageText> spacedPageText(const QString& popplerText, const std::vector<PDFRect>& glyphBoxes)
{
    // First where spaces are missing (most pages have none), then the text with them.
    struct Gap {
        qsizetype unit = 0;
        qsizetype source = 0;
        PDFRect box;
    };
    std::vector<Gap> gaps;
    qsizetype source = 0;
    // The right edge of the word so far and the box of its last glyph with a width.
    double edge = 0;
    std::optional<PDFRect> last;
    for (qsizetype i = 0; i < popplerText.size(); ++i) {
        const char16_t c = popplerText.at(i).unicode();
        if (QChar::isLowSurrogate(c) && i > 0 && popplerText.at(i - 1).isHighSurrogate())
            continue;
        if (size_t(source) >= glyphBoxes.size())
            return std::nullopt;
        const PDFRect& box = glyphBoxes[size_t(source)];
        const char32_t scalar =
            QChar::isHighSurrogate(c) && i + 1 < popplerText.size() && popplerText.at(i + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(c, popplerText.at(i + 1).unicode())
            : char32_t(c);
        // ASCII first: no marks there, and its white space is plain.
        const bool white =
            scalar < 0x80 ? (scalar == U' ' || (scalar >= 0x09 && scalar <= 0x0D)) : hasWhiteSpaceProperty(scalar);
        if (white) {
            last.reset();
        } else if ((scalar < 0x300 || !isMark(scalar)) && box.width > 0) {
            if (last && standApart(*last, box, box.minX() - edge)) {
                gaps.push_back({i, source,
                                PDFRect::fromEdges(edge, std::min(last->minY(), box.minY()), box.minX(),
                                                   std::max(last->maxY(), box.maxY()))});
                edge = box.maxX();
            } else {
                edge = last ? std::max(edge, box.maxX()) : box.maxX();
            }
            last = box;
        }
        ++source;
    }
    if (gaps.empty() || size_t(source) != glyphBoxes.size())
        return std::nullopt;

    OrderedPageText result;
    result.text.reserve(popplerText.size() + qsizetype(gaps.size()));
    result.glyphBoxes.reserve(glyphBoxes.size() + gaps.size());
    result.sources.reserve(glyphBoxes.size() + gaps.size());
    size_t next = 0;
    qsizetype from = 0;
    for (qsizetype s = 0; s < qsizetype(glyphBoxes.size()); ++s) {
        if (next < gaps.size() && gaps[next].source == s) {
            result.text += popplerText.mid(from, gaps[next].unit - from);
            result.text += QLatin1Char(' ');
            from = gaps[next].unit;
            result.glyphBoxes.push_back(gaps[next].box);
            result.sources.push_back(-1);
            ++next;
        }
        result.glyphBoxes.push_back(glyphBoxes[size_t(s)]);
        result.sources.push_back(s);
    }
    result.text += popplerText.mid(from);
    return result;
}

bool needsOrdering(const QString& popplerText)
{
    // Every bidi control lies at U+061C or above.
    for (QChar c : popplerText) {
        if (c.unicode() >= 0x061C && isBidiControl(c.unicode()))
            return true;
    }
    return false;
}

std::optional<OrderedPageText> orderedPageText(const QString& popplerText, const std::vector<PDFRect>& glyphBoxes,
                                               const std::vector<double>& fontSizes)
{
    std::vector<Line> lines(1);
    std::vector<Embedding> embeddings;
    Token word;
    // A wrapped word whose first letter poppler put in a right-to-left embedding: its text is in
    // logical order but its boxes are in drawing order, so they are handed back mirrored when the
    // word ends. A word ends at white space, a line break, or where its wrapping closes; an
    // embedding nested inside (a final full stop, say) stays part of it.
    std::optional<bool> reversedWord;
    auto endWord = [&] {
        if (word.units.empty()) {
            reversedWord.reset();
            return;
        }
        const bool reversed = reversedWord.value_or(false);
        if (reversed) {
            for (size_t i = 0, j = word.units.size() - 1; i < j; ++i, --j)
                std::swap(word.units[i].box, word.units[j].box);
        }
        // Glyphs that stand apart are two words.
        Token piece;
        std::optional<PDFRect> last;
        double edge = 0;
        for (const Unit& unit : word.units) {
            const bool spaced = !isMark(unit.scalar) && unit.box.width > 0;
            if (spaced && last
                && standApart(*last, unit.box, reversed ? edge - unit.box.maxX() : unit.box.minX() - edge)) {
                lines.back().tokens.push_back(std::move(piece));
                piece = Token();
                last.reset();
            }
            piece.units.push_back(unit);
            if (spaced) {
                edge = !last ? (reversed ? unit.box.minX() : unit.box.maxX())
                             : (reversed ? std::min(edge, unit.box.minX()) : std::max(edge, unit.box.maxX()));
                last = unit.box;
            }
        }
        lines.back().tokens.push_back(std::move(piece));
        word = Token();
        reversedWord.reset();
    };
    qsizetype source = 0;
    for (qsizetype i = 0; i < popplerText.size();) {
        char32_t scalar = popplerText.at(i).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(scalar) && i + 1 < popplerText.size() && popplerText.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(popplerText.at(i), popplerText.at(i + 1));
            length = 2;
        }
        i += length;
        if (isBidiControl(scalar)) {
            if (scalar == 0x202B || scalar == 0x202E || scalar == 0x2067 || scalar == 0x202A || scalar == 0x202D
                || scalar == 0x2066 || scalar == 0x2068) {
                if (embeddings.empty())
                    endWord();
                const bool rightToLeft = scalar == 0x202B || scalar == 0x202E || scalar == 0x2067;
                embeddings.push_back(rightToLeft ? Embedding::rightToLeft : Embedding::leftToRight);
            } else if ((scalar == 0x202C || scalar == 0x2069) && !embeddings.empty()) {
                embeddings.pop_back();
                if (embeddings.empty())
                    endWord();
            }
            continue;
        }
        if (size_t(source) >= glyphBoxes.size())
            return std::nullopt;
        Unit unit{scalar, glyphBoxes[size_t(source)],
                  size_t(source) < fontSizes.size() ? fontSizes[size_t(source)] : 0.0, source};
        ++source;
        if (scalar == U'\n') {
            endWord();
            lines.back().lineBreak = unit;
            lines.emplace_back();
            continue;
        }
        if (hasWhiteSpaceProperty(scalar)) {
            // White space inside a wrapping splits the word but keeps its direction.
            const std::optional<bool> reversed = reversedWord;
            endWord();
            if (!embeddings.empty())
                reversedWord = reversed;
            continue;
        }
        if (!reversedWord)
            reversedWord = !embeddings.empty() && embeddings.back() == Embedding::rightToLeft;
        word.units.push_back(unit);
    }
    endWord();
    if (size_t(source) != glyphBoxes.size())
        return std::nullopt;

    OrderedPageText result;
    auto append = [&](char32_t scalar, const PDFRect& box, qsizetype from) {
        result.text += QString::fromUcs4(&scalar, 1);
        result.glyphBoxes.push_back(box);
        result.sources.push_back(from);
    };
    for (Line& line : lines) {
        for (const Token& token : orderedLine(std::move(line.tokens))) {
            if (token.space) {
                append(U' ', PDFRect::fromEdges(token.minX, token.minY, token.maxX, token.maxY), -1);
                continue;
            }
            std::optional<PDFRect> base;
            for (const Unit& unit : token.units) {
                // A mark has no advance of its own: it is drawn on its letter and shares its box.
                const bool onBase = base && isMark(unit.scalar) && !(unit.box.width > 0);
                append(unit.scalar, onBase ? *base : unit.box, unit.source);
                if (!isMark(unit.scalar))
                    base = unit.box;
            }
        }
        if (line.lineBreak)
            append(U'\n', line.lineBreak->box, line.lineBreak->source);
    }
    return result;
}

} // namespace lumavoce::pdf_detail
