// Sets and reads what a task's start and walks would have: one definition
// for every test of the extraction library, a friend of extraction_task.
#pragma once

#include <unordered_map>
#include <vector>

#include "extraction/extraction_task.hpp"

struct extraction_task_probe {
    static gauss_surface& gauss(extraction_task& t) { return t.gauss; }
    static std::vector<coupling_criterion>& criteria(extraction_task& t) { return t.criteria; }
    static std::unordered_map<const conductor*, floating_count>& floating_hits(extraction_task& t) {
        return t.floating_hits;
    }
    // What run_walks checks before the walk threads start.
    static void check_restored(extraction_task& t) { t.sums_finite = t.estimate_is_finite(); }
    static void merge(extraction_task& t, std::vector<walk_record> buffer) { t.merge(buffer); }
};
