/*
 * Counts the processors in this process's affinity set, falling back to the machine's count.
 */
#include "foundation/usable_processors.hpp"

#include <sched.h>

#include <thread>

namespace sea {

unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        // An empty or unreadable set falls back to hardware_concurrency, which may be 0.
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}

} // namespace sea
