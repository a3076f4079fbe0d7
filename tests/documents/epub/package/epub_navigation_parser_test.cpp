/*
 * Feeds small hand-built EPUB navigation documents and NCX files to EPUBNavigationParser and
 * compares what comes back with literal trees. The document builders wrap a fragment in its
 * surrounding XML, so a case shows just the markup it is about. The tree and limit tests go
 * through a local helper that reduces a result to an optional list and checks the kind of error on
 * the way. The landmarks test calls parseNavigation directly, because it reads a field that the
 * helper does not return.
 */
#include "documents/epub/package/epub_navigation_parser.h"

#include "support/epub/epub_error_printing.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Draft = EPUBNavigationDraft;
using Kind = EPUBNavigationParser::Kind;

// The root declares the epub prefix because the bodies use epub:type, and namespace-aware XML
// parsing refuses an undeclared prefix. The body is pasted in unescaped, so a case can pass broken
// markup on purpose.
QByteArray navDocument(const QByteArray& body)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><!DOCTYPE html><html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>Contents</title></head><body>)"
        + body + "</body></html>";
}

// The second argument lands between the docTitle and the navMap, so a page list given there has
// labels and content elements like real entries but lies outside the map. The docTitle holds a
// text element of its own, which must not become a label either.
QByteArray ncxDocument(const QByteArray& inside, const QByteArray& outside = {})
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd"><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><docTitle><text>Book title</text></docTitle>)"
        + outside + "<navMap>" + inside + "</navMap></ncx>";
}

// Children are placed after the content element but before the closing tag, and that is what nests
// them. Label and src are not escaped, so a label may carry inline markup.
QByteArray navPoint(const QByteArray& label, const QByteArray& src, const QByteArray& children = {})
{
    return "<navPoint><navLabel><text>" + label + "</text></navLabel><content src=\"" + src + "\"/>" + children
        + "</navPoint>";
}

// A refused document becomes nullopt, but only after its error has been compared with
// invalidNavigation, so a case expecting nullopt pins the error kind too. The limit test counts
// against the defaults of 4096 entries and 32 levels, so the two must change together.
std::optional<QList<Draft>> parse(const QByteArray& document, Kind kind, qint64 entries = 4096, qint64 depth = 32)
{
    const auto parsed = EPUBNavigationParser::parse(document, kind, entries, depth, EPUBXMLLimits{});
    if (!parsed) {
        EXPECT_EQ(parsed.error(), EPUBExtractionError(EPUBExtractionError::Kind::invalidNavigation));
        return std::nullopt;
    }
    return *parsed;
}

TEST(EPUBNavigationParser, BuildsTheTreeOfTheTableOfContents)
{
    // Labels are compared after white space is collapsed: "Part  I" becomes "Part I". An entry
    // whose label is blank disappears and its children take its place, so A ends up beside Z
    // instead of beneath x.xhtml. Several links in one entry pool their text without a separator,
    // giving "Onemore", but two of them carrying an href make the document invalid.
    const struct {
        const char* label;
        QByteArray document;
        Kind kind;
        std::optional<QList<Draft>> expected; // none: invalidNavigation
    } cases[] = {
        {"landmarks before the toc",
         navDocument(R"(<nav epub:type="landmarks"><ol><li><a href="c0.xhtml">Start</a></li></ol></nav>)"
                     R"(<nav epub:type="toc"><ol><li><a href="c1.xhtml">Chapter <b>1</b></a></li></ol></nav>)"),
         Kind::navigationDocument, QList<Draft>({{"Chapter 1", "c1.xhtml", {}}})},
        {"span label with nested list",
         navDocument(R"(<nav role="DOC-TOC"><ol><li><span>Part  I</span><ol><li><a href="a.xhtml#x">A</a></li>)"
                     R"(<li><a href="b.xhtml">B</a></li></ol></li></ol></nav>)"),
         Kind::navigationDocument,
         QList<Draft>({{"Part I", std::nullopt, {{"A", "a.xhtml#x", {}}, {"B", "b.xhtml", {}}}}})},
        {"empty label lifts its children one level",
         navDocument(
             R"(<nav epub:type="toc"><ol><li><a href="x.xhtml"> </a><ol><li><a href="a.xhtml">A</a></li></ol></li>)"
             R"(<li><a href="z.xhtml">Z</a></li></ol></nav>)"),
         Kind::navigationDocument, QList<Draft>({{"A", "a.xhtml", {}}, {"Z", "z.xhtml", {}}})},
        {"first link without href, second supplies it",
         navDocument(R"(<nav epub:type="toc"><ol><li><a>One</a><a href="one.xhtml">more</a></li></ol></nav>)"),
         Kind::navigationDocument, QList<Draft>({{"Onemore", "one.xhtml", {}}})},
        {"span after a link adds nothing",
         navDocument(R"(<nav epub:type="toc"><ol><li><a href="one.xhtml">One</a><span>extra</span></li></ol></nav>)"),
         Kind::navigationDocument, QList<Draft>({{"One", "one.xhtml", {}}})},
        {"two links with hrefs in one entry",
         navDocument(R"(<nav epub:type="toc"><ol><li><a href="a.xhtml">A</a><a href="b.xhtml">B</a></li></ol></nav>)"),
         Kind::navigationDocument, std::nullopt},
        {"two toc navs", navDocument(R"(<nav epub:type="toc"></nav><nav role="doc-toc"></nav>)"),
         Kind::navigationDocument, std::nullopt},
        {"no table of contents", navDocument("<p>nothing</p>"), Kind::navigationDocument, QList<Draft>()},
        {"NCX with title and page list outside the navMap",
         ncxDocument(
             navPoint("One", "c1.xhtml", navPoint("One.<b>1</b>", "c1.xhtml#s")) + navPoint("Two", "c2.xhtml"),
             "<pageList><pageTarget><navLabel><text>1</text></navLabel><content src=\"p.xhtml\"/></pageTarget></pageList>"),
         Kind::ncx, QList<Draft>({{"One", "c1.xhtml", {{"One.1", "c1.xhtml#s", {}}}}, {"Two", "c2.xhtml", {}}})},
        {"NCX label texts joined without a space",
         ncxDocument(
             "<navPoint><navLabel><text>Chap</text><text>ter</text></navLabel><content src=\"c.xhtml\"/></navPoint>"),
         Kind::ncx, QList<Draft>({{"Chapter", "c.xhtml", {}}})},
        {"text outside a navLabel is no label",
         ncxDocument("<navPoint><text>Loose</text><content src=\"c.xhtml\"/></navPoint>"), Kind::ncx, QList<Draft>()},
        {"two navMaps", ncxDocument(navPoint("One", "c1.xhtml")).replace("</ncx>", "<navMap/></ncx>"), Kind::ncx,
         std::nullopt},
        {"an NCX read as a navigation document has no toc", ncxDocument(navPoint("One", "c1.xhtml")),
         Kind::navigationDocument, QList<Draft>()},
        {"malformed", navDocument("<nav epub:type=\"toc\"><ol><li></ol></nav>"), Kind::navigationDocument,
         std::nullopt},
    };
    // Comparing optionals keeps two outcomes apart: a document without a table of contents gives
    // an empty list, while one with two of them gives nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.document, c.kind), c.expected) << c.label;
}

