/*
 * Converts block roles to and from their text names, builds a page's id, and hashes blocks and
 * pages. Both name conversions share one table indexed by the enum's value. The page hash passes
 * its seed from field to field, so the order of the steps affects the result.
 */
#include "documents/source_page.h"

#include <array>

namespace lumavoce {

namespace {

// Must keep the order of SourceTextBlockRole: heading has the value 1 and so takes the second
// name.
constexpr std::array roleNames = {u"paragraph", u"heading", u"listItem"};

// An optional list hashes as its presence, then its elements.
template<class T>
size_t hashOptionalList(const std::optional<QList<T>>& list, size_t seed)
{
    // Hashing the presence feeds in the difference between an absent list and an empty one, which
    // compare as unequal.
    seed = ::qHash(list.has_value(), seed);
    if (list)
        seed = qHashRange(list->begin(), list->end(), seed);
    return seed;
}

} // namespace

QString jsonName(SourceTextBlockRole role)
{
    return QString::fromUtf16(roleNames[static_cast<std::size_t>(role)]);
}

std::optional<SourceTextBlockRole> sourceTextBlockRoleFromJsonName(const QString& name)
{
    for (std::size_t index = 0; index < roleNames.size(); ++index) {
        // The match is exact and case-sensitive; an unknown name gives nullopt.
        if (name == QStringView(roleNames[index]))
            return static_cast<SourceTextBlockRole>(index);
    }
    return std::nullopt;
}

size_t qHash(const SourceTextBlock& block, size_t seed) noexcept
{
    return qHashMulti(seed, block.sourceRange, static_cast<int>(block.role));
}

QString SourcePage::id() const
{
    return documentID.toString(QUuid::WithoutBraces).toLower() + u':' + QString::number(pageIndex);
}

size_t qHash(const SourcePage& page, size_t seed) noexcept
{
    seed = qHashMulti(seed, page.documentID, page.pageIndex, page.canonicalText, page.globalUTF16Range, page.quality);
    seed = hashOptionalList(page.narrationOmissionRanges, seed);
    seed = hashOptionalList(page.genericImageLabelRanges, seed);
    seed = hashOptionalList(page.chapterOrdinalRanges, seed);
    seed = hashOptionalList(page.textBlocks, seed);
    seed = hashOptionalList(page.footnoteRanges, seed);
    seed = hashOptionalList(page.blockReadingOrder, seed);
    seed = hashOptionalList(page.blockContinuationRanges, seed);
    return hashOptionalList(page.raisedRanges, seed);
}

} // namespace lumavoce
