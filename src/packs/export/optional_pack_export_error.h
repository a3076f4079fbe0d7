#pragma once

// What a pack export fails with. The export's own cases carry no text: the settings screen
// words them. A cancellation, and a read or write failure of the system, pass through as they are.

#include "foundation/cancellation.h"
#include "foundation/safe_file.h"

#include <QHashFunctions>

#include <cstdint>
#include <variant>

namespace lumavoce {

enum class OptionalPackExportError : std::uint8_t {
    busy,             // the pack's controller or manager is already working
    invalidInventory, // the pack, its descriptor or a notice breaks an export rule
    unsafeFile,       // a link on the way, not a regular file, several links, wrong size, cannot open or create
    changedAsset,     // an asset changed while it was copied, or its bytes do not match its pin
    archiveFailed,    // the archive could not be produced or checked
};

inline size_t qHash(OptionalPackExportError error, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<std::uint8_t>(error), seed);
}

using ExportFailure = std::variant<OptionalPackExportError, CancellationError, SafeFileError>;

} // namespace lumavoce
