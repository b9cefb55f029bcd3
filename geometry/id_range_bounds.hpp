// Bounding rectangles of the live vertices of an outline over ranges of
// their ids, so that a search in id order passes over a whole run of
// vertices that their rectangle alone rules out.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vec3.hpp"

namespace polygon_detail {

class id_range_bounds {
public:
    struct rect {
        double lo_x, hi_x, lo_y, hi_y;
    };
    static constexpr uint32_t none = UINT32_MAX;

    // Every vertex of `at` live, its id its place in the list.
    void build(const std::vector<vec2>& at);
    void remove(uint32_t id);

    // The first live id in [from, to) for which `take` is true, trying ids
    // in increasing order and passing over every range whose rectangle
    // `skip` rules out; `none` when there is none.
    template <class Skip, class Take>
    uint32_t find(uint32_t from, uint32_t to, const Skip& skip, const Take& take) const {
        return from < to ? find(1, 0, leaves_, from, to, skip, take) : none;
    }

    // A live id lowest in x (side 0), highest in x (1), lowest in y (2) or
    // highest in y (3); `none` when no id is live.
    uint32_t extreme(int side) const;

private:
    template <class Skip, class Take>
    uint32_t find(std::size_t node, std::size_t lo, std::size_t hi, uint32_t from, uint32_t to, const Skip& skip,
                  const Take& take) const {
        if (hi <= from || to <= lo) return none;
        const rect& r = node_[node];
        if (r.lo_x > r.hi_x) return none;  // no live vertex
        if (skip(r)) return none;
        if (hi - lo == 1) return take(static_cast<uint32_t>(lo)) ? static_cast<uint32_t>(lo) : none;
        const std::size_t mid = lo + (hi - lo) / 2;
        const uint32_t found = find(2 * node, lo, mid, from, to, skip, take);
        return found != none ? found : find(2 * node + 1, mid, hi, from, to, skip, take);
    }
    void join(std::size_t node);

    std::size_t leaves_ = 0;
    std::vector<rect> node_;  // node 1 is the root, node k's halves 2k and 2k + 1
};

}  // namespace polygon_detail
