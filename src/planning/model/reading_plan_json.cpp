/*
 * Turns a reading plan into its JSON cache text and back. The JsonCoder pairs go through a value
 * tree, while PlanWriter puts the bytes down directly, in the sorted key order the tree would
 * give. encodeReadingPlan fills one buffer sized by readingPlanBytesAtMost; writeReadingPlan hands
 * pieces to a callback and has segments and pages encoded in runs on workers. Both paths need
 * finite numbers: encodeReadingPlan checks for itself, writeReadingPlan relies on its caller
 * having called checkReadingPlanWritable. Decoding tries streamReadingPlan first and falls back to
 * the coders, whose plan or error then stands.
 */
#include "planning/model/reading_plan_json.h"

#include "foundation/uuid_text.h"
#include "documents/document_json.h"
#include "foundation/json_stream.h"
#include "foundation/ordered_parallel.h"
#include "planning/model/reading_plan_stream.h"
#include "planning/model/reading_plan_writing.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace lumavoce {

namespace {

// Shared by the three enum coders; fromName is the exact-spelling lookup of the enum. A value that
// is no string gives wrongType, a string that names no case gives invalidValue with that string as
// the detail.
template<class E>
Result<E, JsonError> decodeCase(const QJsonValue& value, const JsonPath& path,
                                std::optional<E> (*fromName)(QStringView))
{
    if (!value.isString())
        return fail(makeJsonError(JsonError::Kind::wrongType, path, QStringLiteral("expected a string")));
    const QString name = value.toString();
    if (const auto found = fromName(name))
        return *found;
    return fail(makeJsonError(JsonError::Kind::invalidValue, path, name));
}

// --- Numbers JSON cannot hold ---

std::optional<JsonError> nonFinite(double value, const QString& path)
{
    if (std::isfinite(value))
        return std::nullopt;
    return JsonError{JsonError::Kind::invalidValue, path, QStringLiteral("a non-finite number cannot be written")};
}

// The path is made only for a number that fails: a long book has a hundred thousand segments.
std::optional<JsonError> firstNonFiniteNumber(const ReadingPlan& plan)
{
    // The order is plan quality, then pages, then segments, and the search ends at the first hit.
    // If segment 3 has an infinite pause on both sides, only $.segments[3].pause.before is
    // reported.
    if (auto error = nonFinite(plan.quality.score, QStringLiteral("$.quality.score")))
        return error;
    for (qsizetype i = 0; i < plan.sourcePages.size(); ++i) {
        const double score = plan.sourcePages.at(i).quality.score;
        if (!std::isfinite(score))
            return nonFinite(score, QStringLiteral("$.sourcePages[%1].quality.score").arg(i));
    }
    for (qsizetype i = 0; i < plan.segments.size(); ++i) {
        const PauseMetadata& pause = plan.segments.at(i).pause;
        if (!std::isfinite(pause.before))
            return nonFinite(pause.before, QStringLiteral("$.segments[%1].pause.before").arg(i));
        if (!std::isfinite(pause.after))
            return nonFinite(pause.after, QStringLiteral("$.segments[%1].pause.after").arg(i));
    }
    return std::nullopt;
}

} // namespace

QJsonValue JsonCoder<PageRange>::encode(const PageRange& range)
{
    QJsonObject object;
    insertJson(object, u"lowerBound", range.lowerBound);
    insertJson(object, u"upperBound", range.upperBound);
    return object;
}

// Fields are read one after another and the reader is asked once at the end, so a half-filled
// value never leaves the function. The other struct decoders here work the same way.
Result<PageRange, JsonError> JsonCoder<PageRange>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    PageRange range;
    range.lowerBound = read.required<qint64>(u"lowerBound");
    range.upperBound = read.required<qint64>(u"upperBound");
    // The bounds are compared only while both reads have succeeded, so default zeros are not
    // judged in place of real values. Lower 5 with upper 3 is refused at upperBound; 3 with 3 is a
    // valid single page.
    if (read && !range.isValid())
        read.refuse(u"upperBound", JsonError::Kind::invalidValue, QStringLiteral("Invalid page range."));
    if (!read)
        return fail(read.error());
    return range;
}

QJsonValue JsonCoder<PauseMetadata>::encode(const PauseMetadata& pause)
{
    QJsonObject object;
    insertJson(object, u"before", pause.before);
    insertJson(object, u"after", pause.after);
    return object;
}

// Any two numbers pass here; no limit is set on the length of a pause.
Result<PauseMetadata, JsonError> JsonCoder<PauseMetadata>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    PauseMetadata pause;
    pause.before = read.required<double>(u"before");
    pause.after = read.required<double>(u"after");
    if (!read)
        return fail(read.error());
    return pause;
}

// Stored by case name rather than number, so existing files still read after the enumerators
// change places. A changed spelling in jsonName makes them fail with invalidValue. The same holds
// for the two enums below.
QJsonValue JsonCoder<ReadingStructuralRole>::encode(ReadingStructuralRole role)
{
    return jsonName(role);
}

