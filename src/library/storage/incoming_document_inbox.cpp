/*
 * Gives the user's sentence for an inbox refusal.
 */
#include "library/storage/incoming_document_inbox.h"

namespace lumavoce {

QString IncomingDocumentInbox::message(InboxError error)
{
    switch (error) {
    case InboxError::unavailable:
        return QStringLiteral("Shared storage is unavailable. Open Lumavoce and use Import PDF or EPUB.");
    case InboxError::unsafeFile:
        return QStringLiteral("This file cannot be safely copied. Choose an ordinary PDF or EPUB file.");
    case InboxError::unsupported:
        return QStringLiteral("Only PDF documents and EPUB books can be added.");
    case InboxError::tooLarge:
        // The limit is spelled out in the text, so a change to importFileSizeLimit has to be
        // repeated here.
        return QStringLiteral("This file is empty or exceeds the 100 MB import limit.");
    case InboxError::full:
        return QStringLiteral("The import inbox is full. Open Lumavoce to finish or review pending imports.");
    case InboxError::invalid:
        return QStringLiteral("The file contents do not match a PDF or EPUB.");
    case InboxError::corrupt:
        return QStringLiteral("A pending copy could not be verified. The original file is unchanged.");
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // a new InboxError; a value outside the enumeration gives a null string.
    return {};
}

} // namespace lumavoce
