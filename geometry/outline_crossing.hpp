// Whether a polygon's outline crosses itself: the cut into convex pieces
// takes a simple outline for granted, and a crossing one comes out of it as
// pieces whose sides cross, or overlapping ones, without a word.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/vec3.hpp"

// Two sides of a closed outline that cross, each by the index of its first
// vertex (side k runs from vertex k to vertex k + 1, the last one back to
// vertex 0).
struct side_pair {
    std::size_t first, second;
};

// Finds two sides that cross properly: each has its ends on either side of
// the other's line, farther from it than the geometry's tolerance. Sides
// that only touch, or overlap along one line, are not crossing here. False
// when there are none. About linear in the vertices for outlines whose
// sides are spread over their area, as cells of a grid hold few sides.
bool find_crossing_sides(const std::vector<vec2>& v, side_pair& found);
