#pragma once

// The title a document gives itself: a PDF's Title attribute or an EPUB's first title in its
// package metadata, on one line. None when the document gives none, or it is missing, damaged,
// protected or hostile. Blocking: reads the whole copy (a PDF) or its package document (an EPUB).
// Safe from any thread.

#include <QString>

#include <optional>

namespace lumavoce {

// The document at `path`, a file named ".pdf" or ".epub" that the caller owns.
std::optional<QString> documentOwnTitle(const QString& path);

} // namespace lumavoce
