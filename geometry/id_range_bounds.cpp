/*
 * Holds the rectangles as a segment tree over ids, with the leaf count rounded up to a power of
 * two. Removing an id empties its leaf and rebuilds the nodes above it, and extreme walks the tree
 * through find.
 */
#include "geometry/id_range_bounds.hpp"

#include <algorithm>
#include <limits>

namespace polygon_detail {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Inverted on both axes, so the min and max in join pass over it and find reads it as holding no
// live vertex.
constexpr id_range_bounds::rect empty{infinity, -infinity, infinity, -infinity};

}  // namespace

void id_range_bounds::join(std::size_t node) {
    const rect& a = node_[2 * node];
    const rect& b = node_[2 * node + 1];
    node_[node] = {std::min(a.lo_x, b.lo_x), std::max(a.hi_x, b.hi_x), std::min(a.lo_y, b.lo_y),
                   std::max(a.hi_y, b.hi_y)};
}

void id_range_bounds::build(const std::vector<vec2>& at) {
    leaves_ = 1;
    while (leaves_ < at.size()) leaves_ *= 2;
    node_.assign(2 * leaves_, empty);
    for (std::size_t k = 0; k < at.size(); ++k) node_[leaves_ + k] = {at[k].x, at[k].x, at[k].y, at[k].y};
    // Runs bottom up, so each node is joined only after both of its children.
    for (std::size_t node = leaves_ - 1; node >= 1; --node) join(node);
}

void id_range_bounds::remove(uint32_t id) {
    // One join per level, so a removal costs about log n.
    std::size_t node = leaves_ + id;
    node_[node] = empty;
    for (node /= 2; node >= 1; node /= 2) join(node);
}

uint32_t id_range_bounds::extreme(int side) const {
    // Lower bounds are negated so that, on every side, the larger value is the more extreme one.
    const auto bound = [side](const rect& r) {
        switch (side) {
            case 0: return -r.lo_x;
            case 1: return r.hi_x;
            case 2: return -r.lo_y;
            default: return r.hi_y;
        }
    };
    const double best = bound(node_[1]);
    // A range whose bound falls short of the root's cannot hold the extreme and is skipped; the
    // first leaf equal to it is taken, so a tie goes to the lowest id. With no live id the root is
    // empty and find returns none.
    return find(
        0, static_cast<uint32_t>(leaves_), [&](const rect& r) { return bound(r) < best; },
        [&](uint32_t id) { return bound(node_[leaves_ + id]) == best; });
}

}  // namespace polygon_detail
