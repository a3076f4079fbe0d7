/*
 * Reads the catalog of starter books, picks the pair for a language and checks a book's file
 * against its pinned size and digest. In load, the bytes are decoded into structs, the catalog is
 * checked as a whole, and only then are its books filtered by language. A book from that list can
 * then go to verifiedData, which reads the file and hands back its path. Both report a broken rule
 * as unavailable, while other read failures and malformed JSON keep their own error for message to
 * show.
 */
#include "library/catalog/included_book_catalog.h"

#include "foundation/digest.h"
#include "foundation/localized_text.h"

#include <QSet>

namespace lumavoce {

namespace {

// The catalog describes 22 books in a few kilobytes; anything near this is not our catalog.
constexpr qint64 catalogByteLimit = qint64(1) << 20;

IncludedBookCatalogError fileFailure(const SafeFileError& error)
{
    return IncludedBookCatalogError{IncludedBookCatalogError::Kind::file, error, {}};
}

// Tested by load on the chosen books only. The suffix comparison is case-sensitive, so "a.epub"
// passes and "a.EPUB" does not.
bool meetsDeliveryRules(const IncludedBook& book)
{
    return book.resourceDirectory == IncludedBookCatalog::resourceDirectory && !book.filename.contains(QLatin1Char('/'))
        && book.filename.endsWith(QLatin1String(".epub")) && book.author == IncludedBookCatalog::author
        && book.deliveryVersion == IncludedBookCatalog::deliveryVersion;
}

} // namespace

// The keys must stay the same as those decode asks for: every one is required there, so a key
// renamed on one side alone makes written catalogs unreadable.
QJsonValue JsonCoder<IncludedBook>::encode(const IncludedBook& book)
{
    QJsonObject object;
    insertJson(object, u"id", book.id);
    insertJson(object, u"title", book.title);
    insertJson(object, u"author", book.author);
    insertJson(object, u"filename", book.filename);
    insertJson(object, u"byteCount", book.byteCount);
    insertJson(object, u"sha256", book.sha256);
    insertJson(object, u"deliveryVersion", book.deliveryVersion);
    insertJson(object, u"language", book.language);
    insertJson(object, u"resourceDirectory", book.resourceDirectory);
    return object;
}

Result<IncludedBook, JsonError> JsonCoder<IncludedBook>::decode(const QJsonValue& value, const JsonPath& path)
{
    JsonObjectReader read(value, path);
    IncludedBook book;
    book.id = read.required<QUuid>(u"id");
    book.title = read.required<QString>(u"title");
    book.author = read.required<QString>(u"author");
    book.filename = read.required<QString>(u"filename");
    book.byteCount = read.required<qint64>(u"byteCount");
    book.sha256 = read.required<QString>(u"sha256");
    book.deliveryVersion = read.required<qint64>(u"deliveryVersion");
    book.language = read.required<QString>(u"language");
    book.resourceDirectory = read.required<QString>(u"resourceDirectory");
    // The reader remembers a failure, so the fields above are read without a check after each.
    // This one test must come before the return, or a partly filled book would pass as decoded.
    if (!read)
        return fail(read.error());
    return book;
}

QJsonValue JsonCoder<IncludedBookCatalogFile>::encode(const IncludedBookCatalogFile& catalog)
{
    QJsonObject object;
    insertJson(object, u"schemaVersion", catalog.schemaVersion);
    insertJson(object, u"books", catalog.books);
    return object;
}

// Checks only that the fields are present and of the right type; the version number and the number
// of books are judged by load.
Result<IncludedBookCatalogFile, JsonError> JsonCoder<IncludedBookCatalogFile>::decode(const QJsonValue& value,
                                                                                      const JsonPath& path)
{
    JsonObjectReader read(value, path);
    IncludedBookCatalogFile catalog;
    catalog.schemaVersion = read.required<qint64>(u"schemaVersion");
    catalog.books = read.required<QList<IncludedBook>>(u"books");
    if (!read)
        return fail(read.error());
    return catalog;
}

QString IncludedBookCatalogError::message() const
{
    switch (kind) {
    case Kind::file:
        return fileError.message();
    case Kind::format:
        return formatError.message();
    case Kind::unavailable:
        break;
    }
    return QStringLiteral("The included books are not available.");
}

namespace IncludedBookCatalog {

Result<QList<IncludedBook>, IncludedBookCatalogError> load(QStringView languageIdentifier,
                                                           const QString& resourcesFolder)
{
    if (resourcesFolder.isEmpty())
        return fail(IncludedBookCatalogError::unavailable());
    auto folder = SafeDirectory::openRoot(resourcesFolder);
    if (!folder)
        return fail(IncludedBookCatalogError::unavailable());
    auto bytes = folder->readFile(resourceDirectory.toString() + QStringLiteral("/catalog.json"),
                                  FileReadOptions{catalogByteLimit, LinkPolicy::allowHardLinks, false});
    if (!bytes) {
        // A missing catalog counts as having no included books, not as a read error, so the
        // message is the general one.
        if (bytes.error().kind == SafeFileError::Kind::notFound)
            return fail(IncludedBookCatalogError::unavailable());
        return fail(fileFailure(bytes.error()));
    }
    auto catalog = decodeJson<IncludedBookCatalogFile>(bytes->bytes);
    if (!catalog)
        return fail(IncludedBookCatalogError{IncludedBookCatalogError::Kind::format, {}, catalog.error()});
    // Any other version is refused, newer ones too, even though its JSON decoded without error.
    if (catalog->schemaVersion != schemaVersion || catalog->books.size() != bookCount)
        return fail(IncludedBookCatalogError::unavailable());
    // The set drops repeats: 22 entries with one id used twice leave 21, and the whole catalog is
    // refused.
    QSet<QUuid> ids;
    for (const IncludedBook& book : catalog->books)
        ids.insert(book.id);
    if (ids.size() != bookCount)
        return fail(IncludedBookCatalogError::unavailable());

    // Books are matched on the code derived from the identifier, not on the identifier itself, so
    // a catalog entry must spell its language exactly as that code.
    const QString code = appLanguageCodeFor(languageIdentifier);
    QList<IncludedBook> chosen;
    for (const IncludedBook& book : catalog->books) {
        if (book.language == code)
            chosen.append(book);
    }
    // Exactly two: a missing book or a third one in this language refuses the result rather than
    // giving a shorter or cut list.
    if (chosen.size() != 2)
        return fail(IncludedBookCatalogError::unavailable());
    // Other languages' books are not held to these rules, so a bad filename there does not block
    // this language, whereas a repeated id anywhere does.
    for (const IncludedBook& book : chosen) {
        if (!meetsDeliveryRules(book))
            return fail(IncludedBookCatalogError::unavailable());
    }
    return chosen;
}

Result<QString, IncludedBookCatalogError> verifiedData(const QString& resourcesFolder, const IncludedBook& book)
{
    // The byte count becomes the read cap below, so a negative one is turned away first. Zero
    // passes and can match only an empty file.
    if (resourcesFolder.isEmpty() || book.byteCount < 0)
        return fail(IncludedBookCatalogError::unavailable());
    auto root = SafeDirectory::openRoot(resourcesFolder);
    if (!root)
        return fail(IncludedBookCatalogError::unavailable());
    // Both names are walked one plain component at a time: a "/" or ".." in the catalog, or a
    // link on the way, never leads out of the resources.
    auto folder = root->openDirectory(book.resourceDirectory);
    if (!folder)
        return fail(IncludedBookCatalogError::unavailable());
    // Repeats a rule load has already applied, because a caller may pass a book that did not come
    // from load. readFile takes paths with folders in them, as load's catalog path shows, so the
    // name has to be limited to this folder here.
    if (book.filename.contains(QLatin1Char('/')))
        return fail(IncludedBookCatalogError::unavailable());
    // One descriptor for the check and the read; the pinned size is the cap. Shipped files may
    // be hard-linked by the installation: their digest guards them.
    auto read = folder->readFile(book.filename, FileReadOptions{book.byteCount, LinkPolicy::allowHardLinks, true});
    if (!read) {
        // These kinds mean that the pinned file is not there as described, for example tooLarge
        // when 1,001 bytes are found and 1,000 are pinned. The remaining kinds are passed on with
        // their cause.
        switch (read.error().kind) {
        case SafeFileError::Kind::notFound:
        case SafeFileError::Kind::symbolicLink:
        case SafeFileError::Kind::notRegularFile:
        case SafeFileError::Kind::tooLarge:
        case SafeFileError::Kind::invalidName:
            return fail(IncludedBookCatalogError::unavailable());
        default:
            return fail(fileFailure(read.error()));
        }
    }
    // The cap stops only longer files, so a shorter one is caught by the size here. Digests are
    // compared as text, so the catalog must use the same letter case as hexDigest.
    if (read->bytes.size() != book.byteCount || hexDigest(read->sha256) != book.sha256)
        return fail(IncludedBookCatalogError::unavailable());
    return folder->path() + QLatin1Char('/') + book.filename;
}

// Goes from cheap tests to the costly one: title, kind and recorded size can each rule a document
// out before its file is opened and hashed.
bool isLegacySample(const ManagedDocument& document, const LegacySamplePins& pins)
{
    if (document.displayName != legacySampleTitle)
        return false;
    std::optional<LegacySamplePin> pin;
    switch (document.kind()) {
    case ManagedDocumentKind::pdf:
        pin = pins.pdf;
        break;
    case ManagedDocumentKind::epub:
        pin = pins.epub;
        break;
    case ManagedDocumentKind::other:
        return false;
    }
    // With the default pins no pin is set, so every document that gets this far stops here without
    // any file access.
    if (!pin || document.fileSizeBytes != pin->byteCount || !document.localURL.isLocalFile())
        return false;
    // A library book is an app-owned file: one link, the pinned size as the cap, hashed as it
    // streams through one descriptor.
    const auto digest =
        digestFile(document.localURL.toLocalFile(), FileReadOptions{pin->byteCount, LinkPolicy::singleLink, true});
    // A file that cannot be read gives false, not an error. The size is compared again because the
    // earlier test used the size recorded in the document, not the one found on disk.
    return digest && digest->size == pin->byteCount && hexDigest(digest->sha256) == pin->sha256;
}

} // namespace IncludedBookCatalog

} // namespace lumavoce
