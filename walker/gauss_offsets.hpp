// How far the Gaussian surface of a master stands off each of its blocks:
// the limits that the block's own size, the wire width, the dielectric
// interfaces, the window and the blocks of other nets set on the offset d,
// and the stratification counts that the nearest neighbour raises. Lengths
// in micrometres.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/layout.hpp"
#include "geometry/primitives.hpp"

struct gauss_surface;
class block_box_cursor;
class block_box_index;

// Limits on the offset before any neighbour is seen: a multiple of the
// block's longest side and of the wire width.
constexpr double offset_side_factor = 20.0;
constexpr double offset_wire_factor = 100.0;

inline double box_extent(const box& b, int axis) { return axis_of(b.hi, axis) - axis_of(b.lo, axis); }

inline bool boxlike(const solid& s) { return s.kind == solid_box || s.kind == solid_cylinder; }

// The surface's own tolerant maximum: on a near-tie the current value stays.
inline double keep_max(double current, double v) { return v > current + geom_eps ? v : current; }

// The tolerant maximum of the three sides, x, y, z in that order.
double longest_side(const box& b);

// Limits of the offset (before halving) of a block of outer box outer: the
// k-th interface below and above it (k by the dielectric mode), and the
// sides of a Dirichlet window; 1e9 where none limits.
double interface_gap(const gauss_surface& s, const box& outer);
double window_gap(const gauss_surface& s, const box& outer);

// The scan of the blocks of other nets for the solid sd of one block: the
// blocks are met in list order, and one that lies within the current offset
// d on every axis lowers d and takes the ratios (of sd's extents in x and y
// to its own). d never grows, so a block farther than d from sd on some
// axis can no longer count.
struct neighbour_scan {
    neighbour_scan(const solid& sd, double d);
    // Meets block p of another net; true when p lay within d.
    bool meet(const block& p);

    const solid& sd;
    vec2 own[nprism_max_vertices];  // outline points of sd
    int own_n;
    double d;
    double ratio[2] = {-1.0, -1.0};
};

// Gap between two outer boxes along axis c (0 x, 1 y, 2 z), the larger of
// the two one-sided gaps by the tolerant maximum; negative where they
// overlap.
double axis_gap(const box& ob, const box& p, int c);

// Whether the outer box of p lies closer to ob than limit on every axis.
bool within_on_every_axis(const box& ob, const box& p, double limit);

// The offset (before halving) that the blocks of other nets leave the solid
// sd of a block of owner, from d down; ratio takes the extent ratios in x
// and y against the last block that limits it. close, when given, receives
// (at least) the blocks closer than tiling_gain times the result, in list
// order.
double neighbour_limit(const solid& sd, const conductor* owner, const std::vector<block*>& blocks, double d,
                       double (&ratio)[2], std::vector<block*>* close = nullptr);

// Where a scan lowered d: the list position of the block and d after it.
struct offset_step {
    std::size_t position;
    double d;
};

// One master block's offset scan over the layout's blocks.
struct offset_scan {
    double start = 0.0;  // d before any neighbour
    double d = 0.0;      // d after every neighbour, before halving
    double ratio[2] = {-1.0, -1.0};
    std::vector<offset_step> steps;  // by ascending position
};

// neighbour_limit over the whole list of index, from scan.start down,
// meeting only the blocks that can still lie within d: the same d and
// ratios, and the steps that give the offset at each place in the list.
void scan_neighbours(const solid& sd, const conductor* owner, const block_box_index& index, block_box_cursor& cursor,
                     offset_scan& scan);

// The blocks that neighbour_limit with a close list would have listed for
// scan (each within tiling_gain times the offset at its place in the list,
// on every axis) and whose box gap to sd's outer box is below reach + 1e-9,
// in list order: what the tiling reads of that list.
void close_blocks(const solid& sd, const conductor* owner, const block_box_index& index, block_box_cursor& cursor,
                  const offset_scan& scan, double reach, std::vector<block*>& out);

// The blocks of nets other than owner whose box gap to b is below reach +
// 1e-9, in list order.
void blocks_within(const box& b, const conductor* owner, const block_box_index& index, block_box_cursor& cursor,
                   double reach, std::vector<block*>& out);

// The offset of master block b (after halving): the limits of its size,
// the wire width, the interfaces and the window, then the blocks of other
// nets. Below touch_distance the surface has no room (fail_touched).
double master_block_offset(gauss_surface& s, const block& b, offset_scan& scan);

// Raises the surface's stratification counts to the ratios that
// neighbour_limit took.
void raise_strata(gauss_surface& s, const double (&ratio)[2]);

// Ends the run when the surface of the master's block b has no room: the
// message's second line names what is too close.
[[noreturn]] void fail_touched(gauss_surface& s, const block& b);
