#include "geometry/outline_crossing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/polygon_predicates.hpp"

using namespace polygon_detail;

namespace {

// Ends on either side of the line a-b, each farther from it than geom_eps.
bool ends_apart(const vec2& a, const vec2& b, const vec2& p, const vec2& q) {
    const vec2 d = sub(b, a);
    const double margin = geom_eps * norm(d);
    const double sp = cross(d, sub(p, a)), sq = cross(d, sub(q, a));
    return (sp > margin && sq < -margin) || (sp < -margin && sq > margin);
}

bool sides_cross(const vec2& a, const vec2& b, const vec2& p, const vec2& q) {
    return ends_apart(a, b, p, q) && ends_apart(p, q, a, b);
}

}  // namespace

bool find_crossing_sides(const std::vector<vec2>& v, side_pair& found) {
    const std::size_t n = v.size();
    if (n < 4) return false;
    double lo_x = v[0].x, hi_x = v[0].x, lo_y = v[0].y, hi_y = v[0].y;
    for (const vec2& p : v) {
        lo_x = std::min(lo_x, p.x);
        hi_x = std::max(hi_x, p.x);
        lo_y = std::min(lo_y, p.y);
        hi_y = std::max(hi_y, p.y);
    }
    // About one cell per side, of the sides' own proportions: the cells of
    // a wire drawn along x, dense in y, are long in x and thin in y.
    const double w = hi_x - lo_x, h = hi_y - lo_y;
    double along_x = 0, along_y = 0;
    for (std::size_t k = 0; k < n; ++k) {
        along_x += std::fabs(v[next_index(k, n)].x - v[k].x);
        along_y += std::fabs(v[next_index(k, n)].y - v[k].y);
    }
    const double count = static_cast<double>(n);
    double size_x = std::max(along_x / count, w / count), size_y = std::max(along_y / count, h / count);
    if (!(size_x > 0 && size_y > 0)) return false;  // all on one line: nothing crosses properly
    const double scale = std::sqrt((w / size_x + 1) * (h / size_y + 1) / count);
    size_x *= scale;
    size_y *= scale;
    const auto columns = static_cast<std::size_t>(w / size_x) + 1, rows = static_cast<std::size_t>(h / size_y) + 1;
    const auto column = [&](double x) {
        const double c = std::floor((x - lo_x) / size_x);
        return c <= 0 ? std::size_t{0} : std::min(columns - 1, static_cast<std::size_t>(c));
    };
    const auto row = [&](double y) {
        const double r = std::floor((y - lo_y) / size_y);
        return r <= 0 ? std::size_t{0} : std::min(rows - 1, static_cast<std::size_t>(r));
    };
    // The sides listed in every cell they pass through, a little widened:
    // two sides that cross both pass through the cell of their crossing.
    // Listed in two passes, counting and then filling, into one array.
    const double pad_x = size_x * 1e-6, pad_y = size_y * 1e-6;
    const auto each_cell = [&](std::size_t k, const auto& visit) {
        const vec2& a = v[k];
        const vec2& b = v[next_index(k, n)];
        const std::size_t c0 = column(std::min(a.x, b.x) - pad_x), c1 = column(std::max(a.x, b.x) + pad_x);
        for (std::size_t c = c0; c <= c1; ++c) {
            // The side's y range within this column.
            double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            if (a.x != b.x) {
                const double x0 = std::max(std::min(a.x, b.x), lo_x + static_cast<double>(c) * size_x - pad_x);
                const double x1 = std::min(std::max(a.x, b.x), lo_x + static_cast<double>(c + 1) * size_x + pad_x);
                const double t0 = (x0 - a.x) / (b.x - a.x), t1 = (x1 - a.x) / (b.x - a.x);
                const double ya = a.y + t0 * (b.y - a.y), yb = a.y + t1 * (b.y - a.y);
                y0 = std::max(y0, std::min(ya, yb));
                y1 = std::min(y1, std::max(ya, yb));
            }
            for (std::size_t r = row(y0 - pad_y), last = row(y1 + pad_y); r <= last; ++r) visit(r * columns + c);
        }
    };
    std::vector<std::size_t> first(columns * rows + 1, 0);
    for (std::size_t k = 0; k < n; ++k) each_cell(k, [&](std::size_t cell) { ++first[cell + 1]; });
    for (std::size_t cell = 0; cell < columns * rows; ++cell) first[cell + 1] += first[cell];
    std::vector<uint32_t> listed(first.back());
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (std::size_t k = 0; k < n; ++k)
        each_cell(k, [&](std::size_t cell) { listed[fill[cell]++] = static_cast<uint32_t>(k); });

    bool any = false;
    for (std::size_t cell = 0; cell < columns * rows; ++cell) {
        for (std::size_t s = first[cell]; s < first[cell + 1]; ++s)
            for (std::size_t t = s + 1; t < first[cell + 1]; ++t) {
                std::size_t i = listed[s], j = listed[t];
                if (i > j) std::swap(i, j);
                if (j == i + 1 || (i == 0 && j == n - 1)) continue;  // neighbours share a vertex
                if (!sides_cross(v[i], v[next_index(i, n)], v[j], v[next_index(j, n)])) continue;
                // The first crossing in side order, whatever the cells' order.
                if (!any || i < found.first || (i == found.first && j < found.second)) found = {i, j};
                any = true;
            }
    }
    return any;
}
