/*
 * Maps sort orders to their stored texts and back, with rawValue() as the one table both
 * directions use.
 */
#include "library/order/library_sort_order.h"

namespace lumavoce {

QString rawValue(LibrarySortOrder order)
{
    switch (order) {
    case LibrarySortOrder::recent:
        return QStringLiteral("recent");
    case LibrarySortOrder::title:
        return QStringLiteral("title");
    case LibrarySortOrder::added:
        return QStringLiteral("added");
    case LibrarySortOrder::manual:
        break;
    }
    return QStringLiteral("manual");
}

std::optional<LibrarySortOrder> librarySortOrder(const QString& text)
{
    // A new order must also join allLibrarySortOrders(), or its stored text is not recognised here
    // and reads back as nothing.
    for (LibrarySortOrder order : allLibrarySortOrders())
        if (rawValue(order) == text)
            return order;
    return std::nullopt;
}

QList<LibrarySortOrder> allLibrarySortOrders()
{
    return {LibrarySortOrder::recent, LibrarySortOrder::title, LibrarySortOrder::added, LibrarySortOrder::manual};
}

} // namespace lumavoce
