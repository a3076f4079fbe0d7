#include "views/library/book_card_rules.h"

#include "library/model/document_record.h"
#include "library/order/library_search.h"

#include <QFileInfo>

#include <algorithm>

namespace lumavoce::DesktopLibraryBookCard {

QSizeF coverSize(std::optional<QSizeF> imageSize)
{
    const QSizeF size = imageSize.value_or(placeholderSize);
    if (!(size.width() > 0) || !(size.height() > 0))
        return placeholderSize;
    const double scale = std::min(maximumCoverWidth / size.width(), coverHeight / size.height());
    return {size.width() * scale, size.height() * scale};
}

QString subtitle(const std::optional<QString>& author, const QString& filePath)
{
    if (author) {
        if (const std::optional<QString> cleaned = cleanedAuthorText(*author); cleaned && !cleaned->isEmpty())
            return *cleaned;
    }
    return QFileInfo(filePath).suffix().toUpper();
}

QString subtitle(const DocumentRecord& record)
{
    return subtitle(record.author(), record.filePath());
}

} // namespace lumavoce::DesktopLibraryBookCard
