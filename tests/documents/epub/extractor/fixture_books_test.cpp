/*
 * Runs the extractor with its default configuration over two small sample books, one EPUB 3 and
 * one EPUB 2, and compares the result with expected titles, ranges and locations. Each test makes
 * a temporary folder, and extractFixture packs the book's source folder into an archive there
 * before extracting it. The expected numbers depend on the fixture text, so an edit to a fixture
 * can shift the ranges checked here. The tree of contents is flattened by labels, so one list
 * comparison covers names, order and count.
 */
#include "documents/epub/epub_extractor.h"

#include "support/epub/epub_error_printing.h"
#include "support/epub/epub_test_book.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumavoce {
namespace {

const QUuid bookID("{0b6c4d0e-2f1a-4b7c-9d3e-5f6a7b8c9d0e}");

// The caller owns the folder, so the packed file lasts until the test ends. The checks are EXPECT
// because a fatal ASSERT returns without a value, which this function cannot do; a failed step is
// reported and extraction still runs.
Result<EPUBPublication, EPUBExtractionError> extractFixture(const QString& name, QTemporaryDir& folder)
{
    const QByteArray bytes =
        testing::packEPUBFolder(QStringLiteral(LUMAVOCE_SOURCE_DIR "/tests/fixtures/epub/") + name);
    EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
    const QString path = folder.filePath(name + QStringLiteral(".epub"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes, so the extractor, which is given only the path, finds
    // the complete archive.
    file.close();
    return EPUBExtractor().extract(QUrl::fromLocalFile(path), bookID, QStringLiteral("Fallback"));
}

// Walks depth first with each parent before its children, so "The Storm", a child of the first
// chapter, lands between the two chapters. An entry without children adds an empty list, which
// ends the recursion.
QList<QString> labels(const QList<EPUBTOCEntry>& entries)
{
    QList<QString> all;
    for (const EPUBTOCEntry& entry : entries) {
        all.append(entry.label);
        all.append(labels(entry.children));
    }
    return all;
}

TEST(EPUBFixtureBooks, AnEPUB3BookWithNavigationCoverColoursAndFootnotes)
{
    QTemporaryDir folder;
    const auto book = extractFixture("lighthouse-epub3", folder);
    ASSERT_TRUE(book) << EPUBExtractionError::kindName(book.error().kind()) << " " << book.error().text().toStdString();

    EXPECT_EQ(book->metadata.title, "The Lighthouse Keeper");
    EXPECT_EQ(book->metadata.creators, QStringList({"Mara Ellison"}));
    EXPECT_EQ(book->metadata.languages, QStringList({"en-GB"}));
    EXPECT_EQ(book->metadata.identifier, QString("urn:uuid:5a0c3e7e-8d2b-4c55-9a53-7f2f2b8e41d1"));
    EXPECT_EQ(book->metadata.publisher, QString("Tidewater Press"));
    EXPECT_EQ(book->metadata.packageVersion, QString("3.0"));

    ASSERT_TRUE(book->cover);
    EXPECT_EQ(book->cover->resourcePath, "OEBPS/images/cover.png");
    EXPECT_EQ(book->cover->mediaType, "image/png");
    EXPECT_TRUE(book->cover->data.startsWith("\x89PNG"));

    ASSERT_EQ(book->sections.size(), 3);
    const EPUBSection& cover = book->sections[0];
    const EPUBSection& one = book->sections[1];
    EXPECT_TRUE(cover.isImageOnlyCover);
    EXPECT_FALSE(cover.isLinear);
    EXPECT_TRUE(cover.blocks.isEmpty());
    // The cover has no text, but a separator still follows it, so the next section starts at 0 + 1
    // = 1.
    EXPECT_EQ(one.globalUTF16Range.location, 1);
    EXPECT_EQ(one.bodyStartLocationUTF16, 0);
    // Three sections are joined by two form feeds, with none after the last.
    EXPECT_EQ(book->canonicalText.count(QChar(0x000C)), 2);

    // The note reference and the back link are shown but not read; the styled spans are coloured.
    const auto blockWith = [&](const EPUBSection& section, const QString& start) {
        for (const EPUBTextBlock& block : section.blocks) {
            if (block.text.startsWith(start))
                return block;
        }
        // The recorded failure already fails the test; the empty block gives the caller a value to
        // go on with.
        ADD_FAILURE() << "no block " << start.toStdString();
        return EPUBTextBlock();
    };
    const EPUBTextBlock noted = blockWith(one, "Every evening");
    ASSERT_EQ(noted.narrationOmissionRanges.size(), 1);
    EXPECT_EQ(noted.text.mid(noted.narrationOmissionRanges[0].location, noted.narrationOmissionRanges[0].length), "1");
    // Ranges count from the start of the block: two units cover "1." and leave the space after it.
    EXPECT_EQ(blockWith(one, "1. The steps").narrationOmissionRanges, QList<SourceRange>({{0, 2}}));
    const EPUBTextBlock signal = blockWith(one, "The keeper");
    ASSERT_EQ(signal.colorRuns.size(), 1);
    EXPECT_EQ(signal.text.mid(signal.colorRuns[0].range.location, signal.colorRuns[0].range.length), "the red signal");
    EXPECT_TRUE(blockWith(book->sections[2], "Caf\u00e9 owners").colorRuns.isEmpty());

    // The navigation document wins over the NCX; entries point into the sections.
    EXPECT_EQ(labels(book->tableOfContents),
              QList<QString>({"Chapter One: The Lamp", "The Storm", "Chapter Two: The Ledger"}));
    const EPUBTOCEntry& storm = book->tableOfContents[0].children[0];
    EXPECT_EQ(storm.sectionIndex, 1);
    ASSERT_TRUE(storm.sourceLocationUTF16);
    // The location counts from the start of its section. The position in the whole book would be
    // one higher, because this section begins at 1.
    EXPECT_TRUE(one.canonicalText.mid(*storm.sourceLocationUTF16).startsWith("The Storm"));
    EXPECT_EQ(book->tableOfContents[1].sourceLocationUTF16, 0); // #ch2 is the chapter's section
}

TEST(EPUBFixtureBooks, AnEPUB2BookWithNCXGuideCoverAndNotes)
{
    QTemporaryDir folder;
    const auto book = extractFixture("orchard-epub2", folder);
    ASSERT_TRUE(book) << EPUBExtractionError::kindName(book.error().kind()) << " " << book.error().text().toStdString();

    EXPECT_EQ(book->metadata.title, "A Year in the Orchard");
    EXPECT_EQ(book->metadata.creators, QStringList({"Tobias Okafor", "Lena Brandt"}));
    EXPECT_EQ(book->metadata.packageVersion, QString("2.0"));
    ASSERT_TRUE(book->cover);
    EXPECT_EQ(book->cover->resourcePath, "OPS/cover.png");

    ASSERT_EQ(book->sections.size(), 3);
    EXPECT_FALSE(book->sections[2].isLinear);
    EXPECT_FALSE(book->sections[0].isImageOnlyCover);
    EXPECT_TRUE(book->sections[0].canonicalText.contains(QStringLiteral("warning. Buds")));

    const EPUBSection& autumn = book->sections[1];
    ASSERT_FALSE(autumn.blocks.isEmpty());
    EXPECT_TRUE(autumn.blocks[0].isChapterOrdinal);
    EXPECT_EQ(autumn.blocks[0].text, "IX");
    // "IX" is two UTF-16 units and opens the section, hence location 0 and length 2.
    EXPECT_EQ(autumn.chapterOrdinalRanges, QList<SourceRange>({{0, 2}}));

    EXPECT_EQ(labels(book->tableOfContents), QList<QString>({"Spring", "Blossom Week", "Autumn", "Notes"}));
    EXPECT_EQ(book->tableOfContents[0].children[0].sourceLocationUTF16,
              book->sections[0].canonicalText.indexOf("Blossom Week"));
    // The body's own id is no block anchor: the entry keeps its section but has no location.
    EXPECT_EQ(book->tableOfContents[1].sectionIndex, 1);
    // An absent location differs from 0, which would mean the start of the section.
    EXPECT_EQ(book->tableOfContents[1].sourceLocationUTF16, std::nullopt);
    EXPECT_EQ(book->tableOfContents[2].sectionIndex, 2);
}

} // namespace
} // namespace lumavoce
