/*
 * Converts highlights and their envelope to JSON values and back, field by field. Decoding runs
 * through one JsonObjectReader per object, which is tested before the steps that depend on earlier
 * fields and again before the result is returned, so a half-read highlight never leaves here. The
 * envelope hands its list to the generic list coder, which comes back to the single-highlight
 * coder for the elements.
 */
#include "reader/highlights/reader_highlight.h"

#include "foundation/reference_date.h"

#include <QHash>

#include <limits>

namespace lumavoce {

// The time is hashed as milliseconds since the epoch because QDateTime equality compares instants:
// two equal times written in different zones must give the same hash.
size_t qHash(const ReaderHighlight& highlight, size_t seed) noexcept
{
    return qHashMulti(seed, highlight.id, highlight.documentID, highlight.pageIndex, highlight.sourceRange,
                      highlight.sourceText, highlight.createdAt.toMSecsSinceEpoch());
}

namespace {

QJsonValue encodeRange(const SourceRange& range)
{
    return QJsonObject{{QStringLiteral("location"), range.location}, {QStringLiteral("length"), range.length}};
}

// The range is tested only once both numbers have been read, since a missing one leaves nothing
// meaningful to test. A bad combination is reported at the length key, whichever number caused it.
Result<SourceRange, JsonError> decodeRange(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    SourceRange range{read.required<qint64>(u"location"), read.required<qint64>(u"length")};
    if (read && !range.isValid())
        read.refuse(u"length", JsonError::Kind::outOfRange,
                    QStringLiteral("Invalid or overflowing UTF-16 source range."));
    if (!read)
        return fail(read.error());
    return range;
}

} // namespace

QJsonValue JsonCoder<ReaderHighlight>::encode(const ReaderHighlight& highlight)
{
    QJsonObject object;
    insertJson(object, u"id", highlight.id);
    insertJson(object, u"documentID", highlight.documentID);
    insertJson(object, u"pageIndex", highlight.pageIndex);
    object.insert(u"sourceRange", encodeRange(highlight.sourceRange));
    insertJson(object, u"sourceText", highlight.sourceText);
    insertJson(object, u"createdAt", secondsSinceReferenceDate(highlight.createdAt));
    return object;
}

Result<ReaderHighlight, JsonError> JsonCoder<ReaderHighlight>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderHighlight highlight;
    highlight.id = read.required<QUuid>(u"id");
    highlight.documentID = read.required<QUuid>(u"documentID");
    highlight.pageIndex = read.required<qint64>(u"pageIndex");
    // The range is decoded by the local helper, so its path is built by hand to make errors point
    // inside "sourceRange". An absent key and an explicit null both count as a missing key.
    if (read) {
        const QJsonValue range = read.object().value(u"sourceRange");
        const JsonPath at = path.key(u"sourceRange");
        if (range.isUndefined() || range.isNull()) {
            read.refuse(makeJsonError(JsonError::Kind::missingKey, at));
        } else if (auto decoded = decodeRange(range, at)) {
            highlight.sourceRange = *decoded;
        } else {
            read.refuse(decoded.error());
        }
    }
    highlight.sourceText = read.required<QString>(u"sourceText");
    const double createdAt = read.required<double>(u"createdAt");
    // Converted only when all fields were read, so a failed number is not taken for a time. A
    // value of 86400 is one day after the reference date.
    if (read) {
        if (auto time = dateFromSecondsSinceReferenceDate(createdAt))
            highlight.createdAt = *time;
        else
            read.refuse(u"createdAt", JsonError::Kind::outOfRange, QStringLiteral("not a point in time"));
    }
    if (!read)
        return fail(read.error());
    return highlight;
}

QJsonValue JsonCoder<ReaderHighlightEnvelope>::encode(const ReaderHighlightEnvelope& envelope)
{
    QJsonObject object;
    insertJson(object, u"version", envelope.version);
    insertJson(object, u"documentID", envelope.documentID);
    insertJson(object, u"highlights", envelope.highlights);
    return object;
}

// Checks form only: version, matching book ids and duplicate highlights are judged by the store
// after decoding.
Result<ReaderHighlightEnvelope, JsonError> JsonCoder<ReaderHighlightEnvelope>::decode(const QJsonValue& value,
                                                                                      const JsonPath& path)
{
    JsonObjectReader read(value, path);
    ReaderHighlightEnvelope envelope;
    envelope.version = read.required<qint64>(u"version");
    envelope.documentID = read.required<QUuid>(u"documentID");
    envelope.highlights = read.required<QList<ReaderHighlight>>(u"highlights");
    if (!read)
        return fail(read.error());
    return envelope;
}

} // namespace lumavoce
