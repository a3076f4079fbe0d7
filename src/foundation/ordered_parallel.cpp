#include "foundation/ordered_parallel.h"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumavoce {

int defaultParallelWorkers()
{
    // The affinity mask, not the machine's core count: a process limited to two processors
    // (a container, `taskset`) gains nothing from eight threads.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int processors = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        processors = CPU_COUNT(&allowed);
    if (processors <= 0)
        processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors, 1, 8);
}

namespace detail {

void enterParallelWorker()
{
    pthread_setname_np(pthread_self(), "lumavoce-part");
    // On Linux a thread's nice value is its own; five steps down leaves audio and the interface
    // ahead without starving the import. Failing to lower it changes nothing that matters.
    const pid_t thread = gettid();
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, id_t(thread));
    if (errno == 0)
        (void)setpriority(PRIO_PROCESS, id_t(thread), std::min(current + 5, 19));
}

} // namespace detail
} // namespace lumavoce
