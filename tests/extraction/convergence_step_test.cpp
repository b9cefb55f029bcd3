/*
 * Checks next_convergence_step against a table of cases. Each row gives the convergence figures,
 * the merged walk count, whether a stop was already decided and the state left by earlier calls,
 * then the expected step and the state afterwards. The call updates the state in place, so a row's
 * before is what an earlier call would leave. The rows pin the thresholds: a progress line every
 * 200000 walks counted from the last line, and a coupling stop at a figure of 80 but not 79.
 */
#include <gtest/gtest.h>

#include "extraction/convergence_step.hpp"

namespace {

using kind = convergence_step::progress_kind;

// One call's inputs followed by its expected outputs; the expected flags correspond field by field
// to what the loop reads from convergence_step.
struct step_case {
    const char* what;
    convergence c;  // progress, figure, count, degenerate
    std::int64_t walks;
    // Whether a stop was already decided before this call; with it set, a degenerate figure brings
    // no second warning.
    bool stopped;
    // Rows that model the first call for a master leave this as {}.
    convergence_state before;
    // expected
    bool stop, warn, announce, final_coupling;
    kind line;
    bool coupling_grew;
    // A master_done set by an announcement is kept here, so a later call with the same figures
    // does not announce again.
    convergence_state after;
};

// For example, a last line at 200000 and a count of 400000 reach the interval again: a walks line
// is printed and last_progress_walks becomes 400000. A coupling count of -1 is never growth.
const step_case cases[] = {
    {"walking on, below the progress interval", {40, -1, -1, false}, 199999, false, {},
     false, false, false, false, kind::no_progress_line, false, {false, 0, 0}},
    {"first progress line at 200000 merged walks", {40, -1, -1, false}, 200000, false, {},
     false, false, false, false, kind::master_progress_line, false, {false, 200000, 0}},
    {"the interval counts from the last line", {55, -1, -1, false}, 399999, false, {false, 200000, 0},
     false, false, false, false, kind::no_progress_line, false, {false, 200000, 0}},
    {"done without couplings asked: stop, nothing printed", {100, -1, -1, false}, 5000, false, {},
     true, false, false, false, kind::no_progress_line, false, {false, 0, 0}},
    {"done without couplings asked, degenerate: the warning", {100, -1, -1, true}, 5000, false, {},
     true, true, false, false, kind::no_progress_line, false, {false, 0, 0}},
    {"degenerate after the stop: no second warning", {100, -1, -1, true}, 6000, true, {},
     true, false, false, false, kind::no_progress_line, false, {false, 0, 0}},
    {"degenerate once the master is done: no warning", {100, 50, 1, true}, 6000, false, {true, 0, 1},
     false, false, false, false, kind::no_progress_line, false, {true, 0, 1}},
    {"master done, couplings short: announced once, walks on", {100, 50, 1, false}, 5000, false, {},
     false, false, true, false, kind::no_progress_line, false, {true, 0, 0}},
    {"master done before: no second announcement", {100, 50, 1, false}, 6000, false, {true, 0, 0},
     false, false, false, false, kind::no_progress_line, false, {true, 0, 0}},
    {"couplings reach 80: the figure and the stop", {100, 80, 3, false}, 7000, false, {true, 0, 1},
     true, false, false, true, kind::no_progress_line, false, {true, 0, 1}},
    {"couplings at 79 do not stop", {100, 79, 3, false}, 7000, false, {true, 0, 1},
     false, false, false, false, kind::no_progress_line, false, {true, 0, 1}},
    {"done at once with couplings: announcement and figure", {100, 95, 4, false}, 7000, false, {},
     true, false, true, true, kind::no_progress_line, false, {true, 0, 0}},
    {"walks line once done, coupling count grew", {100, 50, 2, false}, 400000, false, {true, 200000, 1},
     false, false, false, false, kind::walks_line, true, {true, 400000, 2}},
    {"walks line once done, coupling count the same", {100, 50, 2, false}, 400000, false, {true, 200000, 2},
     false, false, false, false, kind::walks_line, false, {true, 400000, 2}},
    {"no accurate coupling (count -1) is no growth", {100, 0, -1, false}, 400000, false, {true, 200000, 0},
     false, false, false, false, kind::walks_line, false, {true, 400000, 0}},
    {"announced in the batch that reaches the interval: walks line", {100, 10, 1, false}, 200000, false, {},
     false, false, true, false, kind::walks_line, true, {true, 200000, 1}},
};

} // namespace

TEST(ConvergenceStep, StopAndLinesFollowFromTheFiguresAndWhatWasPrinted) {
    for (const step_case& row : cases) {
        SCOPED_TRACE(row.what);
        convergence_state state = row.before;
        // The state is changed through this reference, and the checks below read it after the
        // call.
        const convergence_step step = next_convergence_step(row.c, row.walks, row.stopped, state);
        EXPECT_EQ(step.stop, row.stop);
        EXPECT_EQ(step.warn_degenerate, row.warn);
        EXPECT_EQ(step.announce_master, row.announce);
        EXPECT_EQ(step.final_coupling, row.final_coupling);
        EXPECT_EQ(step.progress_line, row.line);
        EXPECT_EQ(step.coupling_grew, row.coupling_grew);
        // prints() must be true exactly when one of the four printed parts is present.
        EXPECT_EQ(step.prints(), row.warn || row.announce || row.final_coupling || row.line != kind::no_progress_line);
        // The walk count passes through unchanged.
        EXPECT_EQ(step.walks, row.walks);
        EXPECT_EQ(state.master_done, row.after.master_done);
        EXPECT_EQ(state.last_progress_walks, row.after.last_progress_walks);
        EXPECT_EQ(state.last_coupling_count, row.after.last_coupling_count);
    }
}
