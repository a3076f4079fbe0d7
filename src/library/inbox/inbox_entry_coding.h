#pragma once

// "entry.json": an inbox entry as a compact JSON object with "id" (upper-case UUID text),
// "filename", "fileExtension", "byteCount", "sha256", "createdAt" (seconds since 2001-01-01 UTC)
// and "lastError" (left out while the entry waits). Readers ignore other keys and read a null
// "lastError" as absent.

#include "foundation/json.h"
#include "library/storage/incoming_document_inbox.h"

namespace lumavoce {

template<>
struct JsonCoder<IncomingDocumentInbox::Entry> {
    static QJsonValue encode(const IncomingDocumentInbox::Entry& entry);
    static Result<IncomingDocumentInbox::Entry, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

} // namespace lumavoce
