#pragma once

// Marks a file as one that backups may skip (a cache that can be rebuilt). Linux desktops have
// no such mark, so the application's own exclusion does nothing; tests inject one that fails.

#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QString>

namespace lumavoce {

class BackupExclusion {
public:
    virtual ~BackupExclusion() = default;
    virtual Status<SafeFileError> exclude(const SafeDirectory& folder, const QString& name) const;

    // The application's exclusion; lives as long as the process.
    static const BackupExclusion& system();
};

} // namespace lumavoce
