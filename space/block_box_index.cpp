#include "space/block_box_index.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "geometry/layout.hpp"

namespace {

// Cell side in units of the mean x-y area per block: a query region around
// a block and its offset spans a few cells of a few dozen blocks each.
constexpr double cell_per_block_side = 8.0;
// A block over more cells than this (and than a sixteenth of the grid) is
// met by every query instead of being listed in each cell.
constexpr std::size_t wide_block_cells = 256;
// The grid is coarsened while its entries would exceed this many per block.
constexpr std::size_t entries_per_block = 16;

struct cell_span {
    std::size_t x0, x1, y0, y1;
    std::size_t count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

} // namespace

std::size_t block_box_index::axis_cell(double v, double origin, double side, std::size_t count) {
    const double c = std::floor((v - origin) / side);
    if (!(c > 0.0)) return 0;
    if (c >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<std::size_t>(c);
}

block_box_index::block_box_index(const std::vector<block*>& blocks, double cell_side) : list(blocks) {
    const std::size_t n = list.size();
    double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x;
    double hi_x = -lo_x, hi_y = -lo_x;
    for (const block* b : list) {
        const box& o = b->solid.outer_box;
        lo_x = std::min(lo_x, o.lo.x);
        lo_y = std::min(lo_y, o.lo.y);
        hi_x = std::max(hi_x, o.hi.x);
        hi_y = std::max(hi_y, o.hi.y);
    }
    const double w = hi_x - lo_x, h = hi_y - lo_y;
    if (n == 0 || !std::isfinite(w) || !std::isfinite(h)) {
        // Everything in the one list that every query meets.
        start = {0, 0, n};
        for (std::size_t i = 0; i < n; ++i) entries.push_back(static_cast<std::uint32_t>(i));
        return;
    }
    x0 = lo_x;
    y0 = lo_y;
    const double longer = std::max(w, h);
    side = cell_per_block_side * std::sqrt(w * h / static_cast<double>(n));
    // A layout on a line (or a point) still gets cells along it.
    side = std::max(side, cell_per_block_side * longer / static_cast<double>(n));
    if (cell_side > 0.0) side = cell_side;
    if (!(side > 0.0)) side = 1.0;

    auto span_of = [&](const box& o) {
        return cell_span{axis_cell(o.lo.x, x0, side, nx), axis_cell(o.hi.x, x0, side, nx),
                         axis_cell(o.lo.y, y0, side, ny), axis_cell(o.hi.y, y0, side, ny)};
    };
    auto wide = [&](const cell_span& s) { return s.count() > std::max(wide_block_cells, cells() / 16); };
    // Coarser cells until the entries fit: long blocks over a fine grid
    // would each fill a row of cells.
    for (;;) {
        nx = static_cast<std::size_t>(w / side) + 1;
        ny = static_cast<std::size_t>(h / side) + 1;
        std::size_t total = 0;
        for (const block* b : list) {
            const cell_span s = span_of(b->solid.outer_box);
            if (!wide(s)) total += s.count();
        }
        if (total <= entries_per_block * n + cells()) break;
        side *= 2.0;
    }

    const std::size_t ncells = cells();
    start.assign(ncells + 2, 0);
    for (const block* b : list) {
        const cell_span s = span_of(b->solid.outer_box);
        if (wide(s)) {
            ++start[ncells + 1];
            continue;
        }
        for (std::size_t y = s.y0; y <= s.y1; ++y)
            for (std::size_t x = s.x0; x <= s.x1; ++x) ++start[y * nx + x + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    entries.resize(start.back());
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    // Ascending positions in every cell: blocks are filled in list order.
    for (std::size_t i = 0; i < n; ++i) {
        const cell_span s = span_of(list[i]->solid.outer_box);
        const auto position = static_cast<std::uint32_t>(i);
        if (wide(s)) {
            entries[fill[ncells]++] = position;
            continue;
        }
        for (std::size_t y = s.y0; y <= s.y1; ++y)
            for (std::size_t x = s.x0; x <= s.x1; ++x) entries[fill[y * nx + x]++] = position;
    }
}

std::size_t block_box_index::memory_bytes() const {
    return sizeof(*this) + list.capacity() * sizeof(block*) + start.capacity() * sizeof(std::size_t) +
           entries.capacity() * sizeof(std::uint32_t);
}

namespace {

// std heap operations keep the greatest on top: order by greater position.
struct later {
    template <class Head>
    bool operator()(const Head& a, const Head& b) const {
        return a.position > b.position;
    }
};

} // namespace

void block_box_cursor::set_region(const box& region) {
    const block_box_index& ix = *index;
    cx0 = block_box_index::axis_cell(region.lo.x, ix.x0, ix.side, ix.nx);
    cx1 = block_box_index::axis_cell(region.hi.x, ix.x0, ix.side, ix.nx);
    cy0 = block_box_index::axis_cell(region.lo.y, ix.y0, ix.side, ix.ny);
    cy1 = block_box_index::axis_cell(region.hi.y, ix.y0, ix.side, ix.ny);
}

bool block_box_cursor::active(std::size_t cell) const {
    const std::size_t nx = index->nx;
    if (cell == index->cells()) return true;
    const std::size_t x = cell % nx, y = cell / nx;
    return cx0 <= x && x <= cx1 && cy0 <= y && y <= cy1;
}

void block_box_cursor::start(const block_box_index& ix, const box& region) {
    index = &ix;
    heads.clear();
    last = none;
    if (ix.start.empty()) return;
    set_region(region);
    auto add = [&](std::size_t cell) {
        const std::size_t e = ix.start[cell];
        if (e < ix.start[cell + 1]) heads.push_back({ix.entries[e], static_cast<std::uint32_t>(cell), e});
    };
    // A region of no finite extent (NaN) meets every cell.
    if (!(region.lo.x <= region.hi.x) || !(region.lo.y <= region.hi.y)) {
        cx0 = cy0 = 0;
        cx1 = ix.nx - 1;
        cy1 = ix.ny - 1;
    }
    for (std::size_t y = cy0; y <= cy1; ++y)
        for (std::size_t x = cx0; x <= cx1; ++x) add(y * ix.nx + x);
    add(ix.cells());
    std::make_heap(heads.begin(), heads.end(), later());
}

void block_box_cursor::narrow(const box& region) {
    if (!index || !(region.lo.x <= region.hi.x) || !(region.lo.y <= region.hi.y)) return;
    const std::size_t ox0 = cx0, ox1 = cx1, oy0 = cy0, oy1 = cy1;
    set_region(region);
    // Never wider than before: cells dropped from the heap are gone.
    cx0 = std::max(cx0, ox0);
    cx1 = std::min(cx1, ox1);
    cy0 = std::max(cy0, oy0);
    cy1 = std::min(cy1, oy1);
    // Sweep the heap once it holds mostly cells that no longer count, so
    // that a region shrunk from wide to narrow costs no more pops.
    const std::size_t live = (cx1 - cx0 + 1) * (cy1 - cy0 + 1) + 1;
    if (heads.size() > 4 * live + 16) {
        heads.erase(std::remove_if(heads.begin(), heads.end(), [&](const head& h) { return !active(h.cell); }),
                    heads.end());
        std::make_heap(heads.begin(), heads.end(), later());
    }
}

std::size_t block_box_cursor::next() {
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later());
        head& h = heads.back();
        const std::size_t position = h.position;
        if (!active(h.cell)) {
            heads.pop_back();
            continue;
        }
        if (h.entry + 1 < index->start[h.cell + 1]) {
            ++h.entry;
            h.position = index->entries[h.entry];
            std::push_heap(heads.begin(), heads.end(), later());
        } else {
            heads.pop_back();
        }
        if (position == last) continue;
        last = position;
        return position;
    }
    return none;
}
