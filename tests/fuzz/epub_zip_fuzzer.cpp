// Opens arbitrary bytes as an EPUB archive and reads every entry it admits.

#include "documents/epub/zip/epub_zip_archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lumavoce;
    // Smaller expansion limits than the defaults keep each run fast; the rules are the same.
    EPUBExtractorConfiguration configuration;
    configuration.maximumExpandedEntryBytes = 1 << 20;
    configuration.maximumTotalExpandedBytes = 4 << 20;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto archive = EPUBZIPArchive::open(bytes, configuration);
    if (!archive)
        return 0;
    for (auto it = archive->entriesByPath().cbegin(); it != archive->entriesByPath().cend(); ++it) {
        const auto read = archive->data(it.key());
        if (read && read->size() != it->uncompressedSize)
            __builtin_trap();
    }
    return 0;
}
