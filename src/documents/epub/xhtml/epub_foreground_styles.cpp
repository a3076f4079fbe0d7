/*
 * Reads colour rules out of stylesheet text and works out which one colours an element. A sheet is
 * stripped of comments and split into rule sets by brace depth; a block goes through
 * parseDeclarationBlock before its selectors go through parseSelector, and inline styles enter at
 * parseDeclarationBlock too. Parsing touches no object state. addStylesheet spends the byte budget
 * and fills the rule list, so the order of those calls decides which rules fit and which win ties.
 */
#include "documents/epub/xhtml/epub_foreground_styles.h"

#include "foundation/utf8_text.h"
#include "platform/text/whitespace.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumavoce {

namespace {

using Rule = EPUBForegroundStyles::Rule;
using Declaration = EPUBForegroundStyles::Declaration;
using Value = EPUBForegroundStyles::Value;

// Each comment becomes one space; an unclosed one swallows the rest of the sheet. The closing
// pair must begin at least two bytes after the opening slash, so "/*/" does not close itself.
QByteArray withoutComments(const QByteArray& sheet)
{
    QByteArray result;
    result.reserve(sheet.size());
    qsizetype index = 0;
    while (index < sheet.size()) {
        if (sheet[index] == '/' && index + 1 < sheet.size() && sheet[index + 1] == '*') {
            const qsizetype close = sheet.indexOf("*/", index + 2);
            result.append(' ');
            if (close < 0)
                break;
            index = close + 2;
            continue;
        }
        result.append(sheet[index]);
        ++index;
    }
    return result;
}

QList<QStringView> nonEmptyPieces(QStringView text, QChar separator)
{
    QList<QStringView> pieces;
    for (QStringView piece : text.tokenize(separator, Qt::SkipEmptyParts))
        pieces.append(piece);
    return pieces;
}

bool isSelectorCharacter(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9') || unit == '_'
        || unit == '-' || unit == '.' || unit == '*' || unit == '#';
}

// The whole text must be one finite decimal number ("12", "-5", "0.5", ".5", "1e2"), with no
// surrounding space.
std::optional<double> strictNumber(QStringView text)
{
    // std::from_chars takes a leading minus but no plus, so the plus is removed here. Without the
    // second test "+-5" would then read as -5.
    if (text.startsWith(u'+')) {
        text = text.sliced(1);
        if (text.startsWith(u'-'))
            return std::nullopt;
    }
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar character : text) {
        // The cast below keeps one byte, so without this test a character such as U+0135 would
        // turn into the digit "5".
        if (character.unicode() >= 0x80)
            return std::nullopt;
        ascii.append(char(character.unicode()));
    }
    double value = 0;
    const char* end = ascii.constData() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.constData(), end, value, std::chars_format::general);
    // std::from_chars stops without an error at trailing text, as in "12px", and it accepts "inf"
    // and "nan", so the end position and finiteness need tests of their own.
    if (ascii.isEmpty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int hexadecimalDigit(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit >= '0' && unit <= '9')
        return unit - '0';
    if (unit >= 'a' && unit <= 'f')
        return unit - 'a' + 10;
    if (unit >= 'A' && unit <= 'F')
        return unit - 'A' + 10;
    return -1;
}

// "abc" reads as "aabbcc" and "abcd" as "aabbccdd"; eight digits carry alpha last.
std::optional<Value> hexadecimalColor(QStringView digits)
{
    const qsizetype count = digits.size();
    if (count != 3 && count != 4 && count != 6 && count != 8)
        return std::nullopt;
    const bool doubled = count <= 4;
    quint32 number = 0;
    for (QChar character : digits) {
        const int digit = hexadecimalDigit(character);
        if (digit < 0)
            return std::nullopt;
        // For "f80" the number grows from 0xFF to 0xFF88 to 0xFF8800, since a short form shifts
        // the same digit in twice. Eight digits fill the 32 bits exactly.
        number = (number << 4) | quint32(digit);
        if (doubled)
            number = (number << 4) | quint32(digit);
    }
    auto byte = [number](int shift) { return double((number >> shift) & 0xFF) / 255.0; };
    if (count == 3 || count == 6)
        return Value::of({byte(16), byte(8), byte(0), 1.0});
    return Value::of({byte(24), byte(16), byte(8), byte(0)});
}

