/*
 * Pins down how EPUBForegroundStyles reads CSS text and decides an element's text colour. The
 * tests follow the data from selectors to rules with a specificity, through declaration blocks and
 * single colour values, to the cascade that weighs rules, inline style and the parent's colour.
 * The last test measures the size and count limits on stylesheets. A small Element builder and a
 * helper with a default parent keep the cascade cases to one line.
 */
#include "documents/epub/xhtml/epub_foreground_styles.h"

#include <gtest/gtest.h>

using namespace lumavoce;

namespace {

using Styles = EPUBForegroundStyles;

const ReaderTextColor red{1, 0, 0, 1};
// The CSS keyword green is half intensity, 128 of 255, not full green.
const ReaderTextColor green{0, 128.0 / 255, 0, 1};
const ReaderTextColor blue{0, 0, 1, 1};
// Differs from each colour the cascade cases can produce by rule, so a result equal to it can only
// have been inherited.
const ReaderTextColor parent{0, 0.5, 1, 1};

Styles stylesFrom(const QString& sheet)
{
    Styles styles;
    styles.addStylesheet(sheet);
    return styles;
}

// Starts as a p with no id, classes or style, so a case states only what differs from that. An
// absent optional means the attribute is missing, which is not the same as an empty one.
struct Element {
    QString name = QStringLiteral("p");
    std::optional<QString> id;
    std::optional<QString> classes;
    std::optional<QString> style;

    // Returns a reference so that calls can be chained on the temporary from element(). That
    // temporary ends with the full expression, so a result that is kept must be copied, as the
    // case table does.
    Element& named(const char* value)
    {
        name = QString::fromUtf8(value);
        return *this;
    }
    Element& withID(const char* value)
    {
        id = QString::fromUtf8(value);
        return *this;
    }
    Element& withClasses(const char* value)
    {
        classes = QString::fromUtf8(value);
        return *this;
    }
    Element& withStyle(const char* value)
    {
        style = QString::fromUtf8(value);
        return *this;
    }
};

Element element()
{
    return {};
}

// The parent colour has a default, so a case that expects parent is one where nothing else
// supplied a colour. Pass nullopt to test an element that has none to inherit.
std::optional<ReaderTextColor> colorOf(const Styles& styles, const Element& element,
                                       std::optional<ReaderTextColor> parentColor = parent)
{
    return Styles::foregroundColor(element.name, element.id, element.classes, element.style, parentColor, styles.rules);
}

} // namespace

TEST(EPUBForegroundStyles, SelectorsGiveRulesWithSpecificity)
{
    struct Case {
        const char* sheet;
        // One entry for each rule, in the order the rules were added; an empty list means the
        // sheet yields no rule.
        std::vector<int> specificities;
    };
    // An id adds 100, each distinct class 10 and a type 1: h2.title gives 11, and p#x.a.b.a gives
    // 100 + 20 + 1 = 121. Only simple compounds are supported, so combinators, pseudo-classes and
    // attribute selectors yield no rule. A media block is dropped whole, while an import or
    // charset statement ends at its semicolon and leaves the next rule intact. Blank entries in a
    // selector list are skipped without losing their neighbours.
    const Case cases[] = {
        {"p { color: red }", {1}},
        {"h1, h2.title { color: #00f }", {1, 11}},
        {"#x { color: red }", {100}},
        {"p#x.a.b.a { color: red }", {121}}, // a class named twice counts once
        {"* { color: red }", {0}},
        {"*.x { color: red }", {10}},
        {".x { color: red }", {10}},
        {"div p { color: red }", {}},
        {"a:hover { color: red }", {}},
        {"p > span { color: red }", {}},
        {"p[lang] { color: red }", {}},
        {"#a#b { color: red }", {}},
        {"p..x { color: red }", {}},
        {"p. { color: red }", {}},
        {"p# { color: red }", {}},
        {"p* { color: red }", {}},
        {"** { color: red }", {}},
        {"@media screen { p { color: red } }", {}},
        {"@import url(x.css); p { color: red }", {1}},
        {"@charset \"utf-8\"; p { color: red }", {1}},
        {"p /* note */ { color: red }", {1}},
        {"p { color: red } q { color: blue } /* open", {1, 1}},
        {"p { color: red } q { color: blue", {1}}, // unclosed set dropped
        {"} p { color: red }", {1}},               // stray brace clears the prelude
        {"p { margin: 0 }", {}},                   // no colour: no rule
        {"p { color: nonsense }", {}},
        {"p , , q { color: red }", {1, 1}},
    };
    for (const Case& c : cases) {
        const Styles styles = stylesFrom(QString::fromUtf8(c.sheet));
        std::vector<int> specificities;
        for (const Styles::Rule& rule : styles.rules)
            specificities.push_back(rule.specificity);
        EXPECT_EQ(specificities, c.specificities) << c.sheet;
    }
}

