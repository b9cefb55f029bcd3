// The offset scan of a master block over the index of outer boxes against
// the plain pass over every block of the layout, on random layouts of every
// block kind: the same offset and strata ratios to the last bit, the same
// close list as far as the tiling reads it, and the same blocks within reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/primitives.hpp"
#include "space/block_box_index.hpp"
#include "tests/space/random_layout.hpp"
#include "walker/gauss_offsets.hpp"
#include "walker/gauss_tiles.hpp"

namespace {

using space_test::random_layout;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the tiling reads of a list: the blocks within reach of ob.
std::vector<block*> within(const std::vector<block*>& list, const box& ob, double reach, const conductor* owner) {
    std::vector<block*> out;
    for (block* p : list)
        if (p->owner != owner && box_gap(ob, p->solid.outer_box) < reach + geom_eps) out.push_back(p);
    return out;
}

// Nets of one to four blocks, so that a master's own blocks are skipped.
void group_into_nets(layout& lay, std::mt19937_64& rng) {
    std::uniform_int_distribution<int> size(1, 4);
    std::size_t i = 0;
    while (i < lay.all_blocks.size()) {
        conductor* net = lay.all_blocks[i]->owner;
        const std::size_t end = std::min(lay.all_blocks.size(), i + std::size_t(size(rng)));
        for (++i; i < end; ++i) lay.all_blocks[i]->owner = net;
    }
}

// Wires of short segments on a regular pitch over three levels, crossing
// from level to level, with a cylinder or a prism in place of some
// segments: many gaps are equal, or equal within the tolerance, so ties
// decide which block counts last.
std::unique_ptr<layout> lattice_layout(std::mt19937_64& rng, int wires, int segments) {
    space_test::layout_builder lb({{-5, -5, 0}, {15, 15, 10}});
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double pitch = 0.2, width = 0.1, length = 10.0 / segments;
    for (int level = 0; level < 3; ++level) {
        const double z0 = 0.4 + 0.6 * level;
        for (int w = 0; w < wires; ++w) {
            for (int k = 0; k < segments; ++k) {
                const double a = w * pitch, b = k * length;
                // Segments off the pitch by about the tolerance, now and then.
                const double jitters[] = {0.0, 0.0, 0.5e-9, 1.5e-9, 3e-9};
                const double jitter = jitters[std::size_t(u(rng) * 5)];
                const box seg = level % 2 ? box{{b, a + jitter, z0}, {b + length - 0.05, a + width, z0 + 0.2}}
                                          : box{{a + jitter, b, z0}, {a + width, b + length - 0.05, z0 + 0.2}};
                const double pick = u(rng);
                if (pick < 0.05)
                    lb.add(make_cylinder_solid({0.5 * (seg.lo.x + seg.hi.x), 0.5 * (seg.lo.y + seg.hi.y), z0 + 0.1},
                                               0.05, 0.1),
                           k > 0);
                else if (pick < 0.1)
                    lb.add_prism(space_test::make_prism({{seg.lo.x, seg.lo.y}, {seg.hi.x, seg.lo.y},
                                                         {seg.hi.x, seg.hi.y}},
                                                        seg.lo.z, seg.hi.z),
                                 false);
                else
                    lb.add(make_box_solid(seg), k > 0);
            }
        }
    }
    return std::move(lb.lay);
}

} // namespace

TEST(OffsetScan, IndexGivesThePlainScansOffsetStrataAndLists) {
    std::mt19937_64 rng(3607);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Gaps of the lattice, and the tolerance around them.
    const double lattice_gaps[] = {0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.5};
    const double nudges[] = {0.0, 0.5e-9, -0.5e-9, 1e-9, 1.5e-9, 3e-9, 9e-9};
    int limited = 0;
    for (int round = 0; round < 24; ++round) {
        const bool lattice = round % 3 == 2;
        std::unique_ptr<layout> lay = lattice ? lattice_layout(rng, 6 + round % 5, 4 + round % 7)
                                              : random_layout(rng, 30 + 25 * round, round % 2 == 1);
        if (round % 4 == 0) space_test::add_ground_slab(*lay, 0.0, 0.25);
        if (!lattice) group_into_nets(*lay, rng);
        // Cells of the layout's density, cells finer than its gaps, and on
        // the lattice cells whose edges lie on the blocks' faces, so that a
        // query's reach decides to the tolerance which cells it takes. Fine
        // cells take short reaches only, or a query would sweep thousands.
        const bool fine = round % 2 == 0;
        const double cell_side = !fine ? 0.0 : lattice ? (round % 4 ? 0.05 : 0.025) : 0.0937 + 0.05 * u(rng);
        const block_box_index index(lay->all_blocks, cell_side);
        block_box_cursor cursor;
        for (const block* b : lay->all_blocks) {
            // Starting offsets from below every gap to beyond the layout;
            // on the lattice, at its gaps within the tolerance.
            double start = fine ? 0.6 * u(rng) : u(rng) < 0.1 ? geom_infinity : 8.0 * u(rng) * u(rng);
            if (lattice && u(rng) < 0.7)
                start = lattice_gaps[std::size_t(u(rng) * 7)] + nudges[std::size_t(u(rng) * 7)];
            double ratio[2] = {-1.0, -1.0};
            std::vector<block*> close;
            const double d = neighbour_limit(b->solid, b->owner, lay->all_blocks, start, ratio, &close);

            offset_scan scan;
            scan.start = start;
            scan_neighbours(b->solid, b->owner, index, cursor, scan);
            ASSERT_TRUE(same_bits(scan.d, d)) << scan.d << " against " << d;
            EXPECT_TRUE(same_bits(scan.ratio[0], ratio[0]) && same_bits(scan.ratio[1], ratio[1]));
            limited += d < start - geom_eps;

            const box& ob = b->solid.outer_box;
            for (double reach : {fine ? 2.0 * d : tiling_gain * d, 0.5 * d, (fine ? 0.5 : 3.0) * u(rng)}) {
                std::vector<block*> rebuilt;
                close_blocks(b->solid, b->owner, index, cursor, scan, reach, rebuilt);
                EXPECT_EQ(rebuilt, within(close, ob, reach, b->owner)) << "reach " << reach;
                std::vector<block*> near;
                blocks_within(ob, b->owner, index, cursor, reach, near);
                EXPECT_EQ(near, within(lay->all_blocks, ob, reach, b->owner)) << "reach " << reach;
            }
        }
    }
    // The layouts must make neighbours count, or nothing was compared.
    EXPECT_GT(limited, 1000);
}
