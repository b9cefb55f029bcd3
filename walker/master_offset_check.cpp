/*
 * Finds, for each master conductor, the first block whose Gaussian offset falls below
 * touch_distance, running the per-master checks on a thread pool when one is given. Each check
 * builds its own gauss_surface, so threads share only the const inputs and the result vector.
 */
#include "walker/master_offset_check.hpp"

#include <cstddef>

#include "foundation/thread_pool.hpp"
#include "geometry/layout.hpp"
#include "walker/gauss_offsets.hpp"
#include "walker/gauss_surface.hpp"

namespace {

constexpr std::size_t no_block = ~std::size_t(0);

// The first block of master whose offset leaves no room, or no_block.
std::size_t first_touched_block(gauss_surface& s, const conductor& master) {
    offset_scan scan;
    for (std::size_t k = 0; k < master.blocks.size(); ++k)
        if (master_block_offset(s, *master.blocks[k], scan) < touch_distance) return k;
    return no_block;
}

} // namespace

void check_master_offsets(const configure& cfg, const layout& lay, const std::vector<conductor*>& masters,
                          const block_box_index& index, sea::thread_pool* pool) {
    // One slot per master, each written only by its own check, so parallel writes never touch the
    // same element.
    std::vector<std::size_t> touched(masters.size(), no_block);
    auto check = [&](int i) {
        gauss_surface s(&cfg, &lay, &index);
        touched[std::size_t(i)] = first_touched_block(s, *masters[std::size_t(i)]);
    };
    if (pool)
        pool->run(static_cast<int>(masters.size()), check);
    else
        for (std::size_t i = 0; i < masters.size(); ++i) check(static_cast<int>(i));
    // Scanned in list order after every check has finished, so which master is reported does not
    // depend on thread timing.
    for (std::size_t i = 0; i < masters.size(); ++i) {
        if (touched[i] == no_block) continue;
        gauss_surface s(&cfg, &lay, &index);
        fail_touched(s, *masters[i]->blocks[touched[i]]);
    }
}
