// The resume file: a one-line JSON document beside the geometry file that
// lets a later run of the same geometry and physics continue every master's
// statistics. Reading it ends the run only where the run could not save
// its own results either (the lock cannot be had, or the path holds a file
// too large to be a resume document); otherwise a document that cannot be
// read, or belongs to another case, starts the run afresh, and a master
// whose stored statistics are damaged or do not fit starts afresh on its
// own.
//
// The file is replaced whole (written beside it, synced, renamed), after
// masters finish and at the end, by one run at a time; what is not a resume
// document is never replaced, and a resume document that this run cannot
// continue is kept beside it before it is.
#include "extraction/resume_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "config/configure.hpp"
#include "config/parse_configure.hpp"
#include "extraction/extraction_task.hpp"
#include "extraction/resume_document.hpp"
#include "extraction/stored_statistics.hpp"
#include "foundation/duration.hpp"
#include "foundation/error_handler.hpp"
#include "foundation/md5.hpp"
#include "geometry/layout.hpp"
#include "walker/walker_seed.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
namespace {

// Writes while the masters run come at most this often, and at most one
// tenth of the run goes to them however large the file grows.
constexpr std::int64_t least_write_interval_ns = 2'000'000'000;
constexpr std::int64_t write_cost_share = 10;

// A document of this geometry is at most this many times its one-line
// size, so that one spread over lines by hand is still read; and a file of
// up to `always_read` bytes is read whatever the geometry.
constexpr std::uint64_t layout_share = 4;
constexpr std::uint64_t always_read = std::uint64_t{1} << 20;

const char* gauss_word(configure::gauss_arg type) {
    static const char* const words[] = {"default", "uniform", "diel", "dist", "both"};
    return type >= 0 && type <= configure::gauss_both ? words[type] : "?";
}

// The settings beyond the geometry text that change what a walk estimates:
// stored statistics of other settings belong to another case. The tables
// are identified by their content, apart from these.
Json::Value physics_options(const configure& cfg, double floating_d, const std::string& idmap_md5) {
    Json::Value o(Json::objectValue);
    o["--multi-dielectric"] = dielectric_word(cfg.multi_dielectric);
    o["-m"] = idmap_md5;
    o["--enable-merge"] = cfg.enable_merge;
    o["-w"] = cfg.min_wire_width;
    o["--window-extension"] = cfg.window_extension;
    o["--auto-window"] = cfg.auto_window;
    o["--manhattan-approximation"] = cfg.manhattan_approximation;
    o["--gauss-type"] = gauss_word(cfg.gauss_type);
    o["--gauss-scale"] = cfg.gauss_scale;
    o["--enable-floating"] = cfg.enable_floating;
    o["--floating-type"] = static_cast<int>(cfg.floating_type);
    o["--floating-type-prism"] = static_cast<int>(cfg.floating_type_prism);
    // The distance that preparation computed, not the option's value.
    o["--floating-d"] = floating_d;
    o["--strat-sampling"] = cfg.strat_sampling;
    return o;
}

// What a run may replace: nothing at the path, an empty file (left by a
// writer that truncated the file in place and was killed), or a resume
// document. Anything else, a link included, may be the user's and is left
// alone.
bool regular_or_absent(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// Names tried for a kept copy before the run gives up on keeping one.
constexpr int kept_copy_tries = 10000;

// The free name "<path>.<kind>-<n>" (kept_copy_name) with the smallest n
// from `n` on; "" with errno set when there is none (a name the file system
// refuses, or every one taken).
std::string free_name(const std::string& path, const char* kind, int& n, std::size_t reserve = 0) {
    struct stat st;
    for (; n < kept_copy_tries; ++n) {
        const std::string name = kept_copy_name(path, kind, n, reserve);
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (errno == ENOENT) return name;
        return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// A copy of the file at from, under a new name to: a second link to it
// where the file system has them (the copy is then free and at once
// whole), else its bytes. Never replaces a file at to.
int keep_copy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int failure = 0;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) failure = errno;
            break;
        }
        for (ssize_t done = 0; failure == 0 && done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) failure = w < 0 ? errno : ENOSPC;
            else done += w;
        }
        if (failure) break;
    }
    if (failure == 0 && ::fsync(out) != 0) failure = errno;
    if (::close(out) != 0 && failure == 0) failure = errno;
    ::close(in);
    if (failure != 0) ::unlink(to.c_str());
    return failure;
}

} // namespace

