/*
 * These tests drive the EPUB extractor from raw archive bytes to a finished publication, and check
 * either the exact error or the exact text, ranges and ids that come out. Most build a small book
 * in memory, write it to the fixture's temporary folder and extract it through a file URL. The
 * section-building test skips the archive and hands parsed drafts straight to the static builder.
 * Many cases sit in tables of label, input and expected error, where an empty expectation means
 * that extraction must succeed. Offsets throughout are start and length in UTF-16 units.
 */
#include "documents/epub/epub_extractor.h"

#include "support/epub/epub_error_printing.h"
#include "support/epub/epub_test_book.h"
#include "epub_book_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace lumavoce {
namespace {

using namespace lumavoce::testing;
using Error = EPUBExtractionError;
using Kind = EPUBExtractionError::Kind;

const QUuid documentID("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
// The same UUID as documentID, in lower case and without braces, which is the form the extractor
// puts at the front of section, block and contents ids. The two constants must change together.
const QString idPrefix = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");

// GoogleTest makes a new fixture object for each test, so the temporary folder and the file
// counter start afresh and no book leaks from one test into another.
class EPUBExtractorTest : public EPUBBookFiles {
protected:
    // Each call writes a new numbered file, so a test may extract many books in turn. The title
    // "Fallback" is handed to the extractor along with the document id.
    Result<EPUBPublication, Error> extract(const QByteArray& bytes,
                                           const EPUBExtractorConfiguration& configuration = {})
    {
        return EPUBExtractor(configuration).extract(QUrl::fromLocalFile(write(bytes)), documentID, "Fallback");
    }

    // Turns a result into an optional error, with nullopt for success. One EXPECT_EQ can then
    // cover accepted and refused books alike, and also catches a book that fails with the wrong
    // error.
    std::optional<Error> errorOf(const QByteArray& bytes, const EPUBExtractorConfiguration& configuration = {})
    {
        const auto result = extract(bytes, configuration);
        if (result)
            return std::nullopt;
        return result.error();
    }
};

// The smallest package used here: one chapter, c1, in both manifest and spine. Extra items and
// references go after it, so c1 stays first in reading order.
QByteArray chapterPackage(const QByteArray& extraManifest = {}, const QByteArray& extraSpine = {},
                          const QByteArray& afterSpine = {})
{
    return epubPackage(epubItem("c1", "c1.xhtml") + extraManifest, "<itemref idref=\"c1\"/>" + extraSpine, {}, {},
                       afterSpine);
}

const QByteArray chapter = xhtmlDocument("<p>Hello.</p>");

// Each case changes one thing in a book that is otherwise accepted. The first two cases prove that
// the baselines pass, so a refusal further down is due to the change and not to the helper.
TEST_F(EPUBExtractorTest, ContainerFramingIsStrict)
{
    // The package and chapter are added before the change runs, so a change can append to them,
    // clear them or alter the builder's settings. Nothing is turned into bytes until build.
    const auto book = [](std::function<void(EPUBTestBook&)> change) {
        EPUBTestBook b;
        b.add("OEBPS/content.opf", chapterPackage()).add("OEBPS/c1.xhtml", chapter);
        change(b);
        return b.build();
    };
    // Replaces the mimetype entry that the builder would write with one made by hand, so a case
    // can spoil its content, compression method, extra field or descriptor.
    const auto withMimetype = [&](std::function<void(ZipTestEntry&)> change) {
        return book([&](EPUBTestBook& b) {
            // The builder's own entry has to be switched off, or the archive would hold two
            // mimetype entries.
            b.writeMimetype = false;
            ZipTestEntry mimetype;
            mimetype.name = "mimetype";
            mimetype.content = "application/epub+zip";
            mimetype.method = 0;
            // The change sees a complete, valid, stored entry, so a case needs to touch only the
            // property it is about.
            change(mimetype);
            // First in the file, before the container the book would otherwise write first.
            ZipTestEntry container;
            container.name = "META-INF/container.xml";
            // The content is copied before the builder's container is cleared. Clearing it keeps
            // the builder from writing a second container.
            container.content = b.container;
            b.container.clear();
            // Prepending reverses the order: the container goes to the front, then the mimetype
            // goes before it. The final order is mimetype, container, package, chapter.
            b.entries.prepend(container);
            b.entries.prepend(mimetype);
        });
    };
    // Pads the package to exactly 4194305 bytes, one more than 4 MiB (4 * 1024 * 1024 = 4194304).
    // White space after the root element is legal XML, so size is the only thing wrong with it.
    const QByteArray bigPackage = chapterPackage() + QByteArray(4194305 - chapterPackage().size(), ' ');
    const struct {
        const char* label;
        QByteArray bytes;
        std::optional<Error> expected;
    } cases[] = {
        {"a plain book", book([](EPUBTestBook&) {}), std::nullopt},
        {"mimetype written by hand", withMimetype([](ZipTestEntry&) {}), std::nullopt},
        {"mimetype ending in CR LF", withMimetype([](ZipTestEntry& e) { e.content += "\r\n"; }), std::nullopt},
        {"mimetype ending in a line feed", withMimetype([](ZipTestEntry& e) { e.content += "\n"; }), std::nullopt},
        {"mimetype ending in a space and a tab", withMimetype([](ZipTestEntry& e) { e.content += " \t"; }),
         std::nullopt},
        {"mimetype with a word after it", withMimetype([](ZipTestEntry& e) { e.content += "\nx"; }),
         Error(Kind::invalidMimetype)},
        {"mimetype with a NUL after it", withMimetype([](ZipTestEntry& e) { e.content += QByteArray(1, '\0'); }),
         Error(Kind::invalidMimetype)},
        {"mimetype with long white space after it",
         withMimetype([](ZipTestEntry& e) { e.content += QByteArray(45, ' '); }), Error(Kind::invalidMimetype)},
        {"mimetype cut short", withMimetype([](ZipTestEntry& e) { e.content.chop(1); }), Error(Kind::invalidMimetype)},
        {"another media type", withMimetype([](ZipTestEntry& e) { e.content = "application/epub+zipx"; }),
         Error(Kind::invalidMimetype)},
        {"compressed mimetype", withMimetype([](ZipTestEntry& e) { e.method = 8; }), Error(Kind::invalidMimetype)},
        {"mimetype with a local extra field",
         withMimetype([](ZipTestEntry& e) { e.localExtra = QByteArray("\x99\x99\0\0", 4); }),
         Error(Kind::invalidMimetype)},
        {"mimetype with a data descriptor",
         withMimetype([](ZipTestEntry& e) { e.descriptor = ZipTestEntry::Descriptor::withSignature; }),
         Error(Kind::invalidMimetype)},
        {"mimetype not first", book([](EPUBTestBook& b) {
             // The entry itself is correct and stored, but it is added after the package and
             // chapter, so only its position is at fault.
             b.writeMimetype = false;
             b.addStored("mimetype", "application/epub+zip");
         }),
         Error(Kind::invalidMimetype)},
        {"no mimetype", book([](EPUBTestBook& b) { b.writeMimetype = false; }), Error(Kind::invalidMimetype)},
        {"encryption marker in any case",
         book([](EPUBTestBook& b) { b.add("META-INF/Encryption.xml", "<encryption/>"); }),
         Error(Kind::encryptedPublication)},
        {"rights marker", book([](EPUBTestBook& b) { b.add("meta-inf/RIGHTS.XML", "<rights/>"); }),
         Error(Kind::encryptedPublication)},
        {"LCP licence", book([](EPUBTestBook& b) { b.add("META-INF/license.lcpl", "{}"); }),
         Error(Kind::encryptedPublication)},
        {"no container", book([](EPUBTestBook& b) { b.container.clear(); }), Error(Kind::missingContainer)},
        {"container as a folder", book([](EPUBTestBook& b) {
             // A ZIP name that ends in a slash denotes a folder. The path is therefore present in
             // the archive, yet there is no container file to read, which counts as missing and
             // not as invalid.
             b.container.clear();
             b.addStored("META-INF/container.xml/", "");
         }),
         Error(Kind::missingContainer)},
        {"container that is not XML", book([](EPUBTestBook& b) { b.container = "not xml"; }),
         Error(Kind::invalidContainer)},
        {"package missing", book([](EPUBTestBook& b) { b.container = epubContainer("OEBPS/other.opf"); }),
         Error::missingPackageDocument("OEBPS/other.opf")},
        {"package of 4194305 bytes", book([&](EPUBTestBook& b) {
             // The helper has already added a package and a chapter by now. They are dropped
             // first, or the archive would hold two entries named content.opf.
             b.entries.clear();
             b.addStored("OEBPS/content.opf", bigPackage).add("OEBPS/c1.xhtml", chapter);
         }),
         Error::expandedEntryTooLarge("OEBPS/content.opf", 4194305, 4194304)},
        {"not a ZIP", QByteArray("PK\x03\x04 nothing more"), Error(Kind::invalidZIPArchive)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes), c.expected) << c.label;
}

// Covers what the extractor accepts as a source, then uses a replaceable read function to alter
// the file at the moment between inspection and reading.
TEST_F(EPUBExtractorTest, TheFileIsReadOnceSafely)
{
    const QByteArray bytes = simpleEPUB("<p>Hello.</p>");
    const QString path = write(bytes);
    const QString link = folder.filePath("link.epub");
    // On Unix this makes a symbolic link. Its target is a valid book, so the refusal comes from
    // the link and not from the contents.
    ASSERT_TRUE(QFile::link(path, link));
    const QString hardLink = folder.filePath("hard.epub");
    // A hard link gives the first file a second name, and the two names are equal in the file
    // system. From here on that file has a link count of two under either name.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hardLink).constData()), 0);
    // A separate copy with a single name, because the first file is now hard linked and would be
    // refused in the cases that need an ordinary source.
    const QString single = write(bytes);
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.epub"));

    EPUBExtractorConfiguration small;
    // One byte less than the file, so the archive is over the limit by the smallest possible
    // amount.
    small.maximumArchiveBytes = bytes.size() - 1;
    // Unlike errorOf, this takes an extractor and a URL and writes no file, so a test can point it
    // at links, folders and missing paths.
    const auto errorFor = [](const EPUBExtractor& extractor, const QUrl& url) {
        const auto result = extractor.extract(url, documentID, "F");
        return result ? std::optional<Error>() : std::optional<Error>(result.error());
    };
    const EPUBExtractor extractor;
    EXPECT_EQ(errorFor(extractor, QUrl::fromLocalFile(single)), std::nullopt);
    EXPECT_EQ(errorFor(extractor, QUrl("https://example.com/book.epub")), Error(Kind::sourceMustBeAFileURL));
    EXPECT_EQ(errorFor(extractor, QUrl::fromLocalFile(folder.filePath("missing.epub"))), Error(Kind::fileMissing));
    EXPECT_EQ(errorFor(extractor, QUrl::fromLocalFile(link)), Error(Kind::symbolicLinksAreNotSupported));
    // A file with more than one name is reported with the same error as a folder, although its
    // contents are a valid book.
    EXPECT_EQ(errorFor(extractor, QUrl::fromLocalFile(hardLink)), Error(Kind::sourceIsNotARegularFile));
    EXPECT_EQ(errorFor(extractor, QUrl::fromLocalFile(folder.filePath("folder.epub"))),
              Error(Kind::sourceIsNotARegularFile));
    EXPECT_EQ(errorFor(EPUBExtractor(small), QUrl::fromLocalFile(single)),
              Error::archiveTooLarge(bytes.size(), bytes.size() - 1));

    // The file grows between the first look at its size and the read.
    const EPUBExtractor growing({}, [](const QString& file, const FileReadOptions& options) {
        // The callback stands in for the plain read. It appends four bytes to the file it is given
        // and then reads as usual, so the size seen earlier no longer matches.
        QFile grow(file);
        if (grow.open(QIODevice::Append))
            grow.write("more");
        // Closing flushes QFile's buffer. Without it the four extra bytes might not be on disk
        // when the file is read on the next line.
        grow.close();
        return readFile(file, options);
    });
    // A fresh copy is written because the callback changes the file it receives, and the other
    // checks still need theirs intact.
    EXPECT_EQ(errorFor(growing, QUrl::fromLocalFile(write(bytes))), Error(Kind::invalidZIPArchive));

    // The file is replaced by another book of the same size between the first look and the read.
    const EPUBExtractor replacing({}, [&](const QString& file, const FileReadOptions& options) {
        const QString other = write(bytes);
        // Renaming over the path puts a different file under the same name. Size and bytes are
        // identical, so the refusal can rest on neither: the extractor has to notice that the file
        // itself has changed.
        EXPECT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
        return readFile(file, options);
    });
    EXPECT_EQ(errorFor(replacing, QUrl::fromLocalFile(write(bytes))), Error(Kind::invalidZIPArchive));

    CancellationToken cancelled;
    // The token is cancelled before extraction starts. The source is the same one that was
    // accepted above, so cancellation is the only possible reason for the error.
    cancelled.cancel();
    EXPECT_EQ(extractor.extract(QUrl::fromLocalFile(single), documentID, "F", cancelled).error(), Error::cancelled());
}

// Follows three sections through both numbering systems: positions in the whole publication, and
// positions inside one section.
TEST_F(EPUBExtractorTest, SectionsAreNumberedAcrossThePublication)
{
    EPUBTestBook book;
    // The middle item is marked non-linear and has no text. It must still take a section number
    // and a place in the text, or the section after it would be misnumbered.
    book.add("OEBPS/content.opf",
             epubPackage(epubItem("a", "a.xhtml") + epubItem("b", "b.xhtml") + epubItem("c", "c.xhtml"),
                         R"(<itemref idref="a"/><itemref idref="b" linear="no"/><itemref idref="c"/>)",
                         "<dc:title>Numbers</dc:title><dc:creator>Ann</dc:creator><dc:language>en</dc:language>"));
    book.add("OEBPS/a.xhtml", xhtmlDocument("<h1>Ten units!</h1>"));
    book.add("OEBPS/b.xhtml", xhtmlDocument("<div> </div>"));
    book.add("OEBPS/c.xhtml", xhtmlDocument("<section epub:type=\"bodymatter\"><p>Abc</p><p>Defg</p></section>"));
    const auto publication = extract(book.build());
    ASSERT_TRUE(publication) << Error::kindName(publication.error().kind());

    ASSERT_EQ(publication->sections.size(), 3);
    EXPECT_EQ(publication->documentID, documentID);
    EXPECT_EQ(publication->metadata.title, "Numbers");
    EXPECT_EQ(publication->metadata.creators, QStringList({"Ann"}));
    // std::tie yields references, so a, b and c name the sections inside the publication and not
    // copies of them.
    const auto& [a, b, c] = std::tie(publication->sections[0], publication->sections[1], publication->sections[2]);
    // One form feed separates neighbouring sections. The first has 10 units, so the empty one
    // starts at 10 + 1 = 11 and the last at 11 + 0 + 1 = 12. Its length is 3 + 2 + 4 = 9, counting
    // the two line feeds between its paragraphs.
    EXPECT_EQ(a.globalUTF16Range, (SourceRange{0, 10}));
    EXPECT_EQ(b.globalUTF16Range, (SourceRange{11, 0}));
    EXPECT_EQ(c.globalUTF16Range, (SourceRange{12, 9}));
    EXPECT_EQ(publication->canonicalText, QStringLiteral("Ten units!\f\fAbc\n\nDefg"));
    EXPECT_EQ(a.id, idPrefix + ":epub-section:0");
    EXPECT_EQ(c.sectionIndex, 2);
    EXPECT_EQ(c.spineIndex, 2);
    EXPECT_FALSE(b.isLinear);
    EXPECT_EQ(b.canonicalText, QString());
    EXPECT_EQ(c.resourcePath, "OEBPS/c.xhtml");
    EXPECT_EQ(c.title, QString("Chapter"));
    ASSERT_EQ(c.blocks.size(), 2);
    // Block ranges count from the start of their section, not of the publication: the second block
    // starts at 3 + 2 = 5, although its global position is 12 + 5 = 17.
    EXPECT_EQ(c.blocks[0].sourceRange, (SourceRange{0, 3}));
    EXPECT_EQ(c.blocks[1].sourceRange, (SourceRange{5, 4}));
    EXPECT_EQ(c.blocks[0].id, idPrefix + ":epub:2:0-3:paragraph");
    // Ids hold start and end, while SourceRange holds start and length, so {5, 4} appears as 5-9.
    EXPECT_EQ(c.blocks[1].id, idPrefix + ":epub:2:5-9:paragraph");
    EXPECT_EQ(a.blocks[0].id, idPrefix + ":epub:0:0-10:heading-1");
    // The body start is relative to the section too, hence 0 and not 12. A section without a body
    // mark has no value at all, which must stay distinct from 0.
    EXPECT_EQ(c.bodyStartLocationUTF16, 0);
    EXPECT_EQ(a.bodyStartLocationUTF16, std::nullopt);
}

TEST_F(EPUBExtractorTest, SpineAndTextLimits)
{
    // The linear flag affects the first item only; the second and third are always non-linear. A
    // book made with false therefore has no linear item.
    const auto threeSections = [](const QByteArray& a, const QByteArray& b, const QByteArray& c, bool linear = true) {
        EPUBTestBook book;
        book.add("OEBPS/content.opf",
                 epubPackage(epubItem("a", "a.xhtml") + epubItem("b", "b.xhtml") + epubItem("c", "c.xhtml"),
                             QByteArray("<itemref idref=\"a\"") + (linear ? "" : " linear=\"no\"")
                                 + R"(/><itemref idref="b" linear="no"/><itemref idref="c" linear="no"/>)"));
        book.add("OEBPS/a.xhtml", xhtmlDocument(a))
            .add("OEBPS/b.xhtml", xhtmlDocument(b))
            .add("OEBPS/c.xhtml", xhtmlDocument(c));
        return book.build();
    };
    EPUBExtractorConfiguration twenty;
    twenty.maximumExtractedUTF16Units = 20;
    EPUBExtractorConfiguration oneSpineItem;
    // Two items are allowed, so each book from threeSections, with its three, is one over and
    // gives tooManySpineItems(3, 2).
    oneSpineItem.maximumSpineItems = 2;

    EPUBTestBook svgSpine;
    svgSpine.add("OEBPS/content.opf", epubPackage(epubItem("s", "s.svg", "image/svg+xml"), "<itemref idref=\"s\"/>"));
    svgSpine.add("OEBPS/s.svg", "<svg/>");
    EPUBTestBook missingDocument;
    missingDocument.add("OEBPS/content.opf", chapterPackage());
    EPUBTestBook brokenDocument;
    // The paragraph is never closed, so this is not well-formed XML, although an HTML parser would
    // accept it.
    brokenDocument.add("OEBPS/content.opf", chapterPackage())
        .add("OEBPS/c1.xhtml", "<html><body><p>open</body></html>");

    // The text limit counts separators as well as text. Twenty units in the first section fit, but
    // the form feed before the empty second one makes 21. Non-linear text counts towards the
    // limit, yet it does not make a book readable: with text only in non-linear items the result
    // is noReadableContent.
    const struct {
        const char* label;
        QByteArray bytes;
        EPUBExtractorConfiguration configuration;
        std::optional<Error> expected;
    } cases[] = {
        {"exactly the limit: 6 + 1 + 6 + 1 + 6", threeSections("<p>aaaaaa</p>", "<p>bbbbbb</p>", "<p>cccccc</p>"),
         twenty, std::nullopt},
        {"one unit more", threeSections("<p>aaaaaa</p>", "<p>bbbbbb</p>", "<p>ccccccc</p>"), twenty,
         Error::extractedTextTooLarge(21, 20)},
        {"the form feed after exactly the limit", threeSections("<p>aaaaaaaaaaaaaaaaaaaa</p>", "", ""), twenty,
         Error::extractedTextTooLarge(21, 20)},
        {"one section over the limit", threeSections("<p>aaaaaaaaaaaaaaaaaaaaa</p>", "", ""), twenty,
         Error::extractedTextTooLarge(21, 20)},
        {"only non-linear text", threeSections("", "<p>notes</p>", "<p>more</p>"), {}, Error(Kind::noReadableContent)},
        {"linear text in a non-linear-only book",
         threeSections("<p>x</p>", "", "", false),
         {},
         Error(Kind::noReadableContent)},
        {"too many spine items", threeSections("<p>x</p>", "", ""), oneSpineItem, Error::tooManySpineItems(3, 2)},
        {"SVG spine document", svgSpine.build(), {}, Error::unsupportedSpineResource("OEBPS/s.svg", "image/svg+xml")},
        {"spine document missing", missingDocument.build(), {}, Error::missingSpineResource("OEBPS/c1.xhtml")},
        {"malformed spine document", brokenDocument.build(), {}, Error::invalidXHTML("OEBPS/c1.xhtml")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes, c.configuration), c.expected) << c.label;
}

// A draft as the XHTML reader would hand it over, with only text and role set. Tests add ranges
// and flags to the copy they get.
EPUBParsedSection::BlockDraft draft(const QString& text, EPUBTextBlockRole role = EPUBTextBlockRole::paragraph())
{
    EPUBParsedSection::BlockDraft block;
    block.text = text;
    block.role = role;
    return block;
}

// Calls the builder directly, so that drafts can be inconsistent in ways that would be hard to
// provoke through real XHTML. Bad drafts must give an error, not a section with broken ranges.
TEST_F(EPUBExtractorTest, BuildingASectionChecksWhatTheReaderHandedOver)
{
    // The default section holds "One two" (7 units) and the level-2 heading "XII" (3 units).
    // Joined by two line feeds that is 12 units, with the heading at 9. The section begins at 100
    // in the publication, which shows up any mix of local and global offsets.
    const auto build = [](std::function<void(EPUBParsedSection&)> change, std::optional<QString> cover = std::nullopt) {
        EPUBParsedSection parsed;
        parsed.blocks = {draft("One two"), draft("XII", EPUBTextBlockRole::heading(2))};
        change(parsed);
        return EPUBExtractor::buildSection(parsed, documentID, 4, 4, "OEBPS/Text/c.xhtml", true, 100, cover, {});
    };
    const Error invalid = Error::invalidXHTML("OEBPS/Text/c.xhtml");
    const struct {
        const char* label;
        std::function<void(EPUBParsedSection&)> change;
        std::optional<Error> expected;
    } cases[] = {
        {"chapter ordinal heading", [](EPUBParsedSection& p) { p.blocks[1].isChapterOrdinal = true; }, std::nullopt},
        {"chapter ordinal in a paragraph",
         [](EPUBParsedSection& p) {
             // The text is still a plain numeral, so the role alone makes this invalid: a chapter
             // ordinal has to be a heading.
             p.blocks[1].role = EPUBTextBlockRole::paragraph();
             p.blocks[1].isChapterOrdinal = true;
         },
         invalid},
        {"chapter ordinal with a word",
         [](EPUBParsedSection& p) {
             // The role is still heading here, so it is the extra word that makes this invalid.
             p.blocks[1].text = "Chapter XII";
             p.blocks[1].isChapterOrdinal = true;
         },
         invalid},
        {"generic image label with spaces",
         [](EPUBParsedSection& p) {
             p.blocks[0].text = " [Image] x";
             // The range covers indexes 0 to 8: the leading space, the seven units of "[Image]"
             // and the space after it. Surrounding white space is allowed within a label.
             p.blocks[0].genericImageLabelRanges = {{0, 9}};
         },
         std::nullopt},
        {"image label that is a caption",
         [](EPUBParsedSection& p) {
             p.blocks[0].text = "Figure";
             // The range fits the text exactly, so only the wording is refused: "Figure" does not
             // pass as a generic label.
             p.blocks[0].genericImageLabelRanges = {{0, 6}};
         },
         invalid},
        {"image label overlapping an omission",
         [](EPUBParsedSection& p) {
             p.blocks[0].text = "image 1";
             // The label covers indexes 0 to 4 and the omission 4 to 6, so they share index 4. One
             // shared unit is enough to be refused.
             p.blocks[0].genericImageLabelRanges = {{0, 5}};
             p.blocks[0].narrationOmissionRanges = {{4, 3}};
         },
         invalid},
        {"image label past the text",
         [](EPUBParsedSection& p) {
             // The text has 7 units and this range would end at 5 + 5 = 10.
             p.blocks[0].genericImageLabelRanges = {{5, 5}};
         },
         invalid},
        {"omissions touching",
         [](EPUBParsedSection& p) {
             // The first range ends at 3, where the second starts, and the second ends at 7, the
             // end of the text. Ends are exclusive, so both limits are met without overlap.
             p.blocks[0].narrationOmissionRanges = {{0, 3}, {3, 4}};
         },
         std::nullopt},
        {"omissions overlapping",
         [](EPUBParsedSection& p) {
             // The second range starts at 2, before the first one ends at 3.
             p.blocks[0].narrationOmissionRanges = {{0, 3}, {2, 4}};
         },
         invalid},
        {"empty omission",
         [](EPUBParsedSection& p) {
             // The position lies inside the text, so the zero length is the only fault.
             p.blocks[0].narrationOmissionRanges = {{1, 0}};
         },
         invalid},
        {"omission past the text",
         [](EPUBParsedSection& p) {
             // Ends at 5 + 3 = 8, one unit past the 7 in the text.
             p.blocks[0].narrationOmissionRanges = {{5, 3}};
         },
         invalid},
        {"anchor to a missing block", [](EPUBParsedSection& p) { p.anchorToBlockIndex.insert("x", 2); }, invalid},
        {"body start at a missing block", [](EPUBParsedSection& p) { p.bodyStartBlockIndex = 7; }, invalid},
    };
    // The last two cases use block indexes that do not exist: with two blocks the valid ones are 0
    // and 1, so even 2 is refused.
    for (const auto& c : cases) {
        const auto built = build(c.change);
        EXPECT_EQ(built ? std::optional<Error>() : std::optional<Error>(built.error()), c.expected) << c.label;
    }

    // One valid draft that uses the omission, ordinal, anchors and body start together, to check
    // how block positions become section positions.
    const auto built = build([](EPUBParsedSection& p) {
        p.blocks[0].narrationOmissionRanges = {{4, 3}};
        p.blocks[1].isChapterOrdinal = true;
        p.anchorToBlockIndex = {{"top", 0}, {"ch", 1}};
        p.bodyStartBlockIndex = 1;
    });
    ASSERT_TRUE(built);
    EXPECT_EQ(built->section.canonicalText, "One two\n\nXII");
    EXPECT_EQ(built->section.globalUTF16Range, (SourceRange{100, 12}));
    EXPECT_EQ(built->section.narrationOmissionRanges, QList<SourceRange>({{4, 3}}));
    EXPECT_EQ(built->section.blocks[0].narrationOmissionRanges, QList<SourceRange>({{4, 3}}));
    // The flag on the block becomes a range over its whole text, starting at 7 + 2 = 9.
    EXPECT_EQ(built->section.chapterOrdinalRanges, QList<SourceRange>({{9, 3}}));
    // Anchors come in as block indexes and go out as text offsets: block 1 becomes 9. Like the
    // body start below, they stay relative to the section and do not include the 100.
    EXPECT_EQ(built->anchors, (QHash<QString, qint64>{{"top", 0}, {"ch", 9}}));
    EXPECT_EQ(built->section.bodyStartLocationUTF16, 9);
    EXPECT_EQ(built->section.blocks[1].id, idPrefix + ":epub:4:9-12:heading-2");

    // Ranges of a later block are kept block-relative on the block and shifted in the section.
    const auto labelled = build([](EPUBParsedSection& p) {
        // Replacing the draft also drops its heading role. The new text starts at 9 as before, so
        // the label moves from 0 to 9 and the omitted "x" from 8 to 17.
        p.blocks[1] = draft("[Image] x");
        p.blocks[1].genericImageLabelRanges = {{0, 7}};
        p.blocks[1].narrationOmissionRanges = {{8, 1}};
    });
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->section.genericImageLabelRanges, QList<SourceRange>({{9, 7}}));
    EXPECT_EQ(labelled->section.narrationOmissionRanges, QList<SourceRange>({{17, 1}}));
    EXPECT_EQ(labelled->section.blocks[1].genericImageLabelRanges, QList<SourceRange>({{0, 7}}));
    EXPECT_EQ(labelled->section.blocks[1].narrationOmissionRanges, QList<SourceRange>({{8, 1}}));

    EPUBExtractorConfiguration ten;
    ten.maximumExtractedUTF16Units = 10;
    EPUBParsedSection parsed;
    parsed.blocks = {draft("One two"), draft("XII")};
    // The separator counts here as well: 7 + 2 + 3 = 12 against a limit of 10. The check covers a
    // single section even when nothing comes before it.
    EXPECT_EQ(EPUBExtractor::buildSection(parsed, documentID, 0, 0, "c.xhtml", true, 0, {}, ten).error(),
              Error::extractedTextTooLarge(12, 10));

    // The image-only cover: one image resolving to the cover's path, no visible text.
    const auto coverSection = [&](const QStringList& sources, bool visibleText) {
        EPUBParsedSection p;
        p.imageSources = sources;
        p.hasVisibleBodyText = visibleText;
        return EPUBExtractor::buildSection(p, documentID, 0, 0, "OEBPS/Text/cover.xhtml", true, 0,
                                           QString("OEBPS/Images/cover.jpg"), {})
            ->section.isImageOnlyCover;
    };
    EXPECT_TRUE(coverSection({"../Images/cover.jpg"}, false));
    // A fragment disqualifies the image even though the path before it is that of the cover.
    EXPECT_FALSE(coverSection({"../Images/cover.jpg#x"}, false));
    EXPECT_FALSE(coverSection({"../Images/cover.jpg"}, true));
    EXPECT_FALSE(coverSection({"../Images/other.jpg"}, false));
    // Exactly one image is required; naming the cover twice does not count as one.
    EXPECT_FALSE(coverSection({"../Images/cover.jpg", "../Images/cover.jpg"}, false));
}

// Builds a book whose first spine item is a page showing only images/cover.jpg. A ready-made entry
// takes precedence over the path, and with neither given the archive has no image, although the
// page still refers to it.
QByteArray coverBook(const QByteArray& coverItem, const QByteArray& coverEntryPath,
                     const ZipTestEntry* coverEntry = nullptr, const QByteArray& metadata = {})
{
    EPUBTestBook book;
    book.add("OEBPS/content.opf",
             epubPackage(epubItem("c1", "c1.xhtml") + epubItem("cv", "cover.xhtml") + coverItem,
                         R"(<itemref idref="cv"/><itemref idref="c1"/>)", metadata));
    book.add("OEBPS/cover.xhtml", xhtmlDocument("<div><img src=\"images/cover.jpg\" alt=\"\"/></div>"));
    book.add("OEBPS/c1.xhtml", chapter);
    if (coverEntry)
        book.entries.append(*coverEntry);
    else if (!coverEntryPath.isEmpty())
        book.addStored(coverEntryPath, "\xff\xd8\xff\xe0 jpeg bytes");
    return book.build();
}

TEST_F(EPUBExtractorTest, TheCoverIsChosenCheckedAndRead)
{
    ZipTestEntry huge;
    huge.name = "OEBPS/images/cover.jpg";
    huge.method = 8;
    // These bytes are filler and not a valid deflate stream. The expected error must therefore
    // come from the declared size, before anything is unpacked.
    huge.compressed = QByteArray(62915, 'x');
    // One byte over 12 MiB: 12 * 1024 * 1024 = 12582912.
    huge.uncompressedSize = 12582913;
    const QByteArray jpeg =
        R"(<item id="img" href="images/cover.jpg" media-type="image/jpeg" properties="cover-image"/>)";
    // A cover that is declared but unusable is not always an error. An SVG one is passed over and
    // the book has no cover, while a missing entry, an id that names no item or too large an image
    // fails the whole extraction.
    const struct {
        const char* label;
        QByteArray bytes;
        std::optional<Error> error;
        bool hasCover;
    } cases[] = {
        {"cover-image item", coverBook(jpeg, "OEBPS/images/cover.jpg"), std::nullopt, true},
        {"legacy meta",
         coverBook(R"(<item id="img" href="images/cover.jpg" media-type="image/jpeg"/>)", "OEBPS/images/cover.jpg",
                   nullptr, R"(<dc:title>T</dc:title><meta name="cover" content="img"/>)"),
         std::nullopt, true},
        {"SVG cover",
         coverBook(R"(<item id="img" href="images/cover.jpg" media-type="image/svg+xml" properties="cover-image"/>)",
                   "OEBPS/images/cover.jpg"),
         std::nullopt, false},
        {"cover of 12582913 bytes", coverBook(jpeg, {}, &huge), Error::coverTooLarge(12582913, 12582912), false},
        {"cover entry missing", coverBook(jpeg, {}), Error(Kind::invalidPackageDocument), false},
        {"cover id naming no item",
         coverBook({}, {}, nullptr, R"(<dc:title>T</dc:title><meta name="cover" content="nothing"/>)"),
         Error(Kind::invalidPackageDocument), false},
        {"no cover", coverBook({}, {}), std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto publication = extract(c.bytes);
        EXPECT_EQ(publication ? std::optional<Error>() : std::optional<Error>(publication.error()), c.error) << c.label;
        // An expected failure leaves no publication to look into, so the remaining checks apply
        // only to books that were read.
        if (!publication)
            continue;
        EXPECT_EQ(publication->cover.has_value(), c.hasCover) << c.label;
        // The cover page is the first section. It contains the same image in each case, but can be
        // flagged only when the publication has a cover for it to match, so both values go
        // together.
        EXPECT_EQ(publication->sections[0].isImageOnlyCover, c.hasCover) << c.label;
        if (publication->cover) {
            EXPECT_EQ(publication->cover->resourcePath, "OEBPS/images/cover.jpg");
            EXPECT_EQ(publication->cover->mediaType, "image/jpeg");
            EXPECT_EQ(publication->cover->data, QByteArray("\xff\xd8\xff\xe0 jpeg bytes"));
        }
    }

    // The guide's cover reference stands in when nothing else names a cover.
    EPUBTestBook guided;
    guided.add("OEBPS/content.opf",
               epubPackage(epubItem("c1", "c1.xhtml") + epubItem("img", "cover.png", "image/png"),
                           "<itemref idref=\"c1\"/>", {}, {},
                           R"(<guide><reference type="cover" href="cover.png"/></guide>)"));
    guided.add("OEBPS/c1.xhtml", chapter).addStored("OEBPS/cover.png", "png");
    const auto publication = extract(guided.build());
    ASSERT_TRUE(publication);
    ASSERT_TRUE(publication->cover);
    EXPECT_EQ(publication->cover->mediaType, "image/png");
}

// Checks which source the contents come from, how entries are matched to sections and offsets, and
// which faults in the navigation make the whole book fail.
TEST_F(EPUBExtractorTest, TheTableOfContentsIsLocatedInTheSections)
{
    const QByteArray nav = xhtmlDocument(R"(<nav epub:type="toc"><ol>
<li><a href="c1.xhtml">A</a><ol><li><a href="c1.xhtml#second">B</a></li><li><a href="c1.xhtml#nowhere">C</a></li></ol></li>
<li><a href="images/map.png#zoom">D</a></li><li><a href="http://example.com/">E</a></li><li><span>F</span></li></ol></nav>)");
    const QByteArray ncx = R"(<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/"><navMap>
<navPoint><navLabel><text>From the NCX</text></navLabel><content src="c1.xhtml"/></navPoint></navMap></ncx>)";
    // "One" takes 3 units and the separator 2, so the anchor "second" lies at offset 5.
    const QByteArray body = R"(<h1 id="first">One</h1><p id="second">Two</p>)";
    // The NCX is in the manifest of each book built here. The navigation document is in each
    // archive too, but is declared only if an item for it is passed, so that argument decides
    // whether the extractor can find it.
    const auto book = [&](const QByteArray& navigationItem, const QByteArray& navigation,
                          const QByteArray& spineAttributes = {}) {
        EPUBTestBook b;
        b.add("OEBPS/content.opf",
              epubPackage(epubItem("c1", "c1.xhtml") + navigationItem
                              + epubItem("ncx", "toc.ncx", "application/x-dtbncx+xml"),
                          "<itemref idref=\"c1\"/>", {}, spineAttributes));
        b.add("OEBPS/c1.xhtml", xhtmlDocument(body)).add("OEBPS/nav.xhtml", navigation).add("OEBPS/toc.ncx", ncx);
        return b.build();
    };

    // Both kinds of navigation are declared here. Four top-level entries prove that the navigation
    // document wins, since the NCX has just one.
    const auto fromNav = extract(book(epubItem("nav", "nav.xhtml", "application/xhtml+xml", "nav"), nav));
    ASSERT_TRUE(fromNav) << Error::kindName(fromNav.error().kind());
    const QList<EPUBTOCEntry>& toc = fromNav->tableOfContents;
    ASSERT_EQ(toc.size(), 4);
    // Builds the expected form of an entry without children. Whole entries are compared, so a
    // field that should be empty is checked as well.
    const auto entry = [](QString id, QString label, std::optional<QString> path, std::optional<QString> fragment,
                          std::optional<qint64> section, std::optional<qint64> location) {
        return EPUBTOCEntry{idPrefix + ":epub-toc:" + id, label, path, fragment, section, location, {}};
    };
    // Numbers are given depth first: A is 0, its children B and C are 1 and 2, and D continues
    // with 3. C names an anchor that does not exist, so it keeps its section but has no offset.
    EXPECT_EQ(toc[0].children,
              QList<EPUBTOCEntry>({entry("1", "B", "OEBPS/c1.xhtml", "second", 0, 5),
                                   entry("2", "C", "OEBPS/c1.xhtml", "nowhere", 0, std::nullopt)}));
    EXPECT_EQ(toc[0].id, idPrefix + ":epub-toc:0");
    EXPECT_EQ(toc[0].sourceLocationUTF16, 0);
    // The target lies inside the book but is not a spine document: path and fragment are kept,
    // with no section to point to.
    EXPECT_EQ(toc[1], entry("3", "D", "OEBPS/images/map.png", "zoom", std::nullopt, std::nullopt));
    // An outside link and an entry with no link both keep their label and number but have no
    // target. Neither is dropped, so the ids that follow do not shift.
    EXPECT_EQ(toc[2], entry("4", "E", std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(toc[3], entry("5", "F", std::nullopt, std::nullopt, std::nullopt, std::nullopt));

    // With no navigation document declared, the NCX is used even though the spine has no toc
    // attribute naming it.
    const auto fromNCX = extract(book({}, {}));
    ASSERT_TRUE(fromNCX);
    ASSERT_EQ(fromNCX->tableOfContents.size(), 1);
    EXPECT_EQ(fromNCX->tableOfContents[0].label, "From the NCX");

    // A label may have up to 512 units; the next one, with 513, makes the navigation invalid and
    // is not cut short.
    const QByteArray label512 = xhtmlDocument("<nav epub:type=\"toc\"><ol><li><a href=\"c1.xhtml\">"
                                              + QByteArray(512, 'x') + "</a></li></ol></nav>");
    const QByteArray label513 = xhtmlDocument("<nav epub:type=\"toc\"><ol><li><a href=\"c1.xhtml\">"
                                              + QByteArray(513, 'x') + "</a></li></ol></nav>");
    const QByteArray navItem = epubItem("nav", "nav.xhtml", "application/xhtml+xml", "nav");
    EXPECT_EQ(errorOf(book(navItem, label512)), std::nullopt);
    EXPECT_EQ(errorOf(book(navItem, label513)), Error(Kind::invalidNavigation));
    // The item is marked as navigation but has the wrong media type. The spine names a usable NCX,
    // yet there is no falling back to it.
    EXPECT_EQ(errorOf(book(epubItem("nav", "nav.xhtml", "application/x-dtbncx+xml", "nav"), nav, " toc=\"ncx\"")),
              Error(Kind::invalidNavigation));
    // A broken navigation document is an error in the same way, although the NCX in this book
    // could be read.
    EXPECT_EQ(errorOf(book(navItem, "<html><body><nav")), Error(Kind::invalidNavigation));
    // A toc attribute that names no manifest item is an error, whereas leaving the attribute out,
    // as above, is fine.
    EXPECT_EQ(errorOf(book({}, {}, " toc=\"missing\"")), Error(Kind::invalidNavigation));
    EXPECT_EQ(errorOf(book({}, {}, " toc=\"c1\"")), Error(Kind::invalidNavigation)); // not an NCX

    EPUBTestBook bare;
    bare.add("OEBPS/content.opf", chapterPackage()).add("OEBPS/c1.xhtml", chapter);
    // Having no navigation of either kind is allowed and gives an empty list, not an error.
    const auto none = extract(bare.build());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->tableOfContents.isEmpty());

    EPUBExtractorConfiguration smallXML;
    smallXML.maximumXMLBytes = 1500;
    const QByteArray bigNav = xhtmlDocument("<nav epub:type=\"toc\"><ol><li><a href=\"c1.xhtml\">A</a></li></ol></nav>"
                                            + QByteArray(1500, ' '));
    // The padding alone is as long as the limit, so the markup around it takes the document over.
    // Only the kind is compared, because the exact size depends on what xhtmlDocument adds.
    EXPECT_EQ(errorOf(book(navItem, bigNav), smallXML)->kind(), Kind::expandedEntryTooLarge);
}

TEST_F(EPUBExtractorTest, LinkedStylesheetsAreBoundedPerSheetAndPerSection)
{
    // Each sheet colours one class; a block is coloured only when its sheet was loaded.
    const auto sheet = [](const char* className, qsizetype size) {
        QByteArray css = QByteArray(".") + className + " { color: #cc0000; }\n";
        // Pads the sheet with spaces to the exact size asked for. The rule stays at the front, so
        // a sheet that is loaded works whatever its size.
        return css + QByteArray(size - css.size(), ' ');
    };
    const auto link = [](const char* href) {
        return QByteArray("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + href + "\"/>";
    };
    EPUBTestBook book;
    // x.css is linked as a stylesheet by the page but declared as text/plain here. The manifest's
    // type is what counts, so its rule must not apply.
    book.add("OEBPS/content.opf",
             epubPackage(epubItem("c1", "c1.xhtml") + epubItem("a", "a.css", "text/css")
                             + epubItem("b", "b.css", "text/css") + epubItem("c", "c.css", "text/css")
                             + epubItem("big", "big.css", "text/css") + epubItem("notcss", "x.css", "text/plain"),
                         "<itemref idref=\"c1\"/>"));
    // The order of the links matters, as the section's budget is used up along the way: a.css and
    // b.css come before c.css, so c.css is the one left without room.
    book.add("OEBPS/c1.xhtml",
             xhtmlDocument(
                 R"(<p class="a">A</p><p class="b">B</p><p class="c">C</p><p class="big">Big</p><p class="x">X</p>)",
                 link("big.css") + link("a.css") + link("b.css") + link("c.css") + link("x.css")));
    // a.css is read but refused (not UTF-8): it still counts against the section's budget, which
    // then has no room for c.css although the reader's own per-document budget would.
    QByteArray notUTF8 = sheet("a", 100000);
    // Overwrites the last padding byte, so the size stays at 100000. The byte 0xFF cannot occur in
    // UTF-8, and since the rule before it is intact, a colour on the first block would show that
    // the sheet was used after all.
    notUTF8[notUTF8.size() - 1] = '\xff';
    book.addStored("OEBPS/a.css", notUTF8).addStored("OEBPS/b.css", sheet("b", 100000));
    // big.css is 128 KiB plus one byte: 128 * 1024 = 131072.
    book.addStored("OEBPS/c.css", sheet("c", 100000)).addStored("OEBPS/big.css", sheet("big", 131073));
    book.addStored("OEBPS/x.css", sheet("x", 100));
    const auto publication = extract(book.build());
    // Sheets that are refused or left out cost the book only its colours; the extraction itself
    // must still succeed.
    ASSERT_TRUE(publication) << Error::kindName(publication.error().kind());
    const auto& blocks = publication->sections[0].blocks;
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_TRUE(blocks[0].colorRuns.isEmpty());  // a.css: not UTF-8
    EXPECT_FALSE(blocks[1].colorRuns.isEmpty()); // b.css
    EXPECT_TRUE(blocks[2].colorRuns.isEmpty());  // c.css: over the section's budget
    EXPECT_TRUE(blocks[3].colorRuns.isEmpty());  // big.css: over the per-sheet limit
    EXPECT_TRUE(blocks[4].colorRuns.isEmpty());  // not declared as CSS
}

// Reads only the package and then, in a separate step, the cover, without extracting sections. The
// context from the first step carries the open archive that the second one reads from.
TEST_F(EPUBExtractorTest, OpeningThePackageAloneGivesMetadataAndCover)
{
    const QByteArray bytes =
        coverBook(R"(<item id="img" href="images/cover.jpg" media-type="image/jpeg" properties="cover-image"/>)",
                  "OEBPS/images/cover.jpg", nullptr, "<dc:creator>Ann</dc:creator>");
    const EPUBExtractor extractor;
    // The metadata passed above has a creator but no title, so the title given here has to take
    // its place.
    const auto context = extractor.openPublicationPackage(QUrl::fromLocalFile(write(bytes)), "My File");
    ASSERT_TRUE(context);
    EXPECT_EQ(context->packagePath, "OEBPS/content.opf");
    EXPECT_EQ(context->package.metadata.title, "My File");
    EXPECT_EQ(context->package.metadata.creators, QStringList({"Ann"}));
    // The result has two layers: the outer one tells whether reading failed, the inner one whether
    // the book has a cover. Both are checked before the image is used.
    const auto cover = extractor.coverImage(*context);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(cover->has_value());
    EXPECT_EQ((*cover)->resourcePath, "OEBPS/images/cover.jpg");
    // These paths are in lower case, so a lookup must be too, while the resource path above keeps
    // the spelling used in the book.
    EXPECT_TRUE(lowercasedEntryPaths(context->archive).contains("oebps/images/cover.jpg"));
}

} // namespace
} // namespace lumavoce
