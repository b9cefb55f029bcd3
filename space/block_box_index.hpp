// Which blocks of a list may reach into a region of the x-y plane, met in the
// order of the list. The master's set-up asks this for every master block:
// its scans of the other nets must see the blocks in list order (the last
// block that limits the offset decides the strata), yet look only at the
// blocks near it, not at the whole layout.
//
// A uniform grid of cells over the x-y bounds of the blocks' outer boxes;
// each cell lists, ascending, the positions (indices into the list) of the
// blocks whose outer box meets the cell, closed. Blocks over too many cells
// (a ground plane) are kept in one list met by every query. Built once per
// run, read-only afterwards; queries keep their state in a
// block_box_cursor, one per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/box.hpp"

struct block;

class block_box_index {
public:
    block_box_index() = default;
    // blocks must outlive the index and keep their outer boxes. cell_side
    // (micrometres) fixes the side of the cells where it is positive (it is
    // still widened when the cells would list too many entries); otherwise
    // it follows the blocks' density.
    explicit block_box_index(const std::vector<block*>& blocks, double cell_side = 0.0);

    std::size_t size() const { return list.size(); }
    block* at(std::size_t position) const { return list[position]; }
    // Bytes held by the index.
    std::size_t memory_bytes() const;

private:
    friend class block_box_cursor;

    // Cell of a coordinate along one axis, clamped to the grid (NaN to 0).
    static std::size_t axis_cell(double v, double origin, double side, std::size_t count);
    std::size_t cells() const { return nx * ny; }

    std::vector<block*> list;
    double x0 = 0.0, y0 = 0.0;  // low corner of the grid, micrometres
    double side = 1.0;          // cell side, micrometres
    std::size_t nx = 1, ny = 1;
    // Entries of cell c are entries[start[c]..start[c+1]); the list after
    // the last cell (c = cells()) holds the blocks met by every query.
    std::vector<std::size_t> start;
    std::vector<std::uint32_t> entries;
};

// Meets the blocks of an index that may reach into a region (x and y only,
// closed), each once, by ascending position. The region may be narrowed
// while going; a block outside the narrowed region may still be met, never
// is a block inside it missed. Holds its storage between queries.
class block_box_cursor {
public:
    static constexpr std::size_t none = ~std::size_t(0);

    void start(const block_box_index& index, const box& region);
    // region must lie inside the region of start (or of the last narrow).
    void narrow(const box& region);
    // The next position after the last one returned, or none.
    std::size_t next();

private:
    struct head {
        std::uint32_t position;
        std::uint32_t cell;
        std::size_t entry;
    };
    bool active(std::size_t cell) const;
    void set_region(const box& region);

    const block_box_index* index = nullptr;
    std::vector<head> heads;  // a heap, least position on top
    std::size_t cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;  // cells of the region
    std::size_t last = none;
};