std::string resume_file_path(const std::string& input) {
    const std::size_t slash = input.rfind('/');
    return slash == std::string::npos ? "." + input + ".json"
                                      : input.substr(0, slash + 1) + "." + input.substr(slash + 1) + ".json";
}

std::unique_ptr<sea::file_lock> lock_resume_file(const std::string& file_path) {
    // Two runs writing one file would mix their results: the second waits
    // for nothing and ends before any walk, and so does a run that cannot
    // lock at all, rather than run unguarded.
    auto lock = std::make_unique<sea::file_lock>();
    const std::string lock_path = file_path + ".lock";
    switch (lock->acquire(lock_path)) {
    case sea::file_lock::locked: break;
    case sea::file_lock::busy:
        error_handler::instance().raise(
            sea::basic_error("another run is using the resume file \"" + file_path + "\""));
    case sea::file_lock::unavailable:
        error_handler::instance().raise(sea::basic_error("the resume file \"" + file_path +
                                                         "\" cannot be locked: its lock file \"" + lock_path +
                                                         "\" cannot be made or locked (" +
                                                         std::strerror(lock->error()) + ")"));
    }
    return lock;
}

std::string kept_copy_name(const std::string& path, const std::string& kind, int n, std::size_t reserve) {
    const std::string suffix = "." + kind + "-" + std::to_string(n);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : 255;
    if (name.size() + suffix.size() + reserve <= longest) return path + suffix;
    // The digest keeps names of long files that share their start apart;
    // the ending ".json" still says what the copy holds.
    const std::string json = ".json";
    const bool ends_json = name.size() >= json.size() && name.compare(name.size() - json.size(), json.size(), json) == 0;
    const std::string mark = "~" + md5(name).hexdigest().substr(0, 8) + (ends_json ? json : std::string());
    const std::size_t room = longest > suffix.size() + reserve + mark.size()
                                 ? longest - suffix.size() - reserve - mark.size()
                                 : 0;
    return folder + name.substr(0, std::min(room, name.size() - (ends_json ? json.size() : 0))) + mark + suffix;
}

resume_file::resume_file(const configure& c, const ::layout& l, const run_writers& w)
    : cfg(&c), lay(&l), writers(&w) {}

void resume_file::name_after(const std::string& input) {
    file_path = resume_file_path(input);
    target_path = file_path;
}

// Every conductor stored as a master, each with an element per pair of one
// of its blocks and any block or none, and per net or none; each element
// as long as its longest names and numbers can make it.
std::uint64_t resume_file::largest_document() const {
    std::uint64_t longest = 0;
    for (const block* b : lay->all_blocks) longest = std::max<std::uint64_t>(longest, b->name.size());
    for (const conductor* n : lay->nets) longest = std::max<std::uint64_t>(longest, n->name.size());
    longest *= 6;  // a name's bytes written as \u escapes
    const std::uint64_t number = 26;  // 17 digits, sign, point, exponent, separator
    const std::uint64_t element = 512 + 2 * longest + number * (10 * max_strata + 8);
    const std::uint64_t blocks = lay->all_blocks.size(), nets = lay->nets.size();
    const std::uint64_t elements = blocks * (blocks + 1) + nets * (nets + 1);
    const std::uint64_t masters = nets * (64 + 3 * longest);
    return always_read + layout_share * (4096 + masters + elements * element);
}

