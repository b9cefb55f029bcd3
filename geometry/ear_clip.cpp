// Ear clipping by the sign of the turn, with no tolerance beyond the
// rounding of the turn itself: a needle of vertices a rounding step off a
// line, which the length tolerance takes as straight, still has left and
// right turns, and an ear at a left turn that holds no other vertex.
#include "geometry/ear_clip.hpp"

#include "geometry/convex_cut.hpp"
#include "geometry/polygon_orientation.hpp"
#include "geometry/polygon_predicates.hpp"

namespace polygon_detail {

namespace {

// Whether k lies in the closed triangle p, q, r (anticlockwise).
bool in_triangle(const vec2& p, const vec2& q, const vec2& r, const vec2& k) {
    return turn_sign(p, q, k) >= 0 && turn_sign(q, r, k) >= 0 && turn_sign(r, p, k) >= 0;
}

}  // namespace

bool clip_ears(const poly_record& like, const std::vector<vec2>& v, std::vector<poly_record>& pieces) {
    const std::size_t n = v.size();
    if (n < 3 || runs_clockwise(v.data(), n)) return false;
    std::vector<std::size_t> next(n), prev(n);
    for (std::size_t k = 0; k < n; ++k) {
        next[k] = next_index(k, n);
        prev[k] = prev_index(k, n);
    }
    std::vector<poly_record> out;
    std::size_t left = n, u = 0, tried = 0;
    auto drop = [&](std::size_t k) {
        next[prev[k]] = next[k];
        prev[next[k]] = prev[k];
        --left;
        tried = 0;
    };
    while (left > 3) {
        if (tried > left) return false;  // no ear all round: not simple
        const std::size_t p = prev[u], r = next[u];
        const int t = turn_sign(v[p], v[u], v[r]);
        if (t == 0 && dot(sub(v[u], v[p]), sub(v[r], v[u])) > 0) {  // straight through
            drop(u);
            u = r;
            continue;
        }
        bool ear = t > 0;
        // Only a vertex that does not turn left can lie in an ear.
        for (std::size_t k = next[r]; ear && k != p; k = next[k])
            ear = turn_sign(v[prev[k]], v[k], v[next[k]]) > 0 || !in_triangle(v[p], v[u], v[r], v[k]);
        if (ear) {
            out.push_back(make_piece(like, {v[p], v[u], v[r]}));
            drop(u);
            u = r;
        } else {
            u = r;
            ++tried;
        }
    }
    const std::size_t r = next[u];
    // Three vertices in a line are an outline that runs back along itself.
    if (turn_sign(v[prev[u]], v[u], v[r]) <= 0) return false;
    out.push_back(make_piece(like, {v[prev[u]], v[u], v[r]}));
    for (poly_record& piece : out) pieces.push_back(std::move(piece));
    return true;
}

}  // namespace polygon_detail
