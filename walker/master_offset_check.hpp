// Every master's Gaussian offsets, checked before the first walk of the
// run: a master that another net touches ends the run at once, not after
// the masters before it have been walked.
#pragma once

#include <vector>

struct configure;
struct conductor;
struct layout;
class block_box_index;

namespace sea {
class thread_pool;
}

// Ends the run as the master's own set-up would (fail_touched, status 1)
// for the first master, in list order, with a block whose offset leaves no
// room; returns when there is none. Masters are checked on the pool's
// threads when one is given; index is the run's index of lay's blocks.
void check_master_offsets(const configure& cfg, const layout& lay, const std::vector<conductor*>& masters,
                          const block_box_index& index, sea::thread_pool* pool);
