/*
 * Feeds small XHTML documents to EPUBXHTMLParser and checks the section it returns, from block
 * texts and roles to anchors, ranges, stylesheets and limits. Most tests hand a body fragment to
 * parsed(), which wraps it with document(), runs parse() and records a failure when an error comes
 * back. Tests that expect an error, or that need exact bytes, limits or a loader, call parse() or
 * the parser itself. The helpers texts(), roles() and covered() flatten a section into lists or
 * strings, so one comparison shows the whole outcome. The last test exercises collapsedTextRanges
 * directly, with no document around it.
 */
#include "documents/epub/xhtml/epub_xhtml_parser.h"

#include "documents/epub/xhtml/epub_stylesheet_cache.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace lumavoce;

namespace {

using Role = EPUBTextBlockRole;
using Section = EPUBParsedSection;

// Every parse here uses this path, and the error tests rely on that: invalidXHTML(path) equals the
// reported error only if the parser passes the path on.
const QString path = QStringLiteral("OEBPS/Text/ch1.xhtml");

// The parts are pasted in without escaping, so callers can inject real markup, and bodyAttributes
// must begin with a space because it follows "<body" directly. The html element binds the epub
// prefix, which lets fragments use epub:type without declaring it.
QByteArray document(const QString& body, const QString& head = {}, const QString& bodyAttributes = {})
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                           "<head>")
            + head + QStringLiteral("</head><body") + bodyAttributes + u'>' + body + QStringLiteral("</body></html>"))
        .toUtf8();
}

// The defaults stand for ordinary limits and an empty loader, so a test names just the argument it
// varies.
Result<Section, EPUBExtractionError> parse(const QByteArray& data, const EPUBXMLLimits& limits = {},
                                           const EPUBStylesheetLoader& loader = {})
{
    return EPUBXHTMLParser::parse(data, path, limits, loader);
}

// An ASSERT macro cannot be used in a function that returns a value, so a failed parse is recorded
// with EXPECT and an empty section is handed back.
Section parsed(const QString& body, const QString& head = {}, const QString& bodyAttributes = {})
{
    auto result = parse(document(body, head, bodyAttributes));
    EXPECT_TRUE(result.hasValue()) << body.toStdString();
    return result.hasValue() ? *result : Section();
}

QStringList texts(const Section& section)
{
    QStringList list;
    for (const Section::BlockDraft& block : section.blocks)
        list.append(block.text);
    return list;
}

QList<Role> roles(const Section& section)
{
    QList<Role> list;
    for (const Section::BlockDraft& block : section.blocks)
        list.append(block.role);
    return list;
}

// Offsets count UTF-16 units, as QString::mid does. The bar between pieces makes range borders
// visible: "12|back" means two ranges, whereas one range over the same stretch would show no bar.
QString covered(const QString& text, const QList<SourceRange>& ranges)
{
    QStringList pieces;
    for (const SourceRange& range : ranges)
        pieces.append(text.mid(range.location, range.length));
    return pieces.join(u'|');
}

} // namespace

