/*
 * Reads transition-table files into float or double buffers and refuses damaged, mislabelled or
 * misplaced ones. read_values accepts either stored width, chosen by file size, and converts; it
 * checks the header against the identity the file name and size give, every value, the row sums of
 * hop rows, and a digest of the stored bytes, which the caller may defer through a pending_digest.
 * After the checks, first-hop weights become magnitudes and every other family becomes normalised
 * cumulative rows for sampling. table_file_serves answers without raising whether an existing file
 * would pass its header and digest, check_set_widths refuses a set whose files mix widths, and
 * first-hop row totals gathered on reading feed check_first_hop_rows.
 */
#include "transition_tables/table_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>
#include <vector>

#include "foundation/error_handler.hpp"
#include "foundation/log_writers.hpp"
#include "foundation/run_end.hpp"

namespace {

// Messages are formatted into buffers of this size.
constexpr std::size_t message_buffer = 1024;

// The part of path after its last "/".
std::string bare_name(const std::string& path) {
    // Without a slash the whole path is the name.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// format must hold exactly one %s, filled with the bare file name; snprintf cuts the message at
// 1023 characters.
[[noreturn]] void raise_file_error(const char* format, const std::string& path) {
    char buf[message_buffer];
    std::snprintf(buf, sizeof buf, format, bare_name(path).c_str());
    error_handler::instance().raise(sea::file_error(buf));
}

// The whole path, absolute, for messages whose words name only the file:
// the same name exists in every table directory.
std::string full_path(const std::string& path) {
    // If absolute fails the path is returned as given; lexically_normal removes "." and ".."
    // segments by text alone, without following links.
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    return ec ? path : whole.lexically_normal().string();
}

// message (ending in a newline) with " (full path)" before the newline.
[[noreturn]] void raise_with_path(const std::string& message, const std::string& path) {
    // message must end in a newline, which is cut and added back after the full path.
    std::string text = message.substr(0, message.size() - 1) + " (" + full_path(path) + ")\n";
    error_handler::instance().raise(sea::file_error(text));
}

// What a file's name and size say it holds.
table_identity named_identity(table_kind kind, table_family family, std::size_t width, const std::string& path) {
    // width is the stored width the caller derived from the size, count comes from the kind and
    // family, and the key is parsed from the file name.
    table_identity named;
    named.kind = kind;
    named.family = family;
    named.width = width;
    named.count = table_value_count(kind, family);
    table_key_from_name(kind, family, path, named.key);
    return named;
}

// errno is saved before fclose can change it; the run then ends with the system's error text and
// status -1 instead of raising through error_handler.
[[noreturn]] void read_failure(std::FILE* f) {
    const int err = errno;
    if (f) std::fclose(f);
    sea::end_run(std::string(std::strerror(err)) + "\n", -1);
}

void debug_line(const char* text) { log_debug_w().printf("%s", text).put('\n').flush(); }

template <class T>
const char* other_width_message();
template <>
const char* other_width_message<double>() { return "table type not matched, reload as float table."; }
template <>
const char* other_width_message<float>() { return "table type not matched, reload as double table."; }

// The other width a file of this stored type may hold.
template <class T>
using other_t = typename std::conditional<std::is_same<T, double>::value, float, double>::type;

// First-hop weights of a unit cube: the homogeneous value is 2.61, and
// permittivity ratios the walker accepts (below 50) keep a layered value
// within a few hundred times of it. Anything outside these bounds is damage.
constexpr double min_first_hop_weight = 1e-6;
constexpr double max_first_hop_weight = 1e6;

template <class T>
void check_values(table_family family, const T* values, std::size_t count, const std::string& path) {
    // Every family refuses non-finite values; gft refuses negatives, and wvt_is weights must lie
    // within the bounds in magnitude; gft_is values may take any finite sign.
    for (std::size_t i = 0; i < count; ++i) {
        const T v = values[i];
        if (!std::isfinite(v)) raise_file_error("table value that is not a finite number in \"%s\".\n", path);
        // Hop rows are probabilities; only first-hop rows carry signs.
        if (family == table_family::gft && v < 0)
            raise_file_error("negative hop probability in \"%s\".\n", path);
        if (family == table_family::wvt_is &&
            !(std::fabs(v) >= min_first_hop_weight && std::fabs(v) <= max_first_hop_weight))
            raise_file_error("first-hop weight outside 1e-06 .. 1e+06 in \"%s\".\n", path);
    }
}

// format takes, in order, the row index as %zu, the value as %g and the bare file name as %s.
[[noreturn]] void raise_row_error(const char* format, std::size_t row, double value, const std::string& path) {
    char buf[message_buffer];
    std::snprintf(buf, sizeof buf, format, row, value, bare_name(path).c_str());
    error_handler::instance().raise(sea::file_error(buf));
}

// Sums are taken in double whatever the stored width, so that only the
// stored values' own rounding counts against the tolerance.
template <class T>
void check_hop_rows(const T* values, std::size_t count, std::size_t row, const std::string& path) {
    // count is taken as a whole number of rows; rows are numbered from 0 in messages, and a NaN
    // sum fails the negated comparison and is refused.
    for (std::size_t start = 0, r = 0; start < count; start += row, ++r) {
        double sum = 0.0;
        for (std::size_t i = 0; i < row; ++i) sum += double(values[start + i]);
        if (!(std::fabs(sum - 1.0) <= table_row_tolerance))
            raise_row_error("hop row %zu sums to %.9g, not 1, in \"%s\".\n", r, sum, path);
    }
}

template <class T>
void total_first_hop_rows(const T* values, std::size_t count, std::size_t row, first_hop_row_totals& totals) {
    totals.mass.clear();
    totals.balance.clear();
    totals.has_negative.clear();
    for (std::size_t start = 0; start < count; start += row) {
        double mass = 0.0, balance = 0.0;
        bool negative = false;
        for (std::size_t i = 0; i < row; ++i) {
            const double v = double(values[start + i]);
            mass += std::fabs(v);
            balance += v;
            negative = negative || v < 0;
        }
        totals.mass.push_back(mass);
        totals.balance.push_back(balance);
        totals.has_negative.push_back(negative ? 1 : 0);
    }
}

// Running sums of the absolute values in the stored precision, divided by
// the row total; the last entry is set to exactly 1 in magnitude so that a
// uniform draw below 1 always lands. A row holding a negative value keeps
// each panel's sign on its entry; a row without one stays non-negative.
template <class T>
void make_cumulative(T* values, std::size_t count, std::size_t row, const std::string& path) {
    // Example: the row {0.2, -0.3, 0.5} becomes running magnitudes 0.2, 0.5, 1.0 with the panels'
    // signs, {0.2, -0.5, 1.0}; with sum 1 the division changes nothing and the last entry is set
    // to +1. The row {1, 3} becomes {1, 4} and then {0.25, 1}. The sum is kept in T, so float rows
    // accumulate in float.
    for (std::size_t start = 0; start < count; start += row) {
        T* r = values + start;
        T sum = 0;
        for (std::size_t i = 0; i < row; ++i) {
            sum += std::fabs(r[i]);
            r[i] = std::copysign(sum, r[i] < 0 ? T(-1) : T(1));
        }
        // A row without mass would turn into NaN and silently break every walk.
        if (!(sum != 0) || !std::isfinite(sum))
            raise_file_error("table row without probability mass in \"%s\".\n", path);
        for (std::size_t i = 0; i < row; ++i) r[i] = r[i] / sum;
        r[row - 1] = std::copysign(T(1), r[row - 1]);
    }
}

// The open error names the file; anything but a regular file (a FIFO would
// block the open for ever, a directory reads as garbage) is refused first.
std::FILE* open_table_file(const std::string& path) {
    // When stat fails, as for a missing file, the check is skipped and fopen fails instead,
    // raising missing_table_error rather than file_error, with the short name in the text and the
    // full path appended.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        raise_file_error("\"%s\" is not a regular file.\n", path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        char buf[message_buffer];
        std::snprintf(buf, sizeof buf, "cannot open \"%s\", please register correct GFT/WVTs",
                      bare_name(path).c_str());
        error_handler::instance().raise(missing_table_error(std::string(buf) + " (" + full_path(path) + ")\n"));
    }
    return f;
}

// The identity check of a marked header, made before the values are read:
// a file copied under another set's name has the right size and passes
// every row check, and only its header tells.
void check_header(table_kind kind, table_family family, std::FILE* f, std::size_t width, const std::string& path,
                  table_header& header, bool& marked) {
    // Reads the kind's header bytes from the start; a kind with no header bytes leaves marked
    // false without reading. An unmarked header is accepted with no identity check; an unreadable
    // one, or an identity that disagrees with the name, closes the file and raises.
    std::vector<unsigned char> bytes(table_header_bytes(kind));
    marked = false;
    if (bytes.empty()) return;
    if (std::fseek(f, 0, SEEK_SET) != 0) read_failure(f);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) read_failure(f);
    const header_state state = decode_table_header(bytes.data(), bytes.size(), header);
    if (state == header_state::unmarked) return;
    if (state == header_state::unreadable) {
        std::fclose(f);
        raise_with_path(
            "table file \"" + bare_name(path) + "\" carries the table mark, but its header cannot be read.\n", path);
    }
    marked = true;
    const table_identity named = named_identity(kind, family, width, path);
    if (header_describes(header.holds, named)) return;
    std::fclose(f);
    // sizes is true only when count or width differ, and is passed to describe_table for both
    // descriptions.
    const bool sizes = header.holds.count != named.count || header.holds.width != named.width;
    raise_with_path("table file \"" + bare_name(path) + "\" holds " + describe_table(header.holds, sizes) +
                        ", but its name says " + describe_table(named, sizes) + ".\n",
                    path);
}

