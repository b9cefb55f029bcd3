// The last resort of the cut at a reflex corner: triangles clipped off an
// outline by exact turns, for an outline so thin that the tolerant tests
// see no cut from the corner at all.
#pragma once

#include <vector>

#include "geometry/polygon.hpp"

namespace polygon_detail {

// Appends anticlockwise triangles that tile the anticlockwise outline v,
// between the heights of `like`, and returns true; returns false and
// appends nothing when v is not a simple anticlockwise outline.
bool clip_ears(const poly_record& like, const std::vector<vec2>& v, std::vector<poly_record>& pieces);

}  // namespace polygon_detail
