#pragma once

// The small piece of CSS that decides the foreground colour of EPUB text: only the `color`
// property, only simple selectors (a type, at most one identifier, any number of classes),
// specificity, "!important", inline style attributes and inheritance. Everything else in a
// stylesheet is skipped without error. Fixed limits bound what a hostile stylesheet can cost.
//
// One value lives for the reading of one content document and has one owner.

#include "documents/colors/reader_text_color.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumavoce {

struct EPUBForegroundStyles {
    static constexpr qint64 maximumDocumentStylesheetBytes = 262144;
    static constexpr qint64 maximumStylesheetBytes = 131072;
    static constexpr qsizetype maximumRules = 512;
    static constexpr qsizetype maximumSelectorsPerRuleSet = 32;
    static constexpr qint64 maximumDeclarationBlockBytes = 16384;
    static constexpr qsizetype maximumDeclarationsPerBlock = 256;
    static constexpr qint64 maximumSelectorBytes = 128;

    // A colour, or "take the parent's" (inherit, unset, currentcolor).
    struct Value {
        std::optional<ReaderTextColor> color; // absent means inherit

        static Value inherit() { return {}; }
        static Value of(ReaderTextColor color) { return {color}; }
        bool isInherit() const { return !color.has_value(); }
        bool operator==(const Value&) const = default;
    };

    struct Declaration {
        Value value;
        bool important = false;
        bool operator==(const Declaration&) const = default;
    };

    struct Rule {
        std::optional<QString> tag; // lower case; absent matches any element
        std::optional<QString> id;  // as written
        QSet<QString> classes;      // as written
        int specificity = 0;
        Declaration declaration;
        bool operator==(const Rule&) const = default;
    };

    QList<Rule> rules;
    qint64 remainingBytes = maximumDocumentStylesheetBytes;

    // One stylesheet read on its own: its UTF-8 size and all its rules in order (none for a
    // sheet larger than one sheet may be). A publication's documents mostly link the same
    // sheets, so a reading may keep these and add them again.
    struct ParsedStylesheet {
        qint64 utf8Bytes = 0;
        QList<Rule> rules;
        bool operator==(const ParsedStylesheet&) const = default;
    };
    static ParsedStylesheet parseStylesheet(const QString& text);

    // Adds the rules of one stylesheet (up to `maximumRules` in all) and charges its UTF-8 size
    // to `remainingBytes`; a sheet larger than one sheet may be, or than what remains, is
    // ignored whole and charges nothing.
    void addStylesheet(const QString& text);
    void addStylesheet(const ParsedStylesheet& sheet);

    // The rule of one simple selector, or nothing for anything outside the subset.
    static std::optional<Rule> parseSelector(const QString& text, const Declaration& declaration);
    // The winning `color` declaration of a block ("color: red; color: blue !important"), if any.
    static std::optional<Declaration> parseDeclarationBlock(QStringView text);
    // A colour value, given trimmed lower-case text.
    static std::optional<Value> parseColorValue(QStringView text);

    // The cascade for one element: its lower-case local name, its identifier, class and inline
    // style attribute values (absent when the element has none) and the colour computed for
    // its parent. Importance first, then specificity, later rules winning ties; the inline
    // style beats every rule that is not important. No winner, or an inherit value, gives the
    // parent's colour.
    static std::optional<ReaderTextColor> foregroundColor(const QString& elementName, const std::optional<QString>& id,
                                                          const std::optional<QString>& classAttribute,
                                                          const std::optional<QString>& styleAttribute,
                                                          const std::optional<ReaderTextColor>& parentColor,
                                                          const QList<Rule>& rules);

    bool operator==(const EPUBForegroundStyles&) const = default;
};

} // namespace lumavoce
