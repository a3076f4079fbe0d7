/*
 * Converts an inbox entry to and from the JSON object stored as its description. Both directions
 * must keep the same keys and the same time base, or a stored entry would not decode to the one
 * written.
 */
#include "library/inbox/inbox_entry_coding.h"

#include "foundation/reference_date.h"

namespace lumavoce {

QJsonValue JsonCoder<IncomingDocumentInbox::Entry>::encode(const IncomingDocumentInbox::Entry& entry)
{
    QJsonObject object;
    insertJson(object, u"id", entry.id);
    insertJson(object, u"filename", entry.filename);
    insertJson(object, u"fileExtension", entry.fileExtension);
    insertJson(object, u"byteCount", entry.byteCount);
    insertJson(object, u"sha256", entry.sha256);
    insertJson(object, u"createdAt", secondsSinceReferenceDate(entry.createdAt));
    insertJson(object, u"lastError", entry.lastError);
    return object;
}

Result<IncomingDocumentInbox::Entry, JsonError> JsonCoder<IncomingDocumentInbox::Entry>::decode(const QJsonValue& value,
                                                                                                const JsonPath& path)
{
    JsonObjectReader read(value, path);
    IncomingDocumentInbox::Entry entry;
    entry.id = read.required<QUuid>(u"id");
    entry.filename = read.required<QString>(u"filename");
    entry.fileExtension = read.required<QString>(u"fileExtension");
    entry.byteCount = read.required<qint64>(u"byteCount");
    entry.sha256 = read.required<QString>(u"sha256");
    const double seconds = read.required<double>(u"createdAt");
    entry.lastError = read.optional<QString>(u"lastError");
    // The reader keeps its error while the fields above are read in a row, so none of their values
    // may be used before this check.
    if (!read)
        return fail(read.error());
    // A valid JSON number can still lie outside the range of dates, and is then reported at the
    // path of its key.
    const auto createdAt = dateFromSecondsSinceReferenceDate(seconds);
    if (!createdAt)
        return fail(makeJsonError(JsonError::Kind::outOfRange, path.key(u"createdAt")));
    entry.createdAt = *createdAt;
    return entry;
}

} // namespace lumavoce
