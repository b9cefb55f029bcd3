#include "extraction/problem_manager.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "config/check_options.hpp"
#include "config/configure.hpp"
#include "extraction/extraction_task.hpp"
#include "foundation/duration.hpp"
#include "foundation/error_handler.hpp"
#include "foundation/file_opener.hpp"
#include "foundation/interrupt_guard.hpp"
#include "foundation/log_writers.hpp"
#include "foundation/memory_usage.hpp"
#include "foundation/thread_pool.hpp"
#include "transition_tables/table_digest.hpp"
#include "walker/master_offset_check.hpp"

namespace {

constexpr std::chrono::microseconds walk_pool_spin{500};

} // namespace

problem_manager::problem_manager(configure& c)
    : options(c), cfg(&c),
      handover(
          [this](const conductor* master) {
              auto task = std::make_unique<extraction_task>(*cfg, *input, writers, master, walk_threads.get());
              task->start();
              return task;
          }) {}

problem_manager::~problem_manager() = default;

bool problem_manager::run() {
    open_run_writers(writers, *cfg);
    both().printf("Command: %s %s\n\n", cfg->program_path.c_str(), cfg->command_line.c_str());
    check_run_options(options);

    const std::int64_t t0 = steady_nanoseconds();
    input = prepare_input(*cfg, writers);
    if (!input) return false;
    init_breakpoint();
    const std::int64_t elapsed = steady_nanoseconds() - t0;
    both().printf("Preparation costed ");
    write_duration(screen(), elapsed).printf("\n\n").flush();
    write_seconds(file(), elapsed).put('\n').put('\n').flush();
    return true;
}

void problem_manager::extract_all() {
    // Interrupted, the run still saves the masters it finished; the guard
    // covers the walk threads and the final write.
    std::unique_ptr<sea::interrupt_guard> interrupted;
    if (cfg->breakpoint_resume) interrupted = std::make_unique<sea::interrupt_guard>([this] { save_on_interrupt(); });
    // Between two masters the walk threads wait only for the summary and
    // the next master's start; polling that long keeps them off the
    // scheduler's wake-up path.
    if (cfg->nthreads > 1) walk_threads = std::make_unique<sea::thread_pool>(cfg->nthreads, walk_pool_spin);
    // A master's listing waits for the next master's walks only where it
    // cannot land amid that master's screen lines.
    listings_beside = walk_threads && !(cfg->std_output && sea::config_impl::same_file(stdout, cfg->output_file));
    check_master_offsets(*cfg, input->layout, input->layout.masters, *input->block_index, walk_threads.get());
    screen().printf("Online Info. Random Walk Begins\n\n");
    const std::int64_t t0 = steady_nanoseconds();
    {
        // A pool of one thread, the calling one: the masters go one after
        // another on this thread, in list order.
        sea::thread_pool pool(cfg->master_threads);
        const std::vector<conductor*>& masters = input->layout.masters;
        const int count = static_cast<int>(masters.size());
        try {
            pool.run(count, [&](int i) { extract_master(masters[i], i + 1 < count ? masters[i + 1] : nullptr); });
        } catch (...) {
            handover.write_listing();
            save_before_error_end();
            throw;
        }
        handover.write_listing();
    }
    const std::int64_t elapsed = steady_nanoseconds() - t0;
    screen().printf("Online Info. Random Walk Ends\n");
    both().printf("Random Walk costed ");
    write_duration(screen(), elapsed).put('\n').flush();
    write_seconds(file(), elapsed).put('\n').flush();
    both().printf("Korvex has run %lld walks (%.2f hops/walk)\n", static_cast<long long>(nwalks),
                  static_cast<double>(nhops) / static_cast<double>(nwalks));
    log_memory_line();
    std::lock_guard<std::mutex> guard(lock);
    write_breakpoint();
}

void problem_manager::save_on_interrupt() {
    // The run's lock stays taken until the process ends: no master reports
    // or saves after this save. The walks of the current master stop; the
    // walks its threads made go into the file with the finished masters.
    lock.lock();
    handover.write_listing();
    if (current_task && current_task->stop_walks() && current_task->estimate_is_finite()) {
        breakpoint->record(*current_task, &current_task->master_conductor());
        count_task(*current_task, current_walks_before);
    }
    if (breakpoint->unsaved()) write_breakpoint();
    both().flush();
}

