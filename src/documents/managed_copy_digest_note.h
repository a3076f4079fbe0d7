#pragma once

// The name of the note (foundation/file_note.h) in which a managed copy keeps the SHA-256
// (hexDigest) of the bytes its import copied, beside the title it keeps (managed_document.h): a
// record rebuilt from the copy can still tell it from a damaged one before planning it again.

namespace lumavoce {

inline constexpr const char* managedCopyDigestNote = "lumavoce.sha256";

} // namespace lumavoce
