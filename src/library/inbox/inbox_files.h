#pragma once

// The file-system calls the inbox makes, as one object tests can replace: the changes go through
// FileOperations (so a test can fail a chosen write, sync or rename), and every time the inbox
// is about to read a file's bytes it says so first, so a test can count reads or change the
// file between the checks and the read.

#include "foundation/file_operations.h"

#include <QString>

namespace lumavoce {

class InboxFiles {
public:
    virtual ~InboxFiles() = default;

    virtual const FileOperations& operations() const { return FileOperations::system(); }
    // Called after `path` was opened and checked and before its bytes are read.
    virtual void willRead(const QString& path) const { (void)path; }

    // The system's own; lives as long as the process.
    static const InboxFiles& system();
};

} // namespace lumavoce