Result<ReadingStructuralRole, JsonError> JsonCoder<ReadingStructuralRole>::decode(const QJsonValue& value,
                                                                                  const JsonPath& path)
{
    return decodeCase(value, path, &readingStructuralRoleFromJsonName);
}

QJsonValue JsonCoder<SkippedSourceReason>::encode(SkippedSourceReason reason)
{
    return jsonName(reason);
}

Result<SkippedSourceReason, JsonError> JsonCoder<SkippedSourceReason>::decode(const QJsonValue& value,
                                                                              const JsonPath& path)
{
    return decodeCase(value, path, &skippedSourceReasonFromJsonName);
}

QJsonValue JsonCoder<NormalizationActionKind>::encode(NormalizationActionKind kind)
{
    return jsonName(kind);
}

Result<NormalizationActionKind, JsonError> JsonCoder<NormalizationActionKind>::decode(const QJsonValue& value,
                                                                                      const JsonPath& path)
{
    return decodeCase(value, path, &normalizationActionKindFromJsonName);
}

QJsonValue JsonCoder<NormalizationAction>::encode(const NormalizationAction& action)
{
    QJsonObject object;
    object.insert(u"sourceRange", toJson(action.sourceRange));
    insertJson(object, u"kind", action.kind);
    insertJson(object, u"originalText", action.originalText);
    insertJson(object, u"replacementText", action.replacementText);
    return object;
}

Result<NormalizationAction, JsonError> JsonCoder<NormalizationAction>::decode(const QJsonValue& value,
                                                                              const JsonPath& path)
{
    JsonObjectReader read(value, path);
    NormalizationAction action;
    action.sourceRange = read.required<SourceRange>(u"sourceRange");
    action.kind = read.required<NormalizationActionKind>(u"kind");
    action.originalText = read.required<QString>(u"originalText");
    action.replacementText = read.required<QString>(u"replacementText");
    if (!read)
        return fail(read.error());
    return action;
}

// The value-tree form of what writeSegment writes directly. A field added or renamed here has to
// change there as well, at its sorted place, or the two texts drift apart.
QJsonValue JsonCoder<ReadingSegment>::encode(const ReadingSegment& segment)
{
    QJsonObject object;
    insertJson(object, u"id", segment.id);
    insertJson(object, u"documentID", segment.documentID);
    insertJson(object, u"pageRange", segment.pageRange);
    object.insert(u"sourceRange", toJson(segment.sourceRange));
    insertJson(object, u"sourceText", segment.sourceText);
    insertJson(object, u"spokenText", segment.spokenText);
    insertJson(object, u"role", segment.role);
    insertJson(object, u"pause", segment.pause);
    insertJson(object, u"actions", segment.actions);
    insertJson(object, u"continuesPreviousSentence", segment.continuesPreviousSentence);
    return object;
}

// Reads the fields and rejects a reversed page range, but does not compare sourceText with the
// page, nor documentID with the plan's.
Result<ReadingSegment, JsonError> JsonCoder<ReadingSegment>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReadingSegment segment;
    segment.id = read.required<QString>(u"id");
    segment.documentID = read.required<QUuid>(u"documentID");
    segment.pageRange = read.required<PageRange>(u"pageRange");
    segment.sourceRange = read.required<SourceRange>(u"sourceRange");
    segment.sourceText = read.required<QString>(u"sourceText");
    segment.spokenText = read.required<QString>(u"spokenText");
    segment.role = read.required<ReadingStructuralRole>(u"role");
    segment.pause = read.required<PauseMetadata>(u"pause");
    segment.actions = read.required<QList<NormalizationAction>>(u"actions");
    // Optional because writeSegment leaves the key out when the flag is absent. Absent and false
    // are unequal under ==, so turning one into the other would make a reloaded plan differ from
    // the saved one.
    segment.continuesPreviousSentence = read.optional<bool>(u"continuesPreviousSentence");
    if (!read)
        return fail(read.error());
    return segment;
}

QJsonValue JsonCoder<SkippedSource>::encode(const SkippedSource& skip)
{
    QJsonObject object;
    insertJson(object, u"id", skip.id);
    insertJson(object, u"documentID", skip.documentID);
    insertJson(object, u"pageIndex", skip.pageIndex);
    object.insert(u"sourceRange", toJson(skip.sourceRange));
    insertJson(object, u"sourceText", skip.sourceText);
    insertJson(object, u"reason", skip.reason);
    return object;
}

Result<SkippedSource, JsonError> JsonCoder<SkippedSource>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    SkippedSource skip;
    skip.id = read.required<QString>(u"id");
    skip.documentID = read.required<QUuid>(u"documentID");
    skip.pageIndex = read.required<qint64>(u"pageIndex");
    skip.sourceRange = read.required<SourceRange>(u"sourceRange");
    skip.sourceText = read.required<QString>(u"sourceText");
    skip.reason = read.required<SkippedSourceReason>(u"reason");
    if (!read)
        return fail(read.error());
    return skip;
}

