/*
 * Reads a file through the size-capped reader, folds that reader's error kinds into two failures,
 * and moves the bytes out to the caller.
 */
#include "documents/pdf/pdf_file_read.h"

namespace lumavoce {

Result<QByteArray, PDFFileReadFailure> readPdfFileBytes(const QString& path, qint64 maximumBytes,
                                                        FileIdentity* identity)
{
    FileReadOptions options;
    options.maxBytes = maximumBytes;
    auto contents = readFile(path, options);
    if (!contents) {
        const SafeFileError::Kind reason = contents.error().kind;
        if (reason == SafeFileError::Kind::notFound || reason == SafeFileError::Kind::notDirectory)
            return fail(PDFFileReadFailure::fileMissing);
        return fail(PDFFileReadFailure::corruptDocument);
    }
    // Written only on success, so a failed read leaves the caller's identity as it was.
    if (identity)
        *identity = contents->identity;
    return std::move(contents->bytes);
}

} // namespace lumavoce
