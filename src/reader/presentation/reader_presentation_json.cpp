/*
 * Converts presentations and their parts to and from JSON. Encoders build an object key by key;
 * decoders pull the same keys through one JsonObjectReader, which gathers failure along the way
 * and is tested once before the value is returned. Nested blocks, chapters and edits go through
 * their own coders, and each enum uses one table for both directions. Decoding looks at the form
 * of the data only: whether a presentation fits its plan is for ReaderPresentation::validate to
 * decide.
 */
#include "reader/presentation/reader_presentation_json.h"

#include "documents/document_json.h"

namespace lumavoce {

namespace {

// The strings match rawValue(ReaderBlockRole), which is a separate list, so a new or renamed role
// has to be changed in both. The array size needs raising too: an extra row does not compile, and
// a size without its row leaves a default entry of title with an empty string.
const std::array<JsonCase<ReaderBlockRole>, 5> blockRoles{{
    {ReaderBlockRole::title, QLatin1StringView("title")},
    {ReaderBlockRole::heading, QLatin1StringView("heading")},
    {ReaderBlockRole::subtitle, QLatin1StringView("subtitle")},
    {ReaderBlockRole::body, QLatin1StringView("body")},
    {ReaderBlockRole::list, QLatin1StringView("list")},
}};

// Spelled as in rawValue(ReaderChapterOrigin), whose strings also appear inside chapter ids.
const std::array<JsonCase<ReaderChapterOrigin>, 3> chapterOrigins{{
    {ReaderChapterOrigin::embeddedOutline, QLatin1StringView("embeddedOutline")},
    {ReaderChapterOrigin::detectedHeading, QLatin1StringView("detectedHeading")},
    {ReaderChapterOrigin::fallbackSection, QLatin1StringView("fallbackSection")},
}};

} // namespace

QJsonValue JsonCoder<ReaderBlockRole>::encode(ReaderBlockRole role)
{
    return encodeJsonCase(role, blockRoles);
}

Result<ReaderBlockRole, JsonError> JsonCoder<ReaderBlockRole>::decode(const QJsonValue& value, const JsonPath& path)
{
    return decodeJsonCase(value, path, blockRoles);
}

QJsonValue JsonCoder<ReaderChapterOrigin>::encode(ReaderChapterOrigin origin)
{
    return encodeJsonCase(origin, chapterOrigins);
}

Result<ReaderChapterOrigin, JsonError> JsonCoder<ReaderChapterOrigin>::decode(const QJsonValue& value,
                                                                              const JsonPath& path)
{
    return decodeJsonCase(value, path, chapterOrigins);
}

namespace {

// The object's "sourceRange", read as the document model writes it; the reader is refused (and
// an empty range given) when it is missing or malformed.
SourceRange requiredSourceRange(JsonObjectReader& read, const JsonPath& path)
{
    // Once an earlier key has failed there is nothing to gain from reading on, and returning here
    // leaves that first error in place.
    if (!read)
        return {};
    const QJsonValue range = read.object().value(u"sourceRange");
    const JsonPath at = path.key(u"sourceRange");
    // An explicit null is treated like an absent key, so both are reported as missingKey at the
    // path of "sourceRange".
    if (range.isUndefined() || range.isNull()) {
        read.refuse(makeJsonError(JsonError::Kind::missingKey, at));
        return {};
    }
    auto decoded = decodeSourceRangeJson(range, at);
    if (!decoded) {
        // The reader takes over the decoder's error, so the caller needs only its usual check of
        // the reader and can ignore the empty range returned here.
        read.refuse(decoded.error());
        return {};
    }
    return *decoded;
}

} // namespace

// The range is written with toJson, the counterpart of the decodeSourceRangeJson call in
// requiredSourceRange; the two must stay a pair.
QJsonValue JsonCoder<ReaderDisplayEdit>::encode(const ReaderDisplayEdit& edit)
{
    QJsonObject object;
    object.insert(u"sourceRange", toJson(edit.sourceRange));
    insertJson(object, u"text", edit.text);
    return object;
}

Result<ReaderDisplayEdit, JsonError> JsonCoder<ReaderDisplayEdit>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderDisplayEdit edit;
    edit.sourceRange = requiredSourceRange(read, path);
    edit.text = read.required<QString>(u"text");
    // Values read after a failure are only placeholders, so the edit must not be used before this
    // check.
    if (!read)
        return fail(read.error());
    return edit;
}

QJsonValue JsonCoder<ReaderBlock>::encode(const ReaderBlock& block)
{
    QJsonObject object;
    insertJson(object, u"id", block.id);
    insertJson(object, u"pageIndex", block.pageIndex);
    object.insert(u"sourceRange", toJson(block.sourceRange));
    insertJson(object, u"text", block.text);
    insertJson(object, u"role", block.role);
    insertJson(object, u"startSegmentIndex", block.startSegmentIndex);
    insertJson(object, u"endSegmentIndex", block.endSegmentIndex);
    insertJson(object, u"colorRuns", block.colorRuns);
    // The key is left out when there are no edits, as for most blocks. The decoder reads a missing
    // key as an empty list, so the block still comes back equal.
    if (!block.displayEdits.isEmpty())
        insertJson(object, u"displayEdits", block.displayEdits);
    return object;
}

