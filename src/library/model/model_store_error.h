#pragma once

// Why the library model store could not be opened, read or saved.

#include <QString>

namespace lumavoce {

struct ModelStoreError {
    enum class Kind {
        linkedFile,      // "Library.store" is a symbolic link or has a second hard link
        notRegularFile,  // a folder, device or other non-file stands at its place
        notDatabase,     // not an SQLite database, or a damaged one
        emptyFile,       // a file of 0 bytes: a copy or sync tool or a full disk cut it short
        foreignSchema,   // an SQLite database that holds something else than the library
        invalidRecord,   // a stored row that no record can hold (for example an unreadable id)
        duplicateID,     // a second record with an id already in the library
        storageFull,     // the disk or the database's size limit is reached
        databaseFailure, // any other refusal of the database (detail kept)
    };

    Kind kind = Kind::databaseFailure;
    QString detail; // the database's own text or the path concerned, for diagnostics

    QString message() const;
    // The file is there but cannot be read as a library: damaged, not refused for its kind.
    bool isDamage() const { return kind == Kind::notDatabase || kind == Kind::emptyFile; }
    bool operator==(const ModelStoreError&) const = default;
};

} // namespace lumavoce
