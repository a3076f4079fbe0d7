#pragma once

// Failures that reach the user while a book is brought into the library: raised by the import
// as it checks, copies and removes managed files, and by the document extractor for a file of an
// unsupported kind. Each case has one fixed English sentence as its message.

#include <QString>

namespace lumavoce {

struct DocumentImportError {
    enum class Kind {
        unsupportedFileType,
        fileTooLarge,
        sourceMustBeAFileURL,
        inaccessibleSource,
        sourceIsNotARegularFile,
        symbolicLinksAreNotSupported,
        emptyFile,
        invalidPDFSignature,
        invalidEPUBSignature,
        destinationAlreadyExists,
        unableToCreateStorage,
        unableToCopy,
        invalidRemovalTarget,
        unableToRemove,
    };

    Kind kind = Kind::unsupportedFileType;
    // unsupportedFileType: the file's extension exactly as written (raw, unfiltered).
    QString fileExtension;
    // fileTooLarge.
    qint64 actualBytes = 0;
    qint64 maximumBytes = 0;

    static DocumentImportError unsupportedFileType(const QString& extension);
    static DocumentImportError fileTooLarge(qint64 actualBytes, qint64 maximumBytes);
    // Any case without payload.
    static DocumentImportError of(Kind kind);

    // The user-facing sentence.
    QString message() const;

    // Same case with equal payloads.
    bool operator==(const DocumentImportError& other) const;
};

} // namespace lumavoce