// encodeReadingPlan does not come through here: it uses writePlan. This key set and the one there
// have to stay equal, since decodeReadingPlan may hand the written text to the coder below.
QJsonValue JsonCoder<ReadingPlan>::encode(const ReadingPlan& plan)
{
    QJsonObject object;
    insertJson(object, u"documentID", plan.documentID);
    object.insert(u"sourcePages", toJson(plan.sourcePages));
    insertJson(object, u"segments", plan.segments);
    insertJson(object, u"skips", plan.skips);
    object.insert(u"warnings", toJson(plan.warnings));
    object.insert(u"quality", toJson(plan.quality));
    insertJson(object, u"extractionVersion", plan.extractionVersion);
    insertJson(object, u"planVersion", plan.planVersion);
    // No key is written for an absent value, which is how the decoder's optional reads tell it
    // from a present one.
    if (plan.languageMetadata)
        object.insert(u"languageMetadata", toJson(*plan.languageMetadata));
    if (plan.languageOverride)
        object.insert(u"languageOverride", toJson(*plan.languageOverride));
    return object;
}

// Each list is decoded by the coder of its element type, with the checks made there. Relations
// between fields, such as page order or segments matching their page, are not examined.
Result<ReadingPlan, JsonError> JsonCoder<ReadingPlan>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReadingPlan plan;
    plan.documentID = read.required<QUuid>(u"documentID");
    plan.sourcePages = read.required<QList<SourcePage>>(u"sourcePages");
    plan.segments = read.required<QList<ReadingSegment>>(u"segments");
    plan.skips = read.required<QList<SkippedSource>>(u"skips");
    plan.warnings = read.required<QList<DocumentQualityWarning>>(u"warnings");
    plan.quality = read.required<ExtractionQuality>(u"quality");
    plan.extractionVersion = read.required<qint64>(u"extractionVersion");
    plan.planVersion = read.required<qint64>(u"planVersion");
    plan.languageMetadata = read.optional<DocumentLanguageMetadata>(u"languageMetadata");
    plan.languageOverride = read.optional<DocumentLanguageTag>(u"languageOverride");
    if (!read)
        return fail(read.error());
    return plan;
}

namespace {

// Writes the cache text directly: a large book has a hundred thousand segments, and building a
// JSON value tree for them first costs several times more than the text itself. The result
// reads back to the same value as the tree the coders build. With a piece writer, the text goes
// out a piece at a time as it is made instead of being held whole.
class PlanWriter {
public:
    // For text kept in memory. The bytes start out uninitialised: the array's size is only room,
    // and nothing past m_used may be read.
    explicit PlanWriter(qsizetype expectedBytes)
        : m_out(expectedBytes + slackBytes, Qt::Uninitialized)
    {
    }
    // Writes into `buffer`, whose memory is kept, with room for `expectedBytes` to begin with.
    PlanWriter(QByteArray buffer, qsizetype expectedBytes)
        : m_out(std::move(buffer))
    {
        // A buffer that has been used before arrives cut to the length of its last text, so its
        // size is raised again here. Old bytes need no clearing, because m_used starts at 0 and
        // they are overwritten.
        if (m_out.size() < expectedBytes + slackBytes)
            m_out.resize(expectedBytes + slackBytes);
    }
    // For streaming. The room is 256 KiB plus a quarter, 327,680 bytes, so the item that crosses
    // the 262,144-byte mark usually fits without growth. Only a pointer to `write` is kept, so the
    // callback has to outlive this writer.
    explicit PlanWriter(const FilePieceWriter& write)
        : m_out(pieceBytes + pieceBytes / 4, Qt::Uninitialized)
        , m_write(&write)
    {
    }

    // Ends the use of this writer: the buffer is moved out while m_used keeps its value. Cutting
    // to m_used first drops the unwritten room from the result.
    QByteArray take()
    {
        m_out.truncate(m_used);
        return std::move(m_out);
    }

    // Hands the text made so far to the piece writer once it fills a piece.
    void passOnFullPiece()
    {
        // Called between list items, never inside a string. string() may go back to where it
        // began, and that works only while those bytes are still in the buffer.
        if (m_write && m_used >= pieceBytes)
            passOn();
    }
    // Hands the rest over; the first failure of the piece writer, which ends all writing.
    Status<SafeFileError> finish()
    {
        // Without a piece writer nothing is handed over and the status is still success; the text
        // is then fetched with take().
        if (m_write)
            passOn();
        return m_status;
    }
    bool failed() const { return !m_status; }
    bool streams() const { return m_write != nullptr; }
    // Hands on what is written so far, then `bytes`, text another writer made for what follows.
    void passOnWith(QByteArrayView bytes)
    {
        // The writer's own text has to go first: it holds what precedes `bytes`, such as the
        // opening bracket of the list. Needs a streaming writer, as m_write is used without a null
        // test.
        passOn();
        if (m_status && !bytes.isEmpty())
            m_status = (*m_write)(bytes);
    }

