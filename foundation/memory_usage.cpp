/*
 * Sums the allocator's mapped, in-use and free heap bytes from mallinfo2 into file-scope counters
 * and prints them in MB. The peak rises only when a sample is taken, so it reflects only the
 * moments something sampled.
 */
#include "foundation/memory_usage.hpp"

#include <malloc.h>

#include <cstdint>

#include "foundation/log_writers.hpp"

namespace {
constexpr double bytes_per_mb = 1048576.0;

// Only the main thread prints memory lines.
std::uint64_t peak_bytes = 0;
std::uint64_t last_bytes = 0;
} // namespace

void sample_memory_usage() {
    // 64-bit sums: a 32-bit one turns negative past 2 GiB.
    const struct mallinfo2 info = mallinfo2();
    last_bytes = static_cast<std::uint64_t>(info.hblkhd) + info.uordblks + info.fordblks;
    if (last_bytes > peak_bytes) peak_bytes = last_bytes;
}

sea::writer& write_memory_line(sea::writer& w) {
    sample_memory_usage();
    w.printf("memuse ");
    // Example: 5242880 bytes prints as "5.00".
    w.printf("mem: %.2f MB, peak %.2f MB", last_bytes / bytes_per_mb, peak_bytes / bytes_per_mb);
    return w.put('\n').flush();
}

void log_memory_line() {
    if (log_writes(log_info)) write_memory_line(log_info_w());
}

void sample_memory_for_log() {
    if (log_writes(log_info)) sample_memory_usage();
}
