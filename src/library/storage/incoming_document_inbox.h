#pragma once

// The crash-safe import inbox, as the values the store keeps: where an inbox lives and what one
// of its entries records. The inbox's own operations build on these.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace lumavoce {

struct IncomingDocumentInbox {
    // One staged file.
    struct Entry {
        QUuid id;
        QString filename;
        QString fileExtension;
        qint64 byteCount = 0;
        QString sha256; // lower-case hexadecimal
        QDateTime createdAt;
        std::optional<QString> lastError;

        bool operator==(const Entry&) const = default;
    };

    enum class InboxError {
        unavailable, // a shared inbox that this build cannot reach
        unsafeFile,  // not an ordinary file, or a folder or lock file the inbox did not make
        unsupported, // neither a PDF nor an EPUB by extension
        tooLarge,    // empty, over the size limit, or grew while copied
        full,        // too many entries or bytes waiting
        invalid,     // the first bytes are not the signature of the kind
        corrupt,     // a copy or description that fails its checks, or a foreign item
    };

    // The sentence shown for the error.
    static QString message(InboxError error);

    QString directory;

    bool operator==(const IncomingDocumentInbox&) const = default;
};

} // namespace lumavoce
