#pragma once

// One PDF page or one EPUB spine section as extracted text.

#include "documents/extraction_quality.h"
#include "documents/source_range.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace lumavoce {

enum class SourceTextBlockRole { paragraph, heading, listItem };

QString jsonName(SourceTextBlockRole role);
std::optional<SourceTextBlockRole> sourceTextBlockRoleFromJsonName(const QString& name);

struct SourceTextBlock {
    // Within the page's canonical text.
    SourceRange sourceRange;
    SourceTextBlockRole role = SourceTextBlockRole::paragraph;

    bool operator==(const SourceTextBlock&) const = default;
};

size_t qHash(const SourceTextBlock& block, size_t seed = 0) noexcept;

using SourceRanges = QList<SourceRange>;

struct SourcePage {
    QUuid documentID;
    qint64 pageIndex = 0;
    // As read aloud and displayed.
    QString canonicalText;
    // Where canonicalText lies in the document's canonical text.
    SourceRange globalUTF16Range;
    ExtractionQuality quality;

    // Optional lists, absent when the extractor has nothing to say; every range is relative to
    // canonicalText.
    // Shown but not read aloud (note references, back links).
    std::optional<SourceRanges> narrationOmissionRanges;
    // Image descriptions that are only a generic word for an image.
    std::optional<SourceRanges> genericImageLabelRanges;
    // Heading blocks whose text is only a chapter's ordinal.
    std::optional<SourceRanges> chapterOrdinalRanges;
    // Structural blocks in text order.
    std::optional<QList<SourceTextBlock>> textBlocks;
    std::optional<SourceRanges> footnoteRanges;
    // The ranges of textBlocks in reading order, where it differs from text order.
    std::optional<SourceRanges> blockReadingOrder;
    // Blocks that continue the paragraph of an earlier block.
    std::optional<SourceRanges> blockContinuationRanges;
    // Characters printed raised above their line, or smaller and lifted off it (PDF only): note
    // marks and superscripts. Ascending, not overlapping, none empty.
    std::optional<SourceRanges> raisedRanges;

    // Lower-case hyphenated documentID, ":", pageIndex.
    QString id() const;

    bool operator==(const SourcePage&) const = default;
};

size_t qHash(const SourcePage& page, size_t seed = 0) noexcept;

} // namespace lumavoce
