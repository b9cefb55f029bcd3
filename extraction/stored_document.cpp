/*
 * Reads a resume document's text, classifies it, and compares it with the current run.
 * decode_resume_document parses the text and sorts it into empty, foreign, damaged or document. It
 * checks the whole-document checksum "run_md5" and each master's entry in "results_md5", then
 * hands each master's arrays to a taker or keeps them. identity_differences lists what separates
 * the stored walks from this run, and decide_stored_action turns the kind and those differences
 * into what the caller does with the file. results_checksum and document_checksum are what reads
 * are checked against, so a document passes only if it was hashed the same way.
 */
#include "extraction/stored_document.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "extraction/resume_document.hpp"
#include "foundation/md5.hpp"

namespace {

// find is only asked of an object; any other value yields null, the same as an absent key.
const Json::Value* member(const Json::Value& doc, const char* key) {
    return doc.isObject() ? doc.find(key, key + std::strlen(key)) : nullptr;
}

// The members a resume document may begin with, in the writer's order or
// by hand.
bool resume_key_prefix(std::string_view name) {
    static const char* const keys[] = {"accuracy",    "block_results", "casefile_md5", "format_version",
                                       "net_results", "nhops",         "nwalks",       "results_md5",
                                       "run_md5",     "run_options",   "seed_counter", "tables_md5"};
    // Matches when name is a prefix of a key, so a name cut short by a truncated file, e.g. "nwa",
    // still counts; an empty name matches every key.
    for (const char* k : keys)
        if (std::string_view(k).substr(0, name.size()) == name) return true;
    return false;
}

// Whether text begins as a resume document does: an object whose first
// member (whole or cut) is one of a document's. Such a text that does not
// parse is a document damaged or cut short, not a file of the user's.
bool begins_as_document(std::string_view text) {
    std::size_t at = 0;
    auto skip_space = [&] {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    };
    skip_space();
    if (at >= text.size() || text[at] != '{') return false;
    ++at;
    skip_space();
    // Nothing follows the brace, so the file was cut right after its start and counts as a
    // document.
    if (at >= text.size()) return true;
    if (text[at] != '"') return false;
    const std::size_t end = text.find('"', at + 1);
    // With no closing quote the key runs to the end of the text, so a cut key such as {"block_res
    // still counts.
    return resume_key_prefix(text.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
}

// Why a text that begins as a document does not parse: cut short (its
// brackets or a string never close), or malformed.
std::string parse_failure(std::string_view text) {
    long depth = 0;
    bool in_string = false;
    // Counts bracket depth outside strings; a backslash skips the next character so an escaped
    // quote does not close the string. E.g. {"nwalks": 5 ends at depth 1 and is reported as cut
    // short; {"a": ]} ends at depth -1 and is reported as malformed.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    if (in_string || depth > 0)
        return "it ends after " + std::to_string(text.size()) + " bytes, before the document does (cut short)";
    return "it is not well-formed JSON";
}

// The stored array of one master under "block_results" or "net_results"
// as text; an absent one reads as "", one of the wrong type does not read.
bool stored_array(const resume_document& doc, int which, const std::string& master, std::string& out) {
    const Json::Value* all = member(doc.members, results_keys[which]);
    // A results member that is present but neither null nor an object makes every master's array
    // under it unreadable.
    if (all && !all->isNull() && !all->isObject()) return false;
    const auto found = doc.results[which].find(master);
    // A master absent from the map or stored as null has no array; any other text must open as an
    // array.
    out = found == doc.results[which].end() || found->second == "null" ? std::string() : std::string(found->second);
    return out.empty() || out.front() == '[';
}

std::string value_word(const Json::Value* v) { return v ? json_text(*v) : std::string("none"); }

} // namespace

std::string results_checksum(const std::string& blocks, const std::string& nets) {
    // The newline keeps the split point in the hash: blocks "ab" with nets "" gives "ab\n", unlike
    // "a\nb" from "a" and "b".
    return md5(blocks + "\n" + nets).hexdigest();
}

std::string document_checksum(const Json::Value& casefile_md5, const Json::Value& options,
                              const Json::Value& tables_md5, const Json::Value& seed, const Json::Value& nwalks,
                              const Json::Value& nhops, const Json::Value& accuracy, const Json::Value& checksums,
                              const Json::Value& version) {
    Json::Value all(Json::arrayValue);
    // Absent members arrive as null values and are hashed as null, always in this order.
    for (const Json::Value* v : {&casefile_md5, &options, &tables_md5, &seed, &nwalks, &nhops, &accuracy, &checksums})
        all.append(*v);
    // A document without format_version is hashed over eight elements, not nine with a trailing
    // null.
    if (!version.isNull()) all.append(version);
    return md5(json_text(all)).hexdigest();
}

decoded_document decode_resume_document(std::string_view text, const master_taker& take) {
    decoded_document d;
    if (text.empty()) return d;
    resume_document doc;
    if (!read_document(text, doc)) {
        // Text that does not parse counts as damaged only when it opens like a resume document;
        // otherwise it is the user's file and counts as foreign.
        d.kind = begins_as_document(text) ? decoded_document::damaged : decoded_document::foreign;
        if (d.kind == decoded_document::damaged) d.damage = parse_failure(text);
        return d;
    }
    // JSON without the geometry's digest is some other file of the user's.
    if (!doc.members.isMember("casefile_md5")) {
        d.kind = decoded_document::foreign;
        return d;
    }
    d.kind = decoded_document::document;
    const Json::Value& m = doc.members;
    // A document that names its tables carries a checksum of all but the
    // masters' arrays (which carry their own).
    const Json::Value* stored_checksum = member(m, "run_md5");
    const Json::Value* checksums = member(m, "results_md5");
    const Json::Value none;
    // A document with neither run_md5 nor tables_md5 is not checked here; once either appears, a
    // missing or mismatching run_md5 makes the whole document damaged and no master is read.
    if (stored_checksum || member(m, "tables_md5")) {
        auto of = [&](const char* key) -> const Json::Value& {
            const Json::Value* v = member(m, key);
            return v ? *v : none;
        };
        const std::string expected =
            document_checksum(of("casefile_md5"), of("run_options"), of("tables_md5"), of("seed_counter"),
                              of("nwalks"), of("nhops"), of("accuracy"), of("results_md5"), of("format_version"));
        if (!stored_checksum || !stored_checksum->isString() || stored_checksum->asString() != expected) {
            d.kind = decoded_document::damaged;
            d.damage = stored_checksum ? "its checksum \"run_md5\" does not match its content"
                                       : "it names its tables but has no checksum \"run_md5\"";
            return d;
        }
    }
    // Builds the union of master names from both result maps in sorted order; the bool values are
    // unused.
    std::map<std::string, bool> names;
    for (int which = 0; which < 2; ++which)
        for (const auto& entry : doc.results[which]) names[entry.first] = true;
    for (const auto& entry : names) {
        const std::string& name = entry.first;
        stored_master s;
        s.damaged = !stored_array(doc, 0, name, s.blocks) || !stored_array(doc, 1, name, s.nets);
        const Json::Value* sum =
            checksums && checksums->isObject() ? checksums->find(name.data(), name.data() + name.size()) : nullptr;
        // A results_md5 that is not an object damages every master.
        if (checksums && !checksums->isObject()) s.damaged = true;
        if (sum) {
            // A checksum of another type is kept as its JSON text and compared with the computed
            // digest like a string.
            s.checksum = sum->isString() ? sum->asString() : json_text(*sum);
            if (s.checksum != results_checksum(s.blocks, s.nets)) s.damaged = true;
        } else if (stored_checksum && (!s.blocks.empty() || !s.nets.empty())) {
            s.damaged = true;
        }
        // A master with no arrays and no damage carries nothing and is dropped; a damaged one is
        // still passed on so the caller can account for its walks.
        if (!s.damaged && s.blocks.empty() && s.nets.empty()) continue;
        // With a taker, each master goes straight to it and d.masters stays empty.
        if (take)
            take(name, std::move(s));
        else
            d.masters[name] = std::move(s);
    }
    d.members = std::move(doc.members);
    // What remains is the document's header, which identity_differences reads.
    for (const char* key : results_keys) d.members.removeMember(key);
    return d;
}

std::vector<std::string> identity_differences(const decoded_document& stored, const run_identity& run) {
    std::vector<std::string> differences;
    const Json::Value* digest = member(stored.members, "casefile_md5");
    // A digest of another type reads as "", which matches no geometry.
    if ((digest && digest->isString() ? digest->asString() : std::string()) != run.casefile_md5)
        differences.push_back("the geometry text");
    const Json::Value* version = member(stored.members, "format_version");
    // An absent version is no difference here; a present one must be an integer from 1 to
    // resume_format_version.
    if (version && !(version->isInt() && version->asInt() >= 1 && version->asInt() <= resume_format_version))
        differences.push_back("its format (\"format_version\" " + json_text(*version) + ", this program writes " +
                              std::to_string(resume_format_version) + ")");
    const Json::Value* options = member(stored.members, "run_options");
    const Json::Value* tables = member(stored.members, "tables_md5");
    // Without options or tables nothing else can be compared, so this single difference is
    // returned alone.
    if (!options || !options->isObject() || !tables) {
        differences.push_back("what it was made with (it does not name the options and the transition tables of "
                              "its walks, so nothing can check them)");
        return differences;
    }
    // Takes the union of option names from both sides, sorted so that differences are reported in
    // a fixed order.
    std::vector<std::string> names = run.options.getMemberNames();
    for (const std::string& name : options->getMemberNames())
        if (!run.options.isMember(name)) names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const Json::Value* was = member(*options, name.c_str());
        const Json::Value* now = member(run.options, name.c_str());
        // An option added to the identity after format 1 is not stored in
        // such a document; the master's own checks still refuse what does
        // not fit (the strata of "--strat-sampling").
        if (!was && !version) continue;
        // Values are compared as JSON text, so a string "5" and a number 5 differ.
        if (!was || !now || json_text(*was) != json_text(*now))
            differences.push_back("option \"" + name + "\" (stored " + value_word(was) + ", now " +
                                  value_word(now) + ")");
    }
    // run.tables_md5 is wrapped as a JSON string, so a stored digest of any other type never
    // matches.
    if (json_text(*tables) != json_text(Json::Value(run.tables_md5)))
        differences.push_back("the transition tables (their content)");
    return differences;
}

// A path that is not a regular file is never kept aside or set aside, only resumed from when its
// document matches. E.g. a damaged regular file is set aside before a fresh start, while a damaged
// non-regular one is left untouched.
stored_action decide_stored_action(const decoded_document& stored, bool regular_file, bool differs) {
    switch (stored.kind) {
    case decoded_document::empty:
        return regular_file ? stored_action::start_afresh : stored_action::start_afresh_leave_alone;
    case decoded_document::foreign: return stored_action::start_afresh_leave_alone;
    case decoded_document::damaged:
        return regular_file ? stored_action::set_aside_then_start : stored_action::start_afresh_leave_alone;
    case decoded_document::document: break;
    }
    if (!differs) return stored_action::resume;
    return regular_file ? stored_action::keep_then_start_afresh : stored_action::start_afresh_leave_alone;
}
