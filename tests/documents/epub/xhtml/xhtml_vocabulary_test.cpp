/*
 * Checks the markup rules of the xhtml namespace one function at a time, without parsing a
 * document. The helpers tokens() and attributes() turn plain literals into the argument types, and
 * most tests run a table of inputs against expected answers. The rules cover block roles, skipped
 * elements, note links, declared vocabulary prefixes, chapter markers, body matter, image labels
 * and stylesheet links. One test compares the prefix scanner with a regular expression on random
 * strings.
 */
#include "documents/epub/xhtml/xhtml_vocabulary.h"

#include "platform/text/regular_expression.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace lumavoce;
using namespace lumavoce::xhtml;

namespace {

// The namespace constants are UTF-16 arrays; as QString they can serve as map values and be joined
// to other text.
const QString ops = QString::fromUtf16(opsNamespace);
const QString structure = QString::fromUtf16(structureVocabulary);

TypeTokens tokens(const char* text)
{
    return TypeTokens::of(QString::fromUtf8(text));
}

// Keys and values keep the given order and spelling, which matters because some rules ignore the
// case of a key and others do not.
XMLAttributes attributes(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    XMLAttributes result;
    for (const auto& [key, value] : pairs)
        result.append(XMLAttribute{QString::fromUtf8(key), QString::fromUtf8(value)});
    return result;
}

// A prefix maps to a list of namespaces, one for each nested binding, with the innermost last.
const NamespaceURIsByPrefix epubBound{{QStringLiteral("epub"), {ops}}};

} // namespace