TEST(EPUBForegroundStyles, SelectorPartsKeepClassCaseAndLowerTheType)
{
    const Styles styles = stylesFrom(QStringLiteral("P.Note#Key { color: red }"));
    ASSERT_EQ(styles.rules.size(), 1);
    const Styles::Rule& rule = styles.rules.front();
    // The type is lowered, since element names are matched in lower case, but id and class keep
    // their case, as the lookups below rely on.
    EXPECT_EQ(rule.tag, QStringLiteral("p"));
    EXPECT_EQ(rule.id, QStringLiteral("Key"));
    EXPECT_EQ(rule.classes, QSet<QString>{QStringLiteral("Note")});

    const Styles note = stylesFrom(QStringLiteral("P.Note { color: red }"));
    EXPECT_EQ(colorOf(note, element().withClasses("Note")), red);
    EXPECT_EQ(colorOf(note, element().withClasses("note")), parent);
    // The class matches but the type does not, and both are required.
    EXPECT_EQ(colorOf(note, element().named("div").withClasses("Note")), parent);
    // A selector may have at most 128 characters; one more and it is refused.
    EXPECT_FALSE(Styles::parseSelector(QString(129, u'a'), {}));
    EXPECT_TRUE(Styles::parseSelector(QString(128, u'a'), {}));
}

TEST(EPUBForegroundStyles, CascadeOrdersImportanceSpecificityAndInlineStyle)
{
    struct Case {
        const char* name;
        const char* sheet;
        Element element;
        std::optional<ReaderTextColor> expected;
    };
    // Importance is weighed first, then inline style against rules, then specificity, then order.
    // A plain p.x (11) therefore loses to an important p (1), and a plain #k.x (110) loses to a
    // plain inline style. The values inherit, unset and currentColor hand back the parent's
    // colour, while initial means opaque black whatever the parent is.
    const Case cases[] = {
        {"later rule wins a tie", ".a { color: red } .a { color: blue }", element().withClasses("a"), blue},
        {"specificity beats order", "p.x { color: blue } p { color: red }", element().withClasses("x"), blue},
        {"importance beats specificity", "p { color: red !important } p.x { color: blue }", element().withClasses("x"),
         red},
        {"two important: specificity", "p.x { color: blue !important } p { color: red !important }",
         element().withClasses("x"), blue},
        {"inline beats plain rules", "#k.x { color: red }",
         element().withID("k").withClasses("x").withStyle("color: green"), green},
        {"important rule beats inline", "p { color: red !important }", element().withStyle("color: green"), red},
        {"important inline beats all", "p { color: red !important }", element().withStyle("color: green !important"),
         green},
        {"inline alone", "", element().withStyle("COLOR : Blue"), blue},
        {"id rule needs an id", "#k { color: red }", element(), parent},
        {"all classes needed", ".a.b { color: red }", element().withClasses("a c"), parent},
        {"classes split at any white space", ".a.b { color: red }", element().withClasses(" b\n\ta "), red},
        {"no rule: parent", "q { color: red }", element(), parent},
        {"inherit: parent", "p { color: inherit }", element(), parent},
        {"unset: parent", "p { color: unset }", element(), parent},
        {"currentColor: parent", "p { color: currentColor }", element(), parent},
        {"initial: opaque black", "p { color: initial }", element(), ReaderTextColor{0, 0, 0, 1}},
        {"universal rule", "* { color: red }", element().named("span"), red},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorOf(stylesFrom(QString::fromUtf8(c.sheet)), c.element), c.expected) << c.name;

    const Styles none = stylesFrom(QStringLiteral("p { color: inherit }"));
    // Inheriting with no parent colour gives no colour at all, not the black that initial would
    // give.
    EXPECT_EQ(colorOf(none, element(), std::nullopt), std::nullopt);
}