    // For literals that are already valid JSON: nothing is escaped, and N - 1 leaves out the
    // terminating zero.
    template<size_t N>
    void raw(const char (&text)[N])
    {
        put(text, N - 1);
    }
    void raw(QByteArrayView bytes) { put(bytes.data(), bytes.size()); }
    // The name is copied without escaping, so it must be plain ASCII with no quote or backslash.
    // The 3 extra bytes are two quotes and the colon.
    void key(QByteArrayView name)
    {
        char* at = room(name.size() + 3);
        *at++ = '"';
        std::memcpy(at, name.data(), size_t(name.size()));
        at += name.size();
        *at++ = '"';
        *at++ = ':';
        m_used = at - m_out.data();
    }
    // Converts UTF-16 to a quoted UTF-8 JSON string in one pass, reserving room per stretch of 256
    // units instead of per character. A lone surrogate abandons the pass and has Qt write the
    // whole string again.
    void string(QStringView text)
    {
        // Remembered so that the lone-surrogate branch can drop everything this call has written,
        // the opening quote included.
        const qsizetype start = m_used;
        put("\"", 1);
        qsizetype i = 0;
        while (i < text.size()) {
            // A few hundred units at a time, with room for the longest form of each (a six-byte
            // escape) and for a pair that ends past them.
            const qsizetype end = std::min(text.size(), i + stringPieceUnits);
            // Six bytes a unit covers the longest escape, so a full stretch asks for 256 * 6 + 6 =
            // 1542 bytes. Writing through `at` is then unchecked until m_used is updated after the
            // stretch.
            char* at = room((end - i) * 6 + 6);
            while (i < end) {
                const char16_t c = text[i].unicode();
                ++i;
                if (c < 0x80) {
                    // Quotes, backslashes and control characters below 0x20 need an escape; the
                    // rest of ASCII, 0x7F included, goes out as one byte.
                    if (c >= 0x20 && c != u'"' && c != u'\\')
                        *at++ = char(c);
                    else
                        at = escaped(at, uchar(c));
                } else if (c < 0x800) {
                    *at++ = char(0xC0 | (c >> 6));
                    *at++ = char(0x80 | (c & 0x3F));
                } else if (!QChar::isSurrogate(c)) {
                    *at++ = char(0xE0 | (c >> 12));
                    *at++ = char(0x80 | ((c >> 6) & 0x3F));
                    *at++ = char(0x80 | (c & 0x3F));
                } else if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate()) {
                    // A pair becomes four bytes: D83D DE00 is U+1F600 and gives F0 9F 98 80. The
                    // second unit may lie just past `end`; the extra increment then leaves i at
                    // end + 1, and the next stretch starts after the pair.
                    const char32_t point = QChar::surrogateToUcs4(c, text[i].unicode());
                    ++i;
                    *at++ = char(0xF0 | (point >> 18));
                    *at++ = char(0x80 | ((point >> 12) & 0x3F));
                    *at++ = char(0x80 | ((point >> 6) & 0x3F));
                    *at++ = char(0x80 | (point & 0x3F));
                } else {
                    // UTF-8 has no form for a lone surrogate: Qt's writer escapes it, and so
                    // must we.
                    m_used = start;
                    // The text is passed whole, not from the current position, because m_used was
                    // just set back to the start.
                    value(QJsonValue(text.toString()));
                    return;
                }
            }
            // Needed before the next call of room(), which measures from m_used and may move the
            // buffer, making `at` invalid.
            m_used = at - m_out.data();
        }
        put("\"", 1);
    }
    // The longest value, the lowest qint64, takes 20 characters, so 24 bytes are enough and
    // to_chars cannot run out of room.
    void integer(qint64 value)
    {
        char* at = room(24);
        m_used = std::to_chars(at, at + 24, value).ptr - m_out.data();
    }
    // Writes the shortest digits that read back to the same double, 0.35 as 0.35. NaN or infinity
    // would come out as words that are not JSON, hence the check before writing.
    void number(double value)
    {
        // Finite only (checked before writing); zero of either sign is written as 0.
        if (value == 0.0)
            put("0", 1);
        else
            raw(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    }
    // The stored text includes its quotes. The emptiness test matters for a null id: it equals the
    // initial m_uuid, and without the test nothing would be written for it.
    void uuid(const QUuid& id)
    {
        // Nearly every item names the same document: its text is made once.
        if (m_uuidText.isEmpty() || id != m_uuid) {
            m_uuid = id;
            m_uuidText = '"' + uuidText(id).toLatin1() + '"';
        }
        raw(m_uuidText);
    }
    // "length" comes before "location" to keep the sorted key order.
    void range(const SourceRange& range)
    {
        raw("{\"length\":");
        integer(range.length);
        raw(",\"location\":");
        integer(range.location);
        raw("}");
    }
    void ranges(const SourceRanges& list)
    {
        raw("[");
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                raw(",");
            range(list.at(i));
        }
        raw("]");
    }
    // The slower route through a Qt value, used for qualities, warnings, language data and strings
    // with a lone surrogate.
    void value(const QJsonValue& value) { raw(serializeValue(value)); }

private:
    static QByteArray serializeValue(const QJsonValue& value)
    {
        if (value.isObject() || value.isArray())
            return serializeJson(value);
        // A bare string or number: wrap it in an array and cut the brackets off.
        const QByteArray wrapped = serializeJson(QJsonArray{value});
        // Removes one byte at each end, so ["ab"] becomes "ab" with its quotes kept.
        return wrapped.mid(1, wrapped.size() - 2);
    }

