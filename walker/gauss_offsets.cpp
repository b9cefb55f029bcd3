/*
 * Works out how far a master block's Gaussian surface may stand off the block. master_block_offset
 * first caps the offset d by the block's longest side, the wire width, the dielectric interfaces
 * and a Dirichlet window. scan_neighbours then lowers d through neighbour_scan::meet, over blocks
 * of other nets found in the spatial index. It records each step so that close_blocks can later
 * rebuild the offset in force at every list position without meeting blocks again. The gap is
 * halved at the end, and fail_touched reports which constraint left no room. All index queries
 * restart the one cursor they are passed, so two queries on the same cursor cannot be interleaved.
 */
#include "walker/gauss_offsets.hpp"

#include <cmath>

#include "config/configure.hpp"
#include "foundation/log_writers.hpp"
#include "geometry/prism.hpp"
#include "geometry/section_distance.hpp"
#include "space/block_box_index.hpp"
#include "walker/gauss_surface.hpp"
#include "walker/gauss_tiles.hpp"

namespace {

// A stratification count is raised to this many cells per neighbour extent.
constexpr double strata_per_ratio = 8.0;

// Candidates of an index query are taken this much beyond the reach that
// counts: the judgements themselves carry the 1e-9 tolerance.
constexpr double query_pad = 8 * geom_eps;

// L-infinity distance in the x-y plane from p to the solid's cross-section.
// Evaluated at the solid's mid height, so only a point deeper inside than
// half the height can come back clipped (still negative).
double section_distance(const vec2& p, const solid& s) {
    // The height is fixed at the middle of the outer box, so only the x-y distance of p to the
    // cross-section is measured.
    const double zmid = 0.5 * (s.outer_box.lo.z + s.outer_box.hi.z);
    return block_distance(vec3{p.x, p.y, zmid}, s);
}

// Corners in x-y of a box or cylinder, vertices of a prism.
int outline_points(const solid& s, vec2 (&out)[nprism_max_vertices]) {
    if (s.kind == solid_prism) {
        for (uint64_t i = 0; i < s.shape.prism.n; ++i) out[i] = s.shape.prism.vertex[i];
        return int(s.shape.prism.n);
    }
    const box& b = s.outer_box;
    out[0] = {b.lo.x, b.lo.y};
    out[1] = {b.lo.x, b.hi.y};
    out[2] = {b.hi.x, b.lo.y};
    out[3] = {b.hi.x, b.hi.y};
    return 4;
}

}  // namespace

double longest_side(const box& b) {
    double longest = box_extent(b, 0);
    longest = keep_max(longest, box_extent(b, 1));
    return keep_max(longest, box_extent(b, 2));
}

double interface_gap(const gauss_surface& s, const box& outer) {
    const layer_stack& ls = s.layout->layers;
    // With fewer than two layers, or in layout_approx mode, no interface limits the offset.
    if (ls.layer_count() < 2 || s.cfg->multi_dielectric == configure::layout_approx)
        return geom_infinity;
    const int k = (s.cfg->multi_dielectric == configure::layout_two ||
                   s.cfg->multi_dielectric == configure::layout_approx2)
                      ? 2
                      : 3;
    const int lo_code = find_layer_id(ls, layer_code_lowest_interface, outer.lo.z);
    // The interface just below a layer is numbered like the layer; one on
    // the height itself does not count as below it.
    const int64_t lo_interface = interface_at_or_below(lo_code);
    // Example with k = 2 and interface 5 at or below the bottom: if the bottom lies between
    // interfaces, 5 and 4 are below it, giving index 4; if it lies on 5, that one does not count,
    // giving index 3.
    const int64_t below = is_interface_code(lo_code) ? lo_interface - k : lo_interface - k + 1;
    // The gap is doubled because the offset built from it is halved in master_block_offset.
    const double gap_low = 2.0 * (outer.lo.z - ls.interface_z[std::size_t(below)]);
    // The search for the top's layer starts from the interface under the bottom, so it runs upward
    // from a known place.
    const int hint = int(interface_code(lo_interface - 1));
    const int hi_code = find_layer_id(ls, hint, outer.hi.z);
    // Example: with interface 7 at or below the top and k = 2, the limit is interface 9.
    const int64_t above = interface_at_or_below(hi_code) + k;
    const double gap_high = 2.0 * (ls.interface_z[std::size_t(above)] - outer.hi.z);
    return tmin(gap_low, gap_high);
}

