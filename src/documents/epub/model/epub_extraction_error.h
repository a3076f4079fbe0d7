#pragma once

// The one error type of EPUB reading: the ZIP reader, the XML readers and the extractor all
// fail with a case of EPUBExtractionError. The payload serves equality and diagnostics; the
// user sees `message()`, which (but for archiveTooLarge) depends on the case alone.

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

namespace lumavoce {

class EPUBExtractionError {
public:
    // The cases with a payload come first, then those without, in the order users of the
    // error rely on for diagnostics.
    enum class Kind {
        archiveTooLarge,              // actualBytes, maximumBytes
        unsupportedCompression,       // method
        tooManyEntries,               // actual, maximum
        unsafeArchivePath,            // text: the stored name, or "invalid-utf8"
        duplicateArchivePath,         // text: the path
        unsupportedArchiveEntryType,  // text: the path
        compressedEntryTooLarge,      // path, actualBytes, maximumBytes
        expandedEntryTooLarge,        // path, actualBytes, maximumBytes
        expandedArchiveTooLarge,      // actualBytes, maximumBytes
        suspiciousCompressionRatio,   // path
        archiveEntrySizeMismatch,     // text: the path
        archiveEntryChecksumMismatch, // text: the path
        missingPackageDocument,       // text: the path
        tooManySpineItems,            // actual, maximum
        missingSpineResource,         // text: a path or a spine item's idref
        unsupportedSpineResource,     // path, mediaType
        invalidXHTML,                 // text: the path
        extractedTextTooLarge,        // actualUTF16Units, maximumUTF16Units
        coverTooLarge,                // actualBytes, maximumBytes
        sourceMustBeAFileURL,
        fileMissing,
        sourceIsNotARegularFile,
        symbolicLinksAreNotSupported,
        invalidZIPArchive,
        invalidMimetype,
        encryptedArchive,
        encryptedPublication,
        missingContainer,
        invalidContainer,
        invalidPackageDocument,
        invalidNavigation,
        noReadableContent,
        // Not a failure of the book: the surrounding task was cancelled while the archive was
        // opened or read. Callers pass it on as the task's cancellation.
        cancelled,
    };

    EPUBExtractionError() = default;
    EPUBExtractionError(Kind kind)
        : m_kind(kind)
    {
    }

    static EPUBExtractionError archiveTooLarge(qint64 actualBytes, qint64 maximumBytes);
    static EPUBExtractionError unsupportedCompression(quint16 method);
    static EPUBExtractionError tooManyEntries(qint64 actual, qint64 maximum);
    static EPUBExtractionError unsafeArchivePath(const QString& name);
    static EPUBExtractionError duplicateArchivePath(const QString& path);
    static EPUBExtractionError unsupportedArchiveEntryType(const QString& path);
    static EPUBExtractionError compressedEntryTooLarge(const QString& path, qint64 actualBytes, qint64 maximumBytes);
    static EPUBExtractionError expandedEntryTooLarge(const QString& path, qint64 actualBytes, qint64 maximumBytes);
    static EPUBExtractionError expandedArchiveTooLarge(qint64 actualBytes, qint64 maximumBytes);
    static EPUBExtractionError suspiciousCompressionRatio(const QString& path);
    static EPUBExtractionError archiveEntrySizeMismatch(const QString& path);
    static EPUBExtractionError archiveEntryChecksumMismatch(const QString& path);
    static EPUBExtractionError missingPackageDocument(const QString& path);
    static EPUBExtractionError tooManySpineItems(qint64 actual, qint64 maximum);
    static EPUBExtractionError missingSpineResource(const QString& pathOrIdref);
    static EPUBExtractionError unsupportedSpineResource(const QString& path, const QString& mediaType);
    static EPUBExtractionError invalidXHTML(const QString& path);
    static EPUBExtractionError extractedTextTooLarge(qint64 actualUTF16Units, qint64 maximumUTF16Units);
    static EPUBExtractionError coverTooLarge(qint64 actualBytes, qint64 maximumBytes);
    // The surrounding task's cancellation, as this type carries it (see foundation/cancellation.h).
    static EPUBExtractionError cancelled() { return EPUBExtractionError(Kind::cancelled); }
    bool isCancellation() const { return m_kind == Kind::cancelled; }

    Kind kind() const { return m_kind; }
    // The path, stored name, idref or other text payload; empty for cases without one.
    const QString& text() const { return m_text; }
    const QString& path() const { return m_text; }
    const QString& mediaType() const { return m_mediaType; }
    // actual / actualBytes / actualUTF16Units, and the matching maximum.
    qint64 actual() const { return m_actual; }
    qint64 maximum() const { return m_maximum; }
    quint16 method() const { return m_method; }

    // The whole-sentence text the import and the library show.
    QString message() const;
    QString errorDescription() const { return message(); }

    // The case's name as written in code ("invalidZIPArchive"), for diagnostics and tests.
    static const char* kindName(Kind kind);

    bool operator==(const EPUBExtractionError&) const = default;

private:
    Kind m_kind = Kind::invalidZIPArchive;
    QString m_text;
    QString m_mediaType;
    qint64 m_actual = 0;
    qint64 m_maximum = 0;
    quint16 m_method = 0;
};

size_t qHash(const EPUBExtractionError& error, size_t seed = 0) noexcept;

} // namespace lumavoce
