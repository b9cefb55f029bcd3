// What a stored resume document is to a run, worked out from its text
// alone: the document decoded (its members, and each master's arrays as
// text, checked against their checksums), what differs between the walks
// stored in it and this run's, and what the run does with it. Nothing here
// reads a file or prints: the resume file does both (resume_file.hpp).
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The format of the documents this program writes ("format_version"); a
// document without the key is of format 1.
constexpr int resume_format_version = 2;

// One master's results as stored: its "block_results" and "net_results"
// arrays as one-line JSON texts, and their checksum. A master stored
// part-way (an interrupted run) has the same form as a finished one: only
// its statistics tell them apart, and the convergence check decides.
struct stored_master {
    std::string blocks;
    std::string nets;
    std::string checksum;  // empty: none stored (format 1)
    bool damaged = false;  // its stored arrays or checksum do not read or agree
};

struct decoded_document {
    enum kind_t {
        empty,     // no text (no file, or one emptied by a writer that was killed)
        foreign,   // not a resume document: the user's file, never replaced
        damaged,   // begins as a resume document but does not read or fails its checksum
        document,  // a resume document
    };
    kind_t kind = empty;
    std::string damage;   // why a damaged one is, as "it ..."
    Json::Value members;  // every member but the masters' arrays
    std::map<std::string, stored_master> masters;  // by name; only masters with stored results
};

// Checksum of one master's stored arrays ("results_md5").
std::string results_checksum(const std::string& blocks, const std::string& nets);

// Checksum of everything in a document beside the masters' arrays
// ("run_md5"); `version` is left out when null (format 1).
std::string document_checksum(const Json::Value& casefile_md5, const Json::Value& options,
                              const Json::Value& tables_md5, const Json::Value& seed, const Json::Value& nwalks,
                              const Json::Value& nhops, const Json::Value& accuracy, const Json::Value& checksums,
                              const Json::Value& version);

// With `take`, each master with stored results is handed to it as it is
// read, and `masters` stays empty: a document of a thousand masters is then
// never held twice.
using master_taker = std::function<void(const std::string& name, stored_master&& master)>;
decoded_document decode_resume_document(std::string_view text, const master_taker& take = {});

// What the stored walks must share with this run's walks.
struct run_identity {
    std::string casefile_md5;  // the geometry text
    std::string tables_md5;    // the tables as loaded
    Json::Value options;       // the settings that change the physics, by option name
};

// Each way in which a stored document's walks differ from this run's, as a
// phrase ("the geometry text", "option \"-w\" (stored 0.1, now 0.2)"); empty
// when it may be continued. A document that does not say with which
// options and tables its walks were made cannot be checked, and differs.
std::vector<std::string> identity_differences(const decoded_document& stored, const run_identity& run);

// What a run does with the document at the resume file's path.
enum class stored_action {
    resume,                   // continue its masters
    start_afresh,             // nothing to keep: replace it
    keep_then_start_afresh,   // another case: keep it as ".replaced-N" before it is replaced
    set_aside_then_start,     // damaged: move it to ".damaged-N" now
    start_afresh_leave_alone, // not ours to replace (the user's file, a link): never written over
};

// `regular_file`: the path names a regular file (not a link) or nothing.
stored_action decide_stored_action(const decoded_document& stored, bool regular_file, bool differs);