TEST(EPUBXHTMLParser, BlocksAndRolesFollowTheNesting)
{
    struct Case {
        const char* body;
        QStringList texts;
        QList<Role> roles;
    };
    // Text that follows a nested block forms a block of its own, so "text", "para" and "more" in
    // one li give three blocks with the li's role. List depth grows with each enclosing list, and
    // an li outside a list counts as depth 1. An h7 is no heading and falls back to a paragraph. A
    // subtitle type on an inline span leaves the surrounding heading's role alone.
    const Case cases[] = {
        {"Loose <em>text</em> only", {"Loose text only"}, {Role::paragraph()}},
        {"<p>One</p>\n  \n<p>Two</p>", {"One", "Two"}, {Role::paragraph(), Role::paragraph()}},
        {"<p>A <b>bold</b>\n\t word<br/>next</p>", {"A bold word next"}, {Role::paragraph()}},
        {"<ul><li>text<p>para</p>more</li></ul>",
         {"text", "para", "more"},
         {Role::listItem(1), Role::listItem(1), Role::listItem(1)}},
        {"<ul><li>a<ol><li>b<ul><li>c</li></ul></li></ol></li></ul>",
         {"a", "b", "c"},
         {Role::listItem(1), Role::listItem(2), Role::listItem(3)}},
        {"<li>stray</li>", {"stray"}, {Role::listItem(1)}},
        {"<h2>Head</h2><p>Body</p><h7>odd</h7>",
         {"Head", "Body", "odd"},
         {Role::heading(2), Role::paragraph(), Role::paragraph()}},
        {"<h1 epub:type=\"title\">T</h1><p epub:type=\"subtitle\">S</p>",
         {"T", "S"},
         {Role::title(), Role::subtitle()}},
        {"<h1>Title <span epub:type=\"subtitle\">inner</span></h1>", {"Title inner"}, {Role::heading(1)}},
        {"<div>loose<p>p</p>tail</div>",
         {"loose", "p", "tail"},
         {Role::paragraph(), Role::paragraph(), Role::paragraph()}},
        {"<div>one</div><div>two</div>", {"one", "two"}, {Role::paragraph(), Role::paragraph()}},
        {"<p>outer<div>inner</div>after</p>",
         {"outer", "inner", "after"},
         {Role::paragraph(), Role::paragraph(), Role::paragraph()}},
        {"<p>a<script>x</script><span hidden=\"\">y</span>b</p>", {"ab"}, {Role::paragraph()}},
        {"<nav epub:type=\"toc\"><ol><li><a href=\"#x\" id=\"t\">Contents</a></li></ol><img src=\"n.png\"/></nav><p>Text</p>",
         {"Text"},
         {Role::paragraph()}},
    };
    for (const Case& c : cases) {
        const Section section = parsed(QString::fromUtf8(c.body));
        // Comparing whole lists also catches a missing or surplus block, not just a wrong one.
        EXPECT_EQ(texts(section), c.texts) << c.body;
        EXPECT_EQ(roles(section), c.roles) << c.body;
    }
    // With nothing but the skipped nav in the body, the id "t" inside it must leave no entry in
    // the map.
    EXPECT_TRUE(parsed(QStringLiteral("<nav epub:type=\"toc\"><a id=\"t\" href=\"#x\">C</a><img src=\"n.png\"/></nav>"))
                    .anchorToBlockIndex.isEmpty());
}