std::optional<Value> functionalColor(QStringView text)
{
    const bool withAlpha = text.startsWith(u"rgba(");
    if (!(withAlpha || text.startsWith(u"rgb(")) || !text.endsWith(u')'))
        return std::nullopt;
    const qsizetype open = text.indexOf(u'(');
    // Leaves out the name, the opening bracket and the closing one: for "rgb(1,2,3)" the length is
    // 10 - 3 - 2 = 5.
    const QStringView inside = text.sliced(open + 1, text.size() - open - 2);
    const QList<QStringView> pieces = nonEmptyPieces(inside, u',');
    if (pieces.size() != (withAlpha ? 4 : 3))
        return std::nullopt;
    double components[4] = {0, 0, 0, 1};
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        QStringView piece = pieces[index].trimmed();
        const bool percentage = piece.endsWith(u'%');
        if (percentage)
            piece.chop(1);
        const std::optional<double> number = strictNumber(piece);
        if (!number)
            return std::nullopt;
        // Alpha is already a fraction, so it is not divided by 255. "rgba(255, 50%, 300, 0.5)"
        // gives 1, 0.5, 1 (clamped from about 1.18) and 0.5.
        const double scaled = percentage ? *number / 100.0 : index < 3 ? *number / 255.0 : *number;
        components[index] = std::clamp(scaled, 0.0, 1.0);
    }
    return Value::of({components[0], components[1], components[2], components[3]});
}

struct NamedColor {
    const char16_t* name;
    quint32 rgb;
};

// Names are compared exactly with lower-case text, so new entries must be lower case; the values
// hold red, green and blue from the high byte down.
constexpr NamedColor namedColors[] = {
    {u"black", 0x000000},         {u"white", 0xFFFFFF},  {u"red", 0xFF0000},    {u"green", 0x008000},
    {u"blue", 0x0000FF},          {u"teal", 0x008080},   {u"maroon", 0x800000}, {u"navy", 0x000080},
    {u"aqua", 0x00FFFF},          {u"cyan", 0x00FFFF},   {u"purple", 0x800080}, {u"fuchsia", 0xFF00FF},
    {u"magenta", 0xFF00FF},       {u"orange", 0xFFA500}, {u"olive", 0x808000},  {u"yellow", 0xFFFF00},
    {u"lime", 0x00FF00},          {u"silver", 0xC0C0C0}, {u"gray", 0x808080},   {u"grey", 0x808080},
    {u"rebeccapurple", 0x663399},
};

bool matches(const Rule& rule, const QString& elementName, const std::optional<QString>& id,
             const QSet<QString>& classes)
{
    if (rule.tag && *rule.tag != elementName)
        return false;
    if (rule.id && (!id || *rule.id != *id))
        return false;
    for (const QString& requiredClass : rule.classes) {
        if (!classes.contains(requiredClass))
            return false;
    }
    return true;
}

} // namespace

EPUBForegroundStyles::ParsedStylesheet EPUBForegroundStyles::parseStylesheet(const QString& text)
{
    ParsedStylesheet parsed;
    parsed.utf8Bytes = utf8Length(text);
    // The size is returned even though no rules are, because addStylesheet needs it to refuse the
    // sheet without charging for it.
    if (parsed.utf8Bytes > maximumStylesheetBytes)
        return parsed;
    QList<Rule>& rules = parsed.rules;

    const QByteArray sheet = withoutComments(text.toUtf8());
    QByteArray prelude;
    QByteArray block;
    int depth = 0;
    bool nested = false;

    auto addRuleSet = [&rules](const QByteArray& selectors, const QByteArray& declarations) {
        const std::optional<Declaration> declaration = parseDeclarationBlock(QString::fromUtf8(declarations));
        // The block is read first, so one without a usable colour costs no selector parsing and
        // adds no rules.
        if (!declaration)
            return;
        // The pieces are views into this string, so it has to outlive the loop below.
        const QString selectorText = QString::fromUtf8(selectors);
        const QList<QStringView> pieces = nonEmptyPieces(selectorText, u',');
        const qsizetype count = std::min(pieces.size(), maximumSelectorsPerRuleSet);
        for (qsizetype index = 0; index < count; ++index) {
            // No document keeps more rules than this, so no sheet needs to give more.
            if (rules.size() >= maximumRules)
                return;
            // A refused selector loses just itself: "p, div > a, .x" still gives rules for "p" and
            // ".x".
            if (std::optional<Rule> rule = parseSelector(pieces[index].toString(), *declaration))
                rules.append(std::move(*rule));
        }
    };

    // Going byte by byte is sound in UTF-8, because the bytes of a multi-byte character are 0x80
    // or above and cannot equal a brace or semicolon.
    for (const char byte : sheet) {
        if (byte == '{') {
            if (depth > 0)
                nested = true;
            ++depth;
        } else if (byte == '}') {
            if (depth == 0) {
                // A stray closing brace discards the text before it, which would otherwise be
                // glued to the next selector.
                prelude.clear();
            } else if (depth == 1) {
                // A block that held another block is dropped whole. In "@media print { p { color:
                // red } }" the depth runs 1, 2, 1, 0, and the inner rule is not added.
                if (!nested)
                    addRuleSet(prelude, block);
                prelude.clear();
                block.clear();
                depth = 0;
                nested = false;
            } else {
                --depth;
            }
        } else if (depth == 1) {
            block.append(byte);
        } else if (depth == 0) {
            // Ends a statement without a block, so that an "@import" line does not become part of
            // the selector after it.
            if (byte == ';')
                prelude.clear();
            else
                prelude.append(byte);
        }
    }
    // A block still open at the end of the sheet adds nothing, because rule sets are added at
    // their closing brace.
    return parsed;
}

