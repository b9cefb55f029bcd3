/*
 * Spreads one job's indices over the worker threads and the calling thread. run publishes the job,
 * count and start index under the mutex, bumps the generation and wakes the workers. Every thread
 * then claims indices from the shared counter. Each worker lowers busy when it runs out of
 * indices, and the caller returns only once busy reaches zero. Workers and caller first poll for a
 * while, then sleep on the shared condition variable.
 */
#include "foundation/thread_pool.hpp"

#include "foundation/spin_lock.hpp"

namespace sea {

template <class Ready>
void thread_pool::spin_until(Ready ready) const {
    if (spin.count() <= 0) return;
    const auto end = std::chrono::steady_clock::now() + spin;
    for (unsigned polls = 1; !ready(); ++polls) {
        cpu_relax();
        // Reads the clock only every 256 polls, keeping that call out of the tight loop.
        if (polls % 256 != 0) continue;
        if (std::chrono::steady_clock::now() > end) return;
        // On a machine with more runnable threads than processors, the
        // thread polled for may be waiting for this one's processor.
        std::this_thread::yield();
    }
}

thread_pool::thread_pool(int threads, std::chrono::microseconds s) : spin(s) {
    for (int k = 1; k < threads; ++k) workers.emplace_back([this] { worker(); });
}

thread_pool::~thread_pool() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        state = stopping;
    }
    wakeup.notify_all();
    for (std::thread& t : workers) t.join();
}

void thread_pool::take_indices() {
    // fetch_add hands each index to exactly one thread; with count 3 and two threads, indices 0 to
    // 2 are taken, then each thread draws 3 or 4 and stops.
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) (*job)(i);
}

void thread_pool::run(int n, const job_fn& fn) {
    if (n > 0 && !fn) throw std::bad_function_call();
    if (workers.empty()) {
        for (int i = 0; i < n; ++i) fn(i);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(mutex);
        job = &fn;
        count = n;
        next = 0;
        // Counts only the workers; the caller waits for each one, so fn outlives every use.
        busy = static_cast<int>(workers.size());
        ++generation;
        state = running;
    }
    wakeup.notify_all();
    take_indices();
    spin_until([this] { return busy.load(std::memory_order_acquire) <= 0; });
    std::unique_lock<std::mutex> hold(mutex);
    // The predicate is checked under the mutex before sleeping, so a notify sent earlier is not
    // lost.
    wakeup.wait(hold, [this] { return busy <= 0; });
    state = idle;
    job = nullptr;
}

void thread_pool::worker() {
    unsigned seen = 0;
    for (;;) {
        spin_until([&] { return state == stopping || generation.load(std::memory_order_acquire) != seen; });
        {
            std::unique_lock<std::mutex> hold(mutex);
            wakeup.wait(hold, [&] { return state == stopping || generation != seen; });
            if (state == stopping) return;
            // The next wait then sleeps until a later run.
            seen = generation;
        }
        take_indices();
        bool last;
        {
            std::lock_guard<std::mutex> hold(mutex);
            last = --busy == 0;
        }
        if (last) wakeup.notify_all();
    }
}

void thread_pool::temporary_run(int n, const job_fn& fn) {
    if (n < 2) {
        fn(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(n);
    // fn is captured by reference; every thread is joined before it goes out of scope.
    for (int k = 0; k < n; ++k) threads.emplace_back([&fn, k] { fn(k); });
    for (std::thread& t : threads) t.join();
}

} // namespace sea
