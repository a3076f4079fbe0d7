/*
 * Builds import errors, turns them into sentences for the user and compares them. The factories
 * set the kind and only the payload that belongs to it; message() and the comparison then switch
 * on the kind to decide which payload matters. The file extension is stored raw and filtered only
 * when the sentence is made, so equality still sees the exact text.
 */
#include "documents/document_import_error.h"

#include <QChar>

namespace lumavoce {

namespace {

// The extension comes from a file name the user chose: control and format characters could
// reorder or hide the sentence around it, and a long one could swamp it.
constexpr qsizetype maximumShownExtensionLength = 32;

// Copies the extension scalar by scalar and leaves out control characters, format characters and
// unpaired surrogates. A "pdf" with U+202E hidden after its "p" is shown as plain "pdf".
QString shownExtension(const QString& raw)
{
    QString shown;
    qsizetype scalars = 0;
    // The limit counts scalars that were kept, so dropped ones do not use it up, and a surrogate
    // pair counts once and is never cut in half.
    for (qsizetype index = 0; index < raw.size() && scalars < maximumShownExtensionLength;) {
        const qsizetype start = index;
        char32_t scalar = raw[index++].unicode();
        // A high surrogate takes the next unit with it only when that is a low one; otherwise it
        // stays alone and is dropped by its category below.
        if (QChar::isHighSurrogate(scalar) && index < raw.size() && raw[index].isLowSurrogate())
            scalar = QChar::surrogateToUcs4(raw[start], raw[index++]);
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate)
            continue;
        // Copies the original units from `start`, which are two for a surrogate pair.
        shown += raw.sliced(start, index - start);
        ++scalars;
    }
    return shown;
}

} // namespace

DocumentImportError DocumentImportError::unsupportedFileType(const QString& extension)
{
    DocumentImportError error;
    error.kind = Kind::unsupportedFileType;
    error.fileExtension = extension;
    return error;
}

DocumentImportError DocumentImportError::fileTooLarge(qint64 actualBytes, qint64 maximumBytes)
{
    DocumentImportError error;
    error.kind = Kind::fileTooLarge;
    error.actualBytes = actualBytes;
    error.maximumBytes = maximumBytes;
    return error;
}

// Leaves the payload fields at their defaults, so the two kinds with a payload are better made by
// their own factories: message() would otherwise show an unknown extension or zero bytes.
DocumentImportError DocumentImportError::of(Kind kind)
{
    DocumentImportError error;
    error.kind = kind;
    return error;
}

QString DocumentImportError::message() const
{
    switch (kind) {
    case Kind::unsupportedFileType: {
        QString extension = shownExtension(fileExtension);
        // Covers a file without an extension as well as one whose extension held nothing that may
        // be shown.
        if (extension.isEmpty())
            extension = QStringLiteral("unknown");
        // The extension is joined on and not put in through arg(), so a "%1" inside it appears
        // literally.
        return QStringLiteral("Lumavoce supports PDF and EPUB files, not .") + extension + QStringLiteral(" files.");
    }
    case Kind::fileTooLarge:
        // Each arg() fills the lowest-numbered marker left, so the actual size must come before
        // the limit.
        return QStringLiteral("The document is too large to import safely (%1 bytes; limit %2 bytes).")
            .arg(actualBytes)
            .arg(maximumBytes);
    case Kind::sourceMustBeAFileURL:
        return QStringLiteral("Choose a PDF or EPUB stored on this computer.");
    case Kind::inaccessibleSource:
        return QStringLiteral(
            "The selected file could not be accessed. Try downloading it to this computer and opening it again.");
    case Kind::sourceIsNotARegularFile:
        return QStringLiteral("The selected item is not a regular file.");
    case Kind::symbolicLinksAreNotSupported:
        return QStringLiteral("Linked files cannot be imported. Choose the original document.");
    case Kind::emptyFile:
        return QStringLiteral("The selected document is empty.");
    case Kind::invalidPDFSignature:
        return QStringLiteral("The selected file does not appear to be a valid PDF.");
    case Kind::invalidEPUBSignature:
        return QStringLiteral("The selected file does not appear to be a valid EPUB.");
    case Kind::destinationAlreadyExists:
        return QStringLiteral("A managed copy already exists for this document.");
    case Kind::unableToCreateStorage:
        return QStringLiteral(
            "Lumavoce could not prepare protected document storage. Check available storage and try again.");
    case Kind::unableToCopy:
        return QStringLiteral(
            "Lumavoce could not make a managed copy of the document. Check available storage and try again.");
    case Kind::invalidRemovalTarget:
        return QStringLiteral("Lumavoce refused to remove a file outside managed document storage.");
    case Kind::unableToRemove:
        return QStringLiteral("The managed document could not be removed. Try again.");
    }
    // Reached only when `kind` holds a value outside the enumeration. The switch has no default,
    // so a compiler can warn when a new kind lacks a sentence.
    return {};
}

bool DocumentImportError::operator==(const DocumentImportError& other) const
{
    if (kind != other.kind)
        return false;
    // Only the payload of the shared kind is compared; leftover values in the other fields do not
    // make two errors differ. A new kind with a payload needs its own case here, or the default
    // would call any two of them equal.
    switch (kind) {
    case Kind::unsupportedFileType:
        return fileExtension == other.fileExtension;
    case Kind::fileTooLarge:
        return actualBytes == other.actualBytes && maximumBytes == other.maximumBytes;
    default:
        return true;
    }
}

} // namespace lumavoce
