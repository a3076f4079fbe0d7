#pragma once

// The few symbols the reader's toolbar, banner and placeholder draw, painted as vector shapes in
// the given colour, so they follow the palette without an icon theme.

#include <QColor>
#include <QIcon>

namespace lumavoce {

enum class ReaderSymbol { contents, find, warning, book, returnToAudio };

QIcon readerSymbolIcon(ReaderSymbol symbol, const QColor& color, int size = 18);

} // namespace lumavoce
