#pragma once

// What the EPUB side of extraction produces: a publication of spine sections made of text
// blocks, its metadata, table of contents and cover. Plain values: compared, hashed, copied
// freely between threads. All offsets and lengths count UTF-16 code units.

#include "documents/source_range.h"
#include "documents/colors/reader_text_color.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lumavoce {

// The structural role of a block; `level` (1 to 6) belongs to headings and `depth` (1 or more)
// to list items, and both are 0 for the other kinds.
class EPUBTextBlockRole {
public:
    enum class Kind { title, subtitle, heading, paragraph, listItem };

    EPUBTextBlockRole() = default;
    static EPUBTextBlockRole title() { return EPUBTextBlockRole(Kind::title, 0); }
    static EPUBTextBlockRole subtitle() { return EPUBTextBlockRole(Kind::subtitle, 0); }
    static EPUBTextBlockRole heading(int level) { return EPUBTextBlockRole(Kind::heading, level); }
    static EPUBTextBlockRole paragraph() { return EPUBTextBlockRole(Kind::paragraph, 0); }
    static EPUBTextBlockRole listItem(int depth) { return EPUBTextBlockRole(Kind::listItem, depth); }

    Kind kind() const { return m_kind; }
    int level() const { return m_kind == Kind::heading ? m_value : 0; }
    int depth() const { return m_kind == Kind::listItem ? m_value : 0; }
    bool isHeading() const { return m_kind == Kind::heading; }

    // "title", "subtitle", "heading", "paragraph" or "listItem": the kind's name in block ids.
    QString kindName() const;

    bool operator==(const EPUBTextBlockRole&) const = default;

private:
    EPUBTextBlockRole(Kind kind, int value)
        : m_kind(kind)
        , m_value(value)
    {
    }
    Kind m_kind = Kind::paragraph;
    int m_value = 0;
};

size_t qHash(const EPUBTextBlockRole& role, size_t seed = 0) noexcept;

struct EPUBMetadata {
    QString title;         // never empty: the fallback title when the book has none
    QStringList creators;  // document order
    QStringList languages; // language tags, document order
    std::optional<QString> identifier;
    std::optional<QString> publisher;
    std::optional<QString> packageVersion;

    bool operator==(const EPUBMetadata&) const = default;
};

size_t qHash(const EPUBMetadata& metadata, size_t seed = 0) noexcept;

struct EPUBTextBlock {
    // documentID (lower case), ":epub:", sectionIndex, ":", start, "-", end, ":", role kind.
    QString id;
    qint64 sectionIndex = 0;
    SourceRange sourceRange; // within the section's canonical text
    QString text;            // never empty
    EPUBTextBlockRole role;
    QList<ReaderTextColorRun> colorRuns;        // relative to `text`
    QList<SourceRange> narrationOmissionRanges; // relative to `text`
    QList<SourceRange> genericImageLabelRanges; // relative to `text`
    bool isChapterOrdinal = false;

    bool operator==(const EPUBTextBlock&) const = default;
};

size_t qHash(const EPUBTextBlock& block, size_t seed = 0) noexcept;

struct EPUBSection {
    QString id; // documentID (lower case), ":epub-section:", index
    qint64 sectionIndex = 0;
    qint64 spineIndex = 0; // always equal to sectionIndex
    QString resourcePath;  // archive path of the XHTML document
    bool isLinear = true;
    std::optional<QString> title;
    QString canonicalText;        // the blocks' texts joined with "\n\n"
    SourceRange globalUTF16Range; // within the publication's canonical text
    QList<EPUBTextBlock> blocks;
    std::optional<qint64> bodyStartLocationUTF16;
    bool isImageOnlyCover = false;
    QList<SourceRange> narrationOmissionRanges; // section offsets
    QList<SourceRange> genericImageLabelRanges; // section offsets
    QList<SourceRange> chapterOrdinalRanges;    // section offsets

    bool operator==(const EPUBSection&) const = default;
};

size_t qHash(const EPUBSection& section, size_t seed = 0) noexcept;

struct EPUBTOCEntry {
    QString id; // documentID (lower case), ":epub-toc:", walk position
    QString label;
    std::optional<QString> resourcePath;
    std::optional<QString> fragment;
    std::optional<qint64> sectionIndex;
    std::optional<qint64> sourceLocationUTF16;
    QList<EPUBTOCEntry> children;

    bool operator==(const EPUBTOCEntry&) const;
};

size_t qHash(const EPUBTOCEntry& entry, size_t seed = 0) noexcept;

struct EPUBCoverImage {
    QString resourcePath;
    QString mediaType; // lower case
    QByteArray data;

    bool operator==(const EPUBCoverImage&) const = default;
};

size_t qHash(const EPUBCoverImage& cover, size_t seed = 0) noexcept;

struct EPUBPublication {
    QUuid documentID;
    EPUBMetadata metadata;
    QList<EPUBSection> sections;         // spine order
    QList<EPUBTOCEntry> tableOfContents; // top-level entries
    std::optional<EPUBCoverImage> cover;
    QString canonicalText; // sections joined with one U+000C between neighbours

    bool operator==(const EPUBPublication&) const = default;
};

size_t qHash(const EPUBPublication& publication, size_t seed = 0) noexcept;

// The identifier in its 36-character lower-case form, as every id of the model begins.
QString lowercasedDocumentID(const QUuid& documentID);

} // namespace lumavoce
