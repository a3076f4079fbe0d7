#pragma once

// The texts the store shows once start-up ends, for what its repairs found and did.

#include <QString>

#include <optional>

namespace lumavoce {

// The recovery's message for a count of secured files (none for zero).
std::optional<QString> recoveryMessage(qint64 securedFiles);
QString recoveryFailureMessage();
// A damaged library file set aside at start-up.
QString damagedStoreMessage(const QString& storePath, const QString& setAsidePath);
// Library rows that no record can hold (none for zero).
std::optional<QString> unreadableRecordsMessage(qsizetype count);
// Such rows kept in a copy of the library file and taken out of it.
QString unreadableRowsSetAsideMessage(qsizetype count, const QString& copyPath);
QString rebuiltBooksMessage(qsizetype count);
// Books found in the documents folder without a record that could not be added back.
QString adoptionFailureMessage();
// Staging folders of adds that a stopped process left incomplete, removed at start-up.
QString abandonedAddsMessage(qsizetype count);
QString preferencesResetMessage(const QString& keptPath);

} // namespace lumavoce