void EPUBForegroundStyles::addStylesheet(const QString& text)
{
    addStylesheet(parseStylesheet(text));
}

void EPUBForegroundStyles::addStylesheet(const ParsedStylesheet& sheet)
{
    // Both tests matter: a sheet of 200000 bytes fits a fresh budget of 262144 but was parsed to
    // no rules, and must not be charged. Two sheets of 131072 bytes use the budget up exactly.
    if (sheet.utf8Bytes > remainingBytes || sheet.utf8Bytes > maximumStylesheetBytes)
        return;
    remainingBytes -= sheet.utf8Bytes;
    // Rules past the cap are dropped: the sheets added first keep theirs. The first sheet's
    // rules are shared, not copied.
    const qsizetype room = std::max<qsizetype>(0, maximumRules - rules.size());
    if (rules.isEmpty() && sheet.rules.size() <= room) {
        rules = sheet.rules;
        return;
    }
    // With 500 rules held and 40 in the sheet, the first 12 are taken.
    const qsizetype taken = std::min(room, sheet.rules.size());
    rules.reserve(rules.size() + taken);
    for (qsizetype index = 0; index < taken; ++index)
        rules.append(sheet.rules[index]);
}

std::optional<Rule> EPUBForegroundStyles::parseSelector(const QString& text, const Declaration& declaration)
{
    const QString selector = trimmedText(text);
    if (selector.isEmpty() || utf8Length(selector) > EPUBForegroundStyles::maximumSelectorBytes)
        return std::nullopt;
    // Spaces, ">", ":" and "[" fail here, which refuses combinators, pseudo-classes and attribute
    // selectors before the split below.
    if (!std::all_of(selector.begin(), selector.end(), isSelectorCharacter))
        return std::nullopt;

    enum class Part { type, className, identifier };
    Part part = Part::type;
    QString token;
    QString typeName;
    std::optional<QString> identifier;
    QSet<QString> classes;

    auto endPart = [&]() {
        // Stores the finished token according to the mark that opened it. The one failure is a
        // second identifier. The type part can end just once, as later marks open classes or
        // identifiers.
        switch (part) {
        case Part::className:
            classes.insert(token);
            return true;
        case Part::identifier:
            if (identifier)
                return false;
            identifier = token;
            return true;
        case Part::type:
            typeName = token.toLower();
            return true;
        }
        return false;
    };

    for (qsizetype index = 0; index < selector.size(); ++index) {
        const QChar character = selector[index];
        if (character == u'.' || character == u'#') {
            // An empty token is allowed at index 0 alone, where it means that no type was written,
            // as in ".note". "p..x" is refused.
            if (token.isEmpty() && index != 0)
                return std::nullopt;
            if (!endPart())
                return std::nullopt;
            part = character == u'.' ? Part::className : Part::identifier;
            token.clear();
        } else {
            token.append(character);
        }
    }
    // The last part has no mark after it, so it is closed here. This also refuses a selector that
    // ends in a mark, such as "p.".
    if (token.isEmpty() || !endPart())
        return std::nullopt;
    if (typeName != u"*" && typeName.contains(u'*'))
        return std::nullopt;

    Rule rule;
    if (!typeName.isEmpty() && typeName != u"*")
        rule.tag = typeName;
    rule.id = identifier;
    rule.classes = classes;
    // "p.note#a" scores 100 + 10 + 1 = 111. "*" leaves the tag absent and scores 0.
    rule.specificity = (identifier ? 100 : 0) + 10 * int(classes.size()) + (rule.tag ? 1 : 0);
    rule.declaration = declaration;
    return rule;
}