template <class T>
void read_values(table_kind kind, table_family family, T* dest, const std::string& path,
                 first_hop_row_totals* totals = nullptr, pending_digest* later = nullptr) {
    // Example: if a set of 96 values with a 64-byte header is read into a float buffer, a file of
    // 448 bytes matches, a file of 832 bytes holds doubles and is read as such and converted, and
    // any other size is refused.
    const std::size_t header = table_header_bytes(kind);
    const std::size_t count = table_value_count(kind, family);
    std::FILE* f = open_table_file(path);
    if (std::fseek(f, 0, SEEK_END) != 0) read_failure(f);
    const long end = std::ftell(f);
    if (end < 0) read_failure(f);
    // size excludes the header; a file shorter than the header is refused before any width test.
    const long size = end - static_cast<long>(header);
    if (size < 0) {
        std::fclose(f);
        raise_file_error("table file \"%s\" is shorter than its header.\n", path);
    }
    const bool matched = static_cast<std::size_t>(size) == count * sizeof(T);
    if (!matched && static_cast<std::size_t>(size) != count * sizeof(other_t<T>)) {
        std::fclose(f);
        raise_with_path("incorrect table file size.\n", path);
    }
    table_header marks;
    pending_digest digest;
    // The identity check uses the width actually stored, which the size decided.
    check_header(kind, family, f, matched ? sizeof(T) : sizeof(other_t<T>), path, marks, digest.marked);
    digest.path = path;
    digest.written = marks.digest;
    if (matched) {
        debug_line("table type matched.");
        // The position is at the end after the size was taken, and check_header may not have read
        // at all, so each branch seeks past the header first.
        if (std::fseek(f, static_cast<long>(header), SEEK_SET) != 0) read_failure(f);
        if (std::fread(dest, sizeof(T), count, f) != count) read_failure(f);
        // The digest covers the bytes as stored, before any conversion, matching what the writer
        // hashed.
        if (digest.marked) digest.found = digest_of_values(dest, count * sizeof(T));
    } else {
        debug_line(other_width_message<T>());
        if (std::fseek(f, static_cast<long>(header), SEEK_SET) != 0) read_failure(f);
        std::vector<other_t<T>> other(count);
        if (std::fread(other.data(), sizeof(other_t<T>), count, f) != count) read_failure(f);
        if (digest.marked) digest.found = digest_of_values(other.data(), count * sizeof(other_t<T>));
        // A double read into a float buffer rounds; a float widened to double is exact.
        for (std::size_t i = 0; i < count; ++i) dest[i] = static_cast<T>(other[i]);
    }
    std::fclose(f);

    // Checks run on the values in the buffer's type, after conversion.
    check_values(family, dest, count, path);
    if (family == table_family::gft) check_hop_rows(dest, count, table_row_length(kind), path);
    if (totals) total_first_hop_rows(dest, count, table_row_length(kind), *totals);
    // Values that break a rule of their own are reported by that rule; the
    // digest catches what passes every rule.
    if (later) {
        *later = digest;
    } else {
        check_digest(digest);
    }
    // After every check, first-hop weights keep only their magnitude; hop and first-hop rows are
    // turned into cumulative rows, the first-hop ones keeping their panels' signs.
    if (family == table_family::wvt_is) {
        for (std::size_t i = 0; i < count; ++i) dest[i] = std::fabs(dest[i]);
    } else {
        make_cumulative(dest, count, table_row_length(kind), path);
    }
}

