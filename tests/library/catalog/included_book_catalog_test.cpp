/*
 * Tests the included book catalog on folders built for each test and, at the end, on the resources
 * the build ships. The fixture writes 22 small books and a catalog.json that pins their sizes and
 * digests; tests change the records, write the catalog again and load it for a language. Loading
 * comes first and yields the records, then verifiedData takes one record and proves the file
 * behind it. The legacy sample test makes its own files and pins, and the last test carries each
 * shipped book on through extraction and planning.
 */
#include "library/catalog/included_book_catalog.h"

#include "documents/extraction/document_extractor.h"
#include "documents/extraction/epub_extractor_worker.h"
#include "support/bounded_wait.h"
#include "foundation/digest.h"
#include "foundation/localized_text.h"
#include "planning/builder/reading_planner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

namespace lumavoce {
namespace {

using Kind = IncludedBookCatalogError::Kind;

// Looks at the kind alone, so the tests do not depend on the wording of the message.
bool isUnavailable(const IncludedBookCatalogError& error)
{
    return error.kind == Kind::unavailable;
}

// A resources folder with a catalog of 22 small books (two per language) whose files exist.
class Catalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root()).mkpath(QStringLiteral("TarnelBooks")));
        int n = 0;
        for (QStringView code : supportedAppLanguageCodes) {
            for (int i = 0; i < 2; ++i) {
                const QString filename = code.toString() + QStringLiteral("-%1.epub").arg(i);
                // The filename is part of the content, so each book has bytes and a digest of its
                // own. Only the first four bytes resemble a ZIP archive, so these files are no use
                // to a test that extracts them.
                const QByteArray bytes = "PK\x03\x04 book " + filename.toUtf8();
                writeBook(filename, bytes);
                // Size and digest are taken from the bytes just written, so an unchanged record
                // fits its file. The key named extra stays in to show that loading tolerates
                // members it does not know.
                m_books.append(QJsonObject{
                    {"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                    {"title", QStringLiteral("Book %1").arg(++n)},
                    {"author", "Tarnel"},
                    {"filename", filename},
                    {"byteCount", bytes.size()},
                    {"sha256", hexDigest(sha256(bytes))},
                    {"deliveryVersion", 3},
                    {"language", code.toString()},
                    {"resourceDirectory", "TarnelBooks"},
                    {"extra", "ignored"},
                });
            }
        }
        writeCatalog();
    }

    QString root() const { return m_folder.path(); }
    QString bookPath(const QString& name) const { return root() + QStringLiteral("/TarnelBooks/") + name; }

    void writeBook(const QString& filename, const QByteArray& bytes) const
    {
        // WriteOnly alone makes Qt truncate an existing file, so writing a book again replaces its
        // content. The data is flushed when the file object goes out of scope, before the caller
        // reads it.
        QFile file(bookPath(filename));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Writes m_books as it stands. A test that changes the array directly must call this before
    // loading, or the old catalog is read.
    void writeCatalog(qint64 schema = 1) const
    {
        writeRawCatalog(QJsonDocument(QJsonObject{{"schemaVersion", schema}, {"books", m_books}}).toJson());
    }

    // Takes bytes as they are, for catalogs that are not valid JSON or whose records cannot be
    // decoded.
    void writeRawCatalog(const QByteArray& bytes) const
    {
        QFile file(bookPath(QStringLiteral("catalog.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // toObject returns a copy, so the changed record has to be put back into the array before the
    // catalog is written. Books of one language are neighbours: index 1 is the second English
    // book, index 2 the first Dutch one.
    void edit(int index, const QString& key, const QJsonValue& value)
    {
        QJsonObject book = m_books.at(index).toObject();
        book.insert(key, value);
        m_books.replace(index, book);
        writeCatalog();
    }

    IncludedBook loaded(QStringView language, int which)
    {
        auto books = IncludedBookCatalog::load(language, root());
        EXPECT_TRUE(books) << books.error().message().toStdString();
        // A failed load is recorded by the expectation above, and the test goes on with an empty
        // book instead of reading a missing list.
        return books ? books->at(which) : IncludedBook{};
    }

    // Removed with its files when the fixture is destroyed. GoogleTest makes a new fixture for
    // each test, so no edit reaches another test.
    QTemporaryDir m_folder;
    QJsonArray m_books;
};

TEST_F(Catalog, LoadsTheTwoBooksOfTheInterfaceLanguage)
{
    // The number is the index of the language's first book, twice its place in the list of codes:
    // 16 belongs to the ninth language, whose books are at 16 and 17. The identifiers vary in
    // capitals, separators and region. Swedish gets the books at 0, the English ones.
    for (const auto& [identifier, first] : {std::pair{u"pt-BR", 16}, {u"PT", 16}, {u"sv-SE", 0}, {u"zh_Hant_TW", 14}}) {
        auto books = IncludedBookCatalog::load(identifier, root());
        ASSERT_TRUE(books) << books.error().message().toStdString();
        ASSERT_EQ(books->size(), 2);
        EXPECT_EQ(books->at(0).id, QUuid::fromString(m_books.at(first).toObject().value("id").toString()));
        EXPECT_EQ(books->at(1).filename, m_books.at(first + 1).toObject().value("filename").toString());
        EXPECT_EQ(books->at(0).byteCount, m_books.at(first).toObject().value("byteCount").toInteger());
    }
}

TEST_F(Catalog, BrokenPromisesOfTheWholeCatalogMakeItUnavailable)
{
    // The books stay untouched here, so the schema number is the only reason to refuse.
    writeCatalog(2);
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"en", root()).error()));

    const QJsonArray all = m_books;
    // Leaves 21 books. The one removed belongs to the last language, yet loading English fails
    // too.
    m_books.removeLast();
    writeCatalog();
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"en", root()).error()));
    m_books = all;
    QJsonObject extra = all.at(5).toObject();
    // A fresh id keeps the 23rd book from being refused as a repeat of the one it was copied from.
    extra.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    m_books.append(extra);
    writeCatalog();
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"en", root()).error()));

    m_books = all;
    // Books 7 and 20 belong to two other languages, so a repeated id counts across the whole
    // catalog, even when English is asked for.
    edit(7, "id", all.at(20).toObject().value("id"));
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"en", root()).error()));
}