    // Writes the escape at `at` and returns the position after it. It takes at most six bytes,
    // which the caller has already reserved.
    static char* escaped(char* at, uchar c)
    {
        *at++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *at++ = char(c);
            return at;
        case '\b':
            *at++ = 'b';
            return at;
        case '\f':
            *at++ = 'f';
            return at;
        case '\n':
            *at++ = 'n';
            return at;
        case '\r':
            *at++ = 'r';
            return at;
        case '\t':
            *at++ = 't';
            return at;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char code[] = {'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            std::memcpy(at, code, sizeof code);
            return at + sizeof code;
        }
        }
    }

    // Room for `bytes` more at the end of what is written; the buffer grows only when a
    // string or the estimate runs past it.
    char* room(qsizetype bytes)
    {
        // At least doubling keeps the number of copies low when the estimate was short: a full
        // 1000-byte buffer that needs 10 more grows to 2000. The returned pointer holds only until
        // the next call, which may move the buffer.
        if (m_used + bytes > m_out.size())
            m_out.resize(std::max(m_used + bytes, m_out.size() * 2));
        return m_out.data() + m_used;
    }
    void put(const char* bytes, qsizetype size)
    {
        // `bytes` must not point into m_out, since room() may move that memory before the copy.
        std::memcpy(room(size), bytes, size_t(size));
        m_used += size;
    }

    void passOn()
    {
        // After a failure the text is dropped rather than sent, so no later piece follows a failed
        // one. m_used is reset either way, which keeps the buffer from growing while the writing
        // winds down.
        if (m_status && m_used > 0)
            m_status = (*m_write)(QByteArrayView(m_out.constData(), m_used));
        m_used = 0;
    }

    // Small enough to stay in the processor's cache between writes.
    static constexpr qsizetype pieceBytes = qsizetype(256) << 10;
    // Also sets slackBytes: 256 * 6 + 64 = 1600, more than the 1542 bytes string() reserves at
    // once. A string near the end of a well-estimated buffer therefore does not force it to grow.
    static constexpr qsizetype stringPieceUnits = 256;
    // What a string's room may reach past the end of the text actually written.
    static constexpr qsizetype slackBytes = stringPieceUnits * 6 + 64;

    QByteArray m_out; // its size is the room; m_used bytes of it are written
    qsizetype m_used = 0;
    const FilePieceWriter* m_write = nullptr;
    // Holds the first failure; passOn and passOnWith send nothing once it is set.
    Status<SafeFileError> m_status = success();
    // The id whose quoted text is in m_uuidText; the two change together.
    QUuid m_uuid;
    QByteArray m_uuidText;
};

// Keys go in sorted order, as Qt's own writer puts them, so that the text is the same as the
// coders' value tree gives.
void writeSegment(PlanWriter& out, const ReadingSegment& segment)
{
    // A new field goes in at its alphabetical place, not at the end.
    out.raw("{");
    out.key("actions");
    out.raw("[");
    for (qsizetype i = 0; i < segment.actions.size(); ++i) {
        const NormalizationAction& action = segment.actions.at(i);
        out.raw(i == 0 ? "{" : ",{");
        out.key("kind");
        out.string(jsonName(action.kind));
        out.raw(",");
        out.key("originalText");
        out.string(action.originalText);
        out.raw(",");
        out.key("replacementText");
        out.string(action.replacementText);
        out.raw(",");
        out.key("sourceRange");
        out.range(action.sourceRange);
        out.raw("}");
    }
    // The comma can be written at once because documentID follows whether or not the optional flag
    // does.
    out.raw("],");
    if (segment.continuesPreviousSentence) {
        out.key("continuesPreviousSentence");
        out.raw(*segment.continuesPreviousSentence ? "true," : "false,");
    }
    out.key("documentID");
    out.uuid(segment.documentID);
    out.raw(",");
    out.key("id");
    out.string(segment.id);
    out.raw(",");
    out.key("pageRange");
    out.raw("{\"lowerBound\":");
    out.integer(segment.pageRange.lowerBound);
    out.raw(",\"upperBound\":");
    out.integer(segment.pageRange.upperBound);
    out.raw("},");
    out.key("pause");
    out.raw("{\"after\":");
    out.number(segment.pause.after);
    out.raw(",\"before\":");
    out.number(segment.pause.before);
    out.raw("},");
    out.key("role");
    out.string(jsonName(segment.role));
    out.raw(",");
    out.key("sourceRange");
    out.range(segment.sourceRange);
    out.raw(",");
    out.key("sourceText");
    out.string(segment.sourceText);
    out.raw(",");
    out.key("spokenText");
    out.string(segment.spokenText);
    out.raw("}");
}

