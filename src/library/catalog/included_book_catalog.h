#pragma once

// The starter books shipped with the application: two EPUB books per interface language in the
// resources folder "TarnelBooks", described by "TarnelBooks/catalog.json".
//
// `load` picks the two books of a language after checking every promise the catalog makes;
// `verifiedData` proves a book's file by its pinned size and SHA-256 before it is copied into
// the library; `isLegacySample` recognises the pinned sample documents of the first releases.
// Nothing is cached: a catalog or file fixed later is accepted by the next call. All functions
// block (they read files) and may run on any thread.

#include "documents/managed_document.h"
#include "foundation/json.h"
#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace lumavoce {

struct IncludedBook {
    QUuid id;
    QString title;
    QString author;
    QString filename;
    qint64 byteCount = 0;
    QString sha256;
    qint64 deliveryVersion = 0;
    QString language;
    QString resourceDirectory;

    bool operator==(const IncludedBook&) const = default;
};

struct IncludedBookCatalogFile {
    qint64 schemaVersion = 0;
    QList<IncludedBook> books;

    bool operator==(const IncludedBookCatalogFile&) const = default;
};

template<>
struct JsonCoder<IncludedBook> {
    static QJsonValue encode(const IncludedBook& book);
    static Result<IncludedBook, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

template<>
struct JsonCoder<IncludedBookCatalogFile> {
    static QJsonValue encode(const IncludedBookCatalogFile& catalog);
    static Result<IncludedBookCatalogFile, JsonError> decode(const QJsonValue& value, const JsonPath& path);
};

struct IncludedBookCatalogError {
    enum class Kind {
        unavailable, // a broken promise of the catalog or a book file; no text of its own
        file,        // the catalog or a book could not be read (fileError)
        format,      // the catalog is no valid catalog JSON (formatError)
    };

    Kind kind = Kind::unavailable;
    SafeFileError fileError;
    JsonError formatError;

    static IncludedBookCatalogError unavailable() { return {}; }
    QString message() const;
    bool operator==(const IncludedBookCatalogError&) const = default;
};

// A pinned sample file: its exact size and lower-case hexadecimal SHA-256.
struct LegacySamplePin {
    qint64 byteCount = 0;
    QString sha256;
};

struct LegacySamplePins {
    std::optional<LegacySamplePin> pdf;
    std::optional<LegacySamplePin> epub;

    // The pins built into the application. The earlier samples' sizes and digests are not
    // known here, so none is set and no library book is ever taken for a sample.
    static LegacySamplePins shipped() { return {}; }
};

namespace IncludedBookCatalog {

inline constexpr QStringView resourceDirectory = u"TarnelBooks";
inline constexpr qint64 schemaVersion = 1;
inline constexpr qsizetype bookCount = 22;
inline constexpr qint64 deliveryVersion = 3;
inline constexpr QStringView author = u"Tarnel";
inline constexpr QStringView legacySampleTitle = u"Lumavoce Sample";

// The first generation of built-in books (delivery version 1), which the catalog no longer lists.
inline const std::array<QUuid, 2> legacyBookIDs = {QUuid("2DBA0E27-869C-4918-9045-2A70D0CB2501"),
                                                   QUuid("70B92227-9609-4124-B32C-9BE5F7ABC502")};

// The two books of the language that the identifier names (after the interface language rule),
// in catalog order.
Result<QList<IncludedBook>, IncludedBookCatalogError> load(QStringView languageIdentifier,
                                                           const QString& resourcesFolder);

// The path of the book's file once its size and digest match the catalog.
Result<QString, IncludedBookCatalogError> verifiedData(const QString& resourcesFolder, const IncludedBook& book);

// Whether a library document is one of the pinned sample files. Never fails.
bool isLegacySample(const ManagedDocument& document, const LegacySamplePins& pins = LegacySamplePins::shipped());

} // namespace IncludedBookCatalog

} // namespace lumavoce
