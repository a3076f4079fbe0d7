/*
 * Checks the rules that document values keep in memory and in JSON: language tags, file kinds,
 * text ranges, block coverage, pages, quality warnings and whole documents. Raw input is either
 * brought to one canonical form or refused, and a refused decode tells its kind and the path to
 * the faulty value. Text positions count UTF-16 units throughout. The JSON cases send literals
 * through parse() or build values with samplePage() and twoPageDocument(), then compare what comes
 * back; an absent optional list must stay different from an empty one in equality and in hash.
 */
#include "documents/document_json.h"
#include "documents/document_language.h"
#include "documents/document_text.h"
#include "documents/extracted_document.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

// Accepts an array or an object at the top. Malformed text is recorded as a failure without ending
// the test, and an empty object is returned. Integers that fit qint64 keep their exact value,
// which the range cases near the maximum rely on.
QJsonValue parse(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

TEST(CanonicalLanguageTag, AcceptsWellFormedTagsInTrimmedLowerCase)
{
    // Trimming goes beyond ASCII: the ideographic space U+3000 and the line separator U+2028 are
    // removed too. Case is lowered in all subtags, so the script "Hans" and the region "CN" lose
    // their usual capitals.
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {" EN-us \n", "en-us"},
        {"EN-US\n", "en-us"},
        {"zh-cmn-Hans-CN", "zh-cmn-hans-cn"},
        {"es-419", "es-419"},
        {"de-CH-1901", "de-ch-1901"},
        {"und", "und"},
        {"qaa", "qaa"},
        {"en-a-bc", "en-a-bc"},
        {"en-x-1", "en-x-1"},
        {"zh-yue-HK", "zh-yue-hk"},
        {"sl-rozaj-biske", "sl-rozaj-biske"},
        {"en-a-bbb-b-ccc-x-private", "en-a-bbb-b-ccc-x-private"},
        {QStringLiteral(u"\u3000fr\u2028"), "fr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonicalLanguageTag(c.input), std::optional<QString>(c.expected)) << c.input.toStdString();
}

TEST(CanonicalLanguageTag, RefusesMalformedTags)
{
    // Besides broken separators, the rows cover repeats and missing parts: "sl-rozaj-rozaj" names
    // a variant twice, "en-a-bbb-a-ccc" opens the extension "a" twice, and "en-a" and "en-x" have
    // nothing after the single letter. "x-private" is refused because a tag must begin with a
    // language, even though BCP 47 allows tags of private use alone.
    const QString refused[] = {
        "",
        "   ",
        "e",
        "en_US",
        "en-",
        "-en",
        "en--us",
        "abcdefghi",
        "en-a",
        "en-x",
        "x-private",
        "sl-rozaj-rozaj",
        "en-a-bbb-a-ccc",
        "en-GB-oed",
        "en-us-1",                       // a singleton at the end
        "en-us-x-abcdefghi",             // a private-use subtag over 8 characters
        "abcd-abc",                      // extended language after a four-letter language
        "en-abc-abc-abc-abc",            // four extended languages
        QStringLiteral(u"\u00e9n"),      // only ASCII letters count
        QStringLiteral(u"\uff45\uff4e"), // full-width letters
    };
    for (const QString& tag : refused)
        EXPECT_FALSE(canonicalLanguageTag(tag).has_value()) << tag.toStdString();
}

TEST(CanonicalLanguageTag, RefusesTagsOverTwoHundredFiftyFiveUtf8Bytes)
{
    // A long private-use tail keeps every subtag well formed: 4 + 27 * 9 + 8 = 255 bytes.
    QString tag = "en-x";
    for (int piece = 0; piece < 27; ++piece)
        tag += "-abcdefgh";
    // The last piece has seven letters, one below the limit of eight. Adding "b" therefore leaves
    // every subtag well formed and makes the tag 256 bytes, so length is the sole reason for the
    // refusal.
    tag += "-abcdefg";
    ASSERT_EQ(tag.toUtf8().size(), 255);
    EXPECT_TRUE(canonicalLanguageTag(tag).has_value());
    EXPECT_FALSE(canonicalLanguageTag(tag + "b").has_value());
}

TEST(DocumentLanguageMetadata, KeepsDistinctCanonicalTagsAndFlagsMalformedOnes)
{
    // "EN" and "en" meet in one canonical tag, listed once at its first place. "en us" is left out
    // of the list and sets the flag instead of failing the whole set.
    const DocumentLanguageMetadata metadata = DocumentLanguageMetadata::fromRawTags({"EN", "en", "en us", "fr-CA"});
    EXPECT_EQ(metadata.tags, (QList<DocumentLanguageTag>{{"en"}, {"fr-ca"}}));
    EXPECT_TRUE(metadata.containsUnrecognizedTags);
    // Having no tags at all is not a fault: the flag stays unset.
    EXPECT_EQ(DocumentLanguageMetadata::fromRawTags({}), DocumentLanguageMetadata{});

    EXPECT_EQ(primaryLanguageSubtag("pt-br"), "pt");
    EXPECT_EQ(primaryLanguageSubtag("en"), "en");
}

TEST(ManagedDocument, KindComesFromTheLowerCasedExtension)
{
    // The extension keeps the case of the file name, and only the choice of kind ignores case. It
    // starts after the last dot, so "archive.tar.EPUB3" gives "EPUB3", and a name that merely
    // begins with a dot, such as ".pdf", has none. A longer extension does not match by its
    // beginning: "epubx" is other.
    const struct {
        const char* path;
        ManagedDocumentKind kind;
        const char* extension;
    } cases[] = {
        {"/data/Book.PDF", ManagedDocumentKind::pdf, "PDF"},
        {"/data/x.epub", ManagedDocumentKind::epub, "epub"},
        {"/data/x.Pdf", ManagedDocumentKind::pdf, "Pdf"},
        {"/data/x.epubx", ManagedDocumentKind::other, "epubx"},
        {"/data/noextension", ManagedDocumentKind::other, ""},
        {"/data/.pdf", ManagedDocumentKind::other, ""},
        {"/data/archive.tar.EPUB3", ManagedDocumentKind::other, "EPUB3"},
    };
    for (const auto& c : cases) {
        ManagedDocument document;
        document.localURL = QUrl::fromLocalFile(c.path);
        EXPECT_EQ(document.kind(), c.kind) << c.path;
        EXPECT_EQ(pathExtension(document.localURL), c.extension) << c.path;
    }
}

TEST(DocumentText, SubstringOfRangeTakesUnitsWithinTheText)
{
    // An empty range may stand at the end of the text, {3, 0}, but not beyond it, {4, 0}. For {1,
    // max} the sum of location and length overflows, so the bounds test must not depend on that
    // sum.
    const struct {
        qint64 location;
        qint64 length;
        std::optional<QString> expected;
    } cases[] = {
        {0, 3, "abc"},         {3, 0, ""},
        {1, 2, "bc"},          {4, 0, std::nullopt},
        {1, 3, std::nullopt},  {-1, 1, std::nullopt},
        {0, -1, std::nullopt}, {1, std::numeric_limits<qint64>::max(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substringOfNSStringRange(QStringLiteral("abc"), c.location, c.length), c.expected)
            << c.location << "," << c.length;
}

// Takes (location, length) pairs and keeps them in the given order without checks, so a case can
// pass overlapping, descending or negative blocks.
QList<SourceTextBlock> blocks(std::initializer_list<std::pair<qint64, qint64>> ranges)
{
    QList<SourceTextBlock> list;
    for (const auto& [location, length] : ranges)
        list.append({{location, length}, SourceTextBlockRole::paragraph});
    return list;
}

TEST(DocumentText, BlocksCoverNonWhitespaceText)
{
    const QString accented = QStringLiteral(u"cafe\u0301 au lait"); // e + combining acute at 3..4
    // Blocks must be non-empty, ascending and apart, and whatever they leave out must be white
    // space. In "Hello, world", {0, 5} and {7, 5} miss the comma at 5, while {0, 6} and {7, 5}
    // miss just the space at 6. Covering all units is not enough: {0, 4} and {4, 9} leave no gap
    // in the accented text but part the "e" at 3 from its accent at 4.
    const struct {
        const char* name;
        QString text;
        QList<SourceTextBlock> blocks;
        bool covered;
    } cases[] = {
        {"no blocks over whitespace", QStringLiteral(u"  \n\u2029"), {}, true},
        {"no blocks over a letter", "a", {}, false},
        {"no blocks over nothing", "", {}, true},
        {"comma between blocks", "Hello, world", blocks({{0, 5}, {7, 5}}), false},
        {"touching blocks", "Hello, world", blocks({{0, 6}, {6, 6}}), true},
        {"whitespace between blocks", "Hello, world", blocks({{0, 6}, {7, 5}}), true},
        {"text after the last block", "Hello, world", blocks({{0, 5}}), false},
        {"text before the first block", "Hello, world", blocks({{7, 5}}), false},
        {"empty block", "ab", blocks({{0, 0}, {0, 2}}), false},
        {"overlapping blocks", "abcd", blocks({{0, 3}, {2, 2}}), false},
        {"descending blocks", "ab cd", blocks({{3, 2}, {0, 2}}), false},
        {"block past the end", "ab", blocks({{0, 3}}), false},
        {"negative location", "ab", blocks({{-1, 3}}), false},
        {"block ends before a combining mark", accented, blocks({{0, 4}, {4, 9}}), false},
        {"block keeps the combining mark", accented, blocks({{0, 5}, {6, 7}}), true},
        {"block splits a surrogate pair", QStringLiteral(u"a\U0001F600"), blocks({{0, 2}, {2, 1}}), false},
        {"block keeps a surrogate pair", QStringLiteral(u"a\U0001F600"), blocks({{0, 3}}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rangesCoverNonWhitespaceText(c.blocks, c.text), c.covered) << c.name;
}

TEST(DocumentText, ControlCharactersInMetadataExceptWhitespace)
{
    // U+0085 is a control character that also counts as white space, so it passes along with tab,
    // CR and LF.
    EXPECT_FALSE(containsNonWhitespaceControlCharacter(QStringLiteral("a\tb\r\nc\u0085")));
    EXPECT_FALSE(containsNonWhitespaceControlCharacter(QString()));
    EXPECT_TRUE(containsNonWhitespaceControlCharacter(QStringLiteral("bell\u0007")));
    // The zero-width joiner is a format character, invisible like a control character, and is
    // reported as well.
    EXPECT_TRUE(containsNonWhitespaceControlCharacter(QStringLiteral(u"zero\u200Dwidth")));
}

TEST(SourceRangeJson, RefusesNegativeOrOverflowingRanges)
{
    ASSERT_TRUE(decodeDocumentJson<SourceRange>(parse(R"({"location": 0, "length": 0})")));
    // The end of a range may reach the largest qint64 exactly: max - 1 plus 1 is max.
    EXPECT_EQ(*decodeDocumentJson<SourceRange>(parse(R"({"location": 9223372036854775806, "length": 1})")),
              (SourceRange{std::numeric_limits<qint64>::max() - 1, 1}));

    // The first two rows have a negative number. The third adds 1 to the maximum and overflows.
    // All are reported at "length", even when the location is at fault, because the pair is judged
    // together.
    const char* refused[] = {
        R"({"location": -1, "length": 3})",
        R"({"location": 3, "length": -1})",
        R"({"location": 1, "length": 9223372036854775807})",
    };
    for (const char* json : refused) {
        const auto decoded = decodeDocumentJson<SourceRange>(parse(json));
        ASSERT_FALSE(decoded) << json;
        EXPECT_EQ(decoded.error().kind, DocumentDecodingError::Kind::dataCorrupted);
        EXPECT_EQ(decoded.error().codingPath, "length");
        EXPECT_EQ(decoded.error().message(), "Invalid or overflowing UTF-16 source range.");
    }

    // These fail before the range is judged: a fraction, a string, a number too large for qint64
    // and a missing key. Their error kind must therefore differ from that of a well-typed but
    // invalid range.
    const char* mistyped[] = {
        R"({"location": 1.5, "length": 1})",
        R"({"location": "1", "length": 1})",
        R"({"location": 1e30, "length": 1})",
        R"({"location": 1})",
    };
    for (const char* json : mistyped) {
        const auto decoded = decodeDocumentJson<SourceRange>(parse(json));
        ASSERT_FALSE(decoded) << json;
        EXPECT_NE(decoded.error().kind, DocumentDecodingError::Kind::dataCorrupted) << json;
    }
}

// The page's length comes from its text, so "Text" at location 10 gets the range {10, 4}. Callers
// must choose the location so that pages of one document do not overlap. The warning carries the
// same page index as the page.
SourcePage samplePage(const QUuid& id, qint64 index, const QString& text, qint64 location)
{
    SourcePage page;
    page.documentID = id;
    page.pageIndex = index;
    page.canonicalText = text;
    page.globalUTF16Range = {location, text.size()};
    page.quality = {
        0.75, ExtractionDisposition::warning, {{DocumentQualityWarningKind::sparseText, index, "Sparse text."}}};
    return page;
}

TEST(SourcePageJson, WritesOptionalListsOnlyWhenPresent)
{
    const QUuid id("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}");
    SourcePage page = samplePage(id, 3, "Text", 10);
    QJsonObject json = toJson(page);
    // QJsonObject returns its keys in alphabetical order, so the list is compared in that order
    // and not in the order of writing.
    EXPECT_EQ(json.keys(), (QStringList{"canonicalText", "documentID", "globalUTF16Range", "pageIndex", "quality"}));
    // The JSON holds the identifier in upper case without braces, whereas the page's own id uses
    // lower case followed by the page index.
    EXPECT_EQ(json["documentID"].toString(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(page.id(), "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d:3");

    // A present but empty list is written as [] and must come back as present. Dropping it would
    // turn "no blocks found" into "blocks not recorded".
    page.textBlocks = QList<SourceTextBlock>{};
    json = toJson(page);
    EXPECT_EQ(json["textBlocks"], QJsonArray());
    const auto decoded = decodeDocumentJson<SourcePage>(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, page);
    EXPECT_TRUE(decoded->textBlocks.has_value());

    // Lower-case identifiers, null optional lists and unknown keys are read.
    json["documentID"] = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    json["footnoteRanges"] = QJsonValue::Null;
    json["somethingNew"] = 1;
    json.remove("textBlocks");
    page.textBlocks.reset();
    // valueOr() supplies an empty page if decoding fails, which is unequal to the expected one, so
    // a failure shows up here as a plain mismatch.
    EXPECT_EQ(decodeDocumentJson<SourcePage>(json).valueOr(SourcePage{}), page);

    // Letter case is free on reading but the form is not: the same identifier in braces is
    // refused.
    json["documentID"] = "{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}";
    EXPECT_FALSE(decodeDocumentJson<SourcePage>(json));
}

TEST(QualityWarning, IdentityAndJsonWithoutAPage)
{
    const DocumentQualityWarning whole{DocumentQualityWarningKind::possibleTable, std::nullopt, "A table."};
    // A warning about the whole document has "document" where a page warning has its number. The
    // key is left out of the JSON rather than written as null.
    EXPECT_EQ(whole.id(), "document:possibleTable:A table.");
    EXPECT_FALSE(toJson(whole).contains("pageIndex"));
    const DocumentQualityWarning onPage{DocumentQualityWarningKind::sparseText, 3, "Sparse."};
    EXPECT_EQ(onPage.id(), "3:sparseText:Sparse.");

    // A kind outside the known names fails the decode; it is not replaced by a default.
    const auto unknownKind = decodeDocumentJson<DocumentQualityWarning>(parse(R"({"kind": "blurry", "message": "x"})"));
    EXPECT_FALSE(unknownKind);
    const auto missingMessage = decodeDocumentJson<DocumentQualityWarning>(parse(R"({"kind": "emptyPage"})"));
    ASSERT_FALSE(missingMessage);
    EXPECT_EQ(missingMessage.error().kind, DocumentDecodingError::Kind::keyNotFound);
}

TEST(LanguageMetadataJson, StoresTagsAsCanonicalStrings)
{
    // Reading canonicalizes the tags again, so "EN-US" in a stored file becomes "en-us" and is
    // written back that way.
    const auto read = decodeDocumentJson<DocumentLanguageMetadata>(
        parse(R"({"tags": ["EN-US", "fr"], "containsUnrecognizedTags": false})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tags, (QList<DocumentLanguageTag>{{"en-us"}, {"fr"}}));
    EXPECT_EQ(toJson(*read)["tags"], (QJsonArray{"en-us", "fr"}));

    // Stored tags are held to a stricter rule than raw ones: fromRawTags() drops a malformed tag
    // and sets a flag, but here it makes the decode fail, with its list position in the path.
    const auto refused = decodeDocumentJson<DocumentLanguageMetadata>(
        parse(R"({"tags": ["en_US"], "containsUnrecognizedTags": false})"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Invalid publication language tag.");
    EXPECT_EQ(refused.error().codingPath, "tags.0");
}

// Builds a document whose two pages fill the optional range lists between them, so a field lost in
// JSON or left out of equality shows up. The first page has an empty omission list to test
// presence without content.
ExtractedDocument twoPageDocument()
{
    ExtractedDocument document;
    document.document.id = QUuid("{11111111-2222-4333-8444-555555555555}");
    document.document.displayName = QStringLiteral(u"Caf\u00e9 stories");
    document.document.localURL = QUrl::fromLocalFile("/data/Documents/11111111-2222-4333-8444-555555555555.pdf");
    // The odd 123 milliseconds would be lost if times were stored in whole seconds.
    document.document.importedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc());
    document.document.fileSizeBytes = 4096;
    SourcePage first = samplePage(document.document.id, 0, "First page", 0);
    first.textBlocks = QList<SourceTextBlock>{{{0, 10}, SourceTextBlockRole::heading}};
    first.narrationOmissionRanges = SourceRanges{};
    // "First page" takes units 0 to 9 and one unit separates the pages, so the second page begins
    // at 11. Its text has nine units, as the emoji at 7 counts two.
    SourcePage second = samplePage(document.document.id, 1, QStringLiteral(u"Second \U0001F600"), 11);
    second.footnoteRanges = SourceRanges{{0, 6}};
    // A reading order need not ascend: the emoji at {7, 2} is read before "Second" at {0, 6}.
    second.blockReadingOrder = SourceRanges{{7, 2}, {0, 6}};
    second.blockContinuationRanges = SourceRanges{{7, 2}};
    second.genericImageLabelRanges = SourceRanges{{1, 1}};
    second.chapterOrdinalRanges = SourceRanges{{2, 1}};
    document.pages = {first, second};
    document.canonicalText = first.canonicalText + pageSeparator + second.canonicalText;
    document.quality = {0.75,
                        ExtractionDisposition::warning,
                        {{DocumentQualityWarningKind::possibleMultipleColumns, std::nullopt, "Columns."}}};
    // "en-GB" is kept as "en-gb" and "xx_" sets the flag, so the round trip covers both members.
    document.languageMetadata = DocumentLanguageMetadata::fromRawTags({"en-GB", "xx_"});
    return document;
}

TEST(ExtractedDocumentJson, TwoPageDocumentSurvivesARoundTripThroughText)
{
    const ExtractedDocument document = twoPageDocument();
    // Going through bytes and not just QJsonObject also tests what the text form does to numbers,
    // the date and the emoji.
    const QByteArray text = QJsonDocument(toJson(document)).toJson(QJsonDocument::Compact);
    const auto read = decodeDocumentJson<ExtractedDocument>(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(read) << read.error().codingPath.toStdString() << ": " << read.error().message().toStdString();
    EXPECT_EQ(*read, document);
    EXPECT_EQ(qHash(*read, 7), qHash(document, 7));
    EXPECT_EQ(read->id(), document.document.id);

    ExtractedDocument withoutLanguage = document;
    withoutLanguage.languageMetadata.reset();
    const QJsonObject json = toJson(withoutLanguage);
    EXPECT_FALSE(json.contains("languageMetadata"));
    EXPECT_NE(withoutLanguage, document);

    QJsonObject broken = toJson(document);
    QJsonArray pages = broken["pages"].toArray();
    QJsonObject page = pages[1].toObject();
    // QJsonArray and QJsonObject hand out copies, so the changed page must be put back into the
    // array and the array into the document, or the decode would see the intact range.
    page["globalUTF16Range"] = QJsonObject{{"location", -1}, {"length", 0}};
    pages[1] = page;
    broken["pages"] = pages;
    const auto refused = decodeDocumentJson<ExtractedDocument>(broken);
    ASSERT_FALSE(refused);
    // The path leads from the root through the page's index, 1 for the second page, down to the
    // member that was refused.
    EXPECT_EQ(refused.error().codingPath, "pages.1.globalUTF16Range.length");
}

TEST(ValueHashing, EqualValuesHashAlikeAndFieldsTakePart)
{
    // The two scores are equal as numbers but differ in the sign bit, which the hash must ignore.
    ExtractionQuality positive{0.0, ExtractionDisposition::rejected, {}};
    ExtractionQuality negative{-0.0, ExtractionDisposition::rejected, {}};
    ASSERT_EQ(positive, negative);
    EXPECT_EQ(qHash(positive, 1), qHash(negative, 1));

    const ExtractedDocument document = twoPageDocument();
    ExtractedDocument changed = document;
    // Removes one list from the second page alone. The difference must reach the document's
    // equality and hash through the page list.
    changed.pages[1].blockContinuationRanges.reset();
    EXPECT_NE(changed, document);
    EXPECT_NE(qHash(changed, 1), qHash(document, 1));

    // An absent list and a present empty list differ.
    SourcePage absent = document.pages[0];
    // The first page's omission list was present and empty, so resetting it changes presence and
    // nothing else.
    absent.narrationOmissionRanges.reset();
    EXPECT_NE(absent, document.pages[0]);
    EXPECT_NE(qHash(absent, 1), qHash(document.pages[0], 1));
}

} // namespace
} // namespace lumavoce