template <class T>
void mark_rows(const T* rows, std::size_t count, std::size_t row, unsigned char* flags) {
    for (std::size_t start = 0, r = 0; start < count; start += row, ++r)
        flags[r] = std::any_of(rows + start, rows + start + row, [](T v) { return v < 0; }) ? 1 : 0;
}

template <class T>
void check_rows_against_weights(const first_hop_row_totals& rows, const T* weights, const std::string& gft_is_path,
                                const std::string& wvt_is_path) {
    for (std::size_t r = 0; r < rows.mass.size(); ++r) {
        const double mass = rows.mass[r];
        // Rows written with magnitudes only carry no balance to check.
        if (rows.has_negative[r] && !(std::fabs(rows.balance[r]) <= table_row_tolerance * mass))
            raise_row_error("first-hop row %zu sums to %.9g instead of zero in \"%s\".\n", r, rows.balance[r],
                            gft_is_path);
        const double w = std::fabs(double(weights[r]));
        if (!(std::fabs(mass - w) <= table_row_tolerance * w)) {
            char buf[message_buffer];
            std::snprintf(buf, sizeof buf,
                          "first-hop weight %zu is %.9g in \"%s\", but its row in \"%s\" holds %.9g.\n", r, w,
                          bare_name(wvt_is_path).c_str(), bare_name(gft_is_path).c_str(), mass);
            error_handler::instance().raise(sea::file_error(buf));
        }
    }
}

