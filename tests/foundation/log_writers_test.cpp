/*
 * Tests the log writers and the two ways a run ends early. rebuild_log_writers binds the four
 * slots, debug to error, to given streams and enables only the slots at or above the level. A
 * run_end carries a message, a status and whether the at-exit routines run, and finish() prints it
 * and exits. run_to_end wraps a run body so that its frames are left before the reason is printed.
 * The death tests match the exact standard error and exit status.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/errors.hpp"
#include "foundation/log_writers.hpp"
#include "foundation/run_end.hpp"
#include "tests/run_binary.hpp"

TEST(LogWriters, SlotsFromTheLevelUpWriteToTheirOwnStreams) {
    const char* names[4] = {"debug", "info", "warn", "error"};
    // Levels 0 to 3 enable the slots from that index up, and 4 and 5 enable none. Every slot still
    // has a writer, so writing to a disabled slot is harmless.
    for (int level = 0; level <= 5; ++level) {
        korvex_test::scratch_dir dir;
        std::array<FILE*, 4> streams;
        for (int i = 0; i < 4; ++i) streams[i] = std::fopen(dir.path(names[i]).c_str(), "w");
        rebuild_log_writers(level, streams);
        for (int i = 0; i < 4; ++i) log_writer(i).printf("%s", names[i]).flush();
        for (int i = 0; i < 4; ++i) {
            const bool on = level <= 3 && i >= level;
            EXPECT_EQ(dir.read(names[i]), on ? names[i] : "") << "level " << level << ", slot " << i;
            ASSERT_NE(log_writers()[i], nullptr);
        }
        // Reset before the files are closed, so no slot is left writing to a closed FILE*.
        rebuild_log_writers(log_off, {});
        for (FILE* s : streams) std::fclose(s);
    }
}

namespace {

// A run that ends early: the message on its stream, its status, and the
// at-exit routines only with clean-up (the routine here marks itself).
void end_the_run(const sea::run_end& end, int level) {
    // Only the error slot gets a stream, standard error.
    rebuild_log_writers(level, {nullptr, nullptr, nullptr, stderr});
    // The routine prints only when the end takes the clean-up path, which the expected "[at exit]"
    // shows.
    std::atexit([] { std::fputs("[at exit]", stderr); });
    std::fputs("[buffered]", stdout);  // flushed either way
    try {
        throw end;
    } catch (const sea::run_end& e) {
        e.finish();
    }
}

} // namespace

// A status of -1 comes out as 255, since an exit status is kept modulo 256.
TEST(RunEndDeathTest, PrintsOnItsStreamAndExitsWithOrWithoutCleanUp) {
    struct row {
        sea::run_end end;
        int status;
        const char* output;
        int level = log_error;
    };
    // A false third argument drops "[at exit]", and already_written prints nothing. With error
    // logging off, or set above the error level, the reason still appears exactly once.
    const row rows[] = {
        {sea::run_end("refused\n", -1), 255, "^refused\n\\[at exit\\]$"},
        {sea::run_end("refused\n", -1, false), 255, "^refused\n$"},
        {sea::run_end("touched\n", 1, true, sea::run_end::error_handler), 1, "^touched\n\\[at exit\\]$"},
        {sea::run_end("input in flex scanner failed\n", 2, true, sea::run_end::standard_error), 2,
         "^input in flex scanner failed\n\\[at exit\\]$"},
        {sea::run_end("not printed", -1, false, sea::run_end::already_written), 255, "^$"},
        // Error logging off: the reason still reaches standard error, once.
        {sea::run_end("refused\n", 1), 1, "^refused\n\\[at exit\\]$", log_off},
        {sea::run_end("refused\n", -1, false), 255, "^refused\n$", log_warn + 10},
        {sea::run_end("touched\n", 1, true, sea::run_end::error_handler), 1, "^touched\n\\[at exit\\]$", log_off},
    };
    for (const row& r : rows)
        EXPECT_EXIT(end_the_run(r.end, r.level), testing::ExitedWithCode(r.status), r.output) << r.end.message();
}

namespace {

// Prints when its frame is left.
struct frame_mark {
    // Printed when the body's frame is unwound, so its place in the output shows whether unwinding
    // came before the message.
    ~frame_mark() { std::fputs("[left]", stderr); }
};

}  // namespace

// The entry's end of a run: the body's frames are left first, then the
// message is printed once on its stream, whatever the log level.
TEST(RunToEndDeathTest, LeavesTheRunThenPrintsItsReasonAndExits) {
    struct row {
        const char* name;
        int level;
        void (*body)();
        int status;
        const char* output;
    };
    // Thrown errors get the "Fatal error: " prefix and a trailing blank line, while end_run prints
    // its message as given. In these rows "[left]" comes first, so the body was left before
    // printing.
    const row rows[] = {
        {"fatal_error", log_error, [] { throw sea::file_error("cannot open\n"); }, 255,
         "^\\[left\\]Fatal error: cannot open\n\n$"},
        {"fatal_error_log_off", log_off, [] { throw sea::basic_error("bad stop\n"); }, 255,
         "^\\[left\\]Fatal error: bad stop\n\n$"},
        {"run_end", log_error, [] { sea::end_run("ratio refused\n", 1); }, 1, "^\\[left\\]ratio refused\n$"},
        {"run_end_log_off", log_off, [] { sea::end_run("ratio refused\n", 1); }, 1, "^\\[left\\]ratio refused\n$"},
        // A message printed piece by piece on the error log, then ended.
        {"fatal_exit_log_off", log_off,
         [] {
             // With the error log off the pieces still reach standard error. They come before
             // "[left]" because they were written before fatal_exit left the body.
             log_error_w().printf("master m touched");
             log_error_w().printf(" by n\n").put('\n');
             fatal_exit(1);
         },
         1, "^master m touched by n\n\n\\[left\\]$"},
        {"fatal_exit", log_error,
         [] {
             log_error_w().printf("master m touched\n");
             fatal_exit(1, false);
         },
         1, "^master m touched\n\\[left\\]$"},
    };
    for (const row& r : rows) {
        const auto run = [&] {
            rebuild_log_writers(r.level, {nullptr, nullptr, nullptr, stderr});
            sea::run_to_end([&] {
                frame_mark mark;
                r.body();
                return 0;
            });
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(r.status), r.output) << r.name;
    }
    // Without an early end, run_to_end returns the body's value.
    EXPECT_EQ(sea::run_to_end([] { return 3; }), 3);
}