void writeSkip(PlanWriter& out, const SkippedSource& skip)
{
    out.raw("{");
    out.key("documentID");
    out.uuid(skip.documentID);
    out.raw(",");
    out.key("id");
    out.string(skip.id);
    out.raw(",");
    out.key("pageIndex");
    out.integer(skip.pageIndex);
    out.raw(",");
    out.key("reason");
    out.string(jsonName(skip.reason));
    out.raw(",");
    out.key("sourceRange");
    out.range(skip.sourceRange);
    out.raw(",");
    out.key("sourceText");
    out.string(skip.sourceText);
    out.raw("}");
}

// As many bytes as a JSON string of `text` can take, quotes included: growing the writer's buffer
// past its first size copies everything written so far into memory touched for the first time,
// which costs more than this pass over the text.
qsizetype stringBytesAtMost(QStringView text)
{
    // Starts with the two quotes. As an example, the three units a, quote and é count 2 + 1 + 2 +
    // 2 = 7 bytes.
    qsizetype bytes = 2;
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if (c >= 0x20 && c < 0x80)
            bytes += c == u'"' || c == u'\\' ? 2 : 1;
        else if (c < 0x20 || unit.isSurrogate())
            bytes += 6; // a six-character escape; a surrogate pair takes 4 bytes for its 2 units
        else
            bytes += c < 0x800 ? 2 : 3;
    }
    return bytes;
}

qsizetype warningBytesAtMost(const DocumentQualityWarning& warning)
{
    // The message is the part measured; 160 is the allowance for the rest of the warning and its
    // separator.
    return stringBytesAtMost(warning.message) + 160;
}

qsizetype qualityBytesAtMost(const ExtractionQuality& quality)
{
    qsizetype bytes = 128;
    for (const DocumentQualityWarning& warning : quality.warnings)
        bytes += warningBytesAtMost(warning);
    return bytes;
}

// Field names, punctuation and numbers stay within these per item (a number takes at most 24
// characters).
constexpr qsizetype pageFieldBytes = 512;
// Two keys and braces take 23 characters and two numbers at most 20 each, 63 in all; a comma makes
// 64.
constexpr qsizetype rangeBytes = 64;
// A block's keys, braces, range and comma take at most 88 characters, which leaves 40 for the
// quoted role name.
constexpr qsizetype blockBytes = 128;
constexpr qsizetype segmentFieldBytes = 512;
constexpr qsizetype actionFieldBytes = 192;
constexpr qsizetype skipFieldBytes = 320;

} // namespace

// Adds up an upper estimate so that encodeReadingPlan can allocate once. A low result would cost a
// copy in PlanWriter::room(), not correctness, but a new text field in the plan should be counted
// here to keep the single allocation.
qsizetype readingPlanBytesAtMost(const ReadingPlan& plan)
{
    qsizetype bytes = 1024 + qualityBytesAtMost(plan.quality);
    if (plan.languageMetadata) {
        for (const DocumentLanguageTag& tag : plan.languageMetadata->tags)
            bytes += stringBytesAtMost(tag.identifier) + 1;
    }
    if (plan.languageOverride)
        bytes += stringBytesAtMost(plan.languageOverride->identifier);
    const auto rangesBytes = [](const std::optional<SourceRanges>& list) {
        // An absent list has no key in the text and so adds nothing; a present but empty one still
        // needs its key and brackets.
        return list ? 32 + rangeBytes * list->size() : 0;
    };
    for (const SourcePage& page : plan.sourcePages) {
        bytes += pageFieldBytes + stringBytesAtMost(page.canonicalText) + qualityBytesAtMost(page.quality);
        bytes += rangesBytes(page.narrationOmissionRanges) + rangesBytes(page.genericImageLabelRanges)
            + rangesBytes(page.chapterOrdinalRanges) + rangesBytes(page.footnoteRanges)
            + rangesBytes(page.blockReadingOrder) + rangesBytes(page.blockContinuationRanges)
            + rangesBytes(page.raisedRanges);
        if (page.textBlocks)
            bytes += 32 + blockBytes * page.textBlocks->size();
    }
    for (const ReadingSegment& segment : plan.segments) {
        bytes += segmentFieldBytes + stringBytesAtMost(segment.id) + stringBytesAtMost(segment.sourceText)
            + stringBytesAtMost(segment.spokenText);
        for (const NormalizationAction& action : segment.actions)
            bytes +=
                actionFieldBytes + stringBytesAtMost(action.originalText) + stringBytesAtMost(action.replacementText);
    }
    for (const SkippedSource& skip : plan.skips)
        bytes += skipFieldBytes + stringBytesAtMost(skip.id) + stringBytesAtMost(skip.sourceText);
    for (const DocumentQualityWarning& warning : plan.warnings)
        bytes += warningBytesAtMost(warning);
    return bytes;
}