TEST(EPUBForegroundStyles, DeclarationBlockKeepsTheStrongestLastColour)
{
    struct Case {
        const char* block;
        std::optional<Styles::Declaration> expected;
    };
    // Within a block the last valid colour wins, except that a plain one cannot replace an
    // important one: red !important followed by blue stays red. An unreadable value is skipped and
    // does not cancel the colour before or after it. Other properties, even background-color, do
    // not count.
    const Case cases[] = {
        {"color: red; color: blue", Styles::Declaration{Styles::Value::of(blue), false}},
        {"color: red !important; color: blue", Styles::Declaration{Styles::Value::of(red), true}},
        {"color: red !important; color: blue!important", Styles::Declaration{Styles::Value::of(blue), true}},
        {"color: nonsense; color: blue", Styles::Declaration{Styles::Value::of(blue), false}},
        {"color: blue; color: nonsense", Styles::Declaration{Styles::Value::of(blue), false}},
        {"background-color: red; font-weight: bold", std::nullopt},
        {"color:", std::nullopt},
        {": red", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Styles::parseDeclarationBlock(QString::fromUtf8(c.block)), c.expected) << c.block;

    // Only the first 256 declarations count; a block over 16384 bytes gives nothing.
    QString many = QStringLiteral("color: red;").repeated(256) + QStringLiteral("color: blue");
    // The blue declaration is number 257. If it were counted, it would win as the last plain
    // colour.
    EXPECT_EQ(Styles::parseDeclarationBlock(many), (Styles::Declaration{Styles::Value::of(red), false}));
    // The declaration takes 11 bytes, so the padding brings the block to exactly 16384, the
    // largest size accepted; the added space below makes it one too many.
    QString large = QStringLiteral("color: red;") + QString(16384 - 11, u' ');
    EXPECT_TRUE(Styles::parseDeclarationBlock(large));
    EXPECT_FALSE(Styles::parseDeclarationBlock(large + u' '));
}

TEST(EPUBForegroundStyles, ColourValues)
{
    struct Case {
        const char* text;
        std::optional<ReaderTextColor> expected; // absent: no colour (or inherit, listed apart)
    };
    // Short hex digits are doubled, so #abc means AA, BB, CC, and a fourth or eighth digit group
    // is alpha. Channels out of range are clamped, which turns rgb(300,-5,0) into plain red. rgb
    // takes exactly three values and rgba exactly four, and they must be separated by commas. nan
    // and inf are refused even though number parsers often accept them.
    const Case cases[] = {
        {"red", red},
        {"rebeccapurple", ReaderTextColor{0x66 / 255.0, 0x33 / 255.0, 0x99 / 255.0, 1}},
        {"grey", ReaderTextColor{128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
        {"#abc", ReaderTextColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0, 1}},
        {"#abcd", ReaderTextColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0, 0xDD / 255.0}},
        {"#00ff7f", ReaderTextColor{0, 1, 0x7F / 255.0, 1}},
        {"#ff000080", ReaderTextColor{1, 0, 0, 0x80 / 255.0}},
        {"#ab", std::nullopt},
        {"#abcde", std::nullopt},
        {"#abg", std::nullopt},
        {"#", std::nullopt},
        {"rgb(255, 0, 0)", red},
        {"rgb(100%, 50%, 0%)", ReaderTextColor{1, 0.5, 0, 1}},
        {"rgba(0,0,255,0.5)", ReaderTextColor{0, 0, 1, 0.5}},
        {"rgba(0,0,255,50%)", ReaderTextColor{0, 0, 1, 0.5}},
        {"rgb(300,-5,0)", red},
        {"rgb(,255,,0,0,)", red}, // empty pieces are dropped
        {"rgb(1,2)", std::nullopt},
        {"rgba(1,2,3)", std::nullopt},
        {"rgb(1,2,3,1)", std::nullopt},
        {"rgb(255 0 0)", std::nullopt},
        {"rgb(255, 0, 0", std::nullopt},
        {"rgb(2 55, 0, 0)", std::nullopt},
        {"rgb(255 %, 0, 0)", std::nullopt},
        {"rgb(nan, 0, 0)", std::nullopt},
        {"rgb(inf, 0, 0)", std::nullopt},
        {"hsl(0, 100%, 50%)", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Styles::Value> value = Styles::parseColorValue(QString::fromUtf8(c.text));
        if (c.expected)
            EXPECT_EQ(value, Styles::Value::of(*c.expected)) << c.text;
        else
            EXPECT_FALSE(value) << c.text;
    }
    // These parse to a value that holds no colour of its own, so they cannot go in the table,
    // where an absent colour means the text was refused.
    for (const char* inherit : {"inherit", "unset", "currentcolor"})
        EXPECT_EQ(Styles::parseColorValue(QString::fromUtf8(inherit)), Styles::Value::inherit()) << inherit;
}

TEST(EPUBForegroundStyles, StylesheetSizeAndRuleLimits)
{
    const QString rule = QStringLiteral("p{color:red}");
    // Pads the 12-byte rule with spaces to an exact size, so a sheet can sit right at a limit and
    // still contain one rule.
    auto sheetOfBytes = [&](qsizetype bytes) { return rule + QString(bytes - rule.size(), u' '); };

    Styles styles;
    // One byte over the limit for a single sheet. The sheet is ignored whole, rule included, and
    // the shared budget of 262144 is not charged.
    styles.addStylesheet(sheetOfBytes(131073));
    EXPECT_TRUE(styles.rules.isEmpty());
    EXPECT_EQ(styles.remainingBytes, 262144);
    // Two sheets of the largest size use up the budget exactly, 2 x 131072 = 262144.
    styles.addStylesheet(sheetOfBytes(131072));
    styles.addStylesheet(sheetOfBytes(131072));
    EXPECT_EQ(styles.rules.size(), 2);
    EXPECT_EQ(styles.remainingBytes, 0);
    styles.addStylesheet(QStringLiteral(" "));
    EXPECT_EQ(styles.rules.size(), 2);

    // Sizes count UTF-8 bytes: 65536 two-byte letters fit, one more does not.
    Styles wide;
    wide.addStylesheet(QString(65537, QChar(0xE9)));
    EXPECT_EQ(wide.remainingBytes, 262144);
    wide.addStylesheet(QString(65536, QChar(0xE9)));
    // The budget is charged for the sheet's size even though these letters form no rule.
    EXPECT_EQ(wide.remainingBytes, 131072);

    QStringList selectors;
    for (int index = 0; index < 40; ++index)
        selectors.append(QStringLiteral("p.c%1").arg(index));
    const Styles forty = stylesFrom(selectors.join(u',') + QStringLiteral(" { color: red }"));
    // Only the first 32 selectors of one rule set are kept, numbered c0 to c31; the other eight
    // are dropped without losing the set.
    ASSERT_EQ(forty.rules.size(), 32);
    EXPECT_EQ(forty.rules.last().classes, QSet<QString>{QStringLiteral("c31")});

    QString manySets;
    // Thirty selectors stay under the limit for one set, so only the total can cut in: 20 x 30 =
    // 600 rules are offered.
    for (int index = 0; index < 20; ++index)
        manySets += selectors.first(30).join(u',') + QStringLiteral("{color:red}");
    Styles full;
    full.addStylesheet(manySets);
    // The total stops at 512 in the middle of a set: 17 sets give 510 rules, and two more come
    // from the eighteenth.
    EXPECT_EQ(full.rules.size(), 512);
    full.addStylesheet(QStringLiteral("q { color: blue }"));
    // Once the total is reached, a later sheet adds nothing, although far fewer bytes than the
    // budget allows have been used.
    EXPECT_EQ(full.rules.size(), 512);
}
