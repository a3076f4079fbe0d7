/*
 * Tests the reading plan's way to JSON and back, and its cache file. A plan can be written by a
 * direct writer and read by a streaming reader; both are held against the general JSON coders,
 * which serve as the reference for bytes, plans and errors. The streaming reader may decline a
 * text, and the decoding must then still give the coders' answer. Small plans built by the helpers
 * at the top feed nearly all tests, which change one value or one piece of the JSON text at a
 * time. The cache tests work in a temporary folder and also check what remains on disk after a
 * refused or failed write.
 */
#include "foundation/failing_file_operations.h"
#include "planning/model/reading_plan.h"
#include "planning/model/reading_plan_cache.h"
#include "planning/model/reading_plan_json.h"
#include "planning/model/reading_planning_error.h"
#include "planning/model/reading_plan_stream.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>

namespace lumavoce {
namespace {

// Fixed, so that identifiers and file names can be written out in the expectations. It is given in
// lower case, which matters because some outputs keep that case and others use capitals.
const QUuid documentID = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));

// The caller chooses where the page starts in the whole document's text. The whole page is one
// paragraph block, even where a test later puts a heading segment on it.
SourcePage page(qint64 index, const QString& text, qint64 globalStart)
{
    SourcePage page;
    page.documentID = documentID;
    page.pageIndex = index;
    page.canonicalText = text;
    page.globalUTF16Range = {globalStart, text.size()};
    page.textBlocks = QList<SourceTextBlock>{{{0, text.size()}, SourceTextBlockRole::paragraph}};
    return page;
}

// The location counts from the start of the page, not of the document. The spoken text starts as a
// copy of the source; a caller who rewrites it must also record the action that explains the
// difference.
ReadingSegment segment(const SourcePage& page, qint64 location, qint64 length, ReadingStructuralRole role)
{
    ReadingSegment segment;
    segment.sourceRange = {location, length};
    // The identifier is derived from the range, so the range has to be set first.
    segment.id = readingSegmentID(documentID, page.pageIndex, segment.sourceRange);
    segment.documentID = documentID;
    segment.pageRange = {page.pageIndex, page.pageIndex};
    segment.sourceText = page.canonicalText.mid(location, length);
    segment.spokenText = segment.sourceText;
    segment.role = role;
    segment.pause = {0.15, 0.7};
    return segment;
}

// Two pages: a heading with a rewritten line break, a paragraph running on to the next page,
// and a skipped page number.
ReadingPlan samplePlan()
{
    ReadingPlan plan;
    plan.documentID = documentID;
    // This text has 22 units. The second page starts at 24, so the global ranges leave a gap of
    // two between the pages.
    const SourcePage first = page(0, QStringLiteral("Chapter\nOne\nIt was the"), 0);
    const SourcePage second = page(1, QStringLiteral("house on the hill.\n2"), 24);
    plan.sourcePages = {first, second};

    // Units 0 to 11 are "Chapter", the line break and "One".
    ReadingSegment heading = segment(first, 0, 11, ReadingStructuralRole::heading);
    heading.spokenText = QStringLiteral("Chapter One");
    // The line break is unit 7. The action keeps the old and the new text, so the spoken heading
    // can be traced to its source.
    heading.actions = {{{7, 1}, NormalizationActionKind::joinedLineBreak, QStringLiteral("\n"), QStringLiteral(" ")}};
    // Starts at 12, after the second line break, and runs to the end of the page at 22.
    ReadingSegment opening = segment(first, 12, 10, ReadingStructuralRole::paragraph);
    // The sentence goes on overleaf, so there is no pause here, nor before the segment that
    // continues it.
    opening.pause.after = 0;
    ReadingSegment rest = segment(second, 0, 18, ReadingStructuralRole::paragraph);
    rest.pause.before = 0;
    rest.continuesPreviousSentence = true;
    plan.segments = {heading, opening, rest};

    SkippedSource number;
    number.sourceRange = {19, 1};
    // Derived from page, range and reason, in the way segment identifiers are derived from page
    // and range. The skipped "2" is unit 19, after 18 units of sentence and a line break.
    number.id = skippedSourceID(documentID, 1, number.sourceRange, SkippedSourceReason::standalonePageNumber);
    number.documentID = documentID;
    number.pageIndex = 1;
    number.sourceText = QStringLiteral("2");
    number.reason = SkippedSourceReason::standalonePageNumber;
    plan.skips = {number};

    plan.quality.score = 0.875;
    plan.languageMetadata = DocumentLanguageMetadata::fromRawTags({QStringLiteral("en")});
    return plan;
}

QJsonObject encodedObject(const ReadingPlan& plan)
{
    // The result is used unchecked, so the plan must be one that can be encoded. Parsing the
    // bytes, rather than asking the coders, shows what the writer really wrote.
    return QJsonDocument::fromJson(*encodeReadingPlan(plan)).object();
}

// Replaces the value at a path of keys and list positions inside a JSON object.
QJsonValue replaced(const QJsonValue& at, QList<QVariant> path, const std::function<QJsonValue(QJsonValue)>& change)
{
    // The path is used up, so this is the value to change.
    if (path.isEmpty())
        return change(at);
    // The path is passed by value, and each level takes off its own step. For "skips", 0, "reason"
    // the calls go through the plan, the list and the skip before the change is applied.
    const QVariant step = path.takeFirst();
    if (step.typeId() == QMetaType::Int) {
        // Qt's JSON containers are values: changing an element changes only this copy, so every
        // level has to put the changed child back and return the whole. The position must already
        // exist.
        QJsonArray array = at.toArray();
        array[step.toInt()] = replaced(array.at(step.toInt()), path, change);
        return array;
    }
    QJsonObject object = at.toObject();
    // A key that does not exist is passed on as an undefined value and then added, which is how a
    // case can introduce an unknown key.
    object[step.toString()] = replaced(object.value(step.toString()), path, change);
    return object;
}

