#pragma once

// Declared language tags of a document, kept in one canonical form: trimmed, lower-cased and
// well formed. Nothing is looked up in a registry or re-cased.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumavoce {

// The canonical form of a language tag, or nothing when it is not well formed.
std::optional<QString> canonicalLanguageTag(const QString& text);

// The part of a canonical tag before its first "-" (pt for pt-br), or the whole tag.
QString primaryLanguageSubtag(const QString& tag);

struct DocumentLanguageTag {
    // Canonical, as canonicalLanguageTag gives it.
    QString identifier;

    bool operator==(const DocumentLanguageTag&) const = default;
};

size_t qHash(const DocumentLanguageTag& tag, size_t seed = 0) noexcept;

struct DocumentLanguageMetadata {
    // Distinct canonical tags in the order first declared.
    QList<DocumentLanguageTag> tags;
    // At least one declared tag was malformed and left out of `tags`.
    bool containsUnrecognizedTags = false;

    // Canonicalises each declared text in order, dropping repeats; a malformed text sets the flag.
    static DocumentLanguageMetadata fromRawTags(const QStringList& rawTags);

    bool operator==(const DocumentLanguageMetadata&) const = default;
};

size_t qHash(const DocumentLanguageMetadata& metadata, size_t seed = 0) noexcept;

} // namespace lumavoce
