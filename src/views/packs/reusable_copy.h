#pragma once

// Saves a copy of an exported pack archive where the user chose: the archive is read through the
// safe-file reader (a regular file, not a link) and written atomically, so an existing file there
// is replaced whole and a link there is replaced, never followed.

#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QString>

namespace lumavoce {

// The largest archive copied this way.
inline constexpr qint64 maximumReusableCopyBytes = qint64(4) << 30;

Status<SafeFileError> saveReusableCopy(const QString& archivePath, const QString& destinationPath);

} // namespace lumavoce