TEST_F(Catalog, OnlyTheChosenLanguageMustBeComplete)
{
    // A third German book (taken from Dutch): German fails, French still loads.
    edit(2, "language", "de");
    // The total is still 22, so the rule for the whole catalog holds. German now has three books
    // and Dutch one, and each language needs exactly two.
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"de", root()).error()));
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"nl", root()).error()));
    EXPECT_TRUE(IncludedBookCatalog::load(u"fr", root()));
}

TEST_F(Catalog, EachChosenBookMustMeetTheDeliveryRules)
{
    const QJsonArray all = m_books;
    const std::pair<const char*, QJsonValue> broken[] = {
        {"filename", "sub/en-0.epub"}, {"filename", "en-0.EPUB"}, {"filename", "en-0.pdf"},
        {"author", "tarnel"},          {"deliveryVersion", 2},    {"resourceDirectory", "OtherBooks"},
    };
    for (const auto& [key, value] : broken) {
        // Each case starts again from the unbroken records; otherwise the faults would pile up and
        // a later case could be refused for an earlier one.
        m_books = all;
        edit(1, QString::fromLatin1(key), value);
        const auto books = IncludedBookCatalog::load(u"en", root());
        ASSERT_FALSE(books) << key;
        EXPECT_TRUE(isUnavailable(books.error())) << key;
        // The same catalog still serves French, so these rules are applied to the books of the
        // chosen language and not to the others.
        EXPECT_TRUE(IncludedBookCatalog::load(u"fr", root())) << key;
    }
}

TEST_F(Catalog, MissingOrUndecodableCatalogs)
{
    ASSERT_TRUE(QFile::remove(bookPath(QStringLiteral("catalog.json"))));
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"en", root()).error()));
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::load(u"en", QString()).error()));

    // JSON that breaks off is a format error, while the absent file above is reported as
    // unavailable.
    writeRawCatalog("{\"schemaVersion\": 1, \"books\": [");
    EXPECT_EQ(IncludedBookCatalog::load(u"en", root()).error().kind, Kind::format);
    m_books = QJsonArray{};
    writeRawCatalog(R"({"schemaVersion":1,"books":[{"id":"not-a-uuid"}]})");
    const auto refused = IncludedBookCatalog::load(u"en", root());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Kind::format);
    // The path names the member that failed to decode, with the book's index counted from 0.
    EXPECT_EQ(refused.error().formatError.path, QStringLiteral("$.books[0].id"));
}

