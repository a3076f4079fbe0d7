#pragma once

namespace lumavoce {

// libcrypto frees its shared state from an exit handler unless told otherwise. Threads that a
// library ends without joining (Qt's network thread, pooled workers) can still be finishing
// then: their per-thread crypto state is dropped unfreed, or used after it was freed. Called
// first in main, before anything touches libcrypto, this leaves that state to the process's end.
void leaveCryptoStateToProcessEnd();

} // namespace lumavoce
