/*
 * Maps positions between two texts by pairing their non-white-space characters one to one. make
 * splits both texts with units, refuses them unless the characters match in number and order, and
 * keeps the paired ranges. Both migrate overloads then search those pairs by their old ranges,
 * which ascend and don't overlap, and answer with the new ones.
 */
#include "planning/text/whitespace_source_migration.h"

#include "platform/text/graphemes.h"
#include "platform/text/normalization.h"
#include "platform/text/unicode_properties.h"

#include <algorithm>

namespace lumavoce {

WhitespaceSourceMigration::WhitespaceSourceMigration(QList<Unit> units, qint64 oldLength, qint64 newLength)
    : m_units(std::move(units))
    , m_oldLength(oldLength)
    , m_newLength(newLength)
{
}

QList<WhitespaceSourceMigration::TextUnit> WhitespaceSourceMigration::units(const QString& text)
{
    QList<TextUnit> result;
    forEachComposedCharacter(text, [&](TextRange character) {
        if (!hasWhiteSpaceProperty(scalarAt(text, character.location)))
            result.append({text.mid(character.location, character.length), {character.location, character.length}});
        return true;
    });
    return result;
}

QList<WhitespaceSourceMigration::Unit> WhitespaceSourceMigration::pairUnits(const QList<TextUnit>& oldUnits,
                                                                            const QList<TextUnit>& newUnits)
{
    QList<Unit> pairs;
    const qsizetype count = std::min(oldUnits.size(), newUnits.size());
    pairs.reserve(count);
    for (qsizetype index = 0; index < count; ++index)
        pairs.append({oldUnits.at(index).range, newUnits.at(index).range});
    return pairs;
}

std::optional<WhitespaceSourceMigration> WhitespaceSourceMigration::make(const QString& oldText, const QString& newText)
{
    const QList<TextUnit> oldUnits = units(oldText);
    const QList<TextUnit> newUnits = units(newText);
    // Equal counts come first: pairUnits stops at the shorter list and would drop the surplus
    // without a sign.
    if (oldUnits.size() != newUnits.size())
        return std::nullopt;
    for (qsizetype index = 0; index < oldUnits.size(); ++index) {
        // A composed and a decomposed é match here though their lengths differ, which is why a
        // pair keeps both ranges.
        if (!isCanonicallyEquivalent(oldUnits.at(index).character, newUnits.at(index).character))
            return std::nullopt;
    }
    return WhitespaceSourceMigration(pairUnits(oldUnits, newUnits), oldText.size(), newText.size());
}

std::optional<qint64> WhitespaceSourceMigration::migrate(qint64 offset) const
{
    if (offset < 0 || offset > m_oldLength)
        return std::nullopt;
    // Finds the first character that ends after the offset. From "a  b" to "a b", offsets 1 to 3
    // all give b's new start, 2, and offset 4 finds no character and gives the new length, 3.
    const auto unit =
        std::partition_point(m_units.begin(), m_units.end(), [&](const Unit& u) { return u.oldRange.end() <= offset; });
    return unit == m_units.end() ? m_newLength : unit->newRange.location;
}

std::optional<SourceRange> WhitespaceSourceMigration::migrate(const SourceRange& range) const
{
    if (!range.isValid() || range.end() > m_oldLength || range.length == 0)
        return std::nullopt;
    // Units are ascending and disjoint: the touched ones form one run.
    const auto first = std::partition_point(m_units.begin(), m_units.end(),
                                            [&](const Unit& u) { return u.oldRange.end() <= range.location; });
    auto last = first;
    // In the same example the old range {1, 2} holds spaces alone: first is b, which starts at 3,
    // so nothing is touched and the result is absent.
    while (last != m_units.end() && last->oldRange.location < range.end())
        ++last;
    if (first == last)
        return std::nullopt;
    // The run is not empty here, so the step back from last is valid. White space between the
    // touched characters is included as it stands in the new text.
    const SourceRange& end = std::prev(last)->newRange;
    return SourceRange{first->newRange.location, end.end() - first->newRange.location};
}

} // namespace lumavoce
