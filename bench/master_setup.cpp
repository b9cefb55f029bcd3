// The set-up of a master (its Gaussian surface, strata and criteria: all of
// a master's work but its walks and report), timed for a sample of the
// masters of a layout, after the run's own preparation. Also times a fresh
// build of the index of the blocks' outer boxes and gives its memory.
// Prints one line of "name value" pairs: blocks, masters, preparation
// seconds, index build seconds and megabytes, the sampled masters and their
// mean and largest set-up in milliseconds, and the peak resident memory.
// Usage: master_setup [samples] -- <korvex options, "-f" among them>
//   samples  masters to time, spread evenly over the master list (default 40)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "config/configure.hpp"
#include "config/parse_configure.hpp"
#include "extraction/extraction_task.hpp"
#include "extraction/prepared_input.hpp"
#include "extraction/run_writers.hpp"
#include "foundation/log_writers.hpp"
#include "foundation/writer.hpp"
#include "space/block_box_index.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    int samples = 40;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--") != 0) samples = std::max(1, std::atoi(argv[first++]));
    if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
    // The option parser reads its words after a program name.
    std::vector<char*> args = {argv[0]};
    for (int i = first; i < argc; ++i) args.push_back(argv[i]);
    configure cfg;
    parse_configure(cfg, static_cast<int>(args.size()), args.data());
    rebuild_log_writers(log_off, {nullptr, nullptr, nullptr, nullptr});

    run_writers writers;
    open_run_writers(writers, std::make_unique<sea::empty_writer>(), std::make_unique<sea::empty_writer>());
    auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<const prepared_input> input = prepare_input(cfg, writers);
    const double preparation = seconds_since(t0);
    if (!input) return 1;
    const layout& lay = input->layout;

    t0 = std::chrono::steady_clock::now();
    const block_box_index fresh(lay.all_blocks);
    const double index_build = seconds_since(t0);

    const std::size_t masters = lay.masters.size();
    const std::size_t count = std::min<std::size_t>(masters, static_cast<std::size_t>(samples));
    double total = 0.0, largest = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const conductor* m = lay.masters[k * masters / count];
        t0 = std::chrono::steady_clock::now();
        {
            extraction_task task(cfg, *input, writers, m);
            task.start();
        }
        const double s = seconds_since(t0);
        total += s;
        largest = std::max(largest, s);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("blocks %zu masters %zu preparation_s %.3f index_build_s %.3f index_MB %.1f sampled %zu "
                "setup_mean_ms %.3f setup_max_ms %.3f peak_rss_MB %.0f\n",
                lay.all_blocks.size(), masters, preparation, index_build, fresh.memory_bytes() / 1048576.0, count,
                count ? 1e3 * total / static_cast<double>(count) : 0.0, 1e3 * largest,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