double window_gap(const gauss_surface& s, const box& outer) {
    const window& w = s.layout->window;
    // A Neumann window clips samples rather than limiting the offset.
    if (w.boundary == boundary_neumann) return geom_infinity;
    double gap = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double low = axis_of(outer.lo, c) - axis_of(w.box.lo, c);
        const double high = axis_of(w.box.hi, c) - axis_of(outer.hi, c);
        const double g = tmin(high, low);
        // The smallest one-sided room over all axes; it is negative if the box pokes out of the
        // window.
        gap = c == 0 ? g : tmin(gap, g);
    }
    return gap;
}

double axis_gap(const box& ob, const box& pb, int c) {
    const double above = axis_of(pb.lo, c) - axis_of(ob.hi, c);
    const double below = axis_of(ob.lo, c) - axis_of(pb.hi, c);
    // Example: ob spans [0,1] and pb spans [3,4]: above = 2, below = -3, so the gap is 2; if they
    // overlap, both are negative.
    return tmax(above, below);
}

neighbour_scan::neighbour_scan(const solid& sd, double d) : sd(sd), own_n(outline_points(sd, own)), d(d) {}

bool neighbour_scan::meet(const block& p) {
    const box& ob = sd.outer_box;
    const box& pb = p.solid.outer_box;
    double g[3];
    for (int c = 0; c < 3; ++c) {
        g[c] = axis_gap(ob, pb, c);
        // A block that is not below d minus the tolerance on some axis leaves d and ratio
        // unchanged; the negated test also rejects NaN.
        if (!(g[c] < d - geom_eps)) return false;
    }
    // The ratios are overwritten by every block that is met, so the last one met wins.
    for (int c = 0; c < 2; ++c) ratio[c] = std::ceil(box_extent(ob, c) / box_extent(pb, c));
    if (boxlike(sd) && boxlike(p.solid)) {
        // Two box-like solids take their L-infinity box gap. Example: gaps 1, 3 and -2 with d = 10
        // give d = 3.
        d = keep_max(keep_max(g[0], g[1]), g[2]);
        return true;
    }
    // Prism case: q is the smallest section distance from either solid's outline points to the
    // other's cross-section, capped at the current d.
    double q = d;
    for (int i = 0; i < own_n; ++i) q = tmin(q, section_distance(own[i], p.solid));
    vec2 other[nprism_max_vertices];
    const int other_n = outline_points(p.solid, other);
    for (int i = 0; i < other_n; ++i) q = tmin(q, section_distance(other[i], sd));
    // A vertical gap wider than the x-y closeness rules instead. Example: q = 0.5 with g[2] = 2
    // gives d = 2. Either choice stays at or below the old d.
    d = q < g[2] - geom_eps ? g[2] : q;
    return true;
}

bool within_on_every_axis(const box& ob, const box& p, double limit) {
    for (int c = 0; c < 3; ++c)
        if (!(axis_gap(ob, p, c) < limit)) return false;
    return true;
}

double neighbour_limit(const solid& sd, const conductor* owner, const std::vector<block*>& blocks, double d,
                       double (&ratio)[2], std::vector<block*>* close) {
    neighbour_scan scan(sd, d);
    scan.ratio[0] = ratio[0];
    scan.ratio[1] = ratio[1];
    for (block* p : blocks) {
        if (p->owner == owner) continue;
        // The close test uses d as it was before meeting p, matching the offsets recorded by
        // scan_neighbours.
        if (close && within_on_every_axis(sd.outer_box, p->solid.outer_box, tiling_gain * scan.d))
            close->push_back(p);
        scan.meet(*p);
    }
    ratio[0] = scan.ratio[0];
    ratio[1] = scan.ratio[1];
    return scan.d;
}

void scan_neighbours(const solid& sd, const conductor* owner, const block_box_index& index, block_box_cursor& cursor,
                     offset_scan& scan) {
    neighbour_scan n(sd, scan.start);
    scan.steps.clear();
    const box& ob = sd.outer_box;
    // The query box shrinks whenever d drops, so blocks that can no longer lie within d are never
    // visited.
    cursor.start(index, grow_box(ob, n.d + query_pad));
    for (std::size_t i = cursor.next(); i != block_box_cursor::none; i = cursor.next()) {
        const block& p = *index.at(i);
        if (p.owner == owner) continue;
        const double before = n.d;
        if (!n.meet(p)) continue;
        // Every met block gets a step even when d stays equal; narrowing happens only on a strict
        // drop.
        scan.steps.push_back({i, n.d});
        if (n.d < before) cursor.narrow(grow_box(ob, n.d + query_pad));
    }
    scan.d = n.d;
    scan.ratio[0] = n.ratio[0];
    scan.ratio[1] = n.ratio[1];
}