namespace {

// The keys in the order Qt's writer sorts them; the optional lists only when present.
void writePage(PlanWriter& out, const SourcePage& page)
{
    // Optional lists may come before the first required key, so the opening brace is written by
    // whichever member turns out to be first, and later ones get a comma.
    bool first = true;
    const auto member = [&](const char* name) {
        out.raw(first ? "{" : ",");
        first = false;
        out.key(name);
    };
    const auto optionalRanges = [&](const char* name, const std::optional<SourceRanges>& list) {
        // Only an absent list is left out. An empty one is written as [], which keeps the two
        // apart when the page is read back.
        if (!list)
            return;
        member(name);
        out.ranges(*list);
    };
    optionalRanges("blockContinuationRanges", page.blockContinuationRanges);
    optionalRanges("blockReadingOrder", page.blockReadingOrder);
    member("canonicalText");
    out.string(page.canonicalText);
    optionalRanges("chapterOrdinalRanges", page.chapterOrdinalRanges);
    member("documentID");
    out.uuid(page.documentID);
    optionalRanges("footnoteRanges", page.footnoteRanges);
    optionalRanges("genericImageLabelRanges", page.genericImageLabelRanges);
    member("globalUTF16Range");
    out.range(page.globalUTF16Range);
    optionalRanges("narrationOmissionRanges", page.narrationOmissionRanges);
    member("pageIndex");
    out.integer(page.pageIndex);
    member("quality");
    out.value(toJson(page.quality));
    optionalRanges("raisedRanges", page.raisedRanges);
    if (page.textBlocks) {
        member("textBlocks");
        out.raw("[");
        for (qsizetype i = 0; i < page.textBlocks->size(); ++i) {
            const SourceTextBlock& block = page.textBlocks->at(i);
            out.raw(i == 0 ? "{" : ",{");
            out.key("role");
            out.string(jsonName(block.role));
            out.raw(",");
            out.key("sourceRange");
            out.range(block.sourceRange);
            out.raw("}");
        }
        out.raw("]");
    }
    out.raw("}");
}

// Here the callback takes just the item and writes to `out` by itself. The loop ends early once
// the piece writer has failed; the closing bracket added after that is discarded with the rest.
template<class T, class Write>
void writeList(PlanWriter& out, const QList<T>& list, Write&& write)
{
    out.raw("[");
    for (qsizetype i = 0; i < list.size() && !out.failed(); ++i) {
        if (i > 0)
            out.raw(",");
        write(list.at(i));
        out.passOnFullPiece();
    }
    out.raw("]");
}

// Text units of the run of list items one worker encodes: a few hundred kilobytes of text.
constexpr qint64 listRunUnits = 65536;
// What an item's fields and punctuation weigh in those units.
constexpr qint64 listItemUnits = 128;

// The buffers runs are encoded into, given back once written: memory touched for the first time
// costs more than encoding into it, so a few buffers serve every run.
class RunBuffers {
public:
    QByteArray take()
    {
        const std::lock_guard lock(m_mutex);
        // An empty array makes the PlanWriter constructor allocate, so the pool fills only as
        // buffers are given back.
        if (m_free.empty())
            return {};
        QByteArray buffer = std::move(m_free.back());
        m_free.pop_back();
        return buffer;
    }
    void giveBack(QByteArray buffer)
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(buffer));
    }

private:
    // Workers take buffers while finished ones are being returned, so both calls lock it.
    std::mutex m_mutex;
    std::vector<QByteArray> m_free;
};