void problem_manager::save_while_walking(const extraction_task& task, std::int64_t walks_before,
                                         std::unique_lock<sea::spin_lock>& held) {
    std::unique_lock<std::mutex> run_lock(lock, std::try_to_lock);
    if (!run_lock || !breakpoint->due() || !task.estimate_is_finite()) return;
    breakpoint->record(task, &task.master_conductor());
    const std::int64_t walks = nwalks + task.statistics().net_stats.nwalks - walks_before;
    const std::int64_t hops = nhops + static_cast<std::int64_t>(task.statistics().hops);
    // The other walk threads merge again while the file is written.
    held.unlock();
    breakpoint->write(walks, hops);
}

void problem_manager::keep_unfinished(const extraction_task& task, std::int64_t walks_before) {
    if (!cfg->breakpoint_resume || !task.walks_ended() || !task.estimate_is_finite()) return;
    std::lock_guard<std::mutex> guard(lock);
    breakpoint->record(task, &task.master_conductor());
    count_task(task, walks_before);
}

void problem_manager::count_task(const extraction_task& task, std::int64_t walks_before) {
    nwalks += task.statistics().net_stats.nwalks - walks_before;
    nhops += static_cast<std::int64_t>(task.statistics().hops);
}

void problem_manager::save_before_error_end() {
    if (!cfg->breakpoint_resume) return;
    std::lock_guard<std::mutex> guard(lock);
    if (breakpoint->unsaved()) write_breakpoint();
}

void problem_manager::init_breakpoint() {
    breakpoint = std::make_unique<resume_file>(*cfg, input->layout, writers);
    breakpoint->casefile_md5 = input->geometry_md5;
    breakpoint->idmap_md5 = input->idmap_md5;
    breakpoint->name_after(cfg->input_name);
    if (!cfg->breakpoint_resume) return;
    if (early_lock) breakpoint->adopt_lock(std::move(early_lock));
    breakpoint->tables_md5 = table_store_digest(input->tables);
    breakpoint->open(nwalks, nhops);
}

void problem_manager::save_task_results(const extraction_task& task, const conductor* master) {
    if (cfg->breakpoint_resume) breakpoint->record(task, master);
}

void problem_manager::load_task_results(extraction_task& task, const conductor* master) {
    const std::int64_t dropped = breakpoint->restore(task, master);
    if (dropped == 0) return;
    std::lock_guard<std::mutex> guard(lock);
    nwalks -= std::min(dropped, nwalks);
}

void problem_manager::write_breakpoint(bool only_when_due) { breakpoint->write(nwalks, nhops, only_when_due); }

void problem_manager::extract_master(const conductor* master, const conductor* next) {
    std::unique_ptr<extraction_task> owned = handover.take(master, screen());
    extraction_task& task = *owned;
    {
        std::lock_guard<std::mutex> guard(lock);
        current_task = &task;
    }
    // An error that ends the run leaves the task too: an interrupt then
    // must not reach it.
    struct forget_task {
        problem_manager& run;
        ~forget_task() {
            std::lock_guard<std::mutex> guard(run.lock);
            run.current_task = nullptr;
        }
    } forget{*this};
    load_task_results(task, master);
    const std::int64_t walks_before = task.statistics().net_stats.nwalks;
    if (cfg->breakpoint_resume) {
        {
            std::lock_guard<std::mutex> guard(lock);
            current_walks_before = walks_before;
        }
        task.after_merge([this, &task, walks_before](std::unique_lock<sea::spin_lock>& held) {
            save_while_walking(task, walks_before, held);
        });
    }
    // With several walk threads, one of them writes the last master's
    // listing and sets the next master up while the others walk.
    const bool overlapped = walk_threads != nullptr;
    try {
        if (overlapped)
            task.run_walks([this, next] { handover.work_beside(next); });
        else
            task.run_walks();
    } catch (...) {
        keep_unfinished(task, walks_before);
        throw;
    }
    if (!task.estimate_is_finite())
        error_handler::instance().raise(sea::basic_error("the capacitance estimate of master " + master->name +
                                                         " is not a finite number: a walk or start-point weight "
                                                         "was not finite"));

    std::lock_guard<std::mutex> guard(lock);
    current_task = nullptr;
    count_task(task, walks_before);
    if (listings_beside)
        task.report_screen();
    else
        task.report();
    if (task.unconverged_reason()) ++unconverged;
    save_task_results(task, master);
    write_breakpoint(true);
    sample_memory_for_log();
    sample_memory_for_log();
    if (listings_beside) handover.keep_listing(std::move(owned));
}