void close_blocks(const solid& sd, const conductor* owner, const block_box_index& index, block_box_cursor& cursor,
                  const offset_scan& scan, double reach, std::vector<block*>& out) {
    out.clear();
    const box& ob = sd.outer_box;
    auto step = scan.steps.begin();
    double d = scan.start;
    cursor.start(index, grow_box(ob, reach + query_pad));
    for (std::size_t i = cursor.next(); i != block_box_cursor::none; i = cursor.next()) {
        // The offset the scan had when it met this block.
        for (; step != scan.steps.end() && step->position < i; ++step) d = step->d;
        block* p = index.at(i);
        if (p->owner == owner) continue;
        const box& pb = p->solid.outer_box;
        if (within_on_every_axis(ob, pb, tiling_gain * d) && box_gap(ob, pb) < reach + geom_eps) out.push_back(p);
    }
}

void blocks_within(const box& b, const conductor* owner, const block_box_index& index, block_box_cursor& cursor,
                   double reach, std::vector<block*>& out) {
    out.clear();
    cursor.start(index, grow_box(b, reach + query_pad));
    for (std::size_t i = cursor.next(); i != block_box_cursor::none; i = cursor.next()) {
        block* p = index.at(i);
        if (p->owner != owner && box_gap(b, p->solid.outer_box) < reach + geom_eps) out.push_back(p);
    }
}

double master_block_offset(gauss_surface& s, const block& b, offset_scan& scan) {
    const box& ob = b.solid.outer_box;
    // Starting caps: offset_side_factor times the longest side, then the wire width, interface and
    // window limits.
    double d = offset_side_factor * longest_side(ob);
    d = tmin(d, offset_wire_factor * s.layout->wire_width);
    d = tmin(d, interface_gap(s, ob));
    d = tmin(d, window_gap(s, ob));
    scan.start = d;
    scan_neighbours(b.solid, b.owner, surface_block_index(s), s.cursor, scan);
    // Halving gives the surface's offset from the block.
    return scan.d / 2.0;
}

void raise_strata(gauss_surface& s, const double (&ratio)[2]) {
    for (int c = 0; c < 2; ++c)
        if (strata_per_ratio * ratio[c] > s.strata[c]) s.strata[c] = strata_per_ratio * ratio[c];
}

[[noreturn]] void fail_touched(gauss_surface& s, const block& b) {
    log_error_w().printf("Error: the master net is touched by other net!\n");
    // The offset before halving below which a start point would touch.
    const double room = 2.0 * touch_distance;
    // Only a block within room on every axis can lie closer than room; the
    // first nearest in list order is named.
    const block* nearest = nullptr;
    double gap = geom_infinity;
    const block_box_index& index = surface_block_index(s);
    s.cursor.start(index, grow_box(b.solid.outer_box, room + query_pad));
    for (std::size_t i = s.cursor.next(); i != block_box_cursor::none; i = s.cursor.next()) {
        const block* p = index.at(i);
        if (p->owner == b.owner) continue;
        // With an infinite d, every axis passes, so one.d becomes this block's gap alone.
        neighbour_scan one(b.solid, geom_infinity);
        one.meet(*p);
        // The strict comparison keeps the first block met on a tie.
        if (one.d < gap) {
            gap = one.d;
            nearest = p;
        }
    }
    const box& ob = b.solid.outer_box;
    // The causes are tried in order: another net, then the window; the interface message is
    // reached only when neither applies.
    if (nearest && gap < room) {
        log_error_w().printf("master net %s (block %s) and net %s (block %s) ", b.owner->name.c_str(),
                             b.name.c_str(), nearest->owner->name.c_str(), nearest->name.c_str());
        if (gap > 0)
            log_error_w().printf("lie %g um apart, closer than %g um", gap, room);
        else
            log_error_w().printf("touch or overlap");
        log_error_w().printf(": move them apart, or join them into one net\n");
    } else if (window_gap(s, ob) < room) {
        log_error_w().printf("block %s of master net %s touches a side of the Dirichlet window: move the window "
                             "side away from it\n",
                             b.name.c_str(), b.owner->name.c_str());
    } else {
        log_error_w().printf("block %s of master net %s lies within %g um of the dielectric interfaces near it, "
                             "which leave its start points no room: make those layers thicker\n",
                             b.name.c_str(), b.owner->name.c_str(), room / 2.0);
    }
    log_error_w().put('\n');
    fatal_exit(1, true);
}
