#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

namespace lumavoce {

class DocumentRecord;

// The sizes and texts of a book card on the shelf.
namespace DesktopLibraryBookCard {

inline constexpr QSizeF placeholderSize{150, 230};
inline constexpr double maximumCoverWidth = 215;
inline constexpr double coverHeight = 230;

// The cover's frame: the image's size (or 150 × 230 without one) fitted into 215 × 230,
// aspect kept, small images enlarged.
QSizeF coverSize(std::optional<QSizeF> imageSize);
// The cleaned author, or the file's upper-cased extension.
QString subtitle(const std::optional<QString>& author, const QString& filePath);
QString subtitle(const DocumentRecord& record);

} // namespace DesktopLibraryBookCard

} // namespace lumavoce
