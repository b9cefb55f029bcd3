#include "extraction/extraction_task.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "config/configure.hpp"
#include "extraction/prepared_input.hpp"
#include "foundation/log_writers.hpp"
#include "foundation/memory_usage.hpp"
#include "foundation/run_end.hpp"
#include "foundation/thread_pool.hpp"
#include "geometry/layout.hpp"
#include "walker/walker_factory.hpp"

namespace {

// Walks buffered by a thread before it tries to merge them.
constexpr std::size_t merge_batch = 1000;

struct thread_sums {
    std::uint64_t hops = 0;
    std::uint64_t gtried = 0;
    double sumpdf = 0.0;
};

} // namespace

extraction_task::extraction_task(const configure& c, const prepared_input& in, const run_writers& w,
                                 const conductor* m, sea::thread_pool* walkers)
    : cfg(&c), input(&in), writers(&w), gauss(&c, &in.layout, in.block_index.get()), master(m),
      walk_threads(walkers) {}

void extraction_task::start() {
    build_master_gauss_surfaces(gauss, *master);
    if (cfg->strat_sampling) {
        stats.net_stats.nstrata = 2;
        stats.block_stats.nstrata = 2;
    }
    parse_criteria(criteria, *cfg, input->layout, master);
}

void extraction_task::run_walks(const std::function<void()>& beside) {
    struct mark_ended {
        std::atomic<int>& phase;
        ~mark_ended() { phase.store(walks_done, std::memory_order_release); }
    };
    sums_finite = estimate_is_finite();
    {
        walk_phase.store(walks_running, std::memory_order_release);
        mark_ended ended{walk_phase};
        const int n = static_cast<int>(cfg->nthreads);
        const auto job = [this, &beside](int k) { walk(k == 0 && beside ? &beside : nullptr); };
        if (walk_threads && n > 1)
            walk_threads->run(n, job);
        else
            sea::thread_pool::temporary_run(n, job);
    }
    // A walk thread's error ends the run from the master's thread, once
    // every walk thread has ended.
    if (failure) std::rethrow_exception(failure);
    log_memory_line();
}

bool extraction_task::stop_walks() {
    stop.store(true, std::memory_order_seq_cst);
    // Walk threads that see the stop merge their buffers and end at once.
    // Once they have, nothing takes the task's lock again: the statistics
    // are read without it, and no spin lock is held across the save.
    while (walk_phase.load(std::memory_order_acquire) == walks_running)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return walks_ended();
}

void extraction_task::keep_failure(std::exception_ptr e) {
    {
        std::lock_guard<sea::spin_lock> guard(failure_lock);
        if (!failure) failure = std::move(e);
    }
    failed.store(true, std::memory_order_relaxed);
    stop.store(true, std::memory_order_seq_cst);
}

convergence extraction_task::check_convergence() const {
    return evaluate_convergence(stats.net_stats, criteria, master, *cfg);
}

double extraction_task::surface_factor() const {
    return gauss.total_area * stats.sumpdf / static_cast<double>(stats.gtried);
}

const char* extraction_task::unconverged_reason() const {
    const net_stat_table& net_stats = stats.net_stats;
    const key_sums* own = net_stats.find(master);
    if (!own || master_spread_shown(net_stats, net_stats.estimate(*own))) return nullptr;
    return net_stats.sums.size() < 2
               ? "every walk ended on the master itself (no other net and no absorbing window side takes its charge)"
               : "its walks showed no spread";
}

bool extraction_task::estimate_is_finite() const {
    const net_stat_table& net_stats = stats.net_stats;
    if (stats.gtried != 0 && !std::isfinite(surface_factor())) return false;
    for (const auto& entry : net_stats.sums)
        for (std::size_t k = 0; k < net_stats.nstrata; ++k)
            if (!all_finite(entry.second[k])) return false;
    return true;
}

bool extraction_task::merged_sums_finite() const {
    return sums_finite && (stats.gtried == 0 || std::isfinite(surface_factor()));
}

void extraction_task::merge(std::vector<walk_record>& buffer) {
    for (const walk_record& r : buffer) {
        const conductor* net = r.terminal_block ? r.terminal_block->owner : nullptr;
        const start_draw draw{r.sumpdf, r.gtried};
        const stratum_sums& s = stats.net_stats.add(net, static_cast<std::size_t>(r.stratum), r.weight, draw);
        if (!all_finite(s)) sums_finite = false;
        // Every walk that came back to the master is booked on its own start
        // block, whichever master block it reached.
        const bool on_own_net =
            r.origin_block && r.terminal_block && r.terminal_block->owner == r.origin_block->owner;
        const block_pair key = on_own_net ? block_pair{r.origin_block, r.origin_block}
                                          : block_pair{r.origin_block, r.terminal_block};
        stats.block_stats.add(key, static_cast<std::size_t>(r.stratum), r.weight, draw);
    }
    buffer.clear();
}

