#pragma once

// The colour a block's colour run is drawn in: the stored colour in the light reader; in the dark
// one at least 85 % opaque and mixed toward white just enough to keep a contrast of 4.5 against
// the dark reader's grey 0.19.

#include "documents/colors/reader_text_color.h"

#include <QColor>

namespace lumavoce {

QColor readerRunColor(const ReaderTextColor& color, bool dark);

} // namespace lumavoce
