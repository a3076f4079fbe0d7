#pragma once

// The order of the library list: the four sort orders, the comparison behind them, the user's
// manual order and its rearrangement when one book is dragged onto another. Pure functions over
// records and identifier lists; the store keeps the chosen order and the manual order.
//
// Titles compare like a file browser's names (the user's locale, case ignored, runs of digits by
// value; the en-US rules in the "C" locale). Every order ends with a total tie-break on the
// identifiers' upper-case texts, so a listing never depends on its input order.
//
// Threads: GUI thread (records live there).

#include "library/order/library_sort_order.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

namespace lumavoce {

class DocumentRecord;

// The records that match `query`, sorted by `order` (see the header comment).
QList<DocumentRecord*> filteredSortedLibrary(const QList<DocumentRecord*>& records, LibrarySortOrder order,
                                             const QString& query, const QList<QUuid>& manualOrder);

// Whether `left` comes before `right`: strict (never for a record against itself) and total over
// distinct records. `saved` holds every identifier of the manual order; `positions` the place of
// each listed identifier in the normalised manual order.
bool libraryOrderPrecedes(const DocumentRecord& left, const DocumentRecord& right, LibrarySortOrder order,
                          const QSet<QUuid>& saved, const QHash<QUuid, qint64>& positions);

// Each present identifier once: those in `saved` first, in its order, then the rest in the
// order given.
QList<QUuid> filterIDsPreservingOrder(const QList<QUuid>& saved, const QList<QUuid>& present);

// The full order after `moved` was dropped onto `target` among the visible books: towards the
// end it lands just after the target, towards the start just before; hidden books keep their
// places. Unchanged when the two are the same or either is not visible or not in the order.
QList<QUuid> reorderedDocumentIDs(const QUuid& moved, const QUuid& target, const QList<QUuid>& visible,
                                  const QList<QUuid>& full);

} // namespace lumavoce