// Width of the values of a file of this size, 0 when it fits neither.
std::size_t width_by_size(table_kind kind, table_family family, const std::string& path) {
    // Non-regular files, files that cannot be stat'ed and files shorter than the header give 0;
    // double width is tried before float.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const std::size_t header = table_header_bytes(kind), count = table_value_count(kind, family);
    if (std::size_t(st.st_size) < header) return 0;
    const std::size_t bytes = std::size_t(st.st_size) - header;
    if (bytes == count * sizeof(double)) return sizeof(double);
    if (bytes == count * sizeof(float)) return sizeof(float);
    return 0;
}

} // namespace

// Also fills totals from the raw values for a later check_first_hop_rows; the digest is checked at
// once.
void read_first_hop_file(table_kind kind, double* dest, const std::string& path, first_hop_row_totals& totals) {
    read_values(kind, table_family::gft_is, dest, path, &totals);
}
void read_first_hop_file(table_kind kind, float* dest, const std::string& path, first_hop_row_totals& totals) {
    read_values(kind, table_family::gft_is, dest, path, &totals);
}

void check_first_hop_rows(const first_hop_row_totals& rows, const double* weights, const std::string& gft_is_path,
                          const std::string& wvt_is_path) {
    check_rows_against_weights(rows, weights, gft_is_path, wvt_is_path);
}
void check_first_hop_rows(const first_hop_row_totals& rows, const float* weights, const std::string& gft_is_path,
                          const std::string& wvt_is_path) {
    check_rows_against_weights(rows, weights, gft_is_path, wvt_is_path);
}

// paths are read by position as gft_is, gft and wvt_is, only the first three are used, and files
// of neither width are ignored. When both widths occur the majority sets the width and a tie uses
// the kind's stored width; the first file of the other width is refused, so doubles, floats,
// floats refuses the gft_is file.
void check_set_widths(table_kind kind, const std::vector<std::string>& paths) {
    static const table_family families[] = {table_family::gft_is, table_family::gft, table_family::wvt_is};
    std::vector<std::size_t> widths;
    std::size_t doubles = 0, floats = 0;
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) {
        widths.push_back(width_by_size(kind, families[i], paths[i]));
        doubles += widths.back() == sizeof(double);
        floats += widths.back() == sizeof(float);
    }
    if (doubles == 0 || floats == 0) return;
    const std::size_t set_width =
        doubles > floats ? sizeof(double) : floats > doubles ? sizeof(float) : table_stored_width(kind);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] == 0 || widths[i] == set_width) continue;
        char buf[message_buffer];
        std::snprintf(buf, sizeof buf,
                      "table file \"%s\" holds %zu-byte values, but its set is written with %zu-byte values.\n",
                      bare_name(paths[i]).c_str(), widths[i], set_width);
        error_handler::instance().raise(sea::file_error(buf));
    }
}

