#pragma once

// The text under which a folder takes part in pack leases, and when two of them conflict.

#include <QString>
#include <QStringList>

namespace lumavoce {

// The folder with symbolic links resolved as far as it exists (the rest, which may not exist
// yet, is appended as written), "." and ".." removed, in canonical composition (NFC) and lower
// case (locale-independent). Spellings of one folder that differ in case or composition, or
// that reach it through a link, share a key. Touches the file system (realpath): call it off
// the GUI thread.
QString leaseRootKey(const QString& folder);

// Keys conflict when equal or when one lies inside the other ("/x/a" and "/x/a/b", not "/x/ab").
bool leaseKeysConflict(const QString& a, const QString& b);
// Lists conflict when any key of one conflicts with any key of the other; an empty list
// conflicts with nothing.
bool leaseKeyListsConflict(const QStringList& a, const QStringList& b);

} // namespace lumavoce
