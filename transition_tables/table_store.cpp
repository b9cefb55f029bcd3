/*
 * Loads the table sets that select_tables names into a table_store, then builds the row guides
 * over them. load_tables walks the selection's uses in order. The single set is read straight into
 * its fixed arrays. Each keyed kind goes through a per-kind cache, so a repeated key is read once
 * while its set pointer is appended to the kind's list at every use. Float sets are read as three
 * files (gft_is, gft, wvt_is), with the first and last checked against each other, and guides are
 * built only after all loading ends. planned_tables reads the same selection to list each distinct
 * set once for the generator.
 */
#include "transition_tables/table_store.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <unordered_set>

#include "config/configure.hpp"
#include "config/parse_configure.hpp"
#include "foundation/error_handler.hpp"
#include "foundation/log_writers.hpp"
#include "foundation/writer.hpp"
#include "transition_tables/table_plan.hpp"
#include "transition_tables/table_reader.hpp"
#include "transition_tables/table_selection.hpp"

namespace {

// The sets that keep slice records of their hop rows.
template <class Set, class = void>
struct has_slice_records : std::false_type {};
// The true case applies only when Set has a gft_records member, so guide_hop_rows builds slice
// records for those sets alone and leaves the records pointer null for the rest.
template <class Set>
struct has_slice_records<Set, std::void_t<decltype(std::declval<Set&>().gft_records)>> : std::true_type {};

// A null key marks the single set, which has no key; otherwise the key's values are written
// comma-separated, so two values a and b give "(a, b)".
void loading_line(const table_key* key) {
    sea::writer& w = log_debug_w();
    w.printf("loading table: (");
    if (!key) {
        w.printf("single table)");
    } else {
        for (std::size_t i = 0; i < key->size; ++i) {
            if (i) w.printf(", ");
            write_double(w, key->v[i]);
        }
        w.printf(")");
    }
    w.put('\n').flush();
}

// count zeros in v. The larger families run to megabytes a set: huge pages,
// asked for before the first touch, take one page fault per 2 MiB where
// small ones take one per 4 kB, and the faults cost more than the reading.
// The request is advice: where the system declines it, nothing changes.
template <class T>
void size_values(std::vector<T>& v, std::size_t count) {
    constexpr std::uintptr_t huge_page = std::uintptr_t(1) << 21;
    v.reserve(count);
    // from rounds the buffer start up to a 2 MiB boundary and to rounds its end down, so only
    // whole huge pages inside the buffer are advised. Example: start 0x1F0000 and end 0x610000
    // give from 0x200000 and to 0x600000, so 4 MiB is advised. A buffer spanning no whole huge
    // page gives from >= to and no call.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(v.data()) + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(v.data() + count)) & ~(huge_page - 1);
    if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    // count fits the capacity reserved above, so assign fills the same buffer whose range was just
    // advised.
    v.assign(count, T(0));
}

template <class Set>
void size_families(Set& set, table_kind kind) {
    size_values(set.gft_is, table_value_count(kind, table_family::gft_is));
    size_values(set.gft, table_value_count(kind, table_family::gft));
    size_values(set.wvt_is, table_value_count(kind, table_family::wvt_is));
}

// The set's three paths in reading order: gft_is, gft, wvt_is.
std::vector<std::string> set_paths(table_kind kind, const std::string& prefix, const std::vector<double>& key) {
    return {table_file_path(kind, table_family::gft_is, prefix, key),
            table_file_path(kind, table_family::gft, prefix, key),
            table_file_path(kind, table_family::wvt_is, prefix, key)};
}

// Loading line, then the three families of a float set.
template <class Set>
void load_three(Set& set, table_kind kind, const std::string& prefix, const table_key& key) {
    // The readers are given only data pointers, so each family is sized to its kind's value count
    // before any read.
    size_families(set, kind);
    loading_line(&key);
    const std::vector<std::string> paths = set_paths(kind, prefix, key.values());
    check_set_widths(kind, paths);
    first_hop_row_totals rows;
    read_first_hop_file(kind, set.gft_is.data(), paths[0], rows);
    // One flag per gft_is row: R rows of table_row_length values give R entries, which
    // mark_signed_rows fills from the values just read.
    set.gft_is_signed.assign(set.gft_is.size() / table_row_length(kind), 0);
    mark_signed_rows(set.gft_is.data(), set.gft_is.size(), table_row_length(kind), set.gft_is_signed.data());
    read_table_file(kind, table_family::gft, set.gft.data(), paths[1]);
    pending_digest weights;
    // The row totals gathered from gft_is can be checked only once wvt_is is in memory, so both
    // checks follow the last read.
    read_table_file(kind, table_family::wvt_is, set.wvt_is.data(), paths[2], &weights);
    check_first_hop_rows(rows, set.wvt_is.data(), paths[0], paths[2]);
    check_digest(weights);
}

template <class Set, class Loader>
void find_or_load(table_cache<Set>& cache, std::vector<Set*>& list, const table_use& use, Loader load) {
    // The first use of a key loads its set into the cache. Every use appends a pointer to the
    // cached set, so the list keeps one entry per use in selection order, and repeated entries
    // share one set.
    auto found = cache.find(use.key);
    if (found == cache.end()) {
        found = cache.emplace(use.key, Set()).first;
        load(found->second, use.prefix, use.key);
    }
    list.push_back(&found->second);
}

// Guides of a set's gft rows (configurations of them) and, when it has
// any, of its gft_is rows (three per configuration).
template <class Set>
void guide_hop_rows(Set& set, std::size_t panels) {
    // A set listed several times is reached once per entry. The hop_rows filled on the first pass
    // make every later call return at once.
    if (!set.hop_rows.empty()) return;
    // Example: a gft of 4 x panels values gives 4 rows and 4 x guide_cells guide entries.
    const std::size_t rows = set.gft.size() / panels, cells = guide_cells;
    set.gft_guide.resize(rows * cells);
    build_guides(set.gft.data(), rows, panels, set.gft_guide.data());
    const slice_record<float>* records = nullptr;
    if constexpr (has_slice_records<Set>::value) {
        set.gft_records.resize(rows * cells);
        build_slice_records(set.gft.data(), rows, panels, set.gft_guide.data(), set.gft_records.data());
        records = set.gft_records.data();
    }
    // Each hop row points at its slice of gft, its guide_cells guides and, for sets with records,
    // its records. These pointers stay valid only while those vectors are not resized.
    for (std::size_t r = 0; r < rows; ++r)
        set.hop_rows.push_back({set.gft.data() + r * panels, set.gft_guide.data() + r * cells,
                                records ? records + r * cells : nullptr});
}

template <class Set>
void guide_set(Set& set, std::size_t panels) {
    // This is the same early return as in guide_hop_rows, so gft_is guides are also built once per
    // set.
    if (!set.hop_rows.empty()) return;
    const std::size_t first_hop_rows = set.gft_is.size() / panels;
    set.gft_is_guide.resize(first_hop_rows * guide_cells);
    build_guides(set.gft_is.data(), first_hop_rows, panels, set.gft_is_guide.data());
    guide_hop_rows(set, panels);
}

} // namespace