TEST(XHTMLVocabulary, BlockRoles)
{
    using Role = EPUBTextBlockRole;
    // The active role is that of the surrounding block. An empty expected value means the element
    // brings no role.
    struct Case {
        const char* name;
        const char* types;
        int listDepth;
        std::optional<Role> active;
        std::optional<Role> expected;
    };
    // Types outrank the element name, so an h2 typed as subtitle is a subtitle, and subtitle wins
    // when title is present too. Only h1 to h6 are headings. A p keeps an active list item role
    // but not an active heading role, whereas a div takes over either. A span has no role unless
    // its type gives one, and an li at depth 0 counts as depth 1.
    const Case cases[] = {
        {"h3", "", 0, std::nullopt, Role::heading(3)},
        {"h1", "", 0, std::nullopt, Role::heading(1)},
        {"h6", "", 0, std::nullopt, Role::heading(6)},
        {"h7", "", 0, std::nullopt, std::nullopt},
        {"h0", "", 0, std::nullopt, std::nullopt},
        {"h10", "", 0, std::nullopt, std::nullopt},
        {"h2", "title subtitle", 0, std::nullopt, Role::subtitle()},
        {"span", "fulltitle", 0, std::nullopt, Role::title()},
        {"h1", "halftitle", 0, std::nullopt, Role::title()},
        {"li", "", 0, std::nullopt, Role::listItem(1)},
        {"li", "", 3, std::nullopt, Role::listItem(3)},
        {"p", "", 2, Role::listItem(2), Role::listItem(2)},
        {"p", "", 0, Role::heading(1), Role::paragraph()},
        {"blockquote", "", 0, std::nullopt, Role::paragraph()},
        {"td", "", 0, std::nullopt, Role::paragraph()},
        {"div", "", 0, std::nullopt, std::nullopt},
        {"div", "", 0, Role::heading(2), Role::heading(2)},
        {"section", "", 1, Role::listItem(1), Role::listItem(1)},
        {"span", "", 0, Role::paragraph(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blockRole(QString::fromUtf8(c.name), tokens(c.types), c.listDepth, c.active), c.expected)
            << c.name << " [" << c.types << "]";
}

TEST(XHTMLVocabulary, IgnoredElements)
{
    struct Case {
        const char* name;
        XMLAttributes attributes;
        bool ignored;
    };
    // The value of aria-hidden is compared without regard to case but is not trimmed, so " true"
    // does not hide. The hidden attribute works by its presence, even with the value "false". The
    // toc type matters on nav alone: a div with it is kept, and so is a nav typed page-list.
    const Case cases[] = {
        {"script", {}, true},
        {"template", {}, true},
        {"p", attributes({{"aria-hidden", "TRUE"}}), true},
        {"p", attributes({{"aria-hidden", "false"}}), false},
        {"p", attributes({{"aria-hidden", " true"}}), false},
        {"p", attributes({{"hidden", "false"}}), true},
        {"p", attributes({{"HIDDEN", ""}}), true},
        {"nav", attributes({{"epub:type", "toc"}}), true},
        {"nav", attributes({{"type", "Landmarks"}}), true},
        {"nav", attributes({{"epub:type", "page-list"}}), false},
        {"div", attributes({{"epub:type", "toc"}}), false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // looseTypeTokens gets no namespace bindings, so a plain type attribute counts as much as
        // epub:type here. Note links below are stricter.
        EXPECT_EQ(isIgnoredElement(name, c.attributes, looseTypeTokens(c.attributes)), c.ignored) << c.name;
    }
}

TEST(XHTMLVocabulary, NoteReferencesNeedAnHrefAndANoteRoleOrOPSType)
{
    const NamespaceURIsByPrefix otherBound{{QStringLiteral("epub"), {QStringLiteral("urn:other")}}};
    // The same prefix is bound twice, first to OPS and then, further in, to another namespace that
    // hides it.
    const NamespaceURIsByPrefix rebound{{QStringLiteral("epub"), {ops, QStringLiteral("urn:other")}}};
    struct Case {
        const char* label;
        XMLAttributes attributes;
        NamespaceURIsByPrefix namespaces;
        bool noteReference;
    };
    // A link needs an href that is not blank, spelled in lower case, plus one of two signs. The
    // first is a matching role, where case is ignored and other roles may stand beside it. The
    // second is a type attribute whose prefix is bound to OPS at that point; the prefix itself can
    // have any name, but a type without one does not count.
    const Case cases[] = {
        {"role", attributes({{"href", "#n1"}, {"role", "doc-noteref"}}), {}, true},
        {"back link role", attributes({{"href", "#r1"}, {"role", "DOC-BACKLINK other"}}), {}, true},
        {"blank href", attributes({{"href", " \n"}, {"role", "doc-noteref"}}), {}, false},
        {"no href", attributes({{"role", "doc-noteref"}}), {}, false},
        {"epub type", attributes({{"href", "#n1"}, {"epub:type", "noteref"}}), epubBound, true},
        {"other prefix bound to OPS",
         attributes({{"href", "#n1"}, {"o:type", "backlink"}}),
         {{QStringLiteral("o"), {ops}}},
         true},
        {"prefix bound elsewhere", attributes({{"href", "#n1"}, {"epub:type", "noteref"}}), otherBound, false},
        {"innermost binding counts", attributes({{"href", "#n1"}, {"epub:type", "noteref"}}), rebound, false},
        {"plain type", attributes({{"href", "#n1"}, {"type", "noteref"}}), epubBound, false},
        {"href key is exact", attributes({{"HREF", "#n1"}, {"role", "doc-noteref"}}), {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNarrationOmissionLink(QStringLiteral("a"), std::nullopt, c.attributes, c.namespaces),
                  c.noteReference)
            << c.label;

    // The same attributes are tried on other elements: a span fails, and so does an a in the SVG
    // namespace. A missing namespace is treated like the XHTML one.
    const XMLAttributes link = attributes({{"href", "#n1"}, {"role", "doc-noteref"}});
    EXPECT_FALSE(isNarrationOmissionLink(QStringLiteral("span"), std::nullopt, link, {}));
    EXPECT_FALSE(isNarrationOmissionLink(QStringLiteral("a"), QStringLiteral("http://www.w3.org/2000/svg"), link, {}));
    EXPECT_TRUE(isNarrationOmissionLink(QStringLiteral("a"), QString::fromUtf16(xhtmlNamespace), link, {}));
}

TEST(XHTMLVocabulary, EpubPrefixDeclarations)
{
    struct Case {
        const char* value;
        VocabularyMap expected;
    };
    // A declaration is a prefix, a colon, white space and a run of non-blank characters. That run
    // takes in a trailing comma, which is removed only when nothing but white space lies before
    // the next declaration. So "a: x, b: y" gives "x", while "a: x,b: y" reads "x,b:" as one value
    // and leaves "y" over. Prefixes are case-sensitive, a later one replaces an earlier one, and
    // "9a" matches from the letter on.
    const Case cases[] = {
        {"z3998: http://a/ s: http://b/", {{"z3998", "http://a/"}, {"s", "http://b/"}}},
        {"a: x, b: y", {{"a", "x"}, {"b", "y"}}},
        {"a: x,b: y", {{"a", "x,b:"}}},             // no blank gap: one declaration
        {"a: x, b: y,", {{"a", "x"}, {"b", "y,"}}}, // the last comma stays
        {"a: x,  \n b: y", {{"a", "x"}, {"b", "y"}}},
        {"a: x, , b: y", {{"a", "x,"}, {"b", "y"}}}, // the gap holds a comma
        {"Z: one z: two", {{"Z", "one"}, {"z", "two"}}},
        {"a: one a: two", {{"a", "two"}}},
        {"9a: x", {{"a", "x"}}},
        {"a:x", {}},
        {"a:   ", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vocabularyPrefixes(QString::fromUtf8(c.value), {}), c.expected) << c.value;

    // An inner declaration replaces the inherited entry of the same prefix and leaves the others
    // in place.
    const VocabularyMap inherited{{QStringLiteral("a"), QStringLiteral("old")},
                                  {QStringLiteral("k"), QStringLiteral("kept")}};
    EXPECT_EQ(
        vocabularyPrefixes(QStringLiteral("a: new"), inherited),
        (VocabularyMap{{QStringLiteral("a"), QStringLiteral("new")}, {QStringLiteral("k"), QStringLiteral("kept")}}));
}

// The prefix scanner must find exactly what the ICU pattern finds.
TEST(XHTMLVocabulary, EpubPrefixScannerAgreesWithThePattern)
{
    // Group 1 is the prefix and group 2 the vocabulary name with any comma still attached.
    auto pattern = makeRegularExpression(QStringLiteral("([A-Za-z][A-Za-z0-9._-]*):\\s+(\\S+)"));
    ASSERT_TRUE(pattern);
    auto gap = makeRegularExpression(QStringLiteral("^[\\s]*$"));
    // Besides letters, punctuation and plain blanks, the alphabet holds a vertical tab, U+0085,
    // U+00A0 and U+2028, where two notions of white space could differ.
    const QString alphabet = QStringLiteral("ab9._-:, \t\n\u000B\u0085\u00A0\u2028x");
    // The fixed seed gives the same strings on each run, so a mismatch can be repeated.
    QRandomGenerator random(1234);
    for (int round = 0; round < 3000; ++round) {
        QString value;
        // Lengths run from 0 to 13, which includes the empty string.
        const int length = int(random.bounded(14));
        for (int index = 0; index < length; ++index)
            value.append(alphabet[int(random.bounded(alphabet.size()))]);

        VocabularyMap expected;
        const std::vector<RegularExpressionMatch> matches = pattern->allMatches(value);
        for (size_t index = 0; index < matches.size(); ++index) {
            QString name = matches[index].captured(2);
            // The pattern alone cannot tell a separator from a comma that belongs to the name, so
            // the comma rule is applied afterwards. It needs a following match, which is why the
            // last declaration keeps its comma.
            if (name.endsWith(u',') && index + 1 < matches.size()) {
                const qsizetype from = matches[index].range().end();
                const QString between = value.mid(from, matches[index + 1].range().location - from);
                bool blank = !between.isEmpty();
                for (QChar character : between)
                    blank = blank && character.isSpace();
                if (blank)
                    name.chop(1);
            }
            // Inserting overwrites, so the last declaration of a prefix wins, as it must in the
            // scanner.
            expected.insert(matches[index].captured(1), name);
        }
        ASSERT_EQ(vocabularyPrefixes(value, {}), expected) << value.toStdString();
    }
}

TEST(XHTMLVocabulary, StructureTermsAndChapterOrdinals)
{
    // The prefix is declared with exactly the vocabulary name the code compares against.
    const VocabularyMap declared = vocabularyPrefixes(QStringLiteral("z3998: ") + structure, {});
    const TypeTokens ordinalTypes = tokens("z3998:ordinal z3998:roman");
    EXPECT_TRUE(hasStructureTerm(QStringLiteral("roman"), ordinalTypes, declared));
    // A bare "roman" does not count even though the vocabulary is declared, and the prefixed form
    // does not count without the declaration.
    EXPECT_FALSE(hasStructureTerm(QStringLiteral("roman"), tokens("roman"), declared));
    EXPECT_FALSE(hasStructureTerm(QStringLiteral("roman"), ordinalTypes, {}));
    // The vocabulary name must match exactly: with a number sign it is another name.
    EXPECT_FALSE(hasStructureTerm(QStringLiteral("roman"), ordinalTypes,
                                  vocabularyPrefixes(QStringLiteral("z3998: ") + structure + u'#', {})));
    // Tokens are lower-cased, so a prefix declared in capitals never matches.
    EXPECT_FALSE(hasStructureTerm(QStringLiteral("roman"), tokens("Z:ordinal Z:roman"),
                                  vocabularyPrefixes(QStringLiteral("Z: ") + structure, {})));

    // Each refusal changes one argument: the flag is off, the roman term is missing, or the
    // element belongs to another namespace.
    EXPECT_TRUE(isChapterOrdinalElement(true, std::nullopt, ordinalTypes, declared));
    EXPECT_FALSE(isChapterOrdinalElement(false, std::nullopt, ordinalTypes, declared));
    EXPECT_FALSE(isChapterOrdinalElement(true, std::nullopt, tokens("z3998:ordinal"), declared));
    EXPECT_FALSE(isChapterOrdinalElement(true, QStringLiteral("urn:other"), ordinalTypes, declared));

    // Either the type "chapter" or the role "doc-chapter" marks a container, but a div does not
    // qualify even with the type, nor does a section typed "part".
    const XMLAttributes none;
    EXPECT_TRUE(isChapterContainer(QStringLiteral("section"), std::nullopt, none, tokens("chapter")));
    EXPECT_TRUE(isChapterContainer(QStringLiteral("article"), std::nullopt, attributes({{"role", "doc-chapter"}}), {}));
    EXPECT_FALSE(isChapterContainer(QStringLiteral("div"), std::nullopt, none, tokens("chapter")));
    EXPECT_FALSE(isChapterContainer(QStringLiteral("section"), std::nullopt, none, tokens("part")));
}

TEST(XHTMLVocabulary, BodyMatterImagesAndStylesheets)
{
    // The body element needs no help from the last flag, a section counts only when it is set, and
    // a div is refused even then.
    EXPECT_TRUE(startsBodyMatter(QStringLiteral("body"), tokens("bodymatter"), false));
    EXPECT_TRUE(startsBodyMatter(QStringLiteral("section"), tokens("bodymatter chapter"), true));
    EXPECT_FALSE(startsBodyMatter(QStringLiteral("section"), tokens("bodymatter"), false));
    EXPECT_FALSE(startsBodyMatter(QStringLiteral("div"), tokens("bodymatter"), true));

    // The last label is the only one expected to be refused and the only one that starts with "e",
    // so its first character doubles as the expected answer.
    for (const char* generic : {"[image]", " [IMAGE] ", "Photo", "illustration", "e\u0301"})
        EXPECT_EQ(isGenericImageLabel(QString::fromUtf8(generic)), generic[0] != 'e') << generic;
    EXPECT_FALSE(isGenericImageLabel(QStringLiteral("A photo of the harbour")));
    // White space around a label is ignored, but inside the brackets it is not.
    EXPECT_FALSE(isGenericImageLabel(QStringLiteral("[ image ]")));

    struct Case {
        XMLAttributes attributes;
        bool accepted;
    };
    // A missing or empty media attribute accepts the sheet. Otherwise the trimmed value has to be
    // a single accepted word in any case, and a query that merely begins with "screen" is refused.
    const Case media[] = {
        {{}, true},
        {attributes({{"media", ""}}), true},
        {attributes({{"media", " Screen \n"}}), true},
        {attributes({{"media", "ALL"}}), true},
        {attributes({{"media", "print"}}), false},
        {attributes({{"media", "screen and (min-width: 400px)"}}), false},
    };
    for (const Case& c : media)
        EXPECT_EQ(acceptsStylesheetMedia(c.attributes), c.accepted);
    // The rel value is a list of words compared without regard to case. The word stylesheet may
    // stand anywhere in it, and alternate rules the link out whether it comes before or after.
    EXPECT_TRUE(isStylesheetLink(QStringLiteral("link"), attributes({{"rel", "StyleSheet"}})));
    EXPECT_TRUE(isStylesheetLink(QStringLiteral("link"), attributes({{"rel", " preload  stylesheet "}})));
    EXPECT_FALSE(isStylesheetLink(QStringLiteral("link"), attributes({{"rel", "alternate StyleSheet"}})));
    EXPECT_FALSE(isStylesheetLink(QStringLiteral("link"), attributes({{"rel", "stylesheet ALTERNATE"}})));
    EXPECT_FALSE(isStylesheetLink(QStringLiteral("link"), attributes({{"rel", "icon"}})));
    EXPECT_FALSE(isStylesheetLink(QStringLiteral("a"), attributes({{"rel", "stylesheet"}})));
}
