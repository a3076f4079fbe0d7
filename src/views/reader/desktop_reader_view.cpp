#include "views/reader/desktop_reader_view.h"

#include "library/order/library_search.h"

namespace lumavoce {

std::optional<QString> readerAuthorLine(const std::optional<QString>& author)
{
    if (!author)
        return std::nullopt;
    std::optional<QString> cleaned = cleanedAuthorText(*author);
    if (!cleaned || cleaned->isEmpty())
        return std::nullopt;
    return cleaned;
}

QString readerTextSizeText(int percent)
{
    return QString::number(percent) + u'%';
}

} // namespace lumavoce
