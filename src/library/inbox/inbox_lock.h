#pragma once

// Inbox work under the inbox folder's lock, so that two processes never change one entry at once.

#include "foundation/result.h"
#include "library/inbox/inbox_failure.h"
#include "library/storage/incoming_document_inbox.h"
#include "library/storage/managed_storage.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace lumavoce {

// Why an inbox operation run under the inbox's lock failed: the lock or the operation.
using InboxAccessError = std::variant<ManagedLockError, InboxFailure>;

// Runs `body(root)`, which gives a Result, under the inbox's folder lock, and flattens the two
// ways it can fail into one.
template<class Body>
auto underInboxLock(const IncomingDocumentInbox& inbox, Body&& body)
    -> Result<typename std::invoke_result_t<Body, const QString&>::value_type, InboxAccessError>
{
    auto locked = withLockedManagedPath(inbox.directory, std::forward<Body>(body));
    if (!locked)
        return fail(InboxAccessError(locked.error()));
    if (!*locked)
        return fail(InboxAccessError(locked->error()));
    return std::move(**locked);
}

} // namespace lumavoce
