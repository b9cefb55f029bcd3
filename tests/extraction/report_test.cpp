// The capacitance report of one master, byte for byte, from statistics
// whose estimates are known by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extraction/extraction_task.hpp"
#include "tests/extraction/report_fixture.hpp"
#include "tests/extraction/task_probe.hpp"

using probe = extraction_task_probe;
using korvex_test::report_fixture;

TEST(Report, FullFormatMatchesByteForByte) {
    report_fixture fx;
    extraction_task task(fx.cfg, fx.input, fx.writers, fx.m);
    fx.fill(task);
    probe::criteria(task).push_back({fx.n, 0.1, 0.0});  // 45.64 % misses 10 %
    task.report();
    const std::string head = "\nMaster m :    8.854e-18F  +/-  3.13e-18F   (35.36%)\n\n";
    EXPECT_EQ(fx.screen, head + "\n");
    EXPECT_EQ(fx.file.substr(0, head.size()), head);
    for (const char* line : {"    m              :    8.854e-18F  +/- 35.36%\n",
                             "    n              :   -3.320e-18F  +/- 45.64%\n",
                             "\nCAPACITANCE\n\nCapacitance on m =  8.854188e-18 F\n",
                             "Capacitance on n = -3.320320e-18 F\n\n",
                             "Voltage of floating conductor f: 0.333333 V\n",
                             "No error control on coupling capacitancebetween m and n\n"})
        EXPECT_NE(fx.file.find(line), std::string::npos) << line << "\nin\n" << fx.file;
    EXPECT_LT(fx.file.find("    n    "), fx.file.find("    m    "));
    EXPECT_EQ(fx.file.find("caperr"), std::string::npos);
    EXPECT_EQ(fx.file.substr(fx.file.size() - 1), "\n");
}

// n holds 37.5 % of m's capacitance, with 45.64 % error: a criterion of
// 10 % is missed only where its ratio puts n under it.
TEST(Report, NoErrorControlOnlyForACriterionInForce) {
    const struct {
        double ratio;
        bool line;
    } rows[] = {{0.0, true}, {0.3, true}, {0.38, false}, {0.5, false}};
    for (const auto& r : rows) {
        report_fixture fx;
        extraction_task task(fx.cfg, fx.input, fx.writers, fx.m);
        fx.fill(task);
        probe::criteria(task).push_back({fx.n, 0.1, r.ratio});
        task.report();
        EXPECT_EQ(fx.file.find("No error control on coupling capacitancebetween m and n\n") != std::string::npos, r.line)
            << "ratio " << r.ratio;
    }
}

TEST(Report, SimpleFormatListsCaperrLinesOnly) {
    report_fixture fx;
    fx.cfg.simple_format = true;
    extraction_task task(fx.cfg, fx.input, fx.writers, fx.m);
    fx.fill(task);
    probe::criteria(task).push_back({fx.n, 0.1, 0.0});
    task.report();
    EXPECT_NE(fx.file.find("caperr m n 3.320e-18 0.4564\n"), std::string::npos) << fx.file;
    EXPECT_EQ(fx.file.find("No error control"), std::string::npos);
    EXPECT_EQ(fx.file.find("    n  "), std::string::npos);
}

// Every walk back on the master, of one weight per stratum: its estimate has
// no spread, so the master stops only at the walk cap and its error is
// unknown, never zero.
TEST(Report, AMasterWithoutSpreadIsNotConvergedAndShowsNoZeroError) {
    report_fixture fx;
    extraction_task task(fx.cfg, fx.input, fx.writers, fx.m);
    probe::gauss(task).total_area = 1;
    task.statistics_before_walks().gtried = 1;
    task.statistics_before_walks().sumpdf = 1;
    task.statistics_before_walks().net_stats.nstrata = 2;
    for (int i = 0; i < 4; ++i) task.statistics_before_walks().net_stats.add(fx.m, 0, 1.0);
    for (int i = 0; i < 3; ++i) task.statistics_before_walks().net_stats.add(fx.m, 1, -0.5);
    // Unreached: no control, unless the ratio excuses a net of no capacitance.
    probe::criteria(task).push_back({fx.n, 0.1, 0.0});
    probe::criteria(task).push_back({fx.f, 0.1, 0.01});
    ASSERT_NE(task.unconverged_reason(), nullptr);
    task.report();
    const std::string head =
        "\nMaster m :    2.214e-18F  +/-       infF   (  inf%)\n"
        "Not converged: master m stopped after 7 walks, at the walk cap of 10000000; every walk ended on the master "
        "itself (no other net and no absorbing window side takes its charge), so its error cannot be measured.\n\n";
    EXPECT_EQ(fx.screen, head + "\n");
    EXPECT_EQ(fx.file.substr(0, head.size()), head);
    EXPECT_NE(fx.file.find("    m              :    2.214e-18F  <~    infF\n"), std::string::npos) << fx.file;
    EXPECT_NE(fx.file.find("No error control on coupling capacitancebetween m and n\n"), std::string::npos);
    EXPECT_EQ(fx.file.find("between m and f"), std::string::npos);

    // A walk elsewhere gives the estimate its spread: an ordinary report.
    task.statistics_before_walks().net_stats.add(fx.n, 0, -1.0);
    EXPECT_EQ(task.unconverged_reason(), nullptr);
}

// A run that writes a master's listing while the next one walks gives
// each stream, in two steps, what one report gives it.
TEST(Report, InTwoStepsEachStreamGetsWhatOneReportGivesIt) {
    for (const bool simple : {false, true})
        for (const bool blocks : {false, true}) {
            report_fixture whole, split;
            for (report_fixture* fx : {&whole, &split}) {
                fx->cfg.simple_format = simple;
                fx->cfg.extract_level = blocks;
            }
            extraction_task one(whole.cfg, whole.input, whole.writers, whole.m);
            extraction_task two(split.cfg, split.input, split.writers, split.m);
            whole.fill(one);
            split.fill(two);
            // A criterion missed: the listing's last line of nets.
            probe::criteria(one).push_back({whole.n, 0.1, 0.0});
            probe::criteria(two).push_back({split.n, 0.1, 0.0});
            one.report();
            two.report_screen();
            EXPECT_EQ(split.file, "");
            two.report_file();
            EXPECT_EQ(split.screen, whole.screen) << simple << blocks;
            EXPECT_EQ(split.file, whole.file) << simple << blocks;
        }
}
