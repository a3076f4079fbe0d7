#pragma once

// What an inbox operation can fail with: the inbox's own refusal, a file-system error, or the
// JSON reader's error for a description that is not valid JSON. The last two pass through
// unchanged; callers choose the texts shown for them.

#include "foundation/json.h"
#include "foundation/safe_file.h"
#include "library/storage/incoming_document_inbox.h"

#include <optional>
#include <variant>

namespace lumavoce {

using InboxError = IncomingDocumentInbox::InboxError;
using InboxFailure = std::variant<InboxError, SafeFileError, JsonError>;

// The inbox refusal held by `failure`, if it is one.
inline std::optional<InboxError> inboxErrorOf(const InboxFailure& failure)
{
    if (const auto* error = std::get_if<InboxError>(&failure))
        return *error;
    return std::nullopt;
}

} // namespace lumavoce
