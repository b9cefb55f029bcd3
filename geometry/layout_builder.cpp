#include "geometry/layout_builder.hpp"

#include <cmath>
#include <string>

#include "config/configure.hpp"
#include "foundation/log_writers.hpp"
#include "foundation/number_text.hpp"
#include "foundation/run_end.hpp"
#include "geometry/index_layout.hpp"
#include "geometry/outline_crossing.hpp"
#include "geometry/parse_layout.hpp"
#include "geometry/polygon.hpp"
#include "geometry/prism.hpp"
#include "geometry/primitives.hpp"
#include "geometry/validate_layout.hpp"

namespace {

// Half side of the square that has the area of a circle of radius 1.
constexpr double square_of_circle_area = 0.886226925452759;

// Vertex counts of a convex polygon piece that a prism block can hold.
constexpr uint64_t max_piece_vertices = 4;
constexpr uint64_t min_piece_vertices = 3;

std::string name_or_default(const char* name) { return name ? std::string(name) : make_default_name(); }

solid piece_solid(const poly_record& piece, bool manhattan_approximation) {
    if (!poly_split_check(piece.vertex.data(), piece.n))
        log_error_w().printf("Implemetation error: convex vertex should be anticlock. (lumod)\n").flush();
    if (piece.n > max_piece_vertices) {
        sea::end_run("Implemetation error: convex sides should less than 5. (lumod)\n", -1);
    }
    if (piece.n < min_piece_vertices) prism_vertex_count_failure(piece.n);
    nprism_t p{};
    p.n = piece.n;
    for (uint64_t i = 0; i < piece.n; ++i)
        p.vertex[i] = piece.vertex[i];
    p.z0 = piece.z0;
    p.z1 = piece.z1;
    if (manhattan_approximation)
        return make_box_solid(make_nprism_solid(p).outer_box);
    return make_nprism_solid(p);
}

// A box written with a negative extent is the same box: later steps, and
// the window that grows over the media, take lo <= hi for granted.
box ordered_box(const vec3& a, const vec3& b) {
    return {{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)},
            {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}};
}

// Side k of an outline, as the geometry file gives its points: relative to
// the basepoint.
std::string side_text(const std::vector<vec2>& v, std::size_t k, const vec3& base) {
    const auto point = [&](const vec2& p) {
        return "(" + number_text(p.x - base.x) + ", " + number_text(p.y - base.y) + ")";
    };
    return "from " + point(v[k]) + " to " + point(v[next_index(k, v.size())]);
}

}  // namespace

void layout_builder::refuse(sea::run_end end) {
    if (!refusal_) refusal_ = std::move(end);
}

template <class Step>
void layout_builder::refusing(Step&& step) {
    try {
        step();
    } catch (sea::run_end& end) {
        refuse(std::move(end));
    }
}

block_shape layout_builder::box_shape(const vec3& base, const vec3& v1, const vec3& v2, const vec3& h) const {
    return {{make_box_solid(ordered_box(base, {base.x + v1.x, base.y + v2.y, base.z + h.z}))}};
}

block_shape layout_builder::cylinder_shape(const vec3& centre, double radius, double height) const {
    const double half_height = std::fabs(height) / 2;
    if (!lay.cfg->manhattan_approximation)
        return {{make_cylinder_solid(centre, radius, half_height)}};
    const double k = radius * square_of_circle_area;
    return {{make_box_solid(ordered_box({centre.x - k, centre.y - k, centre.z - half_height},
                                        {centre.x + k, centre.y + k, centre.z + half_height}))}};
}

block_shape layout_builder::polygon_shape(const block_shape& base_box, const std::vector<vec2>& points) {
    const box& b = base_box.solids.front().outer_box;
    poly_record poly;
    poly.n = points.size();
    for (const vec2& v : points)
        poly.vertex.push_back({v.x + b.lo.x, v.y + b.lo.y});
    poly.z0 = b.lo.z;
    poly.z1 = b.hi.z;
    // The cut sizes its grids from the outline's extent and takes it simple:
    // an outline beyond the range or crossing itself is refused before it,
    // once the block and its conductor have their names.
    for (const vec2& v : poly.vertex) {
        if (polygon_fault_.empty()) polygon_fault_ = range_fault("x", v.x);
        if (polygon_fault_.empty()) polygon_fault_ = range_fault("y", v.y);
    }
    if (!polygon_fault_.empty()) return {};
    // A repeated vertex would leave a zero-length edge in a piece; an
    // outline left with fewer than three vertices fails as one given so.
    remove_repeated_vertices(poly);
    if (side_pair crossing{}; find_crossing_sides(poly.vertex, crossing)) {
        polygon_fault_ = "its outline crosses itself: the side " + side_text(poly.vertex, crossing.first, b.lo) +
                         " crosses the side " + side_text(poly.vertex, crossing.second, b.lo) +
                         "; give the vertices in their order round the outline, or a shape that crosses itself as "
                         "separate blocks";
        return {};
    }

    // The cut and the piece checks end the run on a polygon they cannot
    // take; their end becomes the refusal, and the shape is then empty.
    block_shape shape;
    refusing([&] {
        std::vector<poly_record> pieces;
        decompose_poly(poly, pieces);
        for (const poly_record& piece : pieces)
            shape.solids.push_back(piece_solid(piece, lay.cfg->manhattan_approximation));
    });
    if (refused()) return {};
    return shape;
}

// Bounds within the tolerance of the window's current ones are kept.
void layout_builder::add_medium(const block_shape& medium_box, double eps) {
    const box& b = medium_box.solids.front().outer_box;
    lay.media.push_back({b.lo.z, b.hi.z, eps, {b.lo.x, b.lo.y}, {b.hi.x, b.hi.y}});
    box& w = lay.window.box;
    w.lo = {tmin(w.lo.x, b.lo.x), tmin(w.lo.y, b.lo.y), tmin(w.lo.z, b.lo.z)};
    w.hi = {tmax(b.hi.x, w.hi.x), tmax(b.hi.y, w.hi.y), tmax(b.hi.z, w.hi.z)};
}

uint64_t layout_builder::add_blocks(const char* name, const block_shape& shape) {
    const std::string block_name = name_or_default(name);
    if (!polygon_fault_.empty() && fault_block_.empty()) fault_block_ = block_name;
    for (const solid& s : shape.solids)
        lay.blocks.emplace_back(block_name, s);
    return shape.solids.size();
}

// The conductor's section has just added its blocks: they are the last ones.
void layout_builder::add_conductor(const char* name, bool floating_word, uint64_t count) {
    const uint8_t floating = floating_word && lay.cfg->enable_floating;
    conductor& c = lay.conductors.emplace_back(name_or_default(name), floating);
    if (!polygon_fault_.empty()) {
        refusing([&] { refuse_layout("block " + fault_block_ + " of conductor " + c.name + ": " + polygon_fault_); });
        return;
    }
    for (auto it = lay.blocks.end() - static_cast<std::ptrdiff_t>(count); it != lay.blocks.end(); ++it) {
        c.blocks.push_back(&*it);
        it->owner = &c;
        it->floating = floating;
    }
}