TEST(EPUBXHTMLParser, TitleBodyMatterAndVisibleText)
{
    // Runs of spaces and line breaks in the title shrink to one space and the ends are trimmed.
    Section section = parsed(QStringLiteral("<p>x</p>"), QStringLiteral("<title>\n  The   Long\n Title </title>"));
    EXPECT_EQ(section.title, QStringLiteral("The Long Title"));
    EXPECT_TRUE(section.hasVisibleBodyText);
    // Without a bodymatter type the index has no value, which is different from 0, the first
    // block.
    EXPECT_FALSE(section.bodyStartBlockIndex);

    // A title of white space alone counts as absent and is not reported as an empty string.
    EXPECT_FALSE(parsed(QStringLiteral("<p>x</p>"), QStringLiteral("<title> \n </title>")).title);

    section = parsed(QStringLiteral("<p>x</p>"), {}, QStringLiteral(" epub:type=\"bodymatter\""));
    // The type on the body element itself makes the very first block the start.
    EXPECT_EQ(section.bodyStartBlockIndex, 0);

    section =
        parsed(QStringLiteral("<p>Front</p><p>Matter</p><section epub:type=\"bodymatter\"><p>Body</p></section>"));
    // The index counts the blocks already finished when the section opens: "Front" is 0 and
    // "Matter" is 1, so "Body" gets 2.
    EXPECT_EQ(section.bodyStartBlockIndex, 2);

    // Images without alt text produce no block, yet each img adds an entry to imageSources. The
    // one with no src adds an empty string, so the list keeps one entry per image in document
    // order.
    section = parsed(QStringLiteral("<img src=\"a.png\"/>\n<img/>"));
    EXPECT_TRUE(section.blocks.isEmpty());
    EXPECT_FALSE(section.hasVisibleBodyText);
    EXPECT_EQ(section.imageSources, (QStringList{QStringLiteral("a.png"), QString()}));

    // A document with no body element is still valid input: it gives an empty section that keeps
    // its title.
    auto headless =
        parse(QByteArrayLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title></head></html>"));
    ASSERT_TRUE(headless);
    EXPECT_TRUE(headless->blocks.isEmpty());
    EXPECT_FALSE(headless->hasVisibleBodyText);
    EXPECT_EQ(headless->title, QStringLiteral("T"));
}

TEST(EPUBXHTMLParser, AnchorsResolveToTheBlockThatHoldsThem)
{
    // The blank first paragraph makes no block and passes its id on to the next one, so both
    // "empty" and "own" point to block 0. The id "last" has no later block to go to and is
    // dropped. The ids on meta and body are not recorded, and "own" in the head does not clash
    // with "own" in the body.
    Section section = parsed(QStringLiteral("<p id=\"empty\"> </p><p id=\"own\">Text</p><p id=\"last\"></p>"),
                             QStringLiteral("<meta id=\"own\"/>"), QStringLiteral(" id=\"body\""));
    EXPECT_EQ(section.anchorToBlockIndex,
              (QHash<QString, qsizetype>{{QStringLiteral("empty"), 0}, {QStringLiteral("own"), 0}}));
    // A set is compared here because this check is about which anchors the block holds, not about
    // their order.
    EXPECT_EQ(QSet<QString>(section.blocks[0].anchors.cbegin(), section.blocks[0].anchors.cend()),
              (QSet<QString>{QStringLiteral("empty"), QStringLiteral("own")}));

    // An id on a block that opens while loose text is pending belongs to that loose text.
    section = parsed(QStringLiteral("loose <a name=\"n\"/> text<p id=\"p\">Para</p>"));
    // The name on an a element is an anchor just like an id. It stands in the middle of the loose
    // text, whose block is number 0.
    EXPECT_EQ(texts(section), (QStringList{QStringLiteral("loose text"), QStringLiteral("Para")}));
    EXPECT_EQ(section.anchorToBlockIndex.value(QStringLiteral("n"), -1), 0);
    EXPECT_EQ(section.anchorToBlockIndex.value(QStringLiteral("p"), -1), 0);

    // Anchors handed on through loose white space, an empty block and an empty container all
    // reach the next block with text, each once.
    section = parsed(QStringLiteral("<a id=\"a\"/> <p id=\"p\"> </p> \n<div id=\"d\"></div><p id=\"q\">Text</p>"));
    EXPECT_EQ(texts(section), (QStringList{QStringLiteral("Text")}));
    EXPECT_EQ(section.blocks[0].anchors,
              (QStringList{QStringLiteral("a"), QStringLiteral("p"), QStringLiteral("d"), QStringLiteral("q")}));
    // Four entries for four ids confirm that the block's list and the map agree.
    EXPECT_EQ(section.anchorToBlockIndex.size(), 4);

    // An empty inner block hands its anchor to the rest of the outer block.
    section = parsed(QStringLiteral("<ul><li>a<p id=\"x\"> </p>b</li></ul>"));
    EXPECT_EQ(texts(section), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The outer li was split into "a" at index 0 and "b" at index 1, so the anchor of the blank
    // paragraph between them lands on 1.
    EXPECT_EQ(section.anchorToBlockIndex.value(QStringLiteral("x"), -1), 1);

    // Identifiers inside skipped elements are neither recorded nor compared.
    section = parsed(QStringLiteral("<div hidden=\"\"><p id=\"x\">hidden</p></div><p id=\"x\">shown</p>"));
    // The visible x would be a duplicate and fail the document if the hidden one had been counted.
    EXPECT_EQ(section.anchorToBlockIndex.value(QStringLiteral("x"), -1), 0);

    // A decomposed identifier is stored composed.
    section = parsed(QStringLiteral("<p id=\"cafe\u0301\">x</p>"));
    // The source spells the last letter as e plus U+0301. The map key uses the single character
    // U+00E9, so lookups have to use the composed form as well.
    EXPECT_TRUE(section.anchorToBlockIndex.contains(QStringLiteral("caf\u00E9")));
    // An identifier of 2048 characters is the longest accepted; one more is tried among the
    // failures in the next test.
    EXPECT_TRUE(parse(document(QStringLiteral("<p id=\"%1\">x</p>").arg(QString(2048, u'a')))));
}

// One bad identifier rejects the whole document instead of being left out of the map.
TEST(EPUBXHTMLParser, BadAnchorsFailTheDocument)
{
    // The cases are a repeated id, an empty one, one of 2049 characters, one with a soft hyphen
    // inside, and an id equal to an earlier name. The last shows that names on a elements and ids
    // share one set of identifiers.
    const QString bodies[] = {
        QStringLiteral("<p id=\"a\">x</p><p id=\"a\">y</p>"),          QStringLiteral("<p id=\"\">x</p>"),
        QStringLiteral("<p id=\"%1\">x</p>").arg(QString(2049, u'a')), QStringLiteral("<p id=\"so\u00ADft\">x</p>"),
        QStringLiteral("<a name=\"m\">x</a><span id=\"m\">y</span>"),
    };
    for (const QString& body : bodies) {
        auto result = parse(document(body));
        // The message shows the first 60 characters because one body is over 2000 long. ASSERT
        // ends the test here, so error() is not read from a result that succeeded.
        ASSERT_FALSE(result) << body.left(60).toStdString();
        EXPECT_EQ(result.error(), EPUBExtractionError::invalidXHTML(path));
    }
}

TEST(EPUBXHTMLParser, NoteReferencesImageLabelsAndColoursBecomeRanges)
{
    // The link holds a space, "1" in a sup, "2" and another space. The range leaves out both
    // spaces and joins the pieces, so it covers "12" at offset 5 with length 2. The back link is
    // found through its role and gives a second range at offset 13.
    Section section = parsed(QStringLiteral(
        "<p>Text <a href=\"#n1\" epub:type=\"noteref\"> <sup>1</sup>2 </a> more <a role=\"doc-backlink\" href=\"#r\">back</a></p>"));
    ASSERT_EQ(section.blocks.size(), 1);
    const Section::BlockDraft& note = section.blocks[0];
    EXPECT_EQ(note.text, QStringLiteral("Text 12 more back"));
    EXPECT_EQ(covered(note.text, note.narrationOmissionRanges), QStringLiteral("12|back"));

    // Alt text becomes part of the paragraph, trimmed. A generic label such as "[Image]" is also
    // marked with a range, while a real description like "a red bus" is not. The blank alt adds no
    // text, but its image is still listed as the third source.
    section =
        parsed(QStringLiteral("<p>See <img src=\"a.png\" alt=\" [Image] \"/> and <img src=\"b.png\" alt=\"a red bus\"/>"
                              "<img src=\"c.png\" alt=\"  \"/></p>"));
    ASSERT_EQ(section.blocks.size(), 1);
    EXPECT_EQ(section.blocks[0].text, QStringLiteral("See [Image] and a red bus"));
    EXPECT_EQ(covered(section.blocks[0].text, section.blocks[0].genericImageLabelRanges), QStringLiteral("[Image]"));
    EXPECT_EQ(section.imageSources.size(), 3);

    // Two neighbouring spans of the same colour merge into one run that includes the space between
    // them, "red too". The grey span gives no run at all, and the inline style gives the second
    // run.
    const QString head = QStringLiteral("<style>.r { color: #c00 } .g { color: #777 }</style>");
    section = parsed(QStringLiteral("<p>plain <span class=\"r\">red</span><span class=\"r\"> too</span> "
                                    "<span class=\"g\">grey</span> <span style=\"color: blue\">blue</span></p>"),
                     head);
    ASSERT_EQ(section.blocks.size(), 1);
    const Section::BlockDraft& colored = section.blocks[0];
    EXPECT_EQ(colored.text, QStringLiteral("plain red too grey blue"));
    // Checked with ASSERT since the next lines index both runs.
    ASSERT_EQ(colored.colorRuns.size(), 2);
    EXPECT_EQ(covered(colored.text, {colored.colorRuns[0].range, colored.colorRuns[1].range}),
              QStringLiteral("red too|blue"));
    // The short form #c00 doubles each digit to CC, 00, 00, so red is 204 / 255 = 0.8.
    EXPECT_EQ(colored.colorRuns[0].color, (ReaderTextColor{0xCC / 255.0, 0, 0, 1}));
}

TEST(EPUBXHTMLParser, NamespaceBindingsEndWithTheirElement)
{
    // The inner binding of "epub" to another namespace hides the note reference only inside it.
    const Section section =
        parsed(QStringLiteral("<p xmlns:epub=\"urn:other\">A <a href=\"#n1\" epub:type=\"noteref\">1</a></p>"
                              "<p>B <a href=\"#n2\" epub:type=\"noteref\">2</a></p>"));
    ASSERT_EQ(section.blocks.size(), 2);
    EXPECT_TRUE(section.blocks[0].narrationOmissionRanges.isEmpty());
    // In "B 2" the digit stands at offset 2 with length 1. The sibling paragraph sees the outer
    // binding from the html element again, so its link is recognised.
    EXPECT_EQ(section.blocks[1].narrationOmissionRanges, (QList<SourceRange>{SourceRange{2, 1}}));
}

TEST(EPUBXHTMLParser, ChapterOrdinals)
{
    // This opening tag stays unclosed on purpose; the loop adds the matching end tag after each
    // inner fragment. It supplies both the chapter container and the prefix declaration that the
    // cases depend on.
    const QString head = QStringLiteral(
        "<section epub:type=\"chapter\" epub:prefix=\"z3998: http://www.daisy.org/z3998/2012/vocab/structure/\">");
    struct Case {
        const char* inner;
        bool ordinal;
    };
    // The first case meets every condition, and each later one breaks a single condition: the text
    // must be a Roman numeral, the element a heading, both terms present, and their prefix
    // declared.
    const Case cases[] = {
        {"<h2 epub:type=\"z3998:ordinal z3998:roman\">IV</h2>", true},
        {"<h2 epub:type=\"z3998:ordinal z3998:roman\">Four</h2>", false},
        {"<p epub:type=\"z3998:ordinal z3998:roman\">IV</p>", false},
        {"<h2 epub:type=\"z3998:ordinal\">IV</h2>", false},
        {"<h2 epub:type=\"s:ordinal s:roman\">IV</h2>", false}, // prefix not declared
    };
    for (const Case& c : cases) {
        const Section section = parsed(head + QString::fromUtf8(c.inner) + QStringLiteral("</section>"));
        ASSERT_EQ(section.blocks.size(), 1) << c.inner;
        EXPECT_EQ(section.blocks[0].isChapterOrdinal, c.ordinal) << c.inner;
    }
    // Outside a chapter container the same heading is no ordinal.
    const Section outside =
        parsed(QStringLiteral("<div epub:prefix=\"z3998: http://www.daisy.org/z3998/2012/vocab/structure/\">"
                              "<h2 epub:type=\"z3998:ordinal z3998:roman\">IV</h2></div>"));
    ASSERT_EQ(outside.blocks.size(), 1);
    EXPECT_FALSE(outside.blocks[0].isChapterOrdinal);
}

TEST(EPUBXHTMLParser, StylesheetsFromLinksAndStyleElements)
{
    QStringList requested;
    // The loader answers every request with a usable sheet and records the href, so a link that
    // should have been passed over shows up in the list.
    const EPUBStylesheetLoader loader = [&requested](const QString& href) -> std::optional<QString> {
        requested.append(href);
        return QStringLiteral("p { color: red }");
    };
    // Only the first link qualifies. The others fail through print media, an alternate relation
    // and a relation that is not a stylesheet.
    const QByteArray data = document(QStringLiteral("<p>x</p>"),
                                     QStringLiteral("<link rel=\"stylesheet\" href=\"../Styles/a.css\"/>"
                                                    "<link rel=\"stylesheet\" media=\"print\" href=\"print.css\"/>"
                                                    "<link rel=\"alternate stylesheet\" title=\"Night\" "
                                                    "href=\"night.css\"/>"
                                                    "<link rel=\"icon\" href=\"icon.png\"/>"));
    auto result = parse(data, {}, loader);
    ASSERT_TRUE(result);
    // The loader receives the href as the document writes it, with its "../" and not resolved
    // against the document's path.
    EXPECT_EQ(requested, QStringList{QStringLiteral("../Styles/a.css")});
    ASSERT_EQ(result->blocks.size(), 1);
    EXPECT_EQ(result->blocks[0].colorRuns.size(), 1);

    // A style element over 131072 bytes adds no rules; one at the limit does.
    auto styled = [](qsizetype bytes) {
        // The rule takes 12 characters and spaces fill the rest. Everything is ASCII, so the size
        // in UTF-8 equals the requested number exactly.
        const QString rule = QStringLiteral("p{color:red}");
        return parse(document(QStringLiteral("<p>x</p>"),
                              QStringLiteral("<style>") + rule + QString(bytes - rule.size(), u' ')
                                  + QStringLiteral("</style>")));
    };
    // An oversized style element does not fail the document; the text is parsed and simply stays
    // uncoloured.
    auto over = styled(131073);
    ASSERT_TRUE(over);
    EXPECT_TRUE(over->blocks[0].colorRuns.isEmpty());
    auto at = styled(131072);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->blocks[0].colorRuns.size(), 1);
}

// Documents of one publication share a cache of linked sheets and their compiled indexes; each
// must come out as it does when parsed alone, whatever the mix and order of sheets.
TEST(EPUBXHTMLParser, ASharedStylesheetCacheChangesNoSection)
{
    // Both small sheets colour p, and b.css does it with !important, so a mix-up between sheets or
    // their order changes the result. The text of big.css is longer than 131072 characters.
    const QHash<QString, QString> sheets = {
        {QStringLiteral("a.css"), QStringLiteral("p { color: red } .x { color: blue }")},
        {QStringLiteral("b.css"), QStringLiteral("p { color: green !important } em { color: #333 }")},
        {QStringLiteral("big.css"), QStringLiteral("p { color: red }") + QString(131072, u' ')},
    };
    const EPUBStylesheetLoader loader = [&sheets](const QString& href) -> std::optional<QString> {
        return sheets.contains(href) ? std::optional(sheets.value(href)) : std::nullopt;
    };
    const auto link = [](const char* href) {
        return QStringLiteral("<link rel=\"stylesheet\" href=\"%1\"/>").arg(QLatin1String(href));
    };
    const QString body = QStringLiteral("<p>plain <em>stressed</em></p><p class=\"x\">classed</p>");
    // The order of heads matters. Repeating a.css makes later documents use cached entries, the
    // style element in the third head must not leak into the plain a.css that follows, and the two
    // sheets appear in both orders. The last head repeats an earlier pair after other mixes have
    // gone through the cache.
    const QStringList heads = {
        link("a.css"),
        link("a.css"),
        link("a.css") + QStringLiteral("<style>em { color: yellow }</style>"),
        link("a.css"),
        link("b.css") + link("a.css"),
        link("a.css") + link("b.css"),
        link("big.css") + link("a.css"),
        QString(),
        link("a.css") + link("b.css"),
    };
    // The cache lives outside the loop so that it fills up from one document to the next.
    EPUBStylesheetCache cache;
    for (const QString& head : heads) {
        const QByteArray data = document(body, head);
        auto alone = EPUBXHTMLParser::parse(data, path, {}, loader);
        auto shared = EPUBXHTMLParser::parse(data, path, {}, loader, &cache);
        ASSERT_TRUE(alone && shared) << head.toStdString();
        EXPECT_EQ(*shared, *alone) << head.toStdString();
        // Guards against an empty comparison: two sections without any colour would be equal even
        // if no sheet had been applied.
        if (!head.isEmpty()) {
            EXPECT_FALSE(alone->blocks[0].colorRuns.isEmpty()) << head.toStdString();
        }
    }
}

TEST(EPUBXHTMLParser, BudgetAndMalformedInputFail)
{
    // The p is at depth 6 because html and body count too: html 1, body 2, the divs 3 to 5. A
    // limit is the highest value still allowed, so 6 passes and 5 fails.
    const QString nested = QStringLiteral("<div><div><div><p>x</p></div></div></div>"); // p at depth 6
    EPUBXMLLimits limits;
    limits.maximumDepth = 6;
    EXPECT_TRUE(parse(document(nested), limits));
    limits.maximumDepth = 5;
    EXPECT_FALSE(parse(document(nested), limits));

    // html, head, body, three divs and the p: seven elements.
    limits = {};
    limits.maximumElementCount = 7;
    EXPECT_TRUE(parse(document(nested), limits));
    limits.maximumElementCount = 6;
    EXPECT_FALSE(parse(document(nested), limits));

    // The only character data here is five letters, which makes the count exact: a limit of 5
    // passes and 4 fails.
    const QByteArray text = QByteArrayLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>abcde</body></html>");
    limits = {};
    limits.maximumTextUTF16Units = 5;
    EXPECT_TRUE(parse(text, limits));
    limits.maximumTextUTF16Units = 4;
    EXPECT_FALSE(parse(text, limits));

    // The byte FF cannot occur in UTF-8, and being inside a CDATA section does not excuse it.
    const QByteArray badCData =
        QByteArrayLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p><![CDATA[a\xFF]]></p></body></html>");
    EXPECT_FALSE(parse(badCData));
    // Markup inside CDATA is plain text, so "<b>" ends up in the block as three characters.
    const QByteArray goodCData =
        QByteArrayLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p><![CDATA[a <b>]]></p></body></html>");
    auto cdata = parse(goodCData);
    ASSERT_TRUE(cdata);
    EXPECT_EQ(texts(*cdata), QStringList{QStringLiteral("a <b>")});

    // Mismatched tags, empty input and a document type with an entity declaration all report the
    // same error as the bad anchors do.
    for (const QByteArray& bad : {QByteArrayLiteral("<html><body><p>x</body></html>"), QByteArray(),
                                  QByteArrayLiteral("<!DOCTYPE html [<!ENTITY e \"x\">]><html/>"),
                                  // Well-formed XML that is not namespace-well-formed.
                                  QByteArrayLiteral("<html><body><p::p>x</p::p></body></html>"),
                                  QByteArrayLiteral("<html><body><p :class=\"c\">x</p></body></html>")})
        EXPECT_EQ(parse(bad).error(), EPUBExtractionError::invalidXHTML(path));
}

// Input ranges refer to the raw text, and the results refer to the text after white space is
// collapsed, its ends trimmed and its characters composed.
TEST(CollapsedTextRanges, MapRawRangesOntoCollapsedText)
{
    struct Case {
        QString text;
        QList<SourceRange> ranges;
        QList<SourceRange> expected;
    };
    // "a  bc  d" has 8 units and collapses to "a bc d" with 6, so "bc" moves from offset 3 to 2.
    // Touching ranges stay separate, as "  ab" shows. A range over white space alone, or over half
    // of a composed character, yields nothing.
    const Case cases[] = {
        {"a  bc  d", {{3, 2}}, {{2, 2}}},
        {"a  bc  d", {{1, 6}}, {{2, 2}}}, // white space at the edges is not covered
        {"a  bc  d", {{0, 8}}, {{0, 6}}}, // joining spaces inside are
        {"a  bc  d", {{1, 2}}, {}},       // white space only
        {"  ab", {{2, 1}, {3, 1}}, {{0, 1}, {1, 1}}},
        {QStringLiteral("e\u0301x"), {{0, 2}}, {{0, 1}}},
        {QStringLiteral("e\u0301x"), {{0, 1}}, {}}, // part of a character
        {"abc", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collapsedTextRanges(c.text, c.ranges), c.expected) << c.text.toStdString();
}
