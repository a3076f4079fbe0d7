#pragma once

// Carries offsets and ranges from an old page text to a new one that differs from it in white
// space only (line breaks joined, runs of spaces collapsed); refuses any other difference. Saved
// reading positions and highlights use it across a plan rebuild.

#include "documents/source_range.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

class WhitespaceSourceMigration {
public:
    // One non-white-space character (grapheme cluster) of a text.
    struct TextUnit {
        QString character;
        SourceRange range;
        bool operator==(const TextUnit&) const = default;
    };
    // The same character in the old and in the new text.
    struct Unit {
        SourceRange oldRange;
        SourceRange newRange;
        bool operator==(const Unit&) const = default;
    };

    // The characters of a text that are not white space (first scalar without White_Space).
    static QList<TextUnit> units(const QString& text);
    // Pairs two lists position by position, as far as the shorter one reaches.
    static QList<Unit> pairUnits(const QList<TextUnit>& oldUnits, const QList<TextUnit>& newUnits);
    // Absent when the texts differ in more than white space (characters are compared under
    // canonical equivalence).
    static std::optional<WhitespaceSourceMigration> make(const QString& oldText, const QString& newText);

    // An old offset in the new text: an offset inside a character or in the white space before
    // it maps to that character's new start; trailing white space maps to the new length.
    // Absent below 0 or beyond the old length.
    std::optional<qint64> migrate(qint64 offset) const;
    // An old range in the new text, from the first to the last character it touches; absent
    // when it ends beyond the old length or touches no character.
    std::optional<SourceRange> migrate(const SourceRange& range) const;

    const QList<Unit>& pairedUnits() const { return m_units; }
    qint64 oldLength() const { return m_oldLength; }
    qint64 newLength() const { return m_newLength; }

private:
    WhitespaceSourceMigration(QList<Unit> units, qint64 oldLength, qint64 newLength);

    QList<Unit> m_units;
    qint64 m_oldLength = 0;
    qint64 m_newLength = 0;
};

} // namespace lumavoce
