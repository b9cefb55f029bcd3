// One master's statistics in the resume file's form: a "block_results"
// and a "net_results" array of one element per key, as one-line JSON
// texts. Reading them back checks that every number could come from real
// walks of this run's master before any of it reaches the task.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

class extraction_task;
struct block;
struct conductor;
struct layout;

// A stored count: an integer from 0 to a bound that leaves room for the
// walks of the runs that continue it, else -1.
std::int64_t stored_count(const Json::Value& v);

// Every block's and net's name as the file writes it, and each block's
// position in the layout's block list (the pieces of one polygon share a
// name), made once per run.
struct statistics_labels {
    std::unordered_map<const block*, std::pair<std::string, std::string>> blocks;  // quoted name, position
    std::unordered_map<const conductor*, std::string> nets;                        // quoted name
};
statistics_labels label_layout(const layout& lay);

// The master's two arrays as one-line JSON texts, written straight from the
// statistics: the text a document tree of them would write.
void write_master_statistics(const extraction_task& task, const statistics_labels& labels, std::string& blocks,
                             std::string& nets);

// Restores the two arrays into the task's statistics before its walks;
// false when they are damaged or do not fit this run (the task may then
// hold part of them: clear_master_statistics undoes that).
bool read_master_statistics(extraction_task& task, const std::string& blocks, const std::string& nets,
                            const layout& lay);
void clear_master_statistics(extraction_task& task);

// The walks that a master's stored "net_results" array counts (its first
// element's path counts), 0 when that cannot be read.
std::int64_t stored_walk_count(const std::string& nets);
