#include "platform/audio/sound_client_exit.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define LUMAVOCE_LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMAVOCE_LEAK_CHECK_AT_EXIT 1
#endif
#endif

#ifdef LUMAVOCE_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

namespace lumavoce {

void exitLeavingSoundClientToTheSystem(int status)
{
    std::fflush(nullptr);
#ifdef LUMAVOCE_LEAK_CHECK_AT_EXIT
    // What static objects hold is still reachable, so nothing is reported that exit would not.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

} // namespace lumavoce
