#pragma once

// How fit a page or a whole document is for reading aloud, with the findings behind it.

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

namespace lumavoce {

enum class ExtractionDisposition { accepted, warning, rejected };

// In this order; the JSON names are the case names.
enum class DocumentQualityWarningKind {
    emptyPage,
    imageOnlyPage,
    sparseText,
    possibleMultipleColumns,
    possibleTable,
    possibleFormulaOrCode,
    suspiciousReadingOrder,
};

QString jsonName(ExtractionDisposition disposition);
QString jsonName(DocumentQualityWarningKind kind);
std::optional<ExtractionDisposition> extractionDispositionFromJsonName(const QString& name);
std::optional<DocumentQualityWarningKind> qualityWarningKindFromJsonName(const QString& name);

struct DocumentQualityWarning {
    DocumentQualityWarningKind kind = DocumentQualityWarningKind::emptyPage;
    // Zero-based page the finding concerns; absent for the whole document.
    std::optional<qint64> pageIndex;
    // The user-facing sentence; also the warning's printable description.
    QString message;

    // "<page>|document" ":" kind ":" message.
    QString id() const;
    // What is printed for the warning: the message alone.
    QString description() const { return message; }

    bool operator==(const DocumentQualityWarning&) const = default;
};

size_t qHash(const DocumentQualityWarning& warning, size_t seed = 0) noexcept;

struct ExtractionQuality {
    // 0.0 to 1.0, higher is better.
    double score = 1.0;
    ExtractionDisposition disposition = ExtractionDisposition::accepted;
    // In the order the extractor found them.
    QList<DocumentQualityWarning> warnings;

    // Full marks, accepted, no findings: every EPUB section and document.
    static ExtractionQuality perfect() { return {}; }

    bool operator==(const ExtractionQuality&) const = default;
};

// 0.0 and -0.0 hash alike (they compare equal).
size_t qHash(const ExtractionQuality& quality, size_t seed = 0) noexcept;

} // namespace lumavoce
