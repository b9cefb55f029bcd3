/*
 * Turns one convergence reading into a stop decision and the lines to print. It updates the
 * remembered state so the master announcement appears once, and progress lines at most once per
 * progress_interval merged walks.
 */
#include "extraction/convergence_step.hpp"

convergence_step next_convergence_step(const convergence& c, std::int64_t walks, bool stopped,
                                       convergence_state& state) {
    convergence_step step;
    step.progress = c.progress;
    step.figure = c.figure;
    step.walks = walks;
    // Threads still merging after the stop would repeat the warning.
    step.warn_degenerate = c.progress == 100 && c.degenerate && !state.master_done && !stopped;
    if (c.progress == 100) {
        if (c.figure == -1) {
            step.stop = true;
        } else {
            step.announce_master = !state.master_done;
            state.master_done = true;
            // A coupling figure of 80 or more ends the master. A figure of -1 at full progress
            // ends it with no announcement.
            if (c.figure > 79) {
                step.final_coupling = true;
                step.stop = true;
            }
        }
    }
    // Counted from the last progress line, the first line comes at 200000 merged walks.
    if (walks - state.last_progress_walks < progress_interval) return step;
    state.last_progress_walks = walks;
    if (!state.master_done) {
        step.progress_line = convergence_step::master_progress_line;
    } else {
        step.progress_line = convergence_step::walks_line;
        if (static_cast<std::int32_t>(c.count - state.last_coupling_count) > 0) {
            state.last_coupling_count = c.count;
            step.coupling_grew = true;
        }
    }
    return step;
}
