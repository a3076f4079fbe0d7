#pragma once

// Which starter books were already delivered, kept in the user's preferences so that a book the
// user deleted does not come back on its own. Identifiers are stored as upper-case UUID text,
// sorted; the comparison is exact, so any other spelling matches no book.
//
// Threads: GUI thread only (the read-modify-write of the list takes no lock).

#include "library/catalog/included_book_catalog.h"
#include "library/preferences/preference_store.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace lumavoce::IncludedBookCatalog {

inline const QString deliveredIDsKey = QStringLiteral("includedBooks.deliveredIDs");
// Read, never written: the first generation of built-in books counts as delivered.
inline const QString legacyInstalledKey = QStringLiteral("includedBooks.v1.installed");
// Set once a delivery ended with every chosen book in the library.
inline const QString installedKey = QStringLiteral("includedBooks.v3.installed");

// The books not delivered yet, in the given order. With preferences, the stored list (plus the
// first-generation identifiers when their flag is set) is written back sorted on every call.
QList<IncludedBook> undeliveredBooks(PreferenceStore* defaults, const QList<IncludedBook>& books);

// Adds the identifier to the stored list; nothing is stored without preferences.
void recordDelivered(const QUuid& id, PreferenceStore* defaults);

// The identifier as stored: the canonical upper-case text without braces.
QString deliveredIDText(const QUuid& id);

} // namespace lumavoce::IncludedBookCatalog
