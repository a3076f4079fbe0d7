#pragma once

#include "library/order/library_sort_order.h"
#include "library/store/imports/import_state.h"
#include "views/library/library_category.h"

#include <QString>

#include <optional>

namespace lumavoce {

// The shelf's run-time texts, looked up with localizedAppString and filled with the
// application locale's numbers.

struct LibraryEmptyState {
    QString title;
    QString description;
    QString symbol;

    bool operator==(const LibraryEmptyState&) const = default;
};

// Any character in the query (not trimmed) means a search that found nothing.
LibraryEmptyState libraryEmptyState(const QString& query, DesktopLibraryCategory category);
// "%lld book" for exactly one, else "%lld books".
QString libraryBookCountText(qsizetype count);
// "Adding files · 2 of 5", or "Opening your files…" before the first progress.
QString libraryImportProgressText(const std::optional<DocumentImportProgress>& progress);
QString librarySortOrderName(LibrarySortOrder order);

inline const QString removeWhileImportingMessage =
    QStringLiteral("Wait for import to finish before removing a document.");

} // namespace lumavoce