// The whole text at the path when it is a regular file of a size a resume
// document can have; false when there is nothing there to read. A larger
// file ends the run: it is no resume document of this case, and this run
// could not save its own results without destroying it.
bool resume_file::read_stored(std::string& text) {
    struct stat st;
    if (::stat(file_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Opening a FIFO or a device could block the run for ever: only
    // regular files are opened, and the one opened is checked again.
    const int fd = ::open(file_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::uint64_t bound = largest_document();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The file read, whatever is at the path by now; a link at the path is
    // known as the link.
    struct stat at_path;
    if (::lstat(file_path.c_str(), &at_path) == 0 && S_ISREG(at_path.st_mode)) known = sea::state_of(st);
    auto refuse = [&](std::uint64_t size) {
        ::close(fd);
        error_handler::instance().raise(sea::basic_error(
            "the resume file \"" + file_path + "\" holds " + std::to_string(size) +
            " bytes or more, more than any resume document of this geometry can (" + std::to_string(bound) +
            " bytes): it is left alone; move it away to run with \"--breakpoint-resume\""));
    };
    if (static_cast<std::uint64_t>(st.st_size) > bound) refuse(static_cast<std::uint64_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > bound) refuse(text.size());  // grew while read
    }
    ::close(fd);
    return true;
}

// Moves a damaged document out of the way, so that this run can save: a
// second name made without replacing any file, then the first removed; a
// rename where the file system has no links.
void resume_file::set_aside(const char* kind, const std::string& cause) {
    for (int n = 1;;) {
        const std::string aside = free_name(file_path, kind, n);
        bool moved = !aside.empty() && ::link(file_path.c_str(), aside.c_str()) == 0;
        if (moved)
            ::unlink(file_path.c_str());
        else if (!aside.empty() && errno == EEXIST)
            continue;  // taken meanwhile: the search goes on from there
        else if (!aside.empty())
            moved = ::rename(file_path.c_str(), aside.c_str()) == 0;
        if (!moved) {
            stop_saving("the resume file " + file_path + " is a damaged resume document (" + cause +
                        ") that cannot be moved aside (" + std::strerror(errno) + "): it is left alone");
            return;
        }
        writers->both().printf("the resume file %s is a damaged resume document: %s. It is moved to %s, and this "
                               "run starts afresh.\n\n",
                               file_path.c_str(), cause.c_str(), aside.c_str());
        replaceable = true;
        known = sea::state_at(file_path);
        return;
    }
}

void resume_file::stop_saving(const std::string& why) {
    saving = false;
    writers->both().printf("%s, and this run saves nothing.\n\n", why.c_str());
}

void resume_file::open(std::int64_t& nwalks, std::int64_t& nhops) {
    if (!lock) lock = lock_resume_file(file_path);
    const std::size_t slash = file_path.rfind('/');
    spool.open(slash == std::string::npos ? std::string() : file_path.substr(0, slash + 1));
    labels = label_layout(*lay);
    run_options = physics_options(*cfg, lay->floating_d, idmap_md5);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
    struct stat st;
    if (::stat(file_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    last_write_ns = steady_nanoseconds();

    std::string old_text;
    known = sea::state_at(file_path);
    read_stored(old_text);
    // Each stored master goes to the spool as it is read.
    std::map<std::string, spooled_master> read_back;
    decoded_document stored_doc = decode_resume_document(old_text, [&](const std::string& name, stored_master&& m) {
        spooled_master& kept = read_back[name];
        kept = spool_master(m.blocks, m.nets);
        kept.checksum = std::move(m.checksum);
        kept.damaged = m.damaged;
    });
    old_text = std::string();
    const bool regular = regular_or_absent(file_path);
    replaceable = regular && (stored_doc.kind == decoded_document::empty ||
                              stored_doc.kind == decoded_document::document);
    const std::vector<std::string> differences =
        stored_doc.kind == decoded_document::document
            ? identity_differences(stored_doc, run_identity{casefile_md5, tables_md5, run_options})
            : std::vector<std::string>();
    sea::writer& both = writers->both();
    switch (decide_stored_action(stored_doc, regular, !differences.empty())) {
    case stored_action::start_afresh:
    case stored_action::start_afresh_leave_alone:
        if (stored_doc.kind != decoded_document::document) {
            both.printf("json file not found or parse error, start breakpoint resume failed.\n\n");
            return;
        }
        [[fallthrough]];
    case stored_action::keep_then_start_afresh: {
        both.printf("case file modified, start breakpoint resume failed.\n\n");
        std::string items;
        for (std::size_t i = 0; i < differences.size(); ++i)
            items += (i == 0 ? "" : i + 1 == differences.size() ? " and " : ", ") + differences[i];
        both.printf("the stored results differ from this run in %s: this run starts afresh", items.c_str());
        keep_before_write = replaceable;
        if (keep_before_write) both.printf(", and the stored document is kept beside the new one when it is replaced");
        both.printf(".\n\n");
        return;
    }
    case stored_action::set_aside_then_start:
        both.printf("json file not found or parse error, start breakpoint resume failed.\n\n");
        set_aside("damaged", stored_doc.damage);
        return;
    case stored_action::resume: break;
    }
    const Json::Value& doc = stored_doc.members;
    resuming = true;
    both.printf("Start breakpoint resume successfully, ");
    const double a = doc["accuracy"].isNumeric() ? doc["accuracy"].asDouble() : 0.0;
    if (a > 0)
        both.printf("previous accuracy control is \"-p %.3f\"", a);
    else if (a < 0)
        both.printf("previous accuracy control is \"-c %.3f\"", -a);
    else
        both.printf("no previous accuracy found.");
    both.printf("\n\n");
    // The totals only feed the summary line; unreadable, they restart at 0.
    nwalks = stored_count(doc["nwalks"]);
    nhops = stored_count(doc["nhops"]);
    if (nwalks < 0 || nhops < 0) nwalks = nhops = 0;
    // New walks need new seeds. A file written before the seed position was
    // stored still gets them: an earlier run created no more walkers than
    // it made walks.
    const Json::Value& seed = doc["seed_counter"];
    if (seed.isUInt64() && is_walker_seed(seed.asUInt64()))
        set_walker_seed_position(static_cast<uint32_t>(seed.asUInt64()));
    else
        set_walker_seed_position(walker_seed_after(static_cast<uint64_t>(nwalks)));
    // Every stored master is kept, as text in the spool: those this run
    // does not extract are written back as they were.
    stored = std::move(read_back);
}

resume_file::spooled_master resume_file::spool_master(const std::string& blocks, const std::string& nets) {
    spooled_master m;
    m.blocks = spool.put(blocks);
    m.nets = spool.put(nets);
    return m;
}

void resume_file::record(const extraction_task& task, const conductor* master) {
    std::string blocks, nets;
    write_master_statistics(task, labels, blocks, nets);
    spooled_master& m = finished[master->name];
    m = spool_master(blocks, nets);
    m.checksum = results_checksum(blocks, nets);
    stored.erase(master->name);
    results_unsaved = true;
}

std::int64_t resume_file::restore(extraction_task& task, const conductor* master) {
    if (!resuming) return 0;
    const auto found = stored.find(master->name);
    if (found == stored.end()) return 0;
    const std::string nets = spool.get(found->second.nets);
    if (!found->second.damaged && read_master_statistics(task, spool.get(found->second.blocks), nets, *lay))
        return 0;
    clear_master_statistics(task);
    // Its stored walks are not lost: the whole document is kept beside
    // the new one before it is replaced.
    const bool kept_now = replaceable && !keep_before_write;
    keep_before_write = keep_before_write || replaceable;
    writers->both().printf(
        "stored results of master %s are damaged or do not fit this run, the master starts afresh%s.\n\n",
        master->name.c_str(), kept_now ? " (the stored document is kept beside the new one when it is replaced)" : "");
    return stored_walk_count(nets);
}

// A document holding walks that this run does not continue is replaced
// only once it is kept beside.
bool resume_file::keep_replaced_document() {
    if (!keep_before_write) return true;
    struct stat st;
    if (::lstat(file_path.c_str(), &st) != 0 && errno == ENOENT) {
        keep_before_write = false;  // gone meanwhile: nothing left to keep
        return true;
    }
    for (int n = 1;;) {
        const std::string copy = free_name(file_path, "replaced", n);
        const int failure = copy.empty() ? errno : keep_copy(file_path, copy);
        if (failure == EEXIST && !copy.empty()) continue;
        if (failure != 0) {
            stop_saving("the stored resume document " + file_path + " cannot be kept beside the new one (" +
                        std::strerror(failure) + "): it is not replaced");
            return false;
        }
        keep_before_write = false;
        writers->both().printf("the stored resume document is kept as %s.\n\n", copy.c_str());
        return true;
    }
}

// Whether the document at the path is still the one this run read or last
// wrote. A run whose lock was taken from it (the lock file removed, and a
// run that the lock's second name does not reach, in another network
// namespace) may find another run's document there: that is never written
// over; this run's results go beside it from then on.
bool resume_file::document_still_ours() {
    const bool lock_held = lock && lock->renew() == sea::file_lock::locked;
    if (target_path != file_path) return true;
    if (lock_held && sea::state_at(file_path) == known) return true;
    return write_beside(lock_held ? "was written by another run while this run's lock was taken from it"
                                  : "is locked by another run or its lock cannot be made again");
}

// From here on the results go beside the resume file, under a free name.
bool resume_file::write_beside(const char* why) {
    int n = 1;
    // The temporary file of a write beside takes 4 more characters.
    const std::string beside = free_name(file_path, "run", n, 4);
    if (beside.empty()) {
        stop_saving("the resume file " + file_path + " " + why + ": it is left as it is, and no name beside it is " +
                    "free (" + std::strerror(errno) + ")");
        return false;
    }
    target_path = beside;
    replaceable = true;
    keep_before_write = false;
    writers->both().printf("the resume file %s %s: it is left as it is, and this run writes its results to %s.\n\n",
                           file_path.c_str(), why, target_path.c_str());
    return true;
}

bool resume_file::due() const {
    return cfg->breakpoint_resume && saving && steady_nanoseconds() - last_write_ns >= write_interval_ns;
}

void resume_file::write(std::int64_t nwalks, std::int64_t nhops, bool only_when_due) {
    if (!cfg->breakpoint_resume || !saving) return;
    const std::int64_t start = steady_nanoseconds();
    if (only_when_due && start - last_write_ns < write_interval_ns) return;
    if (!document_still_ours()) return;

    // Recorded masters replace what was stored for them; the others keep
    // their stored results. The document is written in pieces straight from
    // the stored texts: no second copy of it is made.
    std::map<std::string, const spooled_master*> masters;
    for (const auto& [name, m] : stored) masters[name] = &m;
    for (const auto& [name, m] : finished) masters[name] = &m;
    std::vector<std::string> keys;  // each master's quoted name and ":"
    Json::Value checksum_values(Json::objectValue);
    for (const auto& entry : masters) {
        keys.push_back(json_text(Json::Value(entry.first)) + ":");
        if (!entry.second->checksum.empty()) checksum_values[entry.first] = entry.second->checksum;
    }
    std::vector<sea::file_piece> pieces;
    auto put = [&](std::string_view text) { pieces.push_back(sea::file_piece{text}); };
    // An object with one member per master whose value is not empty.
    auto put_object = [&](const char* name, auto value_of) {
        put(name);
        put("{");
        const char* separator = "";
        std::size_t i = 0;
        for (const auto& entry : masters) {
            const master_spool::range& value = value_of(*entry.second);
            ++i;
            if (value.length == 0) continue;
            put(separator);
            put(keys[i - 1]);
            pieces.push_back(spool.piece(value));
            separator = ",";
        }
        put("}");
    };
    // Members in key order, as a document tree would write them.
    const Json::Value accuracy(cfg->coupling_accuracy > 0 ? -cfg->coupling_accuracy : cfg->accuracy);
    const Json::Value digest(casefile_md5), tables(tables_md5), version(resume_format_version);
    const Json::Value walks(static_cast<Json::Int64>(nwalks)), hops(static_cast<Json::Int64>(nhops));
    const Json::Value seed(static_cast<Json::UInt64>(walker_seed_position()));
    const std::string checksum =
        document_checksum(digest, run_options, tables, seed, walks, hops, accuracy, checksum_values, version);
    const std::string head = "{\"accuracy\":" + json_text(accuracy);
    const std::string digest_text =
        ",\"casefile_md5\":" + json_text(digest) + ",\"format_version\":" + json_text(version);
    const std::string totals = ",\"nhops\":" + json_text(hops) + ",\"nwalks\":" + json_text(walks) +
                               ",\"results_md5\":" + json_text(checksum_values);
    const std::string end = ",\"run_md5\":" + json_text(Json::Value(checksum)) +
                            ",\"run_options\":" + json_text(run_options) + ",\"seed_counter\":" + json_text(seed) +
                            ",\"tables_md5\":" + json_text(tables) + "}\n";
    put(head);
    put_object(",\"block_results\":", [](const spooled_master& m) -> const master_spool::range& { return m.blocks; });
    put(digest_text);
    put_object(",\"net_results\":", [](const spooled_master& m) -> const master_spool::range& { return m.nets; });
    put(totals);
    put(end);

    struct stat st;
    sea::file_state written;
    const bool absent = ::lstat(target_path.c_str(), &st) != 0 && errno == ENOENT;
    int failure = EEXIST;
    if (absent || (replaceable && S_ISREG(st.st_mode) && ::access(target_path.c_str(), W_OK) == 0)) {
        if (target_path == file_path && !keep_replaced_document()) return;
        // Replaced only while it holds the document this run read or wrote.
        failure = sea::replace_file(target_path, pieces, mode, target_path == file_path ? &known : nullptr, &written);
        if (failure == EBUSY && target_path == file_path) {
            if (!write_beside("was written by another run while this run's lock was taken from it")) return;
            failure = sea::replace_file(target_path, pieces, mode, nullptr, &written);
        }
    }
    last_write_ns = steady_nanoseconds();
    write_interval_ns = std::max(least_write_interval_ns, write_cost_share * (last_write_ns - start));
    if (failure == 0) {
        if (target_path == file_path) known = written;
        replaceable = true;
        results_unsaved = false;
        return;
    }
    // Once per run: a full disk would otherwise repeat it after every master.
    if (error_shown) return;
    error_shown = true;
    writers->both().printf(
        "\nError when writing date to %s(breakpoint-resume file),check if you have write pemission!.\n\n",
        target_path.c_str());
}
