#pragma once

// A short text kept with a file the application owns, as an extended attribute in the user
// namespace ("user." + the note's name). It travels with the file through every rename inside
// the data folder, so it outlives whatever else described the file. A file system that keeps no
// such attributes simply keeps no note: writing fails and reading finds none.
//
// Blocking; safe from any thread.

#include "foundation/result.h"
#include "foundation/safe_file.h"

#include <QString>

#include <optional>

namespace lumavoce {

// The most UTF-8 bytes a note holds; a longer one is neither written nor read.
inline constexpr qsizetype maximumFileNoteBytes = 4096;

// Sets the note on the open file.
Status<SafeFileError> writeFileNote(int descriptor, const char* name, const QString& text);

// The note of `relativePath` below `folder` (opened without following a link); none when the
// file has none, cannot be opened or the note is too long or not UTF-8.
std::optional<QString> readFileNote(const SafeDirectory& folder, const QString& relativePath, const char* name);

} // namespace lumavoce
