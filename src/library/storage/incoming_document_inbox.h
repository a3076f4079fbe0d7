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
        unsafeFile, // a folder or lock file of the inbox is not what the inbox made
    };

    QString directory;

    bool operator==(const IncomingDocumentInbox&) const = default;
};

} // namespace lumavoce
