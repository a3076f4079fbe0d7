/*
 * Finds the whole 2 MiB pages inside a buffer and asks the kernel to back them with huge pages.
 */
#include "foundation/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace lumavoce {

std::pair<qint64, qint64> hugePageSpan(const void* data, qint64 bytes)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down: 6 MiB beginning at address 1 MiB give {1 MiB, 5 MiB}.
    const std::uintptr_t begin = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + std::uintptr_t(bytes)) & ~(hugePage - 1);
    if (bytes <= 0 || end <= begin)
        return {0, 0};
    return {qint64(begin - start), qint64(end - start)};
}

void adviseHugePages(void* data, qint64 bytes)
{
    const auto [begin, end] = hugePageSpan(data, bytes);
    // The result is ignored because this is a hint.
    if (end > begin)
        ::madvise(static_cast<char*>(data) + begin, std::size_t(end - begin), MADV_HUGEPAGE);
}

} // namespace lumavoce
