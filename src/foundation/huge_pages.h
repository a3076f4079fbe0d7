#pragma once

// A large buffer is otherwise mapped one 4 KiB page fault at a time (80,000 faults for a 325 MB
// model, which cost more than hashing it). Transparent huge pages on the buffer's 2 MiB-aligned
// interior let the kernel map it in far fewer steps; where it declines, nothing changes.

#include <QtGlobal>

#include <utility>

namespace lumavoce {

void adviseHugePages(void* data, qint64 bytes);

// The 2 MiB-aligned interior of the buffer, as byte offsets from its start ({0, 0} when it holds
// no whole huge page).
std::pair<qint64, qint64> hugePageSpan(const void* data, qint64 bytes);

} // namespace lumavoce
