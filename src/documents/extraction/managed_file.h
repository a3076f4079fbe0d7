#pragma once

// Whether a managed copy on disk is the file the library recorded: named after the book's
// identifier with a lower-case "pdf" or "epub" extension, recorded as 1 to 104857600 bytes,
// and on disk a regular file (not a link) with a single hard link and exactly that size.
//
// The check and the read go through one descriptor: `readValidManagedFile` opens the file
// once, checks that descriptor and reads the very same bytes, so nothing can be swapped in
// between. `isValidManagedFile` answers the question without reading the contents.
// Both block; both may run on any thread.

#include "documents/managed_document.h"

#include <QByteArray>

#include <optional>

namespace lumavoce {

inline constexpr qint64 maximumManagedFileBytes = 104857600;

bool isValidManagedFile(const ManagedDocument& document);

// The file's bytes when the managed copy passes every check; nothing otherwise.
std::optional<QByteArray> readValidManagedFile(const ManagedDocument& document);

} // namespace lumavoce
