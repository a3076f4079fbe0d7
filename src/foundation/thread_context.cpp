#include "foundation/thread_context.h"

namespace lumavoce::detail {

QObject* currentThreadContext()
{
    // Created on first use on each thread, so its thread affinity is that thread; it goes when
    // the thread ends.
    thread_local QObject context;
    return &context;
}

} // namespace lumavoce::detail