convergence_step extraction_task::act_on_convergence() {
    // After a walk thread's error the run ends: nothing more is said of it.
    if (failed.load(std::memory_order_relaxed)) return {};
    // The run reports the broken estimate once the walk threads have ended.
    if (!merged_sums_finite()) {
        stop.store(true, std::memory_order_seq_cst);
        return {};
    }
    const convergence_step step = next_convergence_step(check_convergence(), stats.net_stats.nwalks,
                                                        stop.load(std::memory_order_relaxed), progress_state);
    if (step.stop) stop.store(true, std::memory_order_seq_cst);
    return step;
}

void extraction_task::print_step(const convergence_step& step, double master_cap) const {
    if (step.warn_degenerate)
        log_warn_w()
            .printf("warning: master %s stops after %lld walks without a measurable error: every walk ended on one "
                    "net or the walks show no spread, so its capacitance may be far off.",
                    master->name.c_str(), static_cast<long long>(step.walks))
            .put('\n')
            .flush();
    sea::writer& screen = writers->screen();
    if (step.announce_master)
        screen.printf("\nMaster cap has attained required accuracy.\n...Continue for more accurate coupling caps.\n\n");
    if (step.final_coupling)
        screen.printf("\nCoupling caps with wanted accuracy count for %2d%% of master cap.\n", step.figure);
    if (step.progress_line == convergence_step::master_progress_line)
        screen.printf("Online Info. %10lld random walks,  master cap: %10.3g,  progress %2d%%\n",
                      static_cast<long long>(step.walks), master_cap, step.progress);
    if (step.progress_line == convergence_step::walks_line)
        screen.printf("Online Info. %10lld random walks\n", static_cast<long long>(step.walks));
    if (step.coupling_grew)
        screen.printf("\nCoupling caps with wanted accuracy count for %2d%% of master cap.\n\n", step.figure);
}

void extraction_task::walk(const std::function<void()>* beside) {
    try {
        if (beside) (*beside)();
        walk_until_stopped();
    } catch (...) {
        keep_failure(std::current_exception());
    }
}

void extraction_task::walk_until_stopped() {
    std::unique_ptr<random_walker_interface> walker;
    create_walker(walker, walker_task_head{cfg, &input->layout, &input->space_manager, &input->tables}, &gauss);
    std::vector<walk_record> buffer;
    buffer.reserve(2 * merge_batch);
    thread_sums local;
    const bool strata = cfg->strat_sampling;
#ifdef KORVEX_TEST_HOOKS
    // Tests end every walk thread with an error after this many of its
    // walks in the run (a later master's, when the count outlasts the
    // first), to show that the error ends the run from the master's thread,
    // once, and that finished masters are kept. Builds with
    // KORVEX_TEST_HOOKS only.
    static thread_local long long walks_left = [] {
        const char* fail_after = std::getenv("KORVEX_TEST_FAIL_AFTER_WALKS");
        return fail_after ? std::atoll(fail_after) : -1;
    }();
#endif

    auto merge_local = [&] {
        stats.hops += local.hops;
        stats.gtried += local.gtried;
        stats.sumpdf += local.sumpdf;
        local = thread_sums{};
        merge(buffer);
    };

    while (!stop.load(std::memory_order_acquire)) {
        const walk_result& r = *walker->walk_once();
#ifdef KORVEX_TEST_HOOKS
        if (walks_left >= 0 && walks_left-- == 0) sea::end_run("a walk failed (test hook)\n", -1, false);
#endif
        const crossed_floating_set& crossed = walker->crossed();
        if (!crossed.empty()) {
            const bool on_master = r.terminal && r.terminal->owner == master;
            std::lock_guard<sea::spin_lock> guard(floating_lock);
            for (const conductor* f : crossed) {
                floating_count& fc = floating_hits[f];
                fc.master_hits += on_master ? 1 : 0;
                fc.walks += 1;
            }
        }
        local.hops += r.hops;
        local.gtried += r.gtried;
        local.sumpdf += r.sumpdf;
        // A NaN weight is not greater than 0 either, so it goes to stratum 1.
        const std::int64_t stratum = (strata && !(r.weight > 0.0)) ? 1 : 0;
        buffer.push_back({r.origin, r.terminal, r.weight, stratum, r.sumpdf, static_cast<double>(r.gtried)});
        if (buffer.size() < merge_batch) continue;
        std::unique_lock<sea::spin_lock> merging(lock, std::try_to_lock);
        if (!merging) continue;
        merge_local();
        const convergence_step step = act_on_convergence();
        if (step.prints()) {
            double master_cap = 0.0;
            if (step.progress_line == convergence_step::master_progress_line) {
                const key_sums* own = stats.net_stats.find(master);
                master_cap = surface_factor() * (own ? stats.net_stats.estimate(*own).raw() : 0.0);
            }
            // Taken before the task's lock is let go, so that lines of a
            // later batch wait for these; a thread waits here only while
            // another prints.
            std::lock_guard<std::mutex> printing(print_lock);
            merging.unlock();
            print_step(step, master_cap);
            continue;
        }
        if (on_merge && !stop.load(std::memory_order_relaxed)) on_merge(merging);
    }
    std::lock_guard<sea::spin_lock> guard(lock);
    merge_local();
}
