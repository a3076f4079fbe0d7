#include "documents/epub/model/epub_publication.h"

namespace lumavoce {

namespace {

template<class T>
size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : ::qHash(false, seed);
}

} // namespace

QString EPUBTextBlockRole::kindName() const
{
    switch (m_kind) {
    case Kind::title:
        return QStringLiteral("title");
    case Kind::subtitle:
        return QStringLiteral("subtitle");
    case Kind::heading:
        return QStringLiteral("heading");
    case Kind::paragraph:
        return QStringLiteral("paragraph");
    case Kind::listItem:
        return QStringLiteral("listItem");
    }
    return QStringLiteral("paragraph");
}

size_t qHash(const EPUBTextBlockRole& role, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(role.kind()), role.level(), role.depth());
}

size_t qHash(const EPUBMetadata& metadata, size_t seed) noexcept
{
    seed = qHashMulti(seed, metadata.title, metadata.creators, metadata.languages);
    seed = hashOptional(metadata.identifier, seed);
    seed = hashOptional(metadata.publisher, seed);
    return hashOptional(metadata.packageVersion, seed);
}

size_t qHash(const EPUBTextBlock& block, size_t seed) noexcept
{
    return qHashMulti(seed, block.id, block.sectionIndex, block.sourceRange, block.text, block.role, block.colorRuns,
                      block.narrationOmissionRanges, block.genericImageLabelRanges, block.isChapterOrdinal);
}

size_t qHash(const EPUBSection& section, size_t seed) noexcept
{
    seed =
        qHashMulti(seed, section.id, section.sectionIndex, section.spineIndex, section.resourcePath, section.isLinear);
    seed = hashOptional(section.title, seed);
    seed = qHashMulti(seed, section.canonicalText, section.globalUTF16Range, section.blocks);
    seed = hashOptional(section.bodyStartLocationUTF16, seed);
    return qHashMulti(seed, section.isImageOnlyCover, section.narrationOmissionRanges, section.genericImageLabelRanges,
                      section.chapterOrdinalRanges);
}

bool EPUBTOCEntry::operator==(const EPUBTOCEntry& other) const
{
    return id == other.id && label == other.label && resourcePath == other.resourcePath && fragment == other.fragment
        && sectionIndex == other.sectionIndex && sourceLocationUTF16 == other.sourceLocationUTF16
        && children == other.children;
}

size_t qHash(const EPUBTOCEntry& entry, size_t seed) noexcept
{
    seed = qHashMulti(seed, entry.id, entry.label);
    seed = hashOptional(entry.resourcePath, seed);
    seed = hashOptional(entry.fragment, seed);
    seed = hashOptional(entry.sectionIndex, seed);
    seed = hashOptional(entry.sourceLocationUTF16, seed);
    for (const EPUBTOCEntry& child : entry.children)
        seed = qHash(child, seed);
    return ::qHash(entry.children.size(), seed);
}

size_t qHash(const EPUBCoverImage& cover, size_t seed) noexcept
{
    return qHashMulti(seed, cover.resourcePath, cover.mediaType, cover.data);
}

size_t qHash(const EPUBPublication& publication, size_t seed) noexcept
{
    seed = qHashMulti(seed, publication.documentID, publication.metadata, publication.sections,
                      publication.tableOfContents);
    seed = hashOptional(publication.cover, seed);
    return ::qHash(publication.canonicalText, seed);
}

QString lowercasedDocumentID(const QUuid& documentID)
{
    return documentID.toString(QUuid::WithoutBraces).toLower();
}

} // namespace lumavoce
