// The resume file beside the geometry file: its name, its lock, the results
// stored in it and every read and write of it. With "--breakpoint-resume"
// on, the run reads it once during preparation, each master takes its part
// back before its walks, each finished master hands its results over, and
// the file is replaced after masters finish, at timed saves while a master
// walks (with that master's statistics so far), at the end, on an interrupt
// and before an error ends the run.
//
// Whatever the file holds, no stored walk is lost: the masters this run
// does not extract are written back as they were stored, a document of
// another case or a damaged one is kept beside the new one under a name
// that says what it is, and walks are mixed only when they come from the
// same geometry text, the same physics settings and tables of the same
// content.
#pragma once

#include <json/json.h>

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "extraction/master_spool.hpp"
#include "extraction/run_writers.hpp"
#include "extraction/stored_document.hpp"
#include "extraction/stored_statistics.hpp"
#include "foundation/file_replace.hpp"

class extraction_task;
struct block;
struct conductor;
struct configure;
struct layout;

class resume_file {
public:
    resume_file(const configure& cfg, const ::layout& lay, const run_writers& writers);
    resume_file(const resume_file&) = delete;
    resume_file& operator=(const resume_file&) = delete;

    // "dir/.base.json" beside the geometry file "dir/base"; set whether or
    // not resuming is on.
    void name_after(const std::string& input);
    const std::string& path() const { return file_path; }

    // What the stored walks must share with this run's: digests of the
    // geometry and id-map texts as read, and of the tables as loaded.
    std::string casefile_md5;
    std::string idmap_md5;
    std::string tables_md5;

    // The lock of this file taken before the run opened its report and
    // logs (lock_resume_file); without one, open takes it.
    void adopt_lock(std::unique_ptr<sea::file_lock> held) { lock = std::move(held); }

    // Takes the lock (a run that cannot have it ends here, before any
    // walk), reads the stored document and, when it is of this run's
    // physics, continues from it: the totals are then set from it.
    void open(std::int64_t& nwalks, std::int64_t& nhops);
    bool resumed() const { return resuming; }

    // A master's stored statistics into its task, before its walks.
    // Returns the walks stored for it that this run drops (its stored
    // results are damaged or do not fit): they are no longer in the run's
    // total, only in the copy of the document kept beside it.
    std::int64_t restore(extraction_task& task, const conductor* master);
    // A master's statistics, finished or part-way, replacing what was
    // stored for it. Called under the run's lock, with the task's walks
    // ended or under the task's lock.
    void record(const extraction_task& task, const conductor* master);
    // Replaces the file with every stored and recorded master; with
    // `only_when_due`, not before enough time has passed since the last
    // write. Called under the run's lock.
    void write(std::int64_t nwalks, std::int64_t nhops, bool only_when_due = false);
    // Whether a write with `only_when_due` would write now. Under the run's lock.
    bool due() const;
    // Results newer than the file.
    bool unsaved() const { return results_unsaved; }

private:
    std::uint64_t largest_document() const;
    // Sets `known` to the file read (or to nothing when none was).
    bool read_stored(std::string& text);
    void set_aside(const char* kind, const std::string& cause);
    bool keep_replaced_document();
    bool document_still_ours();
    bool write_beside(const char* why);
    void stop_saving(const std::string& why);

    const configure* cfg;
    const ::layout* lay;
    const run_writers* writers;
    std::string file_path;
    std::string target_path;  // where the writes go: file_path, or beside it once it is not ours
    std::unique_ptr<sea::file_lock> lock;
    Json::Value run_options;  // the settings that change the physics
    // One master's arrays in the spool, and their checksum.
    struct spooled_master {
        master_spool::range blocks;
        master_spool::range nets;
        std::string checksum;  // empty: none stored (format 1)
        bool damaged = false;
    };
    spooled_master spool_master(const std::string& blocks, const std::string& nets);

    master_spool spool;
    std::map<std::string, spooled_master> finished;  // masters of this run, by name
    std::map<std::string, spooled_master> stored;    // read back, until the master is recorded
    sea::file_state known;      // the document at the path as this run last read or wrote it
    bool resuming = false;
    bool replaceable = false;      // the path holds a resume document or nothing
    bool keep_before_write = false;  // the document at the path holds walks this run does not continue
    bool results_unsaved = false;
    bool saving = true;            // false once the file must not be written any more
    bool error_shown = false;
    mode_t mode = 0644;            // permission bits of the file written
    std::int64_t last_write_ns = 0;
    std::int64_t write_interval_ns = 0;
    statistics_labels labels;  // names of blocks and nets as the file writes them
};

// The resume file's path for the geometry file `input`.
std::string resume_file_path(const std::string& input);

// Locks the resume file at `file_path` (through "<file_path>.lock"); a run
// that cannot have the lock ends here with its message.
std::unique_ptr<sea::file_lock> lock_resume_file(const std::string& file_path);

// "<path>.<kind>-<n>", or, where that name is longer than the folder takes
// (with `reserve` characters to spare), the same with the file's name cut
// and "~" and 8 hexadecimal digits of its digest in place of the cut part.
std::string kept_copy_name(const std::string& path, const std::string& kind, int n, std::size_t reserve = 0);
