#pragma once

// The three theme colours the library, the reader and the playback bar are painted with, each in
// a light and a dark variant. The caller passes the darkness of the window it paints (the
// window's effective appearance); components are sRGB, a grey level is the grey's white value.

#include <QColor>

namespace lumavoce {

// Behind the library's detail area and the playback bar while the reader is not shown.
QColor libraryBackgroundColor(bool dark);
// Behind the reader, and behind the library's detail area and the playback bar while it is shown.
QColor readerBackgroundColor(bool dark);
// The fill of the shelf's import status panel: see-through when light, opaque when dark.
QColor libraryPanelColor(bool dark);

} // namespace lumavoce
