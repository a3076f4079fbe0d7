#pragma once

// Why the highlight store refused an operation. The messages reach the user in the interface
// language; file-system failures carry the system's own text.

#include "foundation/safe_file.h"

#include <QString>

namespace lumavoce {

struct ReaderHighlightError {
    enum class Kind {
        unsafeStorage,    // the folder or the file is not what the store expects
        invalidSelection, // a selection to add does not match its page
        damagedStorage,   // the file's content is no valid list for the book
        limitReached,     // 2000 highlights, or a file that would pass 4 MiB
        fileSystem,       // reading, creating the folder, writing or deleting failed (fileError)
    };

    Kind kind = Kind::unsafeStorage;
    SafeFileError fileError;

    static ReaderHighlightError of(Kind kind) { return {kind, {}}; }
    static ReaderHighlightError fileSystem(const SafeFileError& error) { return {Kind::fileSystem, error}; }

    QString message() const;
    bool operator==(const ReaderHighlightError&) const = default;
};

} // namespace lumavoce
