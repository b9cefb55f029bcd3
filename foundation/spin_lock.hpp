// A one-byte spin lock for short critical sections (lookups, counters).
#pragma once

#include <atomic>
#include <thread>

namespace sea {

// One step of a busy wait: tells the processor that the thread only polls.
inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

class spin_lock {
public:
    void lock() noexcept {
        for (unsigned tries = 0; flag_.exchange(1, std::memory_order_acquire) != 0;) {
            // Waiting by reading leaves the holder its cache line; past a few
            // dozen reads the holder may have lost its processor (more walk
            // threads than free cores), and the waiter gives its own up.
            while (flag_.load(std::memory_order_relaxed) != 0) {
                if (++tries < spins_before_yield)
                    cpu_relax();
                else
                    std::this_thread::yield();
            }
        }
    }
    bool try_lock() noexcept { return flag_.exchange(1, std::memory_order_acquire) == 0; }
    void unlock() noexcept { flag_.store(0, std::memory_order_release); }

private:
    static constexpr unsigned spins_before_yield = 64;

    std::atomic<unsigned char> flag_{0};
};

} // namespace sea
