/*
 * Checks the two steps that lead from an EPUB container to its package data: EPUBContainerParser
 * finds the path of the package document, and EPUBPackageParser turns that document into metadata,
 * manifest, spine and cover or navigation references. The builders assemble XML from fragments,
 * and the tables pair each document with an expected value or error. One set of default limits
 * serves both parsers, except where a test lowers the depth. The package tests run through one
 * helper that fixes the package path, so expected paths are relative to the archive root.
 */
#include "documents/epub/package/epub_package_parser.h"

#include "support/epub/epub_error_printing.h"

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

const EPUBXMLLimits limits;

QByteArray container(const QByteArray& rootfiles)
{
    return R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>)"
        + rootfiles + "</rootfiles></container>";
}

// The default media type is the one that marks a package document. Cases override it to place
// other kinds of rootfile beside or instead of it.
QByteArray rootfile(const QByteArray& path, const QByteArray& mediaType = "application/oebps-package+xml")
{
    return "<rootfile full-path=\"" + path + "\" media-type=\"" + mediaType + "\"/>";
}

TEST(EPUBContainerParser, FindsTheFirstPackageRootfile)
{
    // Media types match without regard to case, and the first matching rootfile wins. Up to eight
    // package rootfiles are accepted; a ninth makes the container invalid even though the first
    // one is usable. The path is percent-decoded and loses its fragment, and one that climbs above
    // the archive root is refused.
    const struct {
        const char* label;
        QByteArray document;
        std::optional<QString> path; // none: invalidContainer
    } cases[] = {
        {"one rootfile", container(rootfile("OEBPS/content.opf")), QStringLiteral("OEBPS/content.opf")},
        {"another media type first",
         container(rootfile("other.pdf", "application/pdf") + rootfile("a/b.opf", "Application/OEBPS-Package+XML")),
         QStringLiteral("a/b.opf")},
        {"eight package rootfiles", container(rootfile("x.opf") + rootfile("y.opf").repeated(7)),
         QStringLiteral("x.opf")},
        {"nine package rootfiles", container(rootfile("x.opf").repeated(9)), std::nullopt},
        {"rootfile without media type", container("<rootfile full-path=\"x.opf\"/>"), std::nullopt},
        {"only other media types", container(rootfile("x.pdf", "application/pdf")), std::nullopt},
        {"fragment dropped", container(rootfile("x.opf#frag")), QStringLiteral("x.opf")},
        {"path climbing out", container(rootfile("../x.opf")), std::nullopt},
        {"percent-encoded path", container(rootfile("my%20book.opf")), QStringLiteral("my book.opf")},
        {"malformed XML", container(rootfile("x.opf")).chopped(1), std::nullopt},
        {"declared entity", "<!DOCTYPE c [<!ENTITY e 'x'>]>" + container(rootfile("x.opf")), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto path = EPUBContainerParser::packagePath(c.document, limits);
        // Neither branch reads the side of the result that is absent: valueOr supplies a marker
        // text when parsing failed, and a default Error takes the place of the error when parsing
        // succeeded. A mismatch is therefore reported and the loop goes on to the next case.
        if (c.path)
            EXPECT_EQ(path.valueOr(QString("<error>")), *c.path) << c.label;
        else
            EXPECT_EQ(path.hasValue() ? Error() : path.error(), Error(Kind::invalidContainer)) << c.label;
    }
    EPUBXMLLimits shallow;
    // container, rootfiles and rootfile are three levels deep, so a maximum of 2 refuses a
    // document that passes under the default limits.
    shallow.maximumDepth = 2;
    EXPECT_FALSE(EPUBContainerParser::packagePath(container(rootfile("x.opf")), shallow));
}

// The spine argument begins inside the start tag, so it must supply the closing angle bracket
// itself. That lets a case add attributes such as toc before the bracket, and a lone bracket gives
// an empty spine. The extra argument goes after the spine, outside the metadata, where the guide
// belongs. Passing empty attributes removes both the version and the unique-identifier.
QByteArray package(const QByteArray& metadata, const QByteArray& manifest, const QByteArray& spine,
                   const QByteArray& attributes = "version=\"3.0\" unique-identifier=\"uid\"",
                   const QByteArray& extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package xmlns=\"http://www.idpf.org/2007/opf\" " + attributes
        + "><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + metadata + "</metadata><manifest>" + manifest
        + "</manifest><spine" + spine + "</spine>" + extra + "</package>";
}

// The smallest manifest and spine that parse together: the itemref below names this item's id.
// Cases about other parts of the package reuse the pair so that nothing else can fail.
const QByteArray chapterItem = R"(<item id="c1" href="Text/c1.xhtml" media-type="application/xhtml+xml"/>)";
const QByteArray chapterSpine = R"(><itemref idref="c1"/>)";

// The package path given here is the base for every href: Text/c1.xhtml becomes
// OEBPS/Text/c1.xhtml, and ../cover%20art.jpg leaves the folder and becomes "cover art.jpg".
Result<EPUBPackage, Error> parsePackage(const QByteArray& document,
                                        const QString& fallback = QStringLiteral("Fallback"))
{
    return EPUBPackageParser::parse(document, QStringLiteral("OEBPS/content.opf"), fallback, limits);
}

TEST(EPUBPackageParser, ReadsMetadataManifestAndSpine)
{
    // Most fields get a competing or blank candidate, so the expectations below also show which
    // one is chosen. The second title has an upper-case prefix that is not declared, and the parse
    // must still succeed.
    const QByteArray document = package(
        R"(<dc:title>  The   Book </dc:title><DC:Title>Second</DC:Title><dc:creator>Ann  Author</dc:creator><dc:creator> </dc:creator>)"
        R"(<dc:creator>Bob</dc:creator><dc:language>en</dc:language><dc:identifier id="isbn">978</dc:identifier>)"
        R"(<dc:identifier id="uid">urn:uuid:abc</dc:identifier><dc:publisher> Press </dc:publisher>)"
        R"(<meta name="cover" content="legacy"/>)",
        chapterItem
            + R"(<item id="c2" href="Text/c2.xhtml" media-type="APPLICATION/XHTML+XML" properties="Nav scripted"/>)"
              R"(<item id="img" href="../cover%20art.jpg" media-type="image/jpeg" properties="cover-image"/>)",
        R"( toc="ncx"><itemref idref="c1"/><itemref idref="c2" linear="No"/>)",
        "version=\"3.0\" unique-identifier=\"uid\"",
        R"(<guide><reference type="cover" title="x"/><reference type="Cover" href="Text/cover.xhtml#top"/>)"
        R"(<reference type="cover" href="Text/later.xhtml"/></guide>)");
    const auto parsed = parsePackage(document);
    // The error is read only when the assertion fails, since the streamed message is not evaluated
    // otherwise. Stopping here matters because the lines below dereference the result.
    ASSERT_TRUE(parsed) << Error::kindName(parsed.error().kind());

    EXPECT_EQ(parsed->metadata.title, "The Book");
    // The blank creator between the two names is dropped and does not leave an empty entry.
    EXPECT_EQ(parsed->metadata.creators, QStringList({"Ann Author", "Bob"}));
    EXPECT_EQ(parsed->metadata.languages, QStringList({"en"}));
    // The isbn identifier comes first in the document, but the unique-identifier attribute names
    // uid, so that one is taken.
    EXPECT_EQ(parsed->metadata.identifier, QString("urn:uuid:abc"));
    EXPECT_EQ(parsed->metadata.publisher, QString("Press"));
    EXPECT_EQ(parsed->metadata.packageVersion, QString("3.0"));

    ASSERT_EQ(parsed->manifest.size(), 3);
    EXPECT_EQ(parsed->manifest.value("c1"),
              (EPUBManifestItem{"c1", "OEBPS/Text/c1.xhtml", "application/xhtml+xml", {}}));
    // Media type and properties are both lowered: "APPLICATION/XHTML+XML" and "Nav" must compare
    // equal to the lower-case forms.
    EXPECT_EQ(parsed->manifest.value("c2"),
              (EPUBManifestItem{"c2", "OEBPS/Text/c2.xhtml", "application/xhtml+xml", {"nav", "scripted"}}));
    EXPECT_EQ(parsed->manifest.value("img").path, "cover art.jpg");
    // The lookup takes the resolved and decoded path, not the href as written in the manifest.
    EXPECT_EQ(parsed->itemWithPath("cover art.jpg")->id, "img");
    // An itemref without a linear attribute counts as linear; "No" is recognised whatever its
    // case.
    EXPECT_EQ(parsed->spine, QList<EPUBSpineItem>({{"c1", true}, {"c2", false}}));
    EXPECT_EQ(parsed->navigationItemID, QString("c2"));
    EXPECT_EQ(parsed->ncxItemID, QString("ncx")); // as written, not looked up
    // The document also has a cover meta that points to "legacy". The cover-image property on a
    // manifest item takes precedence over it.
    EXPECT_EQ(parsed->coverItemID, QString("img"));
    // The first cover reference has no href and is passed over, the second matches although its
    // type is written "Cover", and the third comes too late. The fragment #top is cut off.
    EXPECT_EQ(parsed->guideCoverPath, QString("OEBPS/Text/cover.xhtml"));
}

TEST(EPUBPackageParser, ChoosesTitleIdentifierNCXAndCover)
{
    // The id doubles as the file name, so items with different ids also get different paths and
    // are not refused as duplicates.
    const auto ncxItem = [](const char* id) {
        return QByteArray("<item id=\"") + id + "\" href=\"" + id + ".ncx\" media-type=\"application/x-dtbncx+xml\"/>";
    };
    // Title text inside CDATA is not collected, so that case falls back, and the fallback is
    // white-space collapsed like a real title. With nested titles the first end tag closes the
    // capture, which is why " end" is missing from "A bold inner". The toc attribute settles which
    // of two NCX items is meant. The legacy cover id is returned although no manifest item has it.
    const struct {
        const char* label;
        QByteArray document;
        QString fallback;
        // Each case looks at a different field, so it brings its own check instead of an expected
        // value.
        std::function<void(const EPUBPackage&)> check;
    } cases[] = {
        {"title only as CDATA uses the fallback",
         package("<dc:title><![CDATA[Hidden]]></dc:title>", chapterItem, chapterSpine), "  My   File ",
         [](const EPUBPackage& p) { EXPECT_EQ(p.metadata.title, "My File"); }},
        {"no title uses the fallback", package("", chapterItem, chapterSpine), "My File",
         [](const EPUBPackage& p) { EXPECT_EQ(p.metadata.title, "My File"); }},
        {"a nested title ends the capture at its own end",
         package("<dc:title>A <b>bold</b> <dc:title>inner</dc:title> end</dc:title>", chapterItem, chapterSpine), "F",
         [](const EPUBPackage& p) { EXPECT_EQ(p.metadata.title, "A bold inner"); }},
        {"unique-identifier names the second identifier",
         package(R"(<dc:identifier id="a">first</dc:identifier><dc:identifier id="b"> second </dc:identifier>)",
                 chapterItem, chapterSpine, "unique-identifier=\"b\""),
         "F", [](const EPUBPackage& p) { EXPECT_EQ(p.metadata.identifier, QString("second")); }},
        {"unique-identifier naming none selects the first",
         package(R"(<dc:identifier id="a">first</dc:identifier><dc:identifier>second</dc:identifier>)", chapterItem,
                 chapterSpine, "unique-identifier=\"zzz\""),
         "F",
         [](const EPUBPackage& p) {
             EXPECT_EQ(p.metadata.identifier, QString("first"));
             // This case replaces the default attributes, so no version is present, and its
             // absence is reported as nullopt without failing the parse.
             EXPECT_EQ(p.metadata.packageVersion, std::nullopt);
         }},
        {"no identifier and a blank publisher", package("<dc:publisher> </dc:publisher>", chapterItem, chapterSpine),
         "F",
         [](const EPUBPackage& p) {
             EXPECT_EQ(p.metadata.identifier, std::nullopt);
             // A publisher made of white space alone is treated as absent, not as an empty string.
             EXPECT_EQ(p.metadata.publisher, std::nullopt);
         }},
        {"linear false stays linear", package("", chapterItem, R"(><itemref idref="c1" linear="false"/>)"), "F",
         [](const EPUBPackage& p) { EXPECT_TRUE(p.spine.first().isLinear); }},
        {"one NCX item without a toc attribute", package("", chapterItem + ncxItem("n1"), chapterSpine), "F",
         [](const EPUBPackage& p) { EXPECT_EQ(p.ncxItemID, QString("n1")); }},
        {"two NCX items with a toc attribute",
         package("", chapterItem + ncxItem("n1") + ncxItem("n2"), R"( toc="n2"><itemref idref="c1"/>)"), "F",
         [](const EPUBPackage& p) { EXPECT_EQ(p.ncxItemID, QString("n2")); }},
        {"legacy cover meta", package(R"(<meta name="COVER" content="img"/>)", chapterItem, chapterSpine), "F",
         [](const EPUBPackage& p) { EXPECT_EQ(p.coverItemID, QString("img")); }},
        {"cover meta outside the metadata is ignored",
         package("", chapterItem, chapterSpine, "", R"(<meta name="cover" content="img"/>)"), "F",
         [](const EPUBPackage& p) { EXPECT_EQ(p.coverItemID, std::nullopt); }},
        {"guide cover that does not resolve",
         package("", chapterItem, chapterSpine, "", R"(<guide><reference type="cover" href="/abs.xhtml"/></guide>)"),
         "F", [](const EPUBPackage& p) { EXPECT_EQ(p.guideCoverPath, std::nullopt); }},
    };
    for (const auto& c : cases) {
        const auto parsed = parsePackage(c.document, c.fallback);
        ASSERT_TRUE(parsed) << c.label << ": " << Error::kindName(parsed.error().kind());
        // The checks run inside lambdas that do not know the label, so the trace adds it to any
        // failure they report.
        SCOPED_TRACE(c.label);
        c.check(*parsed);
    }
}

TEST(EPUBPackageParser, RefusesBrokenPackages)
{
    // Puts a second valid item in the manifest for the repeated-spine case, so the repetition is
    // the only thing wrong there.
    const QByteArray c2 = R"(<item id="c2" href="Text/c2.xhtml" media-type="application/xhtml+xml"/>)";
    const Error invalid(Kind::invalidPackageDocument);
    // Cases are built to break one rule at a time. The repeated id has a different href, so the id
    // alone must be refused, while "a.xhtml" and "./a.xhtml" have different ids but resolve to one
    // path. From OEBPS, "../../a.xhtml" climbs one level above the archive root. A fallback of one
    // space collapses to nothing and leaves the book without a title.
    const struct {
        const char* label;
        QByteArray document;
        QString fallback;
        // Spine faults carry the offending id, "zz" for an unknown item and "c1" for a repeated
        // one, so the comparison covers the id as well as the kind.
        Error expected;
    } cases[] = {
        {"no title and an empty fallback", package("", chapterItem, chapterSpine), " ", invalid},
        {"item outside the manifest",
         package(R"(<item id="c2" href="b.xhtml" media-type="x"/>)", chapterItem, chapterSpine), "F", invalid},
        {"item without a media type", package("", R"(<item id="c1" href="a.xhtml"/>)", chapterSpine), "F", invalid},
        {"itemref outside the spine", package("", chapterItem + "<itemref idref=\"c1\"/>", chapterSpine), "F", invalid},
        {"itemref without idref", package("", chapterItem, "><itemref/>"), "F", invalid},
        {"empty item id", package("", R"(<item id="" href="a.xhtml" media-type="x"/>)", chapterSpine), "F", invalid},
        {"repeated item id",
         package("", chapterItem + R"(<item id="c1" href="Text/other.xhtml" media-type="x"/>)", chapterSpine), "F",
         invalid},
        {"two hrefs to one path",
         package("", R"(<item id="c1" href="a.xhtml" media-type="x"/><item id="c2" href="./a.xhtml" media-type="x"/>)",
                 chapterSpine),
         "F", invalid},
        {"href with a fragment", package("", R"(<item id="c1" href="a.xhtml#frag" media-type="x"/>)", chapterSpine),
         "F", invalid},
        {"href outside the archive",
         package("", R"(<item id="c1" href="../../a.xhtml" media-type="x"/>)", chapterSpine), "F", invalid},
        {"empty manifest", package("", "", chapterSpine), "F", invalid},
        {"empty spine", package("", chapterItem, ">"), "F", invalid},
        {"spine names no item", package("", chapterItem, R"(><itemref idref="c1"/><itemref idref="zz"/>)"), "F",
         Error::missingSpineResource("zz")},
        {"spine repeats an item", package("", chapterItem + c2, R"(><itemref idref="c1"/><itemref idref="c1"/>)"), "F",
         Error::missingSpineResource("c1")},
        {"two nav items",
         package(
             "",
             R"(<item id="c1" href="a.xhtml" media-type="x" properties="nav"/><item id="c2" href="b.xhtml" media-type="x" properties="nav"/>)",
             chapterSpine),
         "F", invalid},
        {"two cover images",
         package(
             "",
             chapterItem
                 + R"(<item id="i1" href="a.jpg" media-type="image/jpeg" properties="cover-image"/><item id="i2" href="b.jpg" media-type="image/jpeg" properties="cover-image"/>)",
             chapterSpine),
         "F", invalid},
        {"two NCX items without a toc attribute",
         package(
             "",
             chapterItem
                 + R"(<item id="n1" href="a.ncx" media-type="application/x-dtbncx+xml"/><item id="n2" href="b.ncx" media-type="application/x-dtbncx+xml"/>)",
             chapterSpine),
         "F", invalid},
        {"malformed XML", package("", chapterItem, chapterSpine).replace("</spine>", ""), "F", invalid},
        {"not XML at all", "\xff\xfe\x00", "F", invalid},
    };
    for (const auto& c : cases) {
        const auto parsed = parsePackage(c.document, c.fallback);
        // Must stop the test on an unexpected success, because the next line reads the error.
        ASSERT_FALSE(parsed) << c.label;
        EXPECT_EQ(parsed.error(), c.expected) << c.label;
    }
}

} // namespace
} // namespace lumavoce
