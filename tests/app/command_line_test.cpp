// The command line end to end through the built binary: exit statuses, the
// stream each message reaches, and the files the options name.
#include <gtest/gtest.h>
#include <sched.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/generated_tables.hpp"
#include "tests/run_binary.hpp"

using korvex_test::binary_run;
using korvex_test::run_korvex;
using korvex_test::scratch_dir;

namespace {

// A small valid geometry: one box over a ground plane.
const std::string one_box = [] {
    std::ifstream in(KORVEX_SOURCE_DIR "/examples/box_over_ground.lumod");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}();

} // namespace

TEST(CommandLine, EmptyWordValueOfAWordOptionListsEveryCandidate) {
    scratch_dir dir;
    const std::string input = dir.write("case.lumod", one_box);
    const binary_run r = run_korvex({"-f", input, "--log-level="}, dir.root.string());
    EXPECT_EQ(r.status, 255);
    const std::string head = "Fatal error: unexpected value '' of '--log-level'\ncandidates are:\n\t";
    ASSERT_EQ(r.err.substr(0, head.size()), head);
    std::string words = r.err.substr(head.size());
    for (const char* w : {"debug", "info", "warn", "error", "disable", "0", "1", "2", "3", "4"})
        EXPECT_NE((" " + words).find(std::string(" ") + w + " "), std::string::npos) << w;
    EXPECT_EQ(words.size(), std::string("debug info warn error disable 0 1 2 3 4 \n\n").size());
}

TEST(Run, CommandAndTotalTimeOnScreenAndInTheDefaultOutputFile) {
    scratch_dir dir;
    const std::string input = dir.write("sub dir/case.lumod", one_box);
    const std::string tables = korvex_test::make_tables(dir);
    const binary_run r = run_korvex({"-f", input, "-n", "1", "--table-single", tables}, dir.root.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string command =
        "Command: " + std::string(KORVEX_BINARY) + "  -f \"" + input + "\" -n 1 --table-single " + tables + "\n\n";
    EXPECT_EQ(r.out.substr(0, command.size()), command);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nTotal cost: ([0-9]+hr)?([0-9]+min)?[0-9]+\\.[0-9]{2}sec\n$")))
        << r.out;
    // The output file lies in the working directory, named after the input.
    const std::string report = dir.read("case.lumod.out");
    EXPECT_EQ(report.substr(0, command.size()), command);
    EXPECT_TRUE(std::regex_search(report, std::regex("\nTotal cost: [0-9]+\\.[0-9]{2}sec\n$"))) << report;
}

// A batch scheduler or taskset gives the run fewer processors than the
// machine has: "-n" is lowered to those (the child inherits this thread's
// affinity set).
TEST(Run, WalkThreadsLoweredToTheProcessorsOfTheAffinitySet) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    scratch_dir dir;
    const std::string input = dir.write("case.lumod", one_box);
    const std::string tables = korvex_test::make_tables(dir);
    const binary_run r = run_korvex({"-f", input, "-n", "64", "--table-single", tables}, dir.root.string());
    ::sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: \"-n\" asks for 64 walk threads, more than the 1 processors of this machine; 1 are "
                         "started.\n"),
              std::string::npos)
        << r.err;
}

TEST(Run, ScreenOffNamedOutputAndInputFromStandardInput) {
    scratch_dir dir;
    const std::string input = dir.write("case.lumod", one_box);
    const std::string tables = korvex_test::make_tables(dir);
    binary_run quiet = run_korvex({"-f", input, "--std-output=off", "-o", "report.txt", "--table-single", tables},
                                  dir.root.string());
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_NE(dir.read("report.txt").find("Total cost: "), std::string::npos);
    EXPECT_FALSE(dir.exists("case.lumod.out"));

    binary_run piped = run_korvex({"-f", "stdin", "--table-single", tables}, dir.root.string(), input);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(dir.read("stdin.out").find("Total cost: "), std::string::npos);
}

// With several walk threads a master's listing is written while the next
// master walks, except where the output file is the screen: there each
// master's lines still come whole, before the next master starts.
TEST(Run, AnOutputFileThatIsTheScreenKeepsEachMastersLinesTogether) {
    scratch_dir dir;
    std::ifstream example(KORVEX_SOURCE_DIR "/examples/crossing_wires.lumod");
    std::ostringstream text;
    text << example.rdbuf();
    const std::string input = dir.write("case.lumod", text.str());
    const std::string tables = korvex_test::make_tables_for(dir, input, configure::layout_four);
    std::vector<std::string> args = {"-f", input, "-o", "stdout", "-n", "4", "-p", "0.05"};
    for (const std::string& a : korvex_test::table_options(tables)) args.push_back(a);
    const binary_run r = run_korvex(args, dir.root.string());
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t at = 0;
    for (const std::string& master : {std::string("wire_x"), std::string("wire_y")})
        for (const std::string& line : {"Online Info. Start For Master " + master + "\n", "\nMaster " + master + " : ",
                                       "\nCapacitance on " + master + " =  "}) {
            const std::size_t found = r.out.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << r.out;
            at = found + line.size();
        }
}

TEST(Run, ProgramPathFormsInTheCommandText) {
    scratch_dir dir;
    const std::string input = dir.write("case.lumod", one_box);
    binary_run joined = run_korvex({"--program-path=/opt/k/korvex", "-f", input}, dir.root.string());
    EXPECT_EQ(joined.out.substr(0, joined.out.find('\n')), "Command: /opt/k/korvex  -f " + input);
    binary_run pair = run_korvex({"--program-path", "/opt/k/korvex", "-f", input}, dir.root.string());
    EXPECT_EQ(pair.out.substr(0, pair.out.find('\n')), "Command: /opt/k/korvex  /opt/k/korvex -f " + input);
}

TEST(Run, ErrorLogSlotFollowsTheLevelAfterParsing) {
    // An empty geometry file is rejected after parsing, on the error log
    // writer; with error logging off the reason goes to standard error.
    scratch_dir dir;
    const std::string input = dir.write("empty.lumod", "");
    const std::pair<const char*, bool> levels[] = {{"0", true}, {"error", true}, {"disable", false}};
    for (const auto& level : levels) {
        const binary_run r = run_korvex({"-f", input, "--log-level", level.first, "--log-error-file", "errors.log"},
                                        dir.root.string());
        EXPECT_EQ(r.status, 255) << level.first;
        EXPECT_EQ(r.err.find("empty.lumod\", line 1, where the text ends") != std::string::npos, !level.second)
            << level.first << ": " << r.err;
        const std::string log = dir.read("errors.log");
        EXPECT_EQ(!log.empty(), level.second) << level.first << ": " << log;
    }

    // An empty "-f" value (an unset variable) is refused by name, before any
    // output file is made.
    const binary_run null_input = run_korvex({"-f", ""}, dir.root.string());
    EXPECT_EQ(null_input.status, 255);
    EXPECT_NE(null_input.err.find("unexpected value '' of '-f'"), std::string::npos) << null_input.err;
    EXPECT_FALSE(dir.exists(".out"));
}
