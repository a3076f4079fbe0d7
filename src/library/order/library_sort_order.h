#pragma once

// The orders the library can be listed in, stored under their raw texts.

#include <QList>
#include <QString>

#include <optional>

namespace lumavoce {

enum class LibrarySortOrder {
    recent, // most recently opened first
    title,  // by title
    added,  // most recently imported first
    manual, // the user's own order
};

// "recent", "title", "added", "manual"; also each case's identifier.
QString rawValue(LibrarySortOrder order);
// Exactly the four raw texts (case-sensitive); anything else is no order.
std::optional<LibrarySortOrder> librarySortOrder(const QString& rawValue);
// Every case, in the order above.
QList<LibrarySortOrder> allLibrarySortOrders();

} // namespace lumavoce
