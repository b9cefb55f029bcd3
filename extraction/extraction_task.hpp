// The work on one master: its Gaussian surface, walks on several threads,
// stratified statistics, convergence and progress lines, and the report.
//
// Lifecycle: start (surface, strata, criteria), then, when resuming, the
// stored statistics go in through statistics_before_walks, then run_walks,
// then the run reads the totals, the report and the resume data. The walk
// threads share the prepared input and the surface read-only; the
// statistics are theirs under `lock` while they walk.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "extraction/convergence.hpp"
#include "extraction/convergence_step.hpp"
#include "extraction/coupling_criteria.hpp"
#include "extraction/run_writers.hpp"
#include "extraction/stat_table.hpp"
#include "extraction/walk_record.hpp"
#include "foundation/spin_lock.hpp"
#include "walker/gauss_surface.hpp"

struct configure;
struct prepared_input;

namespace sea {
class thread_pool;
}

struct floating_count {
    std::int64_t master_hits = 0;  // walks across the conductor that ended on the master
    std::int64_t walks = 0;        // walks across the conductor
};

// What one master's merged walks have gathered: the statistics tables and
// the start-point sums behind the surface factor.
struct task_statistics {
    net_stat_table net_stats;
    block_stat_table block_stats;
    std::uint64_t hops = 0;    // of the walks merged in this run only
    std::uint64_t gtried = 0;  // start-point draws (JSON key "task.gtried")
    double sumpdf = 0.0;       // start-point weights (JSON key "task.sumpdf")
};

class extraction_task {
public:
    // walk_threads, when given, is the run's pool of "-n" threads (the
    // calling one among them) that walks every master; without it the walk
    // threads are started and joined for this master alone.
    extraction_task(const configure& cfg, const prepared_input& input, const run_writers& writers,
                    const conductor* master, sea::thread_pool* walk_threads = nullptr);
    extraction_task(const extraction_task&) = delete;
    extraction_task& operator=(const extraction_task&) = delete;

    void start();
    // Returns when every walk thread has ended; a walk thread's error is
    // raised again here, on the master's thread. `beside`, when given, runs
    // first on one of the walk threads while the others walk: work of the
    // run that need not hold them all up. Its error ends the walks as a
    // walk thread's does.
    void run_walks(const std::function<void()>& beside = {});
    convergence check_convergence() const;
    // The master's summary on the screen and in the output file, then its
    // listing of nets (and blocks) in the file.
    void report() const;
    // The same in two steps, for a run that writes the listing while the
    // next master walks: the screen's lines now, the file's later; each
    // stream gets what report() gives it.
    void report_screen() const;
    void report_file() const;

    // Turns a raw estimate into farads: Gaussian area x sumpdf / gtried.
    double surface_factor() const;

    // Why the master's estimate shows no error to judge it by, or null when
    // it does. A master stops so only at the walk cap (degenerate_walks).
    const char* unconverged_reason() const;

    // False once a sum of the statistics or the surface factor is no longer
    // a finite number: the master could then never converge.
    bool estimate_is_finite() const;
    // The same while walking, from what the merges changed: a sum that is
    // no finite number stays so, and the others were checked before.
    bool merged_sums_finite() const;

    const conductor& master_conductor() const { return *master; }
    const gauss_surface& surface() const { return gauss; }
    const task_statistics& statistics() const { return stats; }
    // The statistics to fill from the resume file: only before run_walks.
    task_statistics& statistics_before_walks() { return stats; }

    // Stops the walks for good: waits for walk threads that are running to
    // merge what they hold, print their lines and end; no walk thread then
    // merges or prints any more (an interrupt ends the process meanwhile).
    // True when the statistics then hold every walk of this run's walk
    // threads; false when the walks had not begun (the statistics may be
    // half restored, and walk threads that start later make no walk).
    bool stop_walks();

    // Whether run_walks has returned (or ended by an error): the statistics
    // then hold every walk made.
    bool walks_ended() const { return walk_phase.load(std::memory_order_acquire) == walks_done; }

    // Called by a walk thread after a merge while the master walks (not
    // after one that prints lines), with the task's lock held in `held`; it
    // may release it. Set before run_walks.
    using merge_hook = std::function<void(std::unique_lock<sea::spin_lock>& held)>;
    void after_merge(merge_hook hook) { on_merge = std::move(hook); }

private:
    friend struct extraction_task_probe;  // tests set a task's state directly

    void walk(const std::function<void()>* beside);
    void walk_until_stopped();
    void report_head(sea::writer& out) const;
    void report_listing() const;
    void merge(std::vector<walk_record>& buffer);
    // Under `lock`: stops the master when it is done; returns the lines to
    // print once the lock is released.
    convergence_step act_on_convergence();
    // Holding print_lock, outside `lock`.
    void print_step(const convergence_step& step, double master_cap) const;
    // Keeps the first error of a walk thread and stops the walks.
    void keep_failure(std::exception_ptr e);

    const configure* cfg;
    const prepared_input* input;
    const run_writers* writers;
    gauss_surface gauss;
    task_statistics stats;
    std::vector<coupling_criterion> criteria;
    const conductor* master;
    sea::thread_pool* walk_threads;
    std::unordered_map<const conductor*, floating_count> floating_hits;
    sea::spin_lock floating_lock;   // floating_hits is updated outside `lock`
    std::atomic<bool> stop{false};  // set once, under `lock`; read by every walk thread
    sea::spin_lock lock;            // guards the statistics and everything below
    convergence_state progress_state;
    // The sums restored before the walks, and every sum a merge added to,
    // were finite numbers.
    bool sums_finite = true;
    // Orders the lines of one batch before those of a later one: taken
    // under `lock`, which is released before the lines are printed.
    std::mutex print_lock;

    enum { walks_not_begun, walks_running, walks_done };
    std::atomic<int> walk_phase{walks_not_begun};
    merge_hook on_merge;

    sea::spin_lock failure_lock;
    std::exception_ptr failure;       // the first walk thread's error, under failure_lock
    std::atomic<bool> failed{false};  // set with `failure`
};