// The id is taken as stored and not rebuilt from page and range. Indices are not compared with
// each other either, so a silent block, such as start 5 with end 4, passes through unchanged.
Result<ReaderBlock, JsonError> JsonCoder<ReaderBlock>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderBlock block;
    block.id = read.required<QString>(u"id");
    block.pageIndex = read.required<qint64>(u"pageIndex");
    block.sourceRange = requiredSourceRange(read, path);
    block.text = read.required<QString>(u"text");
    block.role = read.required<ReaderBlockRole>(u"role");
    block.startSegmentIndex = read.required<qint64>(u"startSegmentIndex");
    block.endSegmentIndex = read.required<qint64>(u"endSegmentIndex");
    // Colour runs and display edits are the two optional keys of a block; without them it gets
    // empty lists instead of being refused.
    block.colorRuns = read.optional<QList<ReaderTextColorRun>>(u"colorRuns").value_or(QList<ReaderTextColorRun>());
    block.displayEdits = read.optional<QList<ReaderDisplayEdit>>(u"displayEdits").value_or(QList<ReaderDisplayEdit>());
    if (!read)
        return fail(read.error());
    return block;
}

QJsonValue JsonCoder<ReaderChapter>::encode(const ReaderChapter& chapter)
{
    QJsonObject object;
    insertJson(object, u"id", chapter.id);
    insertJson(object, u"title", chapter.title);
    insertJson(object, u"startSegmentIndex", chapter.startSegmentIndex);
    insertJson(object, u"endSegmentIndex", chapter.endSegmentIndex);
    insertJson(object, u"pageIndex", chapter.pageIndex);
    insertJson(object, u"origin", chapter.origin);
    return object;
}

// All six keys are required, the title included, so a chapter lacking one of them is refused as a
// whole.
Result<ReaderChapter, JsonError> JsonCoder<ReaderChapter>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderChapter chapter;
    chapter.id = read.required<QString>(u"id");
    chapter.title = read.required<QString>(u"title");
    chapter.startSegmentIndex = read.required<qint64>(u"startSegmentIndex");
    chapter.endSegmentIndex = read.required<qint64>(u"endSegmentIndex");
    chapter.pageIndex = read.required<qint64>(u"pageIndex");
    chapter.origin = read.required<ReaderChapterOrigin>(u"origin");
    if (!read)
        return fail(read.error());
    return chapter;
}

QJsonValue JsonCoder<ReaderPresentation>::encode(const ReaderPresentation& presentation)
{
    QJsonObject object;
    insertJson(object, u"documentID", presentation.documentID);
    insertJson(object, u"blocks", presentation.blocks);
    insertJson(object, u"chapters", presentation.chapters);
    insertJson(object, u"extractionVersion", presentation.extractionVersion);
    insertJson(object, u"planVersion", presentation.planVersion);
    insertJson(object, u"presentationVersion", presentation.presentationVersion);
    // The three markers are handed over as optionals, since "not set" differs from 0 or an empty
    // list, and both equality and hashing tell them apart.
    insertJson(object, u"bodyStartSegmentIndex", presentation.bodyStartSegmentIndex);
    insertJson(object, u"leadingImageCoverEndSegmentIndex", presentation.leadingImageCoverEndSegmentIndex);
    insertJson(object, u"epubLinearSectionIndices", presentation.epubLinearSectionIndices);
    return object;
}

// One bad block or chapter fails the whole presentation, as its error reaches this reader and no
// partial result is returned.
Result<ReaderPresentation, JsonError> JsonCoder<ReaderPresentation>::decode(const QJsonValue& value,
                                                                            const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderPresentation presentation;
    presentation.documentID = read.required<QUuid>(u"documentID");
    presentation.blocks = read.required<QList<ReaderBlock>>(u"blocks");
    presentation.chapters = read.required<QList<ReaderChapter>>(u"chapters");
    presentation.extractionVersion = read.required<qint64>(u"extractionVersion");
    presentation.planVersion = read.required<qint64>(u"planVersion");
    // Required although the struct has a default: data without a version must not pass for the
    // current one. The number is not compared here, so an older version decodes and keeps its own
    // value for validation to judge.
    presentation.presentationVersion = read.required<qint64>(u"presentationVersion");
    // A presentation without these keys is valid JSON for this decoder, as the markers belong to
    // EPUB books only.
    presentation.bodyStartSegmentIndex = read.optional<qint64>(u"bodyStartSegmentIndex");
    presentation.leadingImageCoverEndSegmentIndex = read.optional<qint64>(u"leadingImageCoverEndSegmentIndex");
    presentation.epubLinearSectionIndices = read.optional<QList<qint64>>(u"epubLinearSectionIndices");
    if (!read)
        return fail(read.error());
    return presentation;
}

} // namespace lumavoce
