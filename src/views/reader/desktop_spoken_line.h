#pragma once

// The spoken line as a block's text view reports it: the block, the characters of the line
// fragment in the block's display text (UTF-16 units) and the fragment's rectangle in the text
// view's own coordinates (inset included).

#include "platform/text/text_range.h"

#include <QRectF>
#include <QString>

namespace lumavoce {

struct DesktopSpokenLine {
    QString blockID;
    TextRange range;
    QRectF rect;

    bool operator==(const DesktopSpokenLine& other) const
    {
        return blockID == other.blockID && range.location == other.range.location && range.length == other.range.length
            && rect == other.rect;
    }
};

} // namespace lumavoce