TEST(ReadingPlanJson, RoundTripsAMultiPagePlanExactly)
{
    const ReadingPlan plan = samplePlan();
    const auto bytes = encodeReadingPlan(plan);
    ASSERT_TRUE(bytes.hasValue());
    // A text's own line breaks are escaped, so a raw one could only come from indentation.
    EXPECT_FALSE(bytes->contains('\n'));
    const auto decoded = decodeReadingPlan(*bytes);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
    EXPECT_EQ(*decoded, plan);
    // Equal plans must have equal hashes, and decoding must not disturb that.
    EXPECT_EQ(qHash(*decoded), qHash(plan));
}

TEST(ReadingPlanJson, WrittenTextReadsAsTheCodersValue)
{
    // The cache writer produces its text directly; it must read as the value the coders build,
    // also for texts that need escaping.
    ReadingPlan plan = samplePlan();
    // Covers the characters with a short escape, control characters that need a numbered one, and
    // characters such as U+007F and U+2028 on which writers may differ.
    plan.segments[1].spokenText = QStringLiteral("q\"b\\s/\t\n\r\b\f\u0001\u001F\u007F é 😀 \u2028 end");
    // Negative zero has a sign to lose and a third has no short decimal form, so both show whether
    // numbers are written as the coders write them.
    plan.segments[1].pause = {-0.0, 1.0 / 3.0};
    plan.segments[0].continuesPreviousSentence = false;
    // One unit of value zero, not an empty text: QStringLiteral takes its length from the literal,
    // not from a terminator.
    plan.skips[0].sourceText = QStringLiteral("\u0000");
    // Half a surrogate pair at each end: the first unit lacks its second half and the last its
    // first.
    plan.segments[2].sourceText = QString(QChar(0xD83D)) + QStringLiteral(" lone ") + QChar(0xDE00);
    plan.languageOverride = DocumentLanguageTag{QStringLiteral("en")};
    // Long texts are written a few hundred units at a time: a pair across the end of one such
    // piece, and a lone surrogate found after several pieces were written.
    plan.segments[0].spokenText = QString(255, u'x') + QStringLiteral("😀") + QString(300, u'é') + u'"';
    // The unpaired unit comes after 600 ordinary ones and is followed by a plain letter, so it is
    // not merely cut off by the end of the text.
    plan.sourcePages[0].canonicalText = QString(600, u'y') + QChar(0xD800) + u'z';
    // Pages are written directly too: every optional list, an escaped text, warnings.
    SourcePage& page = plan.sourcePages[1];
    // Mixes escapes, multi-byte characters, an unpaired surrogate and a proper pair in one page
    // text.
    page.canonicalText = QStringLiteral("\"quoted\"\t\u0002 日本語 ") + QChar(0xDE00) + QStringLiteral(" 😀");
    page.narrationOmissionRanges = SourceRanges{{0, 1}, {3, 2}};
    // Present but empty, which must be written as an empty list and not left out like an absent
    // one.
    page.genericImageLabelRanges = SourceRanges{};
    page.chapterOrdinalRanges = SourceRanges{{1, 1}};
    page.textBlocks =
        QList<SourceTextBlock>{{{0, 4}, SourceTextBlockRole::heading}, {{5, 3}, SourceTextBlockRole::paragraph}};
    page.footnoteRanges = SourceRanges{{6, 1}};
    // Deliberately not in the order of the blocks above, so a writer that sorted the ranges would
    // be noticed.
    page.blockReadingOrder = SourceRanges{{5, 3}, {0, 4}};
    page.blockContinuationRanges = SourceRanges{{5, 3}};
    page.raisedRanges = SourceRanges{{7, 1}};
    page.quality.score = 2.0 / 3.0;
    page.quality.warnings = {{DocumentQualityWarningKind::sparseText, 1, QStringLiteral("Few \"words\"")}};
    const auto bytes = encodeReadingPlan(plan);
    ASSERT_TRUE(bytes.hasValue());
    // The writer's buffer is reserved once, never grown.
    EXPECT_LE(bytes->size(), readingPlanBytesAtMost(plan));
    QJsonParseError error;
    // Qt's own parser judges the text first, so that writer and reader cannot share a mistake
    // about what JSON is.
    const QJsonDocument written = QJsonDocument::fromJson(*bytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // Comparing values ignores the order of keys and the form of numbers; the next check compares
    // the bytes, where both count.
    EXPECT_EQ(written.object(), JsonCoder<ReadingPlan>::encode(plan).toObject());
    EXPECT_EQ(*bytes, serializeJson(JsonCoder<ReadingPlan>::encode(plan)));
    // The way back must restore everything, including the unpaired surrogates and the lists that
    // are present but empty.
    EXPECT_EQ(*decodeReadingPlan(*bytes), plan);
}

TEST(ReadingPlanJson, WritesOptionalsOnlyWhenPresentAndUuidsInTheirCase)
{
    ReadingPlan plan = samplePlan();
    // The sample never sets a language override, so after this both optional language values are
    // absent.
    plan.languageMetadata.reset();
    const QJsonObject object = encodedObject(plan);
    EXPECT_FALSE(object.contains(QStringLiteral("languageMetadata")));
    EXPECT_FALSE(object.contains(QStringLiteral("languageOverride")));
    EXPECT_EQ(object.value(QStringLiteral("documentID")).toString(),
              QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));

    const QJsonArray segments = object.value(QStringLiteral("segments")).toArray();
    // The segment's identifier holds the document's in lower case, while the documentID field next
    // to it uses capitals. Changing either would change saved text and identifiers.
    EXPECT_EQ(segments.at(0)[QStringLiteral("id")].toString(),
              QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8:0:0-11:segment"));
    EXPECT_EQ(segments.at(0)[QStringLiteral("documentID")].toString(),
              QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    // The field has three states: absent, false and true. Only the third sample segment sets it,
    // so it must be missing here rather than written as false or null.
    EXPECT_FALSE(segments.at(0).toObject().contains(QStringLiteral("continuesPreviousSentence")));
    EXPECT_EQ(segments.at(2)[QStringLiteral("continuesPreviousSentence")], QJsonValue(true));
    EXPECT_EQ(decodeReadingPlan(*encodeReadingPlan(plan)), (Result<ReadingPlan, JsonError>(plan)));

    // A present false is written, reads back as false and differs from absent.
    ReadingPlan withFalse = plan;
    withFalse.segments[0].continuesPreviousSentence = false;
    EXPECT_EQ(encodedObject(withFalse)[QStringLiteral("segments")][0][QStringLiteral("continuesPreviousSentence")],
              QJsonValue(false));
    EXPECT_EQ(*decodeReadingPlan(*encodeReadingPlan(withFalse)), withFalse);
    EXPECT_NE(withFalse, plan);
    // For the question whether the sentence continues, a stored false means no, even though the
    // plan differs from one without the field.
    EXPECT_FALSE(withFalse.segments[0].continuesSentence());
}

// Each case changes one place in the sample's JSON and says whether decoding accepts the result or
// with which error it refuses.
TEST(ReadingPlanJson, DecodingCases)
{
    using Kind = JsonError::Kind;
    struct Case {
        const char* name;
        QList<QVariant> path;
        // Gets the value found at the path, so a case can build on it or ignore it.
        std::function<QJsonValue(QJsonValue)> change;
        std::optional<Kind> error; // none: accepted
        // Left empty, the place of the error is not checked; the same holds for the detail below.
        QString errorPath = {};
        QString detail = {};
    };
    const QString range = QStringLiteral("pageRange");
    // Builds a change that replaces the whole range whatever it was, so both bounds are set
    // together.
    const auto pageRange = [](qint64 lower, qint64 upper) {
        return [=](QJsonValue) -> QJsonValue { return QJsonObject{{"lowerBound", lower}, {"upperBound", upper}}; };
    };
    // Accepted cases show what decoding leaves to others: page 2 is taken although the sample has
    // only pages 0 and 1, and so is plan version 11. Words for roles, actions and reasons must
    // match in case too. A bad page range is reported at its upper bound, even when the lower one
    // is negative.
    const Case cases[] = {
        {"equal page bounds", {"segments", 1, range}, pageRange(2, 2), std::nullopt},
        {"upper below lower",
         {"segments", 1, range},
         pageRange(3, 2),
         Kind::invalidValue,
         "$.segments[1].pageRange.upperBound",
         "Invalid page range."},
        {"negative lower",
         {"segments", 1, range},
         pageRange(-1, 0),
         Kind::invalidValue,
         "$.segments[1].pageRange.upperBound",
         "Invalid page range."},
        {"older plan version", {"planVersion"}, [](QJsonValue) { return QJsonValue(11); }, std::nullopt},
        {"lower-case document id",
         {"documentID"},
         [](QJsonValue v) { return QJsonValue(v.toString().toLower()); },
         std::nullopt},
        {"null language metadata",
         {"languageMetadata"},
         [](QJsonValue) { return QJsonValue(QJsonValue::Null); },
         std::nullopt},
        {"unknown key", {"segments", 0, "spokenVoice"}, [](QJsonValue) { return QJsonValue(1); }, std::nullopt},
        {"role in another case",
         {"segments", 0, "role"},
         [](QJsonValue) { return QJsonValue("Heading"); },
         Kind::invalidValue,
         "$.segments[0].role"},
        {"unknown action kind",
         {"segments", 0, "actions", 0, "kind"},
         [](QJsonValue) { return QJsonValue("joinedLines"); },
         Kind::invalidValue,
         "$.segments[0].actions[0].kind"},
        {"skip reason in another case",
         {"skips", 0, "reason"},
         [](QJsonValue) { return QJsonValue("StandalonePageNumber"); },
         Kind::invalidValue,
         "$.skips[0].reason"},
        {"missing pause",
         {"segments", 2},
         [](QJsonValue v) {
             // The object is a copy, so it has to be returned for the removal to take effect.
             QJsonObject o = v.toObject();
             o.remove("pause");
             return QJsonValue(o);
         },
         Kind::missingKey,
         "$.segments[2].pause"},
        {"text for a pause",
         {"segments", 2, "pause", "after"},
         [](QJsonValue) { return QJsonValue("0.7"); },
         Kind::wrongType,
         "$.segments[2].pause.after"},
        {"fractional page index",
         {"skips", 0, "pageIndex"},
         [](QJsonValue) { return QJsonValue(1.5); },
         Kind::outOfRange,
         "$.skips[0].pageIndex"},
        {"continuation as text",
         {"segments", 2, "continuesPreviousSentence"},
         [](QJsonValue) { return QJsonValue("true"); },
         Kind::wrongType,
         "$.segments[2].continuesPreviousSentence"},
        {"negative source range",
         {"segments", 0, "sourceRange", "location"},
         [](QJsonValue) { return QJsonValue(-1); },
         Kind::invalidValue},
        {"page without text",
         {"sourcePages", 1},
         [](QJsonValue v) {
             // Removing the key is not the same as setting null, which would be a value of the
             // wrong type.
             QJsonObject o = v.toObject();
             o.remove("canonicalText");
             return QJsonValue(o);
         },
         Kind::missingKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample is built and encoded anew for each case, so no change carries over to the
        // next.
        const QJsonValue mutated = replaced(encodedObject(samplePlan()), c.path, c.change);
        const auto decoded = decodeReadingPlan(QJsonDocument(mutated.toObject()).toJson(QJsonDocument::Compact));
        // For an accepted case success is enough; the loop must go on here, as there is no error
        // to look at below.
        if (!c.error) {
            EXPECT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
            continue;
        }
        ASSERT_FALSE(decoded.hasValue());
        EXPECT_EQ(decoded.error().kind, *c.error) << decoded.error().message().toStdString();
        if (!c.errorPath.isEmpty()) {
            // The path leads from the root "$" through keys and positions to the value at fault,
            // so a damaged file can be traced to one place.
            EXPECT_EQ(decoded.error().path, c.errorPath);
        }
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(decoded.error().detail, c.detail);
        }
    }
}

// JSON has no form for infinity or NaN, so encoding must fail instead of writing something no
// reader would accept.
TEST(ReadingPlanJson, RefusesToWriteNonFiniteNumbers)
{
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        ReadingPlan plan = samplePlan();
        plan.segments[1].pause.after = bad;
        const auto bytes = encodeReadingPlan(plan);
        ASSERT_FALSE(bytes.hasValue());
        // The error names the exact value, not just the plan or the segment.
        EXPECT_EQ(bytes.error().path, QStringLiteral("$.segments[1].pause.after"));
    }
}

// The two zeros compare equal but differ in their bits. A hash taken from the bits would give
// equal plans different hashes and break their use as keys.
TEST(ReadingPlan, NegativeZeroEqualsAndHashesLikeZero)
{
    ReadingPlan zero = samplePlan();
    zero.segments[0].pause = {0.0, 0.0};
    ReadingPlan negative = zero;
    negative.segments[0].pause = {-0.0, -0.0};
    EXPECT_EQ(zero, negative);
    EXPECT_EQ(qHash(zero), qHash(negative));
    // Checked on the pause alone as well, to show where the rule is kept.
    EXPECT_EQ(qHash(zero.segments[0].pause), qHash(PauseMetadata{-0.0, -0.0}));
}

TEST(ReadingPlan, IdentifiersAndMessages)
{
    // The range is given as start and length, but the identifier shows start and end: 120 and 55
    // become 120-175.
    EXPECT_EQ(readingSegmentID(documentID, 3, {120, 55}),
              QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8:3:120-175:segment"));
    // Identifiers must stay stable for each reason. The repeated footer puts its name after
    // "skip-", while the other four reasons listed have words of their own. The range 10 with
    // length 15 appears as 10-25.
    const struct {
        SkippedSourceReason reason;
        QString suffix;
    } skips[] = {
        {SkippedSourceReason::repeatedFooter, QStringLiteral(":7:10-25:skip-repeatedFooter")},
        {SkippedSourceReason::decorativeOrnament, QStringLiteral(":7:10-25:decoration")},
        {SkippedSourceReason::epubNavigationLabel, QStringLiteral(":7:10-25:epub-navigation")},
        {SkippedSourceReason::epubGenericImageLabel, QStringLiteral(":7:10-25:epub-image-label")},
        {SkippedSourceReason::unspokenText, QStringLiteral(":7:10-25:unspoken")},
    };
    for (const auto& skip : skips)
        EXPECT_TRUE(skippedSourceID(documentID, 7, {10, 15}, skip.reason).endsWith(skip.suffix))
            << skip.suffix.toStdString();

    EXPECT_EQ(ReadingPlanningError::invalidSourceMapping(QStringLiteral("coverage")).message(),
              QStringLiteral("The reading plan no longer matches its source near coverage. Re-extract the PDF."));
    EXPECT_EQ(ReadingPlanningError::unsupportedCachedVersion().message(),
              QStringLiteral("This saved reading plan was created by an incompatible version. Re-extract the PDF."));
    // The place takes part in the comparison, so two errors of the same kind at different pages
    // are not equal.
    EXPECT_NE(ReadingPlanningError::invalidSourceMapping(QStringLiteral("page-4")),
              ReadingPlanningError::invalidSourceMapping(QStringLiteral("page-5")));
    // The file name uses capitals, unlike the identifiers of segments. On a file system that tells
    // case apart, another spelling would not find the cache.
    EXPECT_EQ(readingPlanCacheFileName(documentID),
              QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8.reading.json"));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

TEST(ReadingPlanCache, WritesAtomicallyAndReadsBackOrRefuses)
{
    // The folder and its contents are removed when this object goes out of scope.
    QTemporaryDir folder;
    auto documents = SafeDirectory::openRoot(folder.path());
    ASSERT_TRUE(documents.hasValue());
    const ReadingPlan plan = samplePlan();
    ASSERT_TRUE(writeReadingPlanCache(*documents, plan).hasValue());
    // Exactly one entry: a temporary file left behind by the atomic write would show up here.
    EXPECT_EQ(documents->entries(),
              (Result<QStringList, SafeFileError>(QStringList{readingPlanCacheFileName(documentID)})));
    EXPECT_EQ(readReadingPlanCache(*documents, documentID), (Result<ReadingPlan, ReadingPlanCacheError>(plan)));

    // A limit of 10 bytes is far below the size of the plan, so the file is refused for its size
    // and not for its content.
    EXPECT_EQ(readReadingPlanCache(*documents, documentID, 10).error().fileError.kind, SafeFileError::Kind::tooLarge);
    EXPECT_EQ(readReadingPlanCache(*documents, QUuid::createUuid()).error().fileError.kind,
              SafeFileError::Kind::notFound);
    // Well-formed JSON that lacks every required key. The file can be read, so the error is about
    // its format and no longer about the file.
    ASSERT_TRUE(documents->writeFileAtomically(readingPlanCacheFileName(documentID), "{}").hasValue());
    EXPECT_EQ(readReadingPlanCache(*documents, documentID).error().kind, ReadingPlanCacheError::Kind::format);
}

// A long book's cache goes to the file a piece at a time: the file holds exactly the encoded
// bytes, and a write that fails part way (or a plan JSON cannot hold) leaves the old cache.
TEST(ReadingPlanCache, StreamsTheEncodedBytesAndKeepsTheOldCacheWhenAWriteFails)
{
    QTemporaryDir folder;
    auto documents = SafeDirectory::openRoot(folder.path());
    ASSERT_TRUE(documents.hasValue());
    testing::FailingFileOperations failing;
    // From here on the directory's file operations go through this object, which behaves normally
    // until it is told to fail.
    documents->setOperations(failing);
    // Plays the old cache, which has to survive the failures below.
    const ReadingPlan small = samplePlan();
    ASSERT_TRUE(writeReadingPlanCache(*documents, small).hasValue());
    const QString path = folder.filePath(readingPlanCacheFileName(documentID));
    // Reads with a plain QFile, independent of the cache code being tested. A file that cannot be
    // opened gives empty bytes, which match no encoded plan.
    const auto onDisk = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_TRUE(onDisk() == *encodeReadingPlan(small));

    // Several pieces' worth of segments, each with text that needs escaping.
    ReadingPlan large = samplePlan();
    // A copy, not a reference, because appending to the list below may move its elements.
    ReadingSegment repeated = large.segments[2];
    // Forty repeats with quotes, a tab and multi-byte characters in each, so that escapes and
    // characters fall across the borders between pieces.
    repeated.spokenText = QStringLiteral("\"Quoted\"\tand é 😀 ").repeated(40);
    for (int i = 0; i < 4000; ++i)
        large.segments.append(repeated);
    const QByteArray expected = *encodeReadingPlan(large);
    // Makes sure the plan is longer than 2 MiB; with a small one the streaming in pieces would not
    // be tried at all.
    ASSERT_GT(expected.size(), 2 << 20);

    failing.failFrom(testing::FailingFileOperations::Step::write, 1);
    const auto failed = writeReadingPlanCache(*documents, large);
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error().kind, ReadingPlanCacheError::Kind::file);
    // The system's error code must reach the caller unchanged.
    EXPECT_EQ(failed.error().fileError.systemError, EIO);
    // The file operations work again, so the next failure can only come from the plan.
    failing.failing = testing::FailingFileOperations::Step::none;
    ReadingPlan unwritable = large;
    // The bad number is in the last segment, after thousands of good ones have been encoded. The
    // write has to be abandoned late, not just refused at the start.
    unwritable.segments.last().pause.before = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(writeReadingPlanCache(*documents, unwritable).error().kind, ReadingPlanCacheError::Kind::format);
    // After both failures the file still holds the small plan, byte for byte.
    EXPECT_TRUE(onDisk() == *encodeReadingPlan(small));
    // Hidden files are counted too, because a leftover temporary file might be one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The same directory object can still write after two failures.
    ASSERT_TRUE(writeReadingPlanCache(*documents, large).hasValue());
    EXPECT_TRUE(onDisk() == expected);
    EXPECT_EQ(readReadingPlanCache(*documents, documentID), (Result<ReadingPlan, ReadingPlanCacheError>(large)));
}

} // namespace
} // namespace lumavoce

namespace lumavoce {
namespace {

// What the coders alone read from the text: the decoding every cache had before it was streamed.
Result<ReadingPlan, JsonError> codersRead(QByteArrayView bytes)
{
    return decodeJson<ReadingPlan>(bytes);
}

// Runs the streaming reader alone, without help from the coders; no value means it left the text
// to them. With piece 0 the reader sees all bytes at once, otherwise it gets them in portions of
// at most that size.
std::optional<ReadingPlan> streamed(const QByteArray& bytes, qsizetype piece = 0)
{
    // Shared with the callback below by reference, so it keeps its place between calls and must
    // live as long as the reader.
    qsizetype offset = 0;
    // Optional only because the two ways to build the reader are in different branches.
    std::optional<JsonStreamReader> reader;
    if (piece == 0) {
        reader.emplace(QByteArrayView(bytes));
    } else {
        reader.emplace(
            [&, piece](char* into, qsizetype capacity) {
                // The smallest of three bounds: the portion wished for, the room offered and the
                // bytes left. Once all are handed out the count is 0, which marks the end.
                const qsizetype count = std::min({piece, capacity, bytes.size() - offset});
                std::memcpy(into, bytes.constData() + offset, size_t(count));
                offset += count;
                return count;
            },
            64);
    }
    return streamReadingPlan(*reader, bytes.size());
}

// The sample with every optional part present, and text that needs escaping.
ReadingPlan fullPlan()
{
    ReadingPlan plan = samplePlan();
    // Stored as false, which must not come back as absent.
    plan.segments[0].continuesPreviousSentence = false;
    plan.segments[1].spokenText = QStringLiteral("q\"b\\s/\t\n\u0001 é 😀 \u2028 end");
    plan.segments[1].pause = {-0.0, 1.0 / 3.0};
    plan.languageOverride = DocumentLanguageTag{QStringLiteral("en")};
    plan.sourcePages[0].narrationOmissionRanges = SourceRanges{{0, 2}};
    // On this page one list is present but empty, and another is taken away below; reading has to
    // keep the two apart.
    plan.sourcePages[1].footnoteRanges = SourceRanges{};
    plan.sourcePages[1].textBlocks.reset();
    plan.warnings = {DocumentQualityWarning{DocumentQualityWarningKind::sparseText, 1, QStringLiteral("x")}};
    return plan;
}

// Every plan the golden tests keep.
std::vector<std::pair<std::string, QByteArray>> goldenPlanTexts()
{
    std::vector<std::pair<std::string, QByteArray>> texts;
    // The path is fixed when the tests are built, so they find the files from any working
    // directory.
    const QDir folder(QStringLiteral(LUMAVOCE_SOURCE_DIR "/tests/planning/builder/golden"));
    for (const QString& name : folder.entryList({QStringLiteral("*.reading.json")}, QDir::Files, QDir::Name)) {
        // A file that cannot be opened is kept with empty bytes, so the test that uses it fails by
        // name instead of silently skipping it.
        QFile file(folder.filePath(name));
        texts.emplace_back("golden " + name.toStdString(),
                           file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return texts;
}

TEST(ReadingPlanStream, ReadsThePlanTheCodersRead)
{
    std::vector<std::pair<std::string, QByteArray>> texts = {
        {"sample", *encodeReadingPlan(samplePlan())},
        {"full", *encodeReadingPlan(fullPlan())},
        // Qt's indented writer: other white space, the same keys.
        {"indented", QJsonDocument(JsonCoder<ReadingPlan>::encode(fullPlan()).toObject()).toJson()},
    };
    const auto golden = goldenPlanTexts();
    // A wrong or empty folder would give no golden plans and let the test pass without them.
    ASSERT_GE(golden.size(), 2u);
    texts.insert(texts.end(), golden.begin(), golden.end());
    for (const auto& [name, bytes] : texts) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.isEmpty());
        const auto expected = codersRead(bytes);
        ASSERT_TRUE(expected) << expected.error().message().toStdString();
        // 0 gives the whole text at once. With 1 every word, number, escape and multi-byte
        // character is split between portions; 5 splits them at changing places, and 4096 is
        // closer to real reading.
        for (const qsizetype piece : {0, 1, 5, 4096}) {
            const std::optional<ReadingPlan> plan = streamed(bytes, piece);
            ASSERT_TRUE(plan) << "piece " << piece;
            EXPECT_EQ(*plan, *expected) << "piece " << piece;
        }
    }
}

TEST(ReadingPlanStream, DamagedTextGetsTheCodersAnswer)
{
    // Every cut and every byte overwritten in a few ways: the decoding gives exactly what the
    // coders give, plan or error; where the stream reads a plan, it is the coders' plan.
    const QByteArray bytes = *encodeReadingPlan(fullPlan());
    // Holds two rules. The full decoding must equal the coders' result, including the error and
    // its place. The stream alone may give up on any text, but if it gives a plan, the coders must
    // accept the text and read the same plan.
    const auto check = [](const QByteArray& damaged) {
        const auto expected = codersRead(damaged);
        if (!(decodeReadingPlan(damaged) == expected))
            return false;
        const std::optional<ReadingPlan> plan = streamed(damaged);
        return !plan || (expected && *plan == *expected);
    };
    // From the empty text to the one lacking just its last byte.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        ASSERT_TRUE(check(bytes.left(length))) << "cut at " << length;
    }
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        // The bytes change numbers, end or open texts, close objects early, split lists, or break
        // words. The last is a UTF-8 continuation byte, which is invalid on its own wherever the
        // text is plain ASCII.
        for (const char byte : {'0', '"', '}', ',', ' ', 'x', '\x80'}) {
            QByteArray damaged = bytes;
            damaged[at] = byte;
            ASSERT_TRUE(check(damaged)) << "byte " << at << " made " << int(byte);
        }
    }
}

TEST(ReadingPlanStream, SharesEachSourceTextWithItsPage)
{
    // A source text is its page's text at its range: the plan holds it once, shared with the
    // page, and a spoken text written the same shares it too. A source text its page does not
    // hold is read as written.
    const QByteArray bytes = *encodeReadingPlan(samplePlan());
    // Compares addresses, not characters: the text is shared only if it starts inside the page's
    // own buffer, at the segment's location. Equal text in a buffer of its own does not count.
    const auto sharesPage = [](const ReadingPlan& plan, qsizetype index) {
        const ReadingSegment& segment = plan.segments.at(index);
        const qint64 pageIndex = segment.pageRange.lowerBound;
        // One case gives a segment a page the plan does not have, so the index is checked before
        // it is used.
        if (pageIndex < 0 || pageIndex >= plan.sourcePages.size())
            return false;
        const QString& page = plan.sourcePages.at(pageIndex).canonicalText;
        return segment.sourceText.constData() == page.constData() + segment.sourceRange.location;
    };
    struct Case {
        const char* name;
        // Empty for the case that leaves the JSON as it was written.
        QByteArray from;
        QByteArray to;
        std::array<bool, 3> shared; // heading (written with an escape), opening, rest
    };
    // Sharing depends on the text as read, not as written. The heading's line break is an escape
    // in the JSON, yet the text is shared. Location 14 with length 10 would end at 24 on a page of
    // 22 units, so it cannot be. A raw byte order mark is dropped in reading and leaves equal
    // text, whereas an escaped one stays in the text and makes it differ.
    const Case cases[] = {
        {"as written", {}, {}, {true, true, true}},
        {"a text its page does not hold",
         "\"sourceText\":\"It was the\"",
         "\"sourceText\":\"It was thy\"",
         {true, false, true}},
        {"a range beyond its page",
         "\"length\":10,\"location\":12",
         "\"length\":10,\"location\":14",
         {true, false, true}},
        {"a page the plan lacks",
         "\"lowerBound\":1,\"upperBound\":1",
         "\"lowerBound\":7,\"upperBound\":7",
         {true, true, false}},
        {"a lone surrogate",
         "\"sourceText\":\"house on the hill.\"",
         "\"sourceText\":\"house on the hill\\ud800\"",
         {true, true, false}},
        {"a byte order mark that reading drops",
         "\"sourceText\":\"It was the\"",
         "\"sourceText\":\"\xef\xbb\xbfIt was the\"",
         {true, true, true}},
        {"a byte order mark written with an escape",
         "\"sourceText\":\"It was the\"",
         "\"sourceText\":\"\\ufeffIt was the\"",
         {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changed = bytes;
        if (!c.from.isEmpty()) {
            // Without this, a changed writer could make the case test the unaltered text.
            ASSERT_TRUE(changed.contains(c.from));
            // Only the first occurrence is replaced, so the other segments keep their sharing.
            changed.replace(changed.indexOf(c.from), c.from.size(), c.to);
        }
        const auto expected = codersRead(changed);
        ASSERT_TRUE(expected) << expected.error().message().toStdString();
        // The text must be shared also when it arrives three bytes at a time and never lies whole
        // in the input.
        for (const qsizetype piece : {0, 3}) {
            std::optional<ReadingPlan> plan = streamed(changed, piece);
            ASSERT_TRUE(plan);
            EXPECT_EQ(*plan, *expected);
            for (qsizetype i = 0; i < 3; ++i)
                EXPECT_EQ(sharesPage(*plan, i), c.shared[size_t(i)]) << "segment " << i;
            // Looks only at the opening, whose spoken text equals its source; the heading's was
            // rewritten and could not be shared.
            if (c.shared[1]) {
                EXPECT_EQ(plan->segments[1].spokenText.constData(), plan->segments[1].sourceText.constData());
            }
            // Shared text stays each value's own: changing one changes nothing else, and it
            // outlives the pages.
            plan->segments[0].sourceText[0] = u'c';
            // Writing to the segment's text must first give it a buffer of its own, or the page
            // would now begin with a small letter too.
            EXPECT_EQ(plan->sourcePages[0].canonicalText, samplePlan().sourcePages[0].canonicalText);
            // Gives up the pages and the list's memory, so a text that merely pointed into a page
            // would now be invalid.
            plan->sourcePages.clear();
            plan->sourcePages.squeeze();
            EXPECT_EQ(plan->segments[0].sourceText, QStringLiteral("chapter\nOne"));
            // This one was not changed and so was still shared when the pages went; it must have
            // kept the buffer alive.
            EXPECT_EQ(plan->segments[2].sourceText, expected->segments[2].sourceText);
        }
    }
}

// The stream reads the usual form quickly and declines the rest. This pins which texts it
// declines, so that it neither gives up on common ones nor guesses at doubtful ones.
TEST(ReadingPlanStream, LeavesUnusualTextToTheCoders)
{
    const QByteArray bytes = *encodeReadingPlan(samplePlan());
    struct Case {
        const char* name;
        QByteArray from;
        QByteArray to;
        // Says only whether the stream reads the text itself; false does not mean that the coders
        // refuse it.
        bool streamReads;
    };
    // Unknown keys, with nested values, are skipped, and null is taken as absent where a value is
    // optional. Left to the coders are a repeated key, a key written with an escape, 1.0 for a
    // whole number, 2 to the power of 64, null where a value is required, a leading byte order
    // mark and invalid UTF-8.
    const Case cases[] = {
        {"unknown keys at every level", "\"role\":", "\"voice\":{\"a\":[1,2.5,null]},\"role\":", true},
        {"null continuation", "\"continuesPreviousSentence\":true", "\"continuesPreviousSentence\":null", true},
        {"null language metadata", "\"languageMetadata\":", "\"languageOverride\":null,\"languageMetadata\":", true},
        {"duplicate key", "\"planVersion\":", "\"planVersion\":0,\"planVersion\":", false},
        {"escaped key", "\"planVersion\":", "\"plan\\u0056ersion\":", false},
        {"whole number with a fraction", "\"pageIndex\":1", "\"pageIndex\":1.0", false},
        {"integer beyond 64 bits", "\"pageIndex\":1", "\"pageIndex\":18446744073709551616", false},
        {"null for a required value", "\"sourceText\":\"2\"", "\"sourceText\":null", false},
        {"byte order mark", "{\"documentID\"", "\xef\xbb\xbf{\"documentID\"", false},
        {"invalid UTF-8", "house", "ho\xc0\xafse", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changed = bytes;
        ASSERT_TRUE(changed.contains(c.from));
        changed.replace(changed.indexOf(c.from), c.from.size(), c.to);
        EXPECT_EQ(streamed(changed).has_value(), c.streamReads);
        // Whichever of them did the reading, the outcome must be that of the coders, plan or
        // error.
        EXPECT_EQ(decodeReadingPlan(changed), codersRead(changed));
    }
}

// Metadata without a tag (the language could not be told) is what makes a book ask for a choice:
// the cache must keep it apart from no metadata at all, and refuse metadata it cannot read.
TEST(ReadingPlanCache, KeepsLanguageMetadataWithoutTagsAndRefusesMalformedMetadata)
{
    QTemporaryDir folder;
    auto documents = SafeDirectory::openRoot(folder.path());
    ASSERT_TRUE(documents.hasValue());
    ReadingPlan undecided = fullPlan();
    // Metadata that is present but has no tags, unlike the sample's, which names English.
    undecided.languageMetadata = DocumentLanguageMetadata{};
    ASSERT_TRUE(writeReadingPlanCache(*documents, undecided).hasValue());
    const auto reread = readReadingPlanCache(*documents, documentID);
    ASSERT_TRUE(reread) << reread.error().message().toStdString();
    // Compared with a filled optional, so metadata that came back as absent would fail here.
    EXPECT_EQ(reread->languageMetadata, std::optional(DocumentLanguageMetadata{}));
    EXPECT_EQ(*reread, undecided);

    const QByteArray bytes = *encodeReadingPlan(undecided);
    // The metadata object as written, whatever the order of its keys.
    const qsizetype start = bytes.indexOf("\"languageMetadata\":");
    ASSERT_GE(start, 0);
    // Runs to the first closing brace, which ends the metadata because it holds no object of its
    // own.
    const QByteArray written = bytes.mid(start, bytes.indexOf('}', start) + 1 - start);
    ASSERT_TRUE(written.contains("\"tags\":[]")) << written.toStdString();
    struct Case {
        const char* name;
        QByteArray metadata;
    };
    // Every replacement is well-formed JSON, so it is the metadata that has to be refused and not
    // the syntax.
    const Case malformed[] = {
        {"tags as text", "\"languageMetadata\":{\"tags\":\"ja\",\"containsUnrecognizedTags\":false}"},
        {"a tag that is no language tag",
         "\"languageMetadata\":{\"tags\":[\"not a tag\"],\"containsUnrecognizedTags\":false}"},
        {"a tag that is a number", "\"languageMetadata\":{\"tags\":[7],\"containsUnrecognizedTags\":false}"},
        {"flag missing", "\"languageMetadata\":{\"tags\":[]}"},
        {"flag as text", "\"languageMetadata\":{\"tags\":[],\"containsUnrecognizedTags\":\"no\"}"},
        {"metadata as a list", "\"languageMetadata\":[]"},
    };
    const QString name = readingPlanCacheFileName(documentID);
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.name);
        QByteArray changed = bytes;
        changed.replace(written, c.metadata);
        // Refused in memory first, then as a cache file with the same bytes, so both ways of
        // reading are held to the same rule.
        EXPECT_FALSE(decodeReadingPlan(changed).hasValue());
        ASSERT_TRUE(documents->writeFileAtomically(name, changed).hasValue());
        const auto refused = readReadingPlanCache(*documents, documentID);
        ASSERT_FALSE(refused);
        // The file itself could be read, so the error must speak of the format.
        EXPECT_EQ(refused.error().kind, ReadingPlanCacheError::Kind::format);
    }
}

// Reading in a stream must not lose a check that reading the whole file makes, neither on the file
// nor on its text.
TEST(ReadingPlanCache, StreamedReadRefusesAsTheWholeRead)
{
    QTemporaryDir folder;
    auto documents = SafeDirectory::openRoot(folder.path());
    ASSERT_TRUE(documents.hasValue());
    const ReadingPlan plan = fullPlan();
    ASSERT_TRUE(writeReadingPlanCache(*documents, plan).hasValue());
    const QString name = readingPlanCacheFileName(documentID);
    EXPECT_EQ(readReadingPlanCache(*documents, documentID), (Result<ReadingPlan, ReadingPlanCacheError>(plan)));

    // A second link to the file.
    const QString path = folder.filePath(name);
    // A hard link: the same file now has two names, so it could be changed through the other one.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(folder.filePath("other")).constData()), 0);
    EXPECT_EQ(readReadingPlanCache(*documents, documentID).error().fileError.kind, SafeFileError::Kind::multipleLinks);
    // Brings the count of links back to one, so that the refusals below have their own causes.
    ASSERT_EQ(::unlink(QFile::encodeName(folder.filePath("other")).constData()), 0);

    // Cut short: the coders' error for the same bytes.
    const QByteArray bytes = *encodeReadingPlan(plan);
    // Half the text breaks off inside the plan, after much of it has been read without trouble.
    const QByteArray cut = bytes.left(bytes.size() / 2);
    ASSERT_TRUE(documents->writeFileAtomically(name, cut).hasValue());
    const auto refused = readReadingPlanCache(*documents, documentID);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ReadingPlanCacheError::Kind::format);
    // The error and its place must be the same as if the stream had never been tried.
    EXPECT_EQ(refused.error().formatError, codersRead(cut).error());

    // A folder where the file should be.
    ASSERT_TRUE(QFile::remove(path));
    // The name exists but is a folder, which must be told apart from a cache that is not there.
    ASSERT_TRUE(QDir(folder.path()).mkdir(name));
    EXPECT_EQ(readReadingPlanCache(*documents, documentID).error().fileError.kind, SafeFileError::Kind::notRegularFile);
}

} // namespace
} // namespace lumavoce
