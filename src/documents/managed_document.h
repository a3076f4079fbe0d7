#pragma once

// The library's managed copy of an imported file.

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace lumavoce {

enum class ManagedDocumentKind { pdf, epub, other };

// The name of the note (foundation/file_note.h) in which a managed copy keeps the title its import
// gave it, so that a library rebuilt from the copies names each book as its import did.
inline constexpr const char* managedCopyTitleNote = "lumavoce.title";

struct ManagedDocument {
    QUuid id;
    QString displayName;
    // The managed file: the lower-case id with the extension "pdf" or "epub".
    QUrl localURL;
    QDateTime importedAt;
    qint64 fileSizeBytes = 0;

    // From the lower-cased extension of localURL's last path component.
    ManagedDocumentKind kind() const;

    bool operator==(const ManagedDocument&) const = default;
};

size_t qHash(const ManagedDocument& document, size_t seed = 0) noexcept;

// The extension of a URL's last path component exactly as written (empty when none): the
// text after the last "." of the file name, unless that dot starts the name.
QString pathExtension(const QUrl& url);

} // namespace lumavoce