// A streamed list whose items are encoded on workers, a run of neighbours each, and handed on in
// order: the text is the one writeList gives, and the file no longer waits for one thread to
// encode tens of megabytes. `units` weighs an item by its text.
template<class T, class Write, class Units>
void writeListInRuns(PlanWriter& out, const QList<T>& list, Write write, Units units)
{
    // Text held in memory is encoded in place, with no runs to copy together. passOnWith below
    // also depends on there being a piece writer.
    if (!out.streams()) {
        writeList(out, list, [&](const T& item) { write(out, item); });
        return;
    }
    std::vector<qsizetype> runStarts;
    std::vector<qint64> runUnits;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A run closes once it has reached 65,536 units. Items with 672 units of text weigh 800
        // each, so a run takes 82 of them (65,600) and the next begins at index 82. A very long
        // item can carry a run far past the mark.
        if (runUnits.empty() || runUnits.back() >= listRunUnits) {
            runStarts.push_back(i);
            runUnits.push_back(0);
        }
        runUnits.back() += listItemUnits + units(list.at(i));
    }
    // An end mark, so that run r covers runStarts[r] up to runStarts[r + 1], the last run too. An
    // empty list has this entry alone and no runs, and is written as [].
    runStarts.push_back(list.size());

    out.raw("[");
    RunBuffers buffers;
    ParallelOptions parallel;
    // Runs waiting for the file stay few: together a few megabytes.
    parallel.window = 2 * qsizetype(std::max(parallel.workers, 1));
    forEachInOrder(
        qsizetype(runUnits.size()), parallel,
        [&](qsizetype run) {
            // Mostly ASCII: about a byte a unit, and the buffer grows for a run that needs more.
            PlanWriter piece(buffers.take(), 2 * runUnits[size_t(run)]);
            for (qsizetype i = runStarts[size_t(run)]; i < runStarts[size_t(run) + 1]; ++i) {
                // Tested against the index in the whole list, not in the run: the first item of a
                // later run brings its own comma, and the runs join with nothing between them.
                if (i > 0)
                    piece.raw(",");
                write(piece, list.at(i));
            }
            return piece.take();
        },
        [&](qsizetype, QByteArray&& bytes) {
            // The bytes are handed on before the buffer goes back to the pool, where another
            // worker could start overwriting them.
            out.passOnWith(bytes);
            buffers.giveBack(std::move(bytes));
            // False from the first write failure on; runs that still arrive after that are dropped
            // by passOnWith.
            return !out.failed();
        });
    out.raw("]");
}

// The keys are in sorted order with the optional ones left out when absent. Required keys follow
// the optional ones, so each of those can end with its comma.
void writePlan(PlanWriter& out, const ReadingPlan& plan)
{
    out.raw("{");
    out.key("documentID");
    out.uuid(plan.documentID);
    out.raw(",");
    out.key("extractionVersion");
    out.integer(plan.extractionVersion);
    out.raw(",");
    if (plan.languageMetadata) {
        out.key("languageMetadata");
        out.value(toJson(*plan.languageMetadata));
        out.raw(",");
    }
    if (plan.languageOverride) {
        out.key("languageOverride");
        out.value(toJson(*plan.languageOverride));
        out.raw(",");
    }
    out.key("planVersion");
    out.integer(plan.planVersion);
    out.raw(",");
    out.key("quality");
    out.value(toJson(plan.quality));
    out.raw(",");
    out.key("segments");
    // The weight leaves out the actions. It only decides where runs are cut and how large a buffer
    // starts, and a run with many actions grows its buffer.
    writeListInRuns(out, plan.segments, writeSegment, [](const ReadingSegment& segment) {
        return qint64(segment.id.size() + segment.sourceText.size() + segment.spokenText.size());
    });
    out.raw(",");
    out.key("skips");
    // Skips and warnings are encoded on the calling thread, straight into `out`, which passes on a
    // piece between items when it is full.
    writeList(out, plan.skips, [&](const SkippedSource& skip) { writeSkip(out, skip); });
    out.raw(",");
    out.key("sourcePages");
    writeListInRuns(out, plan.sourcePages, writePage,
                    [](const SourcePage& page) { return qint64(page.canonicalText.size()); });
    out.raw(",");
    out.key("warnings");
    writeList(out, plan.warnings, [&](const DocumentQualityWarning& warning) { out.value(toJson(warning)); });
    out.raw("}");
}

} // namespace

// To be called before writeReadingPlan, which has no check of its own. writeReadingPlanCache does
// so before it begins the file, so a plan that cannot be written leaves the old cache in place.
Status<JsonError> checkReadingPlanWritable(const ReadingPlan& plan)
{
    if (auto error = firstNonFiniteNumber(plan))
        return fail(std::move(*error));
    return success();
}

// Returns the first failure of `write`, wherever it occurred. finish() also sends the last part,
// which is shorter than a piece and would otherwise stay in the buffer.
Status<SafeFileError> writeReadingPlan(const ReadingPlan& plan, const FilePieceWriter& write)
{
    PlanWriter out(write);
    writePlan(out, plan);
    return out.finish();
}

Result<QByteArray, JsonError> encodeReadingPlan(const ReadingPlan& plan)
{
    if (auto checked = checkReadingPlanWritable(plan); !checked)
        return checked.failure();
    // Sized after the check and for the largest possible text, so the buffer is normally longer
    // than the result; take() cuts it to what was written.
    PlanWriter out(readingPlanBytesAtMost(plan));
    writePlan(out, plan);
    return out.take();
}

Result<ReadingPlan, JsonError> decodeReadingPlan(QByteArrayView bytes)
{
    JsonStreamReader reader(bytes);
    // An empty result carries no reason, so the same bytes are then decoded from the start by the
    // coders, which can name the path and kind of an error.
    if (std::optional<ReadingPlan> plan = streamReadingPlan(reader, bytes.size()))
        return std::move(*plan);
    return decodeJson<ReadingPlan>(bytes);
}

// Writing and reading both get the name here, so changing it leaves existing caches unfound.
QString readingPlanCacheFileName(const QUuid& documentID)
{
    return uuidText(documentID) + QStringLiteral(".reading.json");
}

} // namespace lumavoce