TEST_F(Catalog, VerifiedDataProvesTheFileBySizeAndDigest)
{
    const IncludedBook book = loaded(u"en", 0);
    const auto proven = IncludedBookCatalog::verifiedData(root(), book);
    ASSERT_TRUE(proven) << proven.error().message().toStdString();
    // Canonical paths are compared because the temporary folder may itself be reached through a
    // symbolic link.
    EXPECT_EQ(QFileInfo(*proven).canonicalFilePath(), QFileInfo(bookPath(book.filename)).canonicalFilePath());

    // Shipped files may be hard links of an installation.
    ASSERT_TRUE(QFile::remove(bookPath(QStringLiteral("nl-0.epub"))));
    ASSERT_EQ(::link(QFile::encodeName(bookPath(book.filename)).constData(),
                     QFile::encodeName(bookPath(QStringLiteral("nl-0.epub"))).constData()),
              0);
    // The linked name leads to the same bytes, so the pinned size and digest still fit and only
    // the filename changes.
    IncludedBook hardLinked = book;
    hardLinked.filename = QStringLiteral("nl-0.epub");
    EXPECT_TRUE(IncludedBookCatalog::verifiedData(root(), hardLinked));

    // Each entry spoils one field of a record that was just proven. The upper-case digest shows
    // that the comparison minds case. The name with ../TarnelBooks/ leads back to the right file,
    // so its refusal rests on the form of the name and not on the bytes.
    const std::function<void(IncludedBook&)> refusals[] = {
        [&](IncludedBook& b) { b.filename = QStringLiteral("missing.epub"); },
        [&](IncludedBook& b) { b.byteCount -= 1; },
        [&](IncludedBook& b) { b.sha256 = hexDigest(sha256("other")); },
        [&](IncludedBook& b) { b.sha256 = b.sha256.toUpper(); },
        [&](IncludedBook& b) { b.filename = QStringLiteral("../TarnelBooks/") + b.filename; },
        [&](IncludedBook& b) { b.resourceDirectory = QStringLiteral(".."); },
    };
    for (const auto& change : refusals) {
        IncludedBook wrong = book;
        change(wrong);
        const auto refused = IncludedBookCatalog::verifiedData(root(), wrong);
        ASSERT_FALSE(refused) << wrong.filename.toStdString();
        EXPECT_TRUE(isUnavailable(refused.error()));
    }

    // One byte more on disk than pinned.
    writeBook(book.filename, QByteArray(book.byteCount + 1, 'x'));
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::verifiedData(root(), book).error()));
    // A link in place of the file, even to a file with the right bytes.
    const IncludedBook other = loaded(u"en", 1);
    ASSERT_TRUE(QFile::remove(bookPath(other.filename)));
    ASSERT_TRUE(QFile::link(bookPath(QStringLiteral("nl-0.epub")), bookPath(other.filename)));
    EXPECT_TRUE(isUnavailable(IncludedBookCatalog::verifiedData(root(), other).error()));
}

