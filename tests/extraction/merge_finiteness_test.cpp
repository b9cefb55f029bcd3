// While walking, a master stops once a sum of its statistics is no longer a
// finite number, judged from the sums each merge changed (and the restored
// sums, checked once before the walks): the same verdict as a look at every
// sum of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/configure.hpp"
#include "extraction/prepared_input.hpp"
#include "extraction/run_writers.hpp"
#include "foundation/writer.hpp"
#include "tests/extraction/task_probe.hpp"

namespace {

using probe = extraction_task_probe;

struct finiteness_case {
    const char* name;
    std::vector<double> restored;  // weights on net n before the walks
    std::vector<double> merged;    // weights of the merged walks, alternately on m and n
};

void PrintTo(const finiteness_case& c, std::ostream* os) { *os << c.name; }

constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

using MergeFiniteness = ::testing::TestWithParam<finiteness_case>;

TEST_P(MergeFiniteness, AgreesWithALookAtEverySum) {
    const finiteness_case& c = GetParam();
    configure cfg;
    prepared_input input;
    run_writers writers;
    std::string screen, file;
    open_run_writers(writers, std::make_unique<sea::string_writer>(&screen),
                     std::make_unique<sea::string_writer>(&file));
    layout& lay = input.layout;
    lay.cfg = &cfg;
    lay.conductors.emplace_back("m", 0);
    lay.conductors.emplace_back("n", 0);
    conductor* m = &lay.conductors[0];
    conductor* n = &lay.conductors[1];
    lay.blocks.emplace_back("mb", make_box_solid({{0, 0, 0}, {1, 1, 1}}));
    lay.blocks.emplace_back("nb", make_box_solid({{2, 0, 0}, {3, 1, 1}}));
    block* mb = &lay.blocks[0];
    block* nb = &lay.blocks[1];
    mb->owner = m;
    nb->owner = n;

    extraction_task task(cfg, input, writers, m);
    probe::gauss(task).total_area = 1;
    task_statistics& s = task.statistics_before_walks();
    s.gtried = 1;
    s.sumpdf = 1;
    for (double w : c.restored) s.net_stats.add(n, 0, w);
    probe::check_restored(task);
    std::vector<walk_record> buffer;
    for (std::size_t i = 0; i < c.merged.size(); ++i)
        buffer.push_back({mb, i % 2 ? nb : mb, c.merged[i], 0, 1.0, 1.0});
    probe::merge(task, buffer);
    EXPECT_EQ(task.merged_sums_finite(), task.estimate_is_finite());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeFiniteness,
    ::testing::Values(finiteness_case{"finite_everywhere", {1.0, 2.0}, {1.0, -1.0, 0.5, 3.0}},
                      // A square that overflows though every weight is finite.
                      finiteness_case{"square_overflows_in_a_merge", {1.0}, {1.0, 1e200, 1.0, 1e-3}},
                      finiteness_case{"infinite_weight_merged", {}, {1.0, inf}},
                      finiteness_case{"no_number_merged", {}, {std::nan(""), 1.0}},
                      // A key that no merge touches, broken before the walks.
                      finiteness_case{"restored_sum_no_finite_number", {inf}, {1.0, 1.0}},
                      finiteness_case{"sums_cancel_to_no_number", {}, {1.0, inf, 1.0, -inf}}),
    [](const ::testing::TestParamInfo<finiteness_case>& info) { return info.param.name; });
