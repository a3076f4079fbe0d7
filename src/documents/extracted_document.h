#pragma once

// The result of extracting one managed copy: its pages joined into one canonical text, the
// document's quality and its declared languages. Plain values, safe to hand between threads.

#include "documents/document_language.h"
#include "documents/extraction_quality.h"
#include "documents/managed_document.h"
#include "documents/source_page.h"
#include "documents/source_range.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace lumavoce {

// The version of the extraction rules both extractors write; cached plans built from another
// version are refused.
inline constexpr qint64 currentExtractionVersion = 7;

// Joins consecutive pages of a document's canonical text.
inline constexpr QChar pageSeparator = QChar(0x000C);

struct ExtractedDocument {
    ManagedDocument document;
    // In pageIndex order 0, 1, 2, ...
    QList<SourcePage> pages;
    // The pages' texts joined by one form feed.
    QString canonicalText;
    ExtractionQuality quality;
    qint64 extractionVersion = currentExtractionVersion;
    // Absent when the document declares no language.
    std::optional<DocumentLanguageMetadata> languageMetadata;

    QUuid id() const { return document.id; }

    bool operator==(const ExtractedDocument&) const = default;
};

size_t qHash(const ExtractedDocument& document, size_t seed = 0) noexcept;

} // namespace lumavoce
