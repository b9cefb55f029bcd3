// Writers into strings and a layout of three nets, for tests of a
// master's report and of what passes between masters.
#pragma once

#include <memory>
#include <string>

#include "config/configure.hpp"
#include "extraction/extraction_task.hpp"
#include "extraction/prepared_input.hpp"
#include "extraction/run_writers.hpp"
#include "foundation/writer.hpp"
#include "tests/extraction/task_probe.hpp"

namespace korvex_test {

struct report_fixture {
    configure cfg;
    prepared_input input;
    run_writers writers;
    std::string screen, file;
    conductor* m;
    conductor* n;
    conductor* f;

    report_fixture() {
        open_run_writers(writers, std::make_unique<sea::string_writer>(&screen),
                         std::make_unique<sea::string_writer>(&file));
        layout& lay = input.layout;
        lay.cfg = &cfg;
        for (const char* name : {"m", "n", "f"}) lay.conductors.emplace_back(name, 0);
        m = &lay.conductors[0];
        n = &lay.conductors[1];
        f = &lay.conductors[2];
        // Input order, unlike the order of creation: the report follows it.
        lay.nets = {n, m, f};
        input.net_positions = list_positions<conductor>(lay.nets);
    }

    // Eight walks: four of weight 2 on m, three of -1 on n, one absorbed.
    // m: mean 1, variance 1/8; n: mean -0.375, variance 1.875/64.
    void fill(extraction_task& t) {
        extraction_task_probe::gauss(t).total_area = 1;
        task_statistics& s = t.statistics_before_walks();
        s.gtried = 1;
        s.sumpdf = 1;
        for (int i = 0; i < 4; ++i) s.net_stats.add(m, 0, 2.0);
        for (int i = 0; i < 3; ++i) s.net_stats.add(n, 0, -1.0);
        s.net_stats.add(nullptr, 0, 0.0);
        extraction_task_probe::floating_hits(t)[f] = {1, 3};
    }
};

} // namespace korvex_test
