#pragma once

// Safe locations and pinned files of installed language packs: a pack component is handed a
// folder location, and a pinned file inside it reaches the caller only when exactly the pinned
// bytes were read.
//
// Locations must be given in their canonical form: the data root is canonicalised once at
// start-up, so a symbolic link above it (a linked home folder) is resolved before any location
// under it is built, and a link anywhere below it is refused here.
//
// All functions block and keep no state; call them on a serial worker or a preparation task.

#include "foundation/cancellation.h"
#include "foundation/safe_file.h"
#include "speech/engine/optional_speech_error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <variant>

namespace lumavoce {

// What reading a pinned file fails with: unsafeAsset or invalidAsset, cancellation, or a read
// error of the system passed on unchanged.
using InstalledAssetFailure = std::variant<OptionalSpeechError, CancellationError, SafeFileError>;

// The location with its symbolic links resolved, when it is a plain local file location in
// standard form that no symbolic link leads through; else OptionalSpeechError::unsafeAsset.
Result<QUrl, OptionalSpeechError> validatedInstalledFileURL(const QUrl& location);

// The canonical absolute path of a safe folder location (for libraries that take a path): the
// checks above, then the system's real path, at most 4096 bytes of UTF-8, equal to the validated
// path and naming a directory; else OptionalSpeechError::unsafeAsset.
Result<QString, OptionalSpeechError> canonicalBridgePath(const QUrl& folder);

// Reads the file `name` directly inside `folder`: a regular file with one link, exactly
// `expectedBytes` long (1 byte to 512 MiB), unchanged while read, whose SHA-256 text equals
// `expectedSha256` character for character. Gives exactly those bytes.
Result<QByteArray, InstalledAssetFailure> verifyInstalledAsset(const QString& name, const QUrl& folder,
                                                               qint64 expectedBytes, const QString& expectedSha256,
                                                               const CancellationToken& token);

inline constexpr qint64 maximumInstalledAssetBytes = 536870912;

} // namespace lumavoce