std::optional<Declaration> EPUBForegroundStyles::parseDeclarationBlock(QStringView text)
{
    if (utf8Length(text) > EPUBForegroundStyles::maximumDeclarationBlockBytes)
        return std::nullopt;
    const QList<QStringView> pieces = nonEmptyPieces(text, u';');
    const qsizetype count = std::min(pieces.size(), EPUBForegroundStyles::maximumDeclarationsPerBlock);
    std::optional<Declaration> result;
    for (qsizetype index = 0; index < count; ++index) {
        const QStringView piece = pieces[index];
        const qsizetype colon = piece.indexOf(u':');
        // Skips a piece with no colon, with nothing before it or with nothing after it.
        if (colon <= 0 || colon == piece.size() - 1)
            continue;
        const QString property = trimmedText(piece.first(colon).toString()).toLower();
        if (property != u"color")
            continue;
        QString value = trimmedText(piece.sliced(colon + 1).toString()).toLower();
        bool important = false;
        if (value.endsWith(u"!important")) {
            important = true;
            // Removes the 10 characters of "!important", then the space left before them: "red
            // !important" becomes "red ", then "red".
            value = trimmedText(value.first(value.size() - 10));
        }
        const std::optional<Value> color = parseColorValue(value);
        // An unreadable value does not disturb an earlier good one, so "color: red; color: bogus"
        // stays red.
        if (!color)
            continue;
        // Later declarations replace earlier ones, except that a normal one cannot replace an
        // important one: "color: red !important; color: blue" stays red.
        if (result && result->important && !important)
            continue;
        result = Declaration{*color, important};
    }
    return result;
}

std::optional<Value> EPUBForegroundStyles::parseColorValue(QStringView text)
{
    if (text == u"inherit" || text == u"unset" || text == u"currentcolor")
        return Value::inherit();
    if (text == u"initial")
        return Value::of({0, 0, 0, 1});
    for (const NamedColor& named : namedColors) {
        if (text == QStringView(named.name)) {
            return Value::of({double((named.rgb >> 16) & 0xFF) / 255.0, double((named.rgb >> 8) & 0xFF) / 255.0,
                              double(named.rgb & 0xFF) / 255.0, 1.0});
        }
    }
    if (text.startsWith(u'#'))
        return hexadecimalColor(text.sliced(1));
    return functionalColor(text);
}

// Scans the rules once in sheet order, with no preparation. EPUBForegroundStyleIndex has to give
// the same answers, so a change to the precedence here needs the same change there.
std::optional<ReaderTextColor> EPUBForegroundStyles::foregroundColor(const QString& elementName,
                                                                     const std::optional<QString>& id,
                                                                     const std::optional<QString>& classAttribute,
                                                                     const std::optional<QString>& styleAttribute,
                                                                     const std::optional<ReaderTextColor>& parentColor,
                                                                     const QList<Rule>& rules)
{
    QSet<QString> classes;
    if (classAttribute) {
        for (const QString& name : splitAtWhitespace(*classAttribute))
            classes.insert(name);
    }

    const Rule* winner = nullptr;
    for (const Rule& rule : rules) {
        if (!matches(rule, elementName, id, classes))
            continue;
        const bool important = rule.declaration.important;
        // The ">=" lets a later rule win a tie. Take "p" (1), then ".a" (10, important), then "#x"
        // (100), all matching: ".a" replaces "p" by importance, and "#x" cannot replace it despite
        // its higher specificity.
        if (!winner || (!winner->declaration.important && (important || rule.specificity >= winner->specificity))
            || (winner->declaration.important && important && rule.specificity >= winner->specificity))
            winner = &rule;
    }
    std::optional<Declaration> chosen;
    if (winner)
        chosen = winner->declaration;
    if (styleAttribute) {
        const std::optional<Declaration> inlineDeclaration = parseDeclarationBlock(*styleAttribute);
        if (inlineDeclaration && (!chosen || !chosen->important || inlineDeclaration->important))
            chosen = inlineDeclaration;
    }
    // The parent's colour may itself be absent, and then so is the result.
    if (!chosen || chosen->value.isInherit())
        return parentColor;
    return chosen->value.color;
}

} // namespace lumavoce
