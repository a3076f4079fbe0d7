#pragma once

// A private PulseAudio server for tests: per-user mode in a temporary runtime folder, no
// autospawn, a null sink as the only (and so default) output. Started once per test program, on
// first use, before Qt Multimedia connects; the kernel stops it when the program ends.

#include <QString>

namespace lumavoce {

struct PulseServerStatus {
    bool running = false;
    // The server's own words when it could not start.
    QString error;
};

const PulseServerStatus& ensureTestPulseServer();

} // namespace lumavoce
