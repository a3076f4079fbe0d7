#pragma once

// Hrefs written inside an EPUB, confined to the archive: an href and the archive path of the
// document holding it become the archive path it names (composed and checked by the same rules
// as the ZIP reader's entry paths, so it compares directly with the archive's keys) and its
// fragment. Absolute paths, backslashes, schemes, control characters and any climb above the
// archive root give nothing. Whether the entry exists is for the caller to find out.

#include <QString>

#include <optional>

namespace lumavoce {

struct EPUBResourceReference {
    QString path;                    // pieces joined with "/", never empty
    std::optional<QString> fragment; // percent-decoded, NFC; none when absent or empty

    bool operator==(const EPUBResourceReference&) const = default;
};

std::optional<EPUBResourceReference> resolveResourcePath(const QString& href, const QString& basePath);

} // namespace lumavoce