TEST(LegacySample, RecognisedOnlyByTitleKindSizeAndDigest)
{
    QTemporaryDir folder;
    const QByteArray pdfBytes = "%PDF-1.4 sample";
    const QByteArray epubBytes = "PK\x03\x04 sample";
    // Writes the file and returns a record that agrees with it, so each refusal below comes from
    // the one thing its case changes. It uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a
    // function that returns a value.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ManagedDocument document;
        document.id = QUuid::createUuid();
        document.displayName = QStringLiteral("Lumavoce Sample");
        document.localURL = QUrl::fromLocalFile(folder.filePath(name));
        document.fileSizeBytes = bytes.size();
        return document;
    };
    // The PDF pin comes first and the EPUB pin second.
    const LegacySamplePins pins{LegacySamplePin{pdfBytes.size(), hexDigest(sha256(pdfBytes))},
                                LegacySamplePin{epubBytes.size(), hexDigest(sha256(epubBytes))}};
    const ManagedDocument pdf = write(QStringLiteral("a.pdf"), pdfBytes);
    const ManagedDocument epub = write(QStringLiteral("b.epub"), epubBytes);
    EXPECT_TRUE(IncludedBookCatalog::isLegacySample(pdf, pins));
    EXPECT_TRUE(IncludedBookCatalog::isLegacySample(epub, pins));
    // The shipped pins are unset: never a sample.
    EXPECT_FALSE(IncludedBookCatalog::isLegacySample(pdf));

    ManagedDocument renamed = pdf;
    // Differs from the accepted title only in the small s, so the title is compared by case.
    renamed.displayName = QStringLiteral("Lumavoce sample");
    EXPECT_FALSE(IncludedBookCatalog::isLegacySample(renamed, pins));
    ManagedDocument recordSize = epub;
    // The file on disk keeps its pinned size; the record alone is one byte off, and that is enough
    // to refuse it.
    recordSize.fileSizeBytes += 1;
    EXPECT_FALSE(IncludedBookCatalog::isLegacySample(recordSize, pins));
    // The PDF's pinned size, other bytes.
    const ManagedDocument samePdfSize = write(QStringLiteral("c.pdf"), QByteArray(pdfBytes.size(), 'z'));
    EXPECT_FALSE(IncludedBookCatalog::isLegacySample(samePdfSize, pins));
    // The EPUB's bytes under a PDF name are judged by the PDF's pin.
    const ManagedDocument swapped = write(QStringLiteral("d.pdf"), epubBytes);
    EXPECT_FALSE(IncludedBookCatalog::isLegacySample(swapped, pins));
    // A second hard link: not an app-owned file.
    ASSERT_EQ(::link(QFile::encodeName(epub.localURL.toLocalFile()).constData(),
                     QFile::encodeName(folder.filePath(QStringLiteral("f.epub"))).constData()),
              0);
    // The same record was accepted above while its file had one name. The link has to come last,
    // since from then on the EPUB has two. Shipped books differ here: verifiedData accepts a hard
    // link.
    EXPECT_FALSE(IncludedBookCatalog::isLegacySample(epub, pins));
}

// The books the build ships: every one passes the catalog, its pins, extraction and planning.
TEST(ShippedStarterBooks, EveryBookLoadsVerifiesExtractsAndPlans)
{
    const QString resources = QStringLiteral(LUMAVOCE_RESOURCES_OUTPUT);
    // Declared before the extractor that takes its publication source, so it is destroyed after
    // it.
    EPUBExtractorWorker epub;
    DocumentExtractor extractor(std::make_shared<PDFExtractor>(), epub.publicationSource());
    QSet<QUuid> ids;
    for (QStringView code : supportedAppLanguageCodes) {
        const auto books = IncludedBookCatalog::load(code, resources);
        ASSERT_TRUE(books) << code.toString().toStdString() << ": " << books.error().message().toStdString();
        ASSERT_EQ(books->size(), 2);
        for (const IncludedBook& book : *books) {
            ids.insert(book.id);
            EXPECT_EQ(book.language, code);
            const auto path = IncludedBookCatalog::verifiedData(resources, book);
            ASSERT_TRUE(path) << book.filename.toStdString();
            ManagedDocument document;
            document.id = book.id;
            document.displayName = book.title;
            document.localURL = QUrl::fromLocalFile(*path);
            document.fileSizeBytes = book.byteCount;
            const auto extracted = testing::waitBounded(extractor.extract(document));
            // Two results are nested: the outer one tells whether the wait brought an answer, the
            // inner one whether extraction succeeded. The outer has to be checked before the inner
            // is read.
            ASSERT_TRUE(extracted);
            ASSERT_TRUE(*extracted) << book.filename.toStdString() << ": " << message(extracted->error()).toStdString();
            EXPECT_EQ((*extracted)->pages.size(), 2) << book.filename.toStdString();
            ASSERT_TRUE((*extracted)->languageMetadata) << book.filename.toStdString();
            const auto plan = ReadingPlanner{}.makePlan(**extracted);
            ASSERT_TRUE(plan) << book.filename.toStdString() << ": " << plan.error().message().toStdString();
            EXPECT_GE(plan->segments.size(), 6) << book.filename.toStdString();
        }
    }
    // Eleven languages with two books each. An id used twice, even in different languages, would
    // leave the set smaller.
    EXPECT_EQ(ids.size(), 22);
}

} // namespace
} // namespace lumavoce
