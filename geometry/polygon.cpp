// Cleaning and convex decomposition of the polygons of polygon blocks: the
// public entries and the driver that sends each outline, or each side of a
// cut, to the convex cut or the ring.
#include "geometry/polygon.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/convex_cut.hpp"
#include "geometry/cut_outline.hpp"
#include "geometry/ear_clip.hpp"
#include "geometry/polygon_orientation.hpp"
#include "geometry/polygon_predicates.hpp"

using namespace polygon_detail;

namespace {

// The vertices in use: n, but no more than the vector holds, so a record whose n overstates its
// vector is read only as far as the vector goes.
std::size_t vertex_count(const poly_record& poly) {
    return std::min<std::size_t>(poly.n, poly.vertex.size());
}

}  // namespace

void remove_repeated_vertices(poly_record& poly) {
    std::vector<vec2> out;
    for (std::size_t k = 0; k < vertex_count(poly); ++k) {
        const vec2& v = poly.vertex[k];
        // A run of vertices within geom_eps of each other on both axes keeps only its last one, so
        // the point kept is where the run ends.
        if (!out.empty() && same_point(out.back(), v))
            out.back() = v;
        else
            out.push_back(v);
    }
    // A last vertex that repeats the first closes the outline twice and is dropped; the size check
    // keeps a lone vertex from being compared with itself and removed.
    if (out.size() >= 2 && same_point(out.back(), out.front())) out.pop_back();
    poly.vertex = std::move(out);
    poly.n = poly.vertex.size();
}

// Returns indices into vertex rather than copies, so callers build the piece from the same array;
// the first two vertices are always taken to start the run.
std::vector<std::size_t> polygon_detail::cleaning_pass(const vec2* vertex, std::size_t n) {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < std::min<std::size_t>(n, 2); ++k) out.push_back(k);
    for (std::size_t k = 2; k < n; ++k) {
        const vec2& c = vertex[k];
        const vec2& a = vertex[out[out.size() - 2]];
        const vec2& b = vertex[out.back()];
        if (std::fabs(collinearity(a, b, c)) >= geom_eps) {
            out.push_back(k);
        } else if (same_point(b, c)) {
            out.back() = k;
        } else if (std::fabs((c.y - a.y) * (c.x - b.x) - (c.x - a.x) * (c.y - b.y)) < geom_eps) {
            // E.g. a=(0,0), b=(2,0): c=(3,0) lies beyond both on x, so b is dropped; c=(1,0)
            // doubles back between them and the outline is refused.
            if (!beyond_both(a, b, c))
                fail("error (delete_duplicate_point): invalid poly, point position invalid.");
            out.back() = k;  // b was a straight-through vertex
        } else {
            out.push_back(k);
        }
    }
    // The outline closes on itself: a last vertex straight between its predecessor and the first
    // is dropped, then a first vertex straight between the last and the second.
    if (out.size() >= 3) {
        if (std::fabs(collinearity(vertex[out[out.size() - 2]], vertex[out.back()], vertex[out.front()])) < geom_eps)
            out.pop_back();
        if (out.size() >= 3 &&
            std::fabs(collinearity(vertex[out.back()], vertex[out.front()], vertex[out[1]])) < geom_eps)
            out.erase(out.begin());
    }
    return out;
}

void polygon_detail::fewer_than_three() { fail("error (delete_duplicate_point): invalid poly, point less than 3."); }

namespace {

poly_record cleaned(const poly_record& like, const std::vector<vec2>& v, const std::vector<std::size_t>& kept) {
    std::vector<vec2> out;
    for (std::size_t k : kept) out.push_back(v[k]);
    return make_piece(like, std::move(out));
}

}  // namespace

void delete_duplicate_point(poly_record& poly) {
    const std::vector<std::size_t> kept = cleaning_pass(poly.vertex.data(), vertex_count(poly));
    if (kept.size() < 3) fewer_than_three();
    poly = cleaned(poly, poly.vertex, kept);
}

// 1 only when every right turn sees a vertex ahead; with no witness list the search stops at the
// first turn that has none.
int poly_split_check(const vec2* vertex, uint64_t n) { return find_witnesses(vertex, n, nullptr) ? 1 : 0; }

namespace {

void cut_into_convex(poly_record poly, bool oriented, std::vector<poly_record>& pieces);

}  // namespace

void polygon_detail::cut_side(const poly_record& like, std::vector<vec2> side, std::vector<poly_record>& pieces) {
    const std::vector<std::size_t> kept = cleaning_pass(side.data(), side.size());
    if (kept.size() < 3) {
        // A needle each of whose vertices lies within the tolerance of the
        // line through its neighbours: tiled by exact turns, or refused.
        if (!clip_ears(like, side, pieces)) fewer_than_three();
        return;
    }
    poly_record piece = cleaned(like, side, kept);
    // Only a clockwise outline that fails the test is turned; an anticlockwise needle fails it too
    // but is kept as is, and the cut then skips the test.
    if (poly_split_check(piece.vertex.data(), piece.n) == 0 && runs_clockwise(piece.vertex.data(), piece.n))
        std::reverse(piece.vertex.begin(), piece.vertex.end());
    cut_into_convex(std::move(piece), true, pieces);
}

namespace {

// decompose_poly. `oriented`: the orientation test has just passed on these
// very vertices, so it need not run again.
void cut_into_convex(poly_record poly, bool oriented, std::vector<poly_record>& pieces) {
    const std::size_t n = vertex_count(poly);
    std::vector<vec2> v = std::move(poly.vertex);
    v.resize(n);
    // Without a passed test, a failing orientation test alone turns the outline.
    if (!oriented && poly_split_check(v.data(), n) == 0) std::reverse(v.begin(), v.end());
    bool convex = true;
    // Stops at the first reflex corner; an outline without one goes straight to the convex cut.
    for (std::size_t i = 0; i < n && convex; ++i)
        convex = !reflex_corner(v[prev_index(i, n)], v[i], v[next_index(i, n)]);
    if (convex)
        cut_convex(poly, std::move(v), pieces);
    else
        outline(poly, pieces).cut(std::move(v));
}

}  // namespace

// Public entry: the orientation is always tested here, as nothing has checked these vertices yet.
void decompose_poly(const poly_record& poly, std::vector<poly_record>& pieces) {
    cut_into_convex(poly, false, pieces);
}
