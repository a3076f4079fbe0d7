#pragma once

// A page's canonical text split into numbered, trimmed lines: the working units of furniture
// detection, block building and plan building. Positions are UTF-16 units of the page text.

#include "documents/source_range.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace lumavoce {

// One line of a page: its number counted from 0 over every line (blank ones too), its trimmed
// range, and the text under that range.
struct SourceLine {
    qint64 index = 0;
    SourceRange sourceRange;
    QString sourceText;

    bool operator==(const SourceLine&) const = default;
};

// A line's key across the document.
struct LineAddress {
    qint64 pageIndex = 0;
    qint64 lineIndex = 0;

    bool operator==(const LineAddress&) const = default;
};

size_t qHash(const LineAddress& address, size_t seed = 0) noexcept;

// `range` without leading and trailing whitespace (a surrogate unit is never whitespace); a range
// of whitespace only gives the empty range at its end. `range` must lie within the text.
SourceRange trimmedSourceRange(const QString& text, const SourceRange& range);

// The lines of a page text: CR, LF and CR LF end a line; a text ending in a terminator has no
// empty line after it; the empty text has no lines.
QList<SourceLine> sourceLines(const QString& text);

} // namespace lumavoce