void build_row_guides(table_store& store) {
    single_table_set& s = store.single;
    // The single set holds one gft row and three gft_is rows of panels_31 values in fixed arrays,
    // so it is guided directly rather than through guide_set.
    build_guides(s.gft, 1, panels_31, s.gft_guide);
    build_slice_records(s.gft, 1, panels_31, s.gft_guide, s.gft_records);
    s.hop_row = {s.gft, s.gft_guide, s.gft_records};
    build_guides(s.gft_is, 3, panels_31, s.gft_is_guide);
    // Pair sets have panels_31 values per row and the other keyed kinds have panels_32. Four-layer
    // sets carry only gft, so only their hop rows are guided.
    for (pair_table_set* set : store.pair_list) guide_set(*set, panels_31);
    for (h_pair_table_set* set : store.h_pair_list) guide_set(*set, panels_32);
    for (triple_table_set* set : store.triple_list) guide_set(*set, panels_32);
    for (four_layer_table* set : store.four_layer_list) guide_hop_rows(*set, panels_32);
    for (equal_slab_table_set* set : store.equal_slab_list) guide_set(*set, panels_32);
}

void load_single_table(single_table_set& set, const std::string& prefix) {
    loading_line(nullptr);
    const std::vector<std::string> paths = set_paths(table_kind::single, prefix, {});
    check_set_widths(table_kind::single, paths);
    first_hop_row_totals rows;
    read_first_hop_file(table_kind::single, set.gft_is, paths[0], rows);
    // The single gft_is is three rows of panels_31 values, so three rows are flagged.
    mark_signed_rows(set.gft_is, 3 * panels_31, panels_31, set.gft_is_signed);
    read_table_file(table_kind::single, table_family::gft, set.gft, paths[1]);
    // wvt_is goes through its own reader here, and no digest is checked, unlike load_three.
    read_single_wvt_is(set.wvt_is, paths[2]);
    check_first_hop_rows(rows, set.wvt_is, paths[0], paths[2]);
}