// A null later checks the digest at once.
void read_table_file(table_kind kind, table_family family, double* dest, const std::string& path,
                     pending_digest* later) {
    read_values(kind, family, dest, path, nullptr, later);
}
void read_table_file(table_kind kind, table_family family, float* dest, const std::string& path,
                     pending_digest* later) {
    read_values(kind, family, dest, path, nullptr, later);
}

// Unmarked files have no digest to compare and pass.
void check_digest(const pending_digest& d) {
    if (!d.marked || d.found == d.written) return;
    raise_with_path("table file \"" + bare_name(d.path) +
                        "\" does not hold the values it was written with: its header's digest is " +
                        digest_text(d.written) + ", its values' " + digest_text(d.found) + ".\n",
                    d.path);
}

// Answers without raising: the size must fit one width, a kind without header bytes is accepted on
// size alone, an unmarked header is accepted, and a marked one must match the file's name and size
// and its digest; the value and row checks of read_values are not run.
bool table_file_serves(table_kind kind, table_family family, const std::string& path) {
    const std::size_t width = width_by_size(kind, family, path);
    if (width == 0) return false;
    const std::size_t header = table_header_bytes(kind);
    if (header == 0) return true;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Reads header and values at the width the size gave, so the digest covers exactly the stored
    // bytes.
    std::vector<unsigned char> bytes(header + width * table_value_count(kind, family));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!read) return false;
    table_header marks;
    switch (decode_table_header(bytes.data(), header, marks)) {
    case header_state::unmarked: return true;
    case header_state::unreadable: return false;
    case header_state::marked: break;
    }
    return header_describes(marks.holds, named_identity(kind, family, width, path)) &&
           digest_of_values(bytes.data() + header, bytes.size() - header) == marks.digest;
}

void mark_signed_rows(const double* rows, std::size_t count, std::size_t row, unsigned char* flags) {
    mark_rows(rows, count, row, flags);
}
void mark_signed_rows(const float* rows, std::size_t count, std::size_t row, unsigned char* flags) {
    mark_rows(rows, count, row, flags);
}

// Fixed readers for each set and family: the single set reads into double buffers, the others into
// float, and each checks its digest at once.
void read_single_gft_is(double* d, const std::string& p) { read_values(table_kind::single, table_family::gft_is, d, p); }
void read_single_wvt_is(double* d, const std::string& p) { read_values(table_kind::single, table_family::wvt_is, d, p); }
void read_pair_gft_is(float* d, const std::string& p) { read_values(table_kind::pair, table_family::gft_is, d, p); }
void read_pair_wvt_is(float* d, const std::string& p) { read_values(table_kind::pair, table_family::wvt_is, d, p); }
void read_h_pair_gft_is(float* d, const std::string& p) { read_values(table_kind::h_pair, table_family::gft_is, d, p); }
void read_h_pair_wvt_is(float* d, const std::string& p) { read_values(table_kind::h_pair, table_family::wvt_is, d, p); }
void read_triple_gft_is(float* d, const std::string& p) { read_values(table_kind::triple, table_family::gft_is, d, p); }
void read_triple_gft(float* d, const std::string& p) { read_values(table_kind::triple, table_family::gft, d, p); }
void read_equal_slab_gft_is(float* d, const std::string& p) {
    read_values(table_kind::equal_slab, table_family::gft_is, d, p);
}
void read_equal_slab_gft(float* d, const std::string& p) { read_values(table_kind::equal_slab, table_family::gft, d, p); }
void read_equal_slab_wvt_is(float* d, const std::string& p) {
    read_values(table_kind::equal_slab, table_family::wvt_is, d, p);
}
// Only the hop rows of the four-layer set are read here.
void load_four_layer_gft(float* d, const std::string& p) { read_values(table_kind::four_layer, table_family::gft, d, p); }
