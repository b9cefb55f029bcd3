// One whole extraction run: prepares the input (geometry, tables, space
// manager), then extracts the masters one after another.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "extraction/master_handover.hpp"
#include "extraction/prepared_input.hpp"
#include "extraction/resume_file.hpp"
#include "extraction/run_writers.hpp"
#include "foundation/spin_lock.hpp"

struct conductor;
struct configure;
class extraction_task;

namespace sea {
class thread_pool;
}

class problem_manager {
public:
    // `c` is changed only by the last check of the options, at the start
    // of run; from there on it is read-only.
    explicit problem_manager(configure& c);
    ~problem_manager();
    problem_manager(const problem_manager&) = delete;
    problem_manager& operator=(const problem_manager&) = delete;

    // Opens the writers and prepares the input; false when the run ended
    // with the layout dump ("--dump-layout"), a normal end with nothing left
    // to do.
    bool run();
    void extract_all();

    // The resume file's lock, taken before the run opened its report and
    // logs; init_breakpoint hands it to the resume file.
    void hold_resume_lock(std::unique_ptr<sea::file_lock> held) { early_lock = std::move(held); }

    // Resume file beside the geometry file.
    void init_breakpoint();
    void save_task_results(const extraction_task& task, const conductor* master);
    void load_task_results(extraction_task& task, const conductor* master);

    sea::writer& screen() { return writers.screen(); }
    sea::writer& file() { return writers.file(); }
    sea::writer& both() { return writers.both(); }

    // Masters reported without a measured error.
    int unconverged_masters() const { return unconverged; }

private:
    // `next` is the master after this one (null for the last).
    void extract_master(const conductor* master, const conductor* next);
    // Replaces the file with the results of every master finished so far
    // and the stored ones of the others. Called under `lock`;
    // `only_when_due` skips the write until enough time has passed since
    // the last one.
    void write_breakpoint(bool only_when_due = false);
    // Called when the run is interrupted: stops the walks, saves what is
    // finished and keeps the run's lock, so that nothing is reported as
    // finished after the save.
    void save_on_interrupt();
    // A timed save while the master walks, from a walk thread holding the
    // task's lock in `held` (released before the file is written): that
    // master's statistics so far go with the others. Skipped while another
    // thread has the run's lock.
    void save_while_walking(const extraction_task& task, std::int64_t walks_before,
                            std::unique_lock<sea::spin_lock>& held);
    // Before an error ends the run: the walks of the master whose walks
    // ended with it are kept, then every finished master is saved.
    void keep_unfinished(const extraction_task& task, std::int64_t walks_before);
    // Adds the walks and hops the task made in this run (its walks less
    // those restored from the file) to the run's totals; under `lock`.
    void count_task(const extraction_task& task, std::int64_t walks_before);
    void save_before_error_end();

    configure& options;    // for the option check only
    const configure* cfg;  // the same settings, read-only
    run_writers writers;
    std::unique_ptr<const prepared_input> input;  // built by run, read-only afterwards
    // Run totals, reports and resume data of finished masters. A blocking
    // lock: it is held across a report and a save with its fsync, and the
    // signal thread that waits for it must not take a processor meanwhile.
    std::mutex lock;
    // The resume file: its name, lock, stored results and every write; made
    // once the input is prepared.
    std::unique_ptr<resume_file> breakpoint;
    std::unique_ptr<sea::file_lock> early_lock;
    // The master being extracted, under `lock`: an interrupt stops its walks.
    extraction_task* current_task = nullptr;
    std::int64_t current_walks_before = 0;  // its walks restored from the file
    // The walk threads of every master ("-n" above 1), made by extract_all.
    std::unique_ptr<sea::thread_pool> walk_threads;
    // With walk_threads: set-ups, and listings when listings_beside, done
    // beside the walks.
    master_handover handover;
    bool listings_beside = false;
    std::int64_t nwalks = 0;
    std::int64_t nhops = 0;
    int unconverged = 0;
};