void load_pair_table(pair_table_set& set, const std::string& prefix, const table_key& key) {
    load_three(set, table_kind::pair, prefix, key);
}
void load_h_pair_table(h_pair_table_set& set, const std::string& prefix, const table_key& key) {
    load_three(set, table_kind::h_pair, prefix, key);
}
void load_triple_table(triple_table_set& set, const std::string& prefix, const table_key& key) {
    load_three(set, table_kind::triple, prefix, key);
}
void load_equal_slab_table(equal_slab_table_set& set, const std::string& prefix, const table_key& key) {
    load_three(set, table_kind::equal_slab, prefix, key);
}

void load_four_layer_table(four_layer_table& set, const std::string& prefix, const table_key& key) {
    // A four-layer set is a single gft file, with no signed rows and no cross-checks.
    size_values(set.gft, table_value_count(table_kind::four_layer, table_family::gft));
    loading_line(&key);
    load_four_layer_gft(set.gft.data(),
                        table_file_path(table_kind::four_layer, table_family::gft, prefix, key.values()));
}

namespace {

void load_selected(table_store& store, const table_selection& sel) {
    // Uses are handled in selection order, which fixes the order of each per-kind list. The single
    // set has no cache and is read at each single use.
    for (const table_use& use : sel.uses) {
        switch (use.kind) {
        case table_kind::single: load_single_table(store.single, use.prefix); break;
        case table_kind::pair: find_or_load(store.pair_tables, store.pair_list, use, load_pair_table); break;
        case table_kind::h_pair: find_or_load(store.h_pair_tables, store.h_pair_list, use, load_h_pair_table); break;
        case table_kind::triple: find_or_load(store.triple_tables, store.triple_list, use, load_triple_table); break;
        case table_kind::four_layer:
            find_or_load(store.four_layer_tables, store.four_layer_list, use, load_four_layer_table);
            break;
        case table_kind::equal_slab:
            find_or_load(store.equal_slab_tables, store.equal_slab_list, use, load_equal_slab_table);
            break;
        }
    }
}

// The line a missing table adds: the command that writes every set this
// run loads, into the directories it reads them from.
std::string making_advice(const configure& cfg) {
    // The words repeat this run's mode and all four table directories, so the generator writes the
    // sets where this run reads them.
    const std::vector<const char*> words = {"korvex-tables",
                                            "-f",
                                            cfg.input_name.c_str(),
                                            "--multi-dielectric",
                                            dielectric_word(cfg.multi_dielectric),
                                            "--table-single",
                                            cfg.table_single.c_str(),
                                            "--table-twolyr",
                                            cfg.table_twolyr.c_str(),
                                            "--table-mullyr",
                                            cfg.table_mullyr.c_str(),
                                            "--table-approx",
                                            cfg.table_approx.c_str()};
    return "make the tables of this run with:" + command_line_text(0, int(words.size()), words.data()) + "\n";
}

} // namespace

void load_tables(table_store& store, const configure& cfg, const layer_stack& stack) {
    table_selection sel = select_tables(cfg, stack);
    // Only a missing table is turned into a file error carrying the making advice; any other
    // exception passes through unchanged.
    try {
        load_selected(store, sel);
    } catch (const missing_table_error& e) {
        error_handler::instance().raise(sea::file_error(e.what() + making_advice(cfg)));
    }
    // The ratio check follows loading, so the uses selected before the refusal are read first.
    if (sel.ratio_refused) refuse_ratio();
    if (sel.four_layer_left_out)
        log_info_w()
            .printf("four-layer tables not loaded: no three neighbouring interfaces can lie on one cube's "
                    "placement boundaries.")
            .put('\n')
            .flush();
    store.interface_table_pos = std::move(sel.interface_table_pos);
    store.interface_weight = std::move(sel.interface_weight);
    // Guides come last: every set is in its final place once loading ends, so the hop-row pointers
    // built here stay valid.
    build_row_guides(store);
}

std::vector<table_request> planned_tables(const configure& cfg, const layer_stack& stack) {
    const table_selection sel = select_tables(cfg, stack);
    if (sel.ratio_refused) refuse_ratio();
    // Each kind has its own seen set, indexed by the kind's integer value, so equal keys of
    // different kinds are both planned. Only a repeat of the same kind and key is dropped, and the
    // first occurrence keeps its place in the plan.
    std::unordered_set<table_key, table_key_hash, table_key_equal> seen[6];
    std::vector<table_request> plan;
    for (const table_use& use : sel.uses)
        if (seen[static_cast<int>(use.kind)].insert(use.key).second)
            plan.push_back({use.kind, use.prefix, use.key.values()});
    return plan;
}
