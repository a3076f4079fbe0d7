#pragma once

// What the package document says about a publication: its metadata, the manifest of resources
// (every href already resolved to an archive path), the spine, and which items are the
// navigation document, the NCX and the cover image.

#include "documents/epub/model/epub_publication.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace lumavoce {

struct EPUBManifestItem {
    QString id;
    QString path;             // resolved archive path
    QString mediaType;        // lower case
    QSet<QString> properties; // lower-case tokens

    bool operator==(const EPUBManifestItem&) const = default;
};

size_t qHash(const EPUBManifestItem& item, size_t seed = 0) noexcept;

struct EPUBSpineItem {
    QString idref;
    bool isLinear = true;

    bool operator==(const EPUBSpineItem&) const = default;
};

size_t qHash(const EPUBSpineItem& item, size_t seed = 0) noexcept;

struct EPUBPackage {
    EPUBMetadata metadata;
    QHash<QString, EPUBManifestItem> manifest; // by item identifier
    QList<EPUBSpineItem> spine;                // document order
    std::optional<QString> navigationItemID;   // the item with the "nav" property
    std::optional<QString> ncxItemID;          // as named by the spine, or the one NCX item
    std::optional<QString> coverItemID;        // the "cover-image" item, else the legacy cover meta
    std::optional<QString> guideCoverPath;     // the guide's cover reference, resolved
    std::optional<QString> guideTextHref;      // the guide's "text" reference (the body's start), as written

    // The manifest item stored under this exact archive path, if any.
    std::optional<EPUBManifestItem> itemWithPath(const QString& path) const;

    bool operator==(const EPUBPackage&) const = default;
};

} // namespace lumavoce
