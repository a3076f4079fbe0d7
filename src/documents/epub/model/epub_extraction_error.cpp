#include "documents/epub/model/epub_extraction_error.h"

namespace lumavoce {

namespace {
using Kind = EPUBExtractionError::Kind;
} // namespace

// The factories fill only the payload fields of their case, so that two errors compare equal
// exactly when case and payload agree.

EPUBExtractionError EPUBExtractionError::archiveTooLarge(qint64 actualBytes, qint64 maximumBytes)
{
    EPUBExtractionError error(Kind::archiveTooLarge);
    error.m_actual = actualBytes;
    error.m_maximum = maximumBytes;
    return error;
}

EPUBExtractionError EPUBExtractionError::unsupportedCompression(quint16 method)
{
    EPUBExtractionError error(Kind::unsupportedCompression);
    error.m_method = method;
    return error;
}

EPUBExtractionError EPUBExtractionError::tooManyEntries(qint64 actual, qint64 maximum)
{
    EPUBExtractionError error(Kind::tooManyEntries);
    error.m_actual = actual;
    error.m_maximum = maximum;
    return error;
}

EPUBExtractionError EPUBExtractionError::unsafeArchivePath(const QString& name)
{
    EPUBExtractionError error(Kind::unsafeArchivePath);
    error.m_text = name;
    return error;
}

EPUBExtractionError EPUBExtractionError::duplicateArchivePath(const QString& path)
{
    EPUBExtractionError error(Kind::duplicateArchivePath);
    error.m_text = path;
    return error;
}

EPUBExtractionError EPUBExtractionError::unsupportedArchiveEntryType(const QString& path)
{
    EPUBExtractionError error(Kind::unsupportedArchiveEntryType);
    error.m_text = path;
    return error;
}

EPUBExtractionError EPUBExtractionError::compressedEntryTooLarge(const QString& path, qint64 actualBytes,
                                                                 qint64 maximumBytes)
{
    EPUBExtractionError error(Kind::compressedEntryTooLarge);
    error.m_text = path;
    error.m_actual = actualBytes;
    error.m_maximum = maximumBytes;
    return error;
}

EPUBExtractionError EPUBExtractionError::expandedEntryTooLarge(const QString& path, qint64 actualBytes,
                                                               qint64 maximumBytes)
{
    EPUBExtractionError error(Kind::expandedEntryTooLarge);
    error.m_text = path;
    error.m_actual = actualBytes;
    error.m_maximum = maximumBytes;
    return error;
}

EPUBExtractionError EPUBExtractionError::expandedArchiveTooLarge(qint64 actualBytes, qint64 maximumBytes)
{
    EPUBExtractionError error(Kind::expandedArchiveTooLarge);
    error.m_actual = actualBytes;
    error.m_maximum = maximumBytes;
    return error;
}

EPUBExtractionError EPUBExtractionError::suspiciousCompressionRatio(const QString& path)
{
    EPUBExtractionError error(Kind::suspiciousCompressionRatio);
    error.m_text = path;
    return error;
}

EPUBExtractionError EPUBExtractionError::archiveEntrySizeMismatch(const QString& path)
{
    EPUBExtractionError error(Kind::archiveEntrySizeMismatch);
    error.m_text = path;
    return error;
}

EPUBExtractionError EPUBExtractionError::archiveEntryChecksumMismatch(const QString& path)
{
    EPUBExtractionError error(Kind::archiveEntryChecksumMismatch);
    error.m_text = path;
    return error;
}

EPUBExtractionError EPUBExtractionError::missingPackageDocument(const QString& path)
{
    EPUBExtractionError error(Kind::missingPackageDocument);
    error.m_text = path;
    return error;
}

EPUBExtractionError EPUBExtractionError::tooManySpineItems(qint64 actual, qint64 maximum)
{
    EPUBExtractionError error(Kind::tooManySpineItems);
    error.m_actual = actual;
    error.m_maximum = maximum;
    return error;
}

EPUBExtractionError EPUBExtractionError::missingSpineResource(const QString& pathOrIdref)
{
    EPUBExtractionError error(Kind::missingSpineResource);
    error.m_text = pathOrIdref;
    return error;
}

EPUBExtractionError EPUBExtractionError::unsupportedSpineResource(const QString& path, const QString& mediaType)
{
    EPUBExtractionError error(Kind::unsupportedSpineResource);
    error.m_text = path;
    error.m_mediaType = mediaType;
    return error;
}

EPUBExtractionError EPUBExtractionError::invalidXHTML(const QString& path)
{
    EPUBExtractionError error(Kind::invalidXHTML);
    error.m_text = path;
    return error;
}

EPUBExtractionError EPUBExtractionError::extractedTextTooLarge(qint64 actualUTF16Units, qint64 maximumUTF16Units)
{
    EPUBExtractionError error(Kind::extractedTextTooLarge);
    error.m_actual = actualUTF16Units;
    error.m_maximum = maximumUTF16Units;
    return error;
}

EPUBExtractionError EPUBExtractionError::coverTooLarge(qint64 actualBytes, qint64 maximumBytes)
{
    EPUBExtractionError error(Kind::coverTooLarge);
    error.m_actual = actualBytes;
    error.m_maximum = maximumBytes;
    return error;
}

QString EPUBExtractionError::message() const
{
    static const QString notValid = QStringLiteral("This file is not a valid supported EPUB.");
    static const QString safetyLimit = QStringLiteral("This EPUB exceeds a safety limit and was not opened.");
    static const QString unsafeEntry = QStringLiteral("This EPUB contains an unsafe or unsupported archive entry.");
    static const QString protectedBook = QStringLiteral("Encrypted or DRM-protected EPUBs are not supported.");

    switch (m_kind) {
    case Kind::archiveTooLarge:
        return QStringLiteral("The EPUB is too large to open safely (%1 bytes; limit %2 bytes).")
            .arg(m_actual)
            .arg(m_maximum);
    case Kind::unsupportedCompression:
        return QStringLiteral("This EPUB uses an unsupported ZIP compression method.");
    case Kind::tooManyEntries:
    case Kind::compressedEntryTooLarge:
    case Kind::expandedEntryTooLarge:
    case Kind::expandedArchiveTooLarge:
    case Kind::suspiciousCompressionRatio:
    case Kind::tooManySpineItems:
    case Kind::extractedTextTooLarge:
    case Kind::coverTooLarge:
        return safetyLimit;
    case Kind::unsafeArchivePath:
    case Kind::duplicateArchivePath:
    case Kind::unsupportedArchiveEntryType:
    case Kind::archiveEntrySizeMismatch:
    case Kind::archiveEntryChecksumMismatch:
    case Kind::missingSpineResource:
    case Kind::unsupportedSpineResource:
        return unsafeEntry;
    case Kind::missingPackageDocument:
    case Kind::invalidXHTML:
    case Kind::invalidZIPArchive:
    case Kind::invalidMimetype:
    case Kind::missingContainer:
    case Kind::invalidContainer:
    case Kind::invalidPackageDocument:
    case Kind::invalidNavigation:
        return notValid;
    case Kind::sourceMustBeAFileURL:
        return QStringLiteral("Choose an EPUB stored locally on this computer.");
    case Kind::fileMissing:
        return QStringLiteral("The managed EPUB is missing. Import it again.");
    case Kind::sourceIsNotARegularFile:
        return QStringLiteral("The selected EPUB is not a regular file.");
    case Kind::symbolicLinksAreNotSupported:
        return QStringLiteral("Linked EPUB files are not supported. Choose the original file.");
    case Kind::encryptedArchive:
    case Kind::encryptedPublication:
        return protectedBook;
    case Kind::noReadableContent:
        return QStringLiteral("This EPUB has no readable text in its spine.");
    case Kind::cancelled:
        return QStringLiteral("Opening the EPUB was cancelled.");
    }
    return notValid;
}

const char* EPUBExtractionError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::archiveTooLarge:
        return "archiveTooLarge";
    case Kind::unsupportedCompression:
        return "unsupportedCompression";
    case Kind::tooManyEntries:
        return "tooManyEntries";
    case Kind::unsafeArchivePath:
        return "unsafeArchivePath";
    case Kind::duplicateArchivePath:
        return "duplicateArchivePath";
    case Kind::unsupportedArchiveEntryType:
        return "unsupportedArchiveEntryType";
    case Kind::compressedEntryTooLarge:
        return "compressedEntryTooLarge";
    case Kind::expandedEntryTooLarge:
        return "expandedEntryTooLarge";
    case Kind::expandedArchiveTooLarge:
        return "expandedArchiveTooLarge";
    case Kind::suspiciousCompressionRatio:
        return "suspiciousCompressionRatio";
    case Kind::archiveEntrySizeMismatch:
        return "archiveEntrySizeMismatch";
    case Kind::archiveEntryChecksumMismatch:
        return "archiveEntryChecksumMismatch";
    case Kind::missingPackageDocument:
        return "missingPackageDocument";
    case Kind::tooManySpineItems:
        return "tooManySpineItems";
    case Kind::missingSpineResource:
        return "missingSpineResource";
    case Kind::unsupportedSpineResource:
        return "unsupportedSpineResource";
    case Kind::invalidXHTML:
        return "invalidXHTML";
    case Kind::extractedTextTooLarge:
        return "extractedTextTooLarge";
    case Kind::coverTooLarge:
        return "coverTooLarge";
    case Kind::sourceMustBeAFileURL:
        return "sourceMustBeAFileURL";
    case Kind::fileMissing:
        return "fileMissing";
    case Kind::sourceIsNotARegularFile:
        return "sourceIsNotARegularFile";
    case Kind::symbolicLinksAreNotSupported:
        return "symbolicLinksAreNotSupported";
    case Kind::invalidZIPArchive:
        return "invalidZIPArchive";
    case Kind::invalidMimetype:
        return "invalidMimetype";
    case Kind::encryptedArchive:
        return "encryptedArchive";
    case Kind::encryptedPublication:
        return "encryptedPublication";
    case Kind::missingContainer:
        return "missingContainer";
    case Kind::invalidContainer:
        return "invalidContainer";
    case Kind::invalidPackageDocument:
        return "invalidPackageDocument";
    case Kind::invalidNavigation:
        return "invalidNavigation";
    case Kind::noReadableContent:
        return "noReadableContent";
    case Kind::cancelled:
        return "cancelled";
    }
    return "unknown";
}

size_t qHash(const EPUBExtractionError& error, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(error.kind()), error.text(), error.mediaType(), error.actual(),
                      error.maximum(), error.method());
}

} // namespace lumavoce
