/*
 * Converts the quality enums to and from their JSON names, builds warning identifiers and hashes
 * warnings and whole results. The name tables are indexed by enum value in both directions, so a
 * table and its enum have to change together.
 */
#include "documents/extraction_quality.h"

#include <array>

namespace lumavoce {

namespace {

constexpr std::array dispositionNames = {u"accepted", u"warning", u"rejected"};

constexpr std::array warningKindNames = {
    u"emptyPage",
    u"imageOnlyPage",
    u"sparseText",
    u"possibleMultipleColumns",
    u"possibleTable",
    u"possibleFormulaOrCode",
    u"suspiciousReadingOrder",
};

// The position of the match becomes the enum value: "warning" is at index 1 and gives
// ExtractionDisposition::warning. The comparison is case-sensitive, so "Warning" gives nothing.
template<class Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<const char16_t*, N>& names, const QString& name)
{
    for (std::size_t index = 0; index < N; ++index) {
        if (name == QStringView(names[index]))
            return static_cast<Enum>(index);
    }
    return std::nullopt;
}

} // namespace

QString jsonName(ExtractionDisposition disposition)
{
    return QString::fromUtf16(dispositionNames[static_cast<std::size_t>(disposition)]);
}

QString jsonName(DocumentQualityWarningKind kind)
{
    return QString::fromUtf16(warningKindNames[static_cast<std::size_t>(kind)]);
}

std::optional<ExtractionDisposition> extractionDispositionFromJsonName(const QString& name)
{
    return fromName<ExtractionDisposition>(dispositionNames, name);
}

std::optional<DocumentQualityWarningKind> qualityWarningKindFromJsonName(const QString& name)
{
    return fromName<DocumentQualityWarningKind>(warningKindNames, name);
}

QString DocumentQualityWarning::id() const
{
    // The page stays zero-based here: an empty first page gives an identifier starting with
    // "0:emptyPage:".
    const QString page = pageIndex ? QString::number(*pageIndex) : QStringLiteral("document");
    return page + u':' + jsonName(kind) + u':' + message;
}

size_t qHash(const DocumentQualityWarning& warning, size_t seed) noexcept
{
    // Presence is hashed beside the value, so that a finding on page 0 and one for the whole
    // document feed different input.
    return qHashMulti(seed, static_cast<int>(warning.kind), warning.pageIndex.has_value(),
                      warning.pageIndex.value_or(0), warning.message);
}

size_t qHash(const ExtractionQuality& quality, size_t seed) noexcept
{
    // Equal scores must hash alike, and -0.0 == 0.0.
    const double score = quality.score == 0.0 ? 0.0 : quality.score;
    seed = qHashMulti(seed, score, jsonName(quality.disposition));
    // Order counts, as it does when the lists are compared.
    return qHashRange(quality.warnings.begin(), quality.warnings.end(), seed);
}

} // namespace lumavoce