TEST(EPUBNavigationParser, EntryCountAndDepthAreLimited)
{
    const auto flat = [](int count) {
        return navDocument("<nav epub:type=\"toc\"><ol>"
                           + QByteArray("<li><a href=\"c.xhtml\">x</a></li>").repeated(count) + "</ol></nav>");
    };
    // These entries have labels but no content element, so a missing target alone does not make an
    // NCX invalid.
    const auto nested = [](int depth) {
        return ncxDocument(QByteArray("<navPoint><navLabel><text>x</text></navLabel>").repeated(depth)
                           + QByteArray("</navPoint>").repeated(depth));
    };
    // 4096 entries are accepted and 4097 refused, so the limit is inclusive and going over it
    // fails the whole parse instead of cutting the list short.
    EXPECT_EQ(parse(flat(4096), Kind::navigationDocument)->size(), 4096);
    EXPECT_FALSE(parse(flat(4097), Kind::navigationDocument));
    // The limit counts nested entries, not XML elements: with 32 navPoints the markup is already
    // deeper than 32, since ncx and navMap enclose them.
    EXPECT_TRUE(parse(nested(32), Kind::ncx));
    EXPECT_FALSE(parse(nested(33), Kind::ncx));
    // Three entries against a limit of two show that the argument decides, not a built-in 4096.
    EXPECT_FALSE(parse(flat(3), Kind::navigationDocument, 2));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

TEST(EPUBNavigationParser, TheLandmarksNameWhereTheBodyMatterBegins)
{
    // In the first case the type is a list of words, "bodymatter chapter", and one matching word
    // is enough. A later bodymatter link does not replace the first, and the href keeps its
    // fragment. The second case has no toc at all and must still parse.
    const struct {
        const char* label;
        QByteArray document;
        std::optional<QString> bodyMatter;
    } cases[] = {
        {"body matter among the landmarks",
         navDocument(R"(<nav epub:type="landmarks"><ol><li><a epub:type="cover" href="c0.xhtml">Cover</a></li>)"
                     R"(<li><a epub:type="bodymatter chapter" href="c2.xhtml#start">Start</a></li>)"
                     R"(<li><a epub:type="bodymatter" href="c3.xhtml">Again</a></li></ol></nav>)"
                     R"(<nav epub:type="toc"><ol><li><a href="c1.xhtml">One</a></li></ol></nav>)"),
         u"c2.xhtml#start"_qs},
        {"landmarks without body matter",
         navDocument(R"(<nav epub:type="landmarks"><ol><li><a epub:type="toc" href="nav.xhtml">C</a></li></ol></nav>)"),
         std::nullopt},
        {"body matter type outside the landmarks",
         navDocument(R"(<nav epub:type="toc"><ol><li><a epub:type="bodymatter" href="c1.xhtml">One</a></li></ol>)"
                     R"(</nav>)"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed =
            EPUBNavigationParser::parseNavigation(c.document, Kind::navigationDocument, 4096, 32, EPUBXMLLimits{});
        // Stops the test on failure, because the next line reads through the result.
        ASSERT_TRUE(parsed) << c.label;
        EXPECT_EQ(parsed->bodyMatterHref, c.bodyMatter) << c.label;
    }
}

} // namespace
} // namespace lumavoce
