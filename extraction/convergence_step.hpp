// What a master does after a merged batch of walks: whether it stops, and
// which lines it prints. Decided from the convergence figures alone, under
// the task's lock; the lines are printed after the lock is released.
#pragma once

#include <cstdint>

#include "extraction/convergence.hpp"

// What the task remembers between two batches.
struct convergence_state {
    bool master_done = false;              // "Master cap has attained ..." printed
    std::int64_t last_progress_walks = 0;  // walk count at the last progress line
    std::int32_t last_coupling_count = 0;  // accurate couplings at the last coupling line
};

struct convergence_step {
    enum progress_kind { no_progress_line, master_progress_line, walks_line };

    bool stop = false;
    bool warn_degenerate = false;    // the master stops without a measurable error
    bool announce_master = false;    // "Master cap has attained required accuracy"
    bool final_coupling = false;     // the coupling figure that stops the master
    progress_kind progress_line = no_progress_line;
    bool coupling_grew = false;      // the coupling figure after a walks line
    int progress = 0;
    int figure = 0;
    std::int64_t walks = 0;

    bool prints() const {
        return warn_degenerate || announce_master || final_coupling || progress_line != no_progress_line;
    }
};

// Merged walks between two progress lines.
constexpr std::int64_t progress_interval = 200000;

// `walks` is the merged walk count; `stopped` whether the master was told to
// stop before this batch. Updates `state` as the printed lines require.
convergence_step next_convergence_step(const convergence& c, std::int64_t walks, bool stopped,
                                       convergence_state& state);
