// The index of the blocks' outer boxes against a pass over the whole list:
// a query meets every block that reaches into its region, once each, by
// ascending position, also while the region narrows, on random layouts and
// on layouts that strain the grid (every block on a line, a few blocks
// across everything, a single block, none).
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "random_layout.hpp"
#include "space/block_box_index.hpp"

namespace {

using space_test::layout_builder;
using space_test::random_layout;

// Whether b's outer box meets the region in x and y, closed.
bool meets(const block& b, const box& region) {
    const box& o = b.solid.outer_box;
    return o.lo.x <= region.hi.x && region.lo.x <= o.hi.x && o.lo.y <= region.hi.y && region.lo.y <= o.hi.y;
}

box region_around(std::mt19937_64& rng, const box& bounds) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double cx = bounds.lo.x + (bounds.hi.x - bounds.lo.x) * u(rng);
    const double cy = bounds.lo.y + (bounds.hi.y - bounds.lo.y) * u(rng);
    const double hx = 6.0 * u(rng) * u(rng), hy = 6.0 * u(rng) * u(rng);
    return {{cx - hx, cy - hy, 0}, {cx + hx, cy + hy, 0}};
}

// A region inside r, sharing none, some or all of its sides.
box narrowed(std::mt19937_64& rng, const box& r) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    box n = r;
    auto pull = [&](double& v, double toward) {
        if (u(rng) < 0.75) v += (toward - v) * u(rng);
    };
    const double mx = 0.5 * (r.lo.x + r.hi.x), my = 0.5 * (r.lo.y + r.hi.y);
    pull(n.lo.x, mx);
    pull(n.hi.x, mx);
    pull(n.lo.y, my);
    pull(n.hi.y, my);
    return n;
}

// Runs one query that narrows its region after some of the blocks, and
// checks what it met against every block of the list.
void check_query(const layout& lay, const block_box_index& index, block_box_cursor& cursor, std::mt19937_64& rng,
                 const box& bounds) {
    box region = region_around(rng, bounds);
    cursor.start(index, region);
    std::vector<std::size_t> met;
    // The region in force when the query passed each position.
    std::vector<box> region_at(lay.all_blocks.size(), region);
    std::uniform_int_distribution<int> pause(0, 6);
    int until_narrow = pause(rng);
    for (std::size_t i = cursor.next(); i != block_box_cursor::none; i = cursor.next()) {
        ASSERT_TRUE(met.empty() || met.back() < i) << "positions must ascend, each once";
        met.push_back(i);
        for (std::size_t j = i + 1; j < region_at.size(); ++j) region_at[j] = region;
        if (--until_narrow < 0) {
            region = narrowed(rng, region);
            cursor.narrow(region);
            for (std::size_t j = i + 1; j < region_at.size(); ++j) region_at[j] = region;
            until_narrow = pause(rng);
        }
    }
    const std::set<std::size_t> seen(met.begin(), met.end());
    for (std::size_t j = 0; j < lay.all_blocks.size(); ++j) {
        if (meets(*lay.all_blocks[j], region_at[j])) {
            EXPECT_EQ(seen.count(j), 1u) << "block " << j << " missed";
        }
    }
}

void check_layout(const layout& lay, std::mt19937_64& rng, int queries, double cell_side = 0.0) {
    const block_box_index index(lay.all_blocks, cell_side);
    ASSERT_EQ(index.size(), lay.all_blocks.size());
    for (std::size_t i = 0; i < index.size(); ++i) ASSERT_EQ(index.at(i), lay.all_blocks[i]);
    block_box_cursor cursor;
    const box bounds = lay.window.box;
    for (int q = 0; q < queries; ++q) check_query(lay, index, cursor, rng, bounds);
}

} // namespace

TEST(BlockBoxIndex, MeetsEveryBlockInItsRegionOnceInListOrder) {
    std::mt19937_64 rng(36);
    for (int round = 0; round < 12; ++round) {
        std::unique_ptr<layout> lay = random_layout(rng, 20 + 40 * round, round % 2 == 1);
        // A plate under everything: listed apart from the cells.
        if (round % 3 == 0) space_test::add_ground_slab(*lay, 0.0, 0.2);
        check_layout(*lay, rng, 40);
        check_layout(*lay, rng, 40, 0.05 + 0.3 * round);
    }
}

TEST(BlockBoxIndex, LayoutsThatStrainTheGrid) {
    std::mt19937_64 rng(38);
    const box window{{0, 0, 0}, {20, 20, 10}};
    {
        // Every block on one line: no area to divide.
        layout_builder lb(window);
        for (int i = 0; i < 300; ++i) lb.add(make_box_solid({{0.05 * i, 5, 1}, {0.05 * i + 0.04, 5, 2}}));
        check_layout(*lb.lay, rng, 60);
    }
    {
        // Long blocks across the layout among small ones: a fine grid would
        // list each long block in a row of cells.
        layout_builder lb(window);
        for (int i = 0; i < 400; ++i) {
            const double x = 0.05 * (i % 400);
            if (i % 20 == 0)
                lb.add(make_box_solid({{0, x, 1}, {20, x + 0.01, 2}}));
            else
                lb.add(make_box_solid({{x, 0.02 * i, 3}, {x + 0.01, 0.02 * i + 0.01, 4}}));
        }
        check_layout(*lb.lay, rng, 60);
    }
    {
        layout_builder lb(window);
        lb.add(make_box_solid({{3, 3, 1}, {4, 4, 2}}));
        check_layout(*lb.lay, rng, 20);
    }
    {
        layout_builder lb(window);
        const block_box_index index(lb.lay->all_blocks);
        block_box_cursor cursor;
        cursor.start(index, window);
        EXPECT_EQ(cursor.next(), block_box_cursor::none);
    }
}
