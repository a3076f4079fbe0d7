#pragma once

// The scan behind source hyphenation, without the plan vocabulary: where words are divided at a
// line end or carry soft hyphens, and what is spoken there. Linear in the text length (the
// equivalent ICU patterns backtrack quadratically over long runs of letters).

#include "documents/source_range.h"

#include <QList>
#include <QString>

namespace lumavoce {

struct HyphenationMatch {
    enum class Type {
        brokenWithHardHyphen, // a hyphen-minus, U+2010 or U+2011 at one of the line ends: kept
        brokenWithSoftHyphen, // only soft hyphens at the line ends: removed
        softHyphen,           // one soft hyphen between letters elsewhere: removed
    };

    SourceRange range;
    QString text; // what is spoken in place of the range
    Type type = Type::softHyphen;

    bool operator==(const HyphenationMatch&) const = default;
};

// Words broken over line ends ("[\p{L}\p{M}]+(?:[-\u00AD\u2010\u2011][\t\p{Zs}]*(?:\r\n|\r|\n|
// \u2028)[\t\p{Zs}]*[\p{L}\p{M}]+)+", each match with its breaks and soft hyphens removed), then
// soft hyphens between letters or marks that no such word covers; sorted by location, disjoint.
QList<HyphenationMatch> findHyphenations(const QString& text);

// A hyphen-minus, U+2010 or U+2011.
constexpr bool isHardHyphen(char16_t unit)
{
    return unit == u'-' || unit == 0x2010 || unit == 0x2011;
}

// The first hard or soft hyphen of `text` at or after `from`, or the text's size when none is.
qsizetype nextHyphen(QStringView text, qsizetype from);

// The end of the run of letters and marks that starts at `index` (`index` itself when none does).
qsizetype letterRunEnd(const QString& text, qsizetype index);

} // namespace lumavoce
