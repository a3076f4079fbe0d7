#pragma once

// Reads a managed PDF copy the one safe way (no link, FIFO or second hard link, size capped)
// and sorts the refusals into the two answers callers give: nothing there, or a file that
// cannot be the document. Shared by the extractor and the reader's presentation builder.

#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QByteArray>
#include <QString>

namespace lumavoce {

enum class PDFFileReadFailure {
    fileMissing,     // nothing at the path (or a file where a folder should be on the way)
    corruptDocument, // a link, not a regular file, a second hard link, too large, unreadable
};

// With `identity`, also gives the identity of the file the bytes came from.
Result<QByteArray, PDFFileReadFailure> readPdfFileBytes(const QString& path, qint64 maximumBytes,
                                                        FileIdentity* identity = nullptr);

} // namespace lumavoce
