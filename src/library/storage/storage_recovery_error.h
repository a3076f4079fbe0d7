#pragma once

// The library store's refusals for managed folders and files that are not what it wrote.
// They carry no text: the store shows its own messages.

#include "foundation/safe_file.h"

#include <QHashFunctions>

#include <variant>

namespace lumavoce {

enum class StorageRecoveryError {
    unsafeManagedDirectory, // a managed folder or file does not have the form the store gives it
    quarantineCollision,    // a move would meet something already at its target
};

// A refusal of the store's checks, or the file system's own error, passed on.
using ManagedStorageError = std::variant<StorageRecoveryError, SafeFileError>;

// The kinds of file that the start-up recovery can find left by an interrupted import; the raw
// value is the name under which the recovery keeps the file.
enum class InterruptedArtifactKind { document, ebook, readingPlan, stagingCopy };

QString rawValue(InterruptedArtifactKind kind);
// Exactly the four raw values; anything else is no kind.
std::optional<InterruptedArtifactKind> interruptedArtifactKind(const QString& rawValue);

} // namespace lumavoce
