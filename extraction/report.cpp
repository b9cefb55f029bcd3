/*
 * Writes the report of one extracted master: a head with the master's capacitance and error, then,
 * in the file only, its couplings to nets, a capacitance summary, the voltages of floating
 * conductors, couplings that miss their error criterion and block-to-block couplings. Every value
 * comes from the task's statistics tables, scaled by surface_factor. Entries are sorted by their
 * position in the prepared input's net or block lists. report, report_screen and report_file only
 * choose which writer gets the head. When the master did not converge, its own error is shown as
 * unknown.
 */
#include "extraction/extraction_task.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "config/configure.hpp"
#include "extraction/prepared_input.hpp"
#include "geometry/layout.hpp"

namespace {

// Nets below this share of the master's capacitance are not listed.
constexpr double net_threshold = 0.0001;
// Block couplings below this share of the master's capacitance are not listed.
constexpr double block_threshold = 1e-05;
// A coupling known worse than this is shown as an upper bound.
constexpr double bound_rel = 0.5;
// Slack allowed before a coupling criterion counts as missed.
constexpr double criterion_slack = 1.01;

// A capacitance in farads with its relative error.
struct capacitance {
    double cap = 0.0;
    double rel = 0.0;
};

// An error that the walks cannot tell: a variance below zero is rounding
// noise, and an error of 0 would claim an exact value.
constexpr double unknown_rel = std::numeric_limits<double>::infinity();

// The table's raw estimate scaled by `factor`; the error is unknown_rel when the estimate holds
// none.
template <class Table>
capacitance capacitance_of(const Table& table, const key_sums& s, double factor) {
    const key_estimate e = table.estimate(s);
    return {factor * e.raw(), e.has_rel() ? e.rel() : unknown_rel};
}

// Written so that a ratio that is no number (0 / 0) is listed too.
bool below(double cap, double master_cap, double threshold) { return cap / master_cap < threshold; }

// The entries of a statistics map in the order of rank(key).
template <class Map, class Rank>
std::vector<const typename Map::value_type*> in_order(const Map& map, Rank rank) {
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    // std::sort is not stable, so entries of equal rank may come out in any order.
    std::sort(entries.begin(), entries.end(), [&](auto* a, auto* b) { return rank(a->first) < rank(b->first); });
    return entries;
}

// The master's own capacitance, with no error to show when its walks
// could not measure one.
capacitance master_capacitance(const extraction_task& task) {
    const net_stat_table& net_stats = task.statistics().net_stats;
    capacitance own;
    // A master with no statistics keeps a capacitance of 0, so every share taken against it is
    // infinite or not a number.
    if (const key_sums* s = net_stats.find(&task.master_conductor()))
        own = capacitance_of(net_stats, *s, task.surface_factor());
    // An unconverged master gets no error even when its estimate holds one.
    if (task.unconverged_reason()) own.rel = unknown_rel;
    return own;
}

} // namespace

// Head and listing go to both writers; report_file writes the same to the file alone, and
// report_screen sends only the head to the screen.
void extraction_task::report() const {
    report_head(writers->both());
    report_listing();
    writers->both().printf("\n").flush();
}

void extraction_task::report_screen() const {
    report_head(writers->screen());
    writers->screen().printf("\n").flush();
}

void extraction_task::report_file() const {
    report_head(writers->file());
    report_listing();
    writers->file().printf("\n").flush();
}

void extraction_task::report_head(sea::writer& out) const {
    const capacitance own = master_capacitance(*this);
    const char* mname = master->name.c_str();
    // Absolute error is rel times cap, for example 0.01 × 2e-15 gives 2e-17 F. An unknown error
    // stays infinite rather than becoming inf × 0, which is not a number, for a master of zero
    // capacitance.
    const double own_error = own.rel == unknown_rel ? unknown_rel : own.rel * own.cap;
    out.printf("\nMaster %s : %12.3eF  +/-%10.2eF   (%5.2f%%)\n", mname, own.cap, own_error, 100 * own.rel);
    if (const char* unconverged = unconverged_reason())
        out.printf("Not converged: master %s stopped after %lld walks, at the walk cap of %lld; %s, so its error "
                   "cannot be measured.\n",
                   mname, static_cast<long long>(stats.net_stats.nwalks), static_cast<long long>(degenerate_walks),
                   unconverged);
    out.printf("\n");
}

void extraction_task::report_listing() const {
    sea::writer& file = writers->file();
    const double factor = surface_factor();
    const char* mname = master->name.c_str();
    const net_stat_table& net_stats = stats.net_stats;
    const block_stat_table& block_stats = stats.block_stats;
    const list_positions<conductor>& net_at = input->net_positions;
    const list_positions<block>& block_at = input->block_positions;
    const auto nets = in_order(net_stats.sums, net_at);
    const capacitance own = master_capacitance(*this);
    const char* unconverged = unconverged_reason();

    for (const auto* entry : nets) {
        const auto& [net, s] = *entry;
        // A null key holds the walks that ended on no net; it is not listed.
        if (net == nullptr) continue;
        capacitance c = capacitance_of(net_stats, s, factor);
        if (below(c.cap, own.cap, net_threshold)) continue;
        // The master's entry takes the error from master_capacitance, which is unknown when it did
        // not converge.
        if (net == master) c.rel = own.rel;
        if (cfg->simple_format) {
            file.printf("caperr %s %s ", mname, net->name.c_str());
            file.printf("%.3e %.4f\n", c.cap, c.rel);
            continue;
        }
        // Couplings are shown negative and the master's own capacitance positive.
        file.printf("    %-15s: %12.3eF  ", net->name.c_str(), net == master ? c.cap : -c.cap);
        // At a relative error of 0.5 or more, the bound (2·rel+1)·cap is printed instead: cap
        // 1e-18 with rel 0.5 gives 2e-18 F.
        if (c.rel < bound_rel)
            file.printf("+/- %5.2f%%\n", 100 * c.rel);
        else
            file.printf("<~  %5.2eF\n", (2 * c.rel + 1) * c.cap);
    }

    file.printf("\nCAPACITANCE\n\n");
    file.printf("Capacitance on %s =  %12.6e F\n", mname, own.cap);
    for (const auto* entry : nets) {
        const auto& [net, s] = *entry;
        if (net == nullptr || net == master) continue;
        const capacitance c = capacitance_of(net_stats, s, factor);
        if (below(c.cap, own.cap, net_threshold)) continue;
        file.printf("Capacitance on %s = -%12.6e F\n", net->name.c_str(), c.cap);
    }
    file.printf("\n");

    // The voltage is master_hits over walks, for example 30 hits of 120 walks gives 0.25 V;
    // conductors with no hits are skipped.
    for (const auto* entry : in_order(floating_hits, net_at)) {
        const auto& [net, count] = *entry;
        if (count.master_hits == 0) continue;
        file.printf("Voltage of floating conductor %s: %f V\n", net->name.c_str(),
                    static_cast<double>(count.master_hits) / static_cast<double>(count.walks));
    }

    // Block couplings are always listed in the simple format, and in the full format only when
    // extract_level is set.
    bool block_level = cfg->simple_format;
    if (!cfg->simple_format) {
        for (const coupling_criterion& c : criteria) {
            const key_sums* s = net_stats.find(c.net);
            // A net that no walk reached is under no control, unless the
            // criterion's ratio excuses a net of no capacitance; nor is a
            // net below the ratio, whose criterion is not in force (the
            // convergence check passes it over too).
            if (s && capacitance_of(net_stats, *s, factor).cap < c.ratio * own.cap) continue;
            // For a net that no walk reached: with a positive bound, rel is 0 and nothing is
            // printed; with a zero bound, the error is unknown and the net is reported.
            const double rel = s ? capacitance_of(net_stats, *s, factor).rel
                                 : (c.ratio * own.cap > 0 ? 0.0 : unknown_rel);
            // Slack lets the error go slightly over the criterion: an error of 0.01 passes up to
            // 0.0101.
            if (rel > criterion_slack * c.error)
                file.printf("No error control on coupling capacitancebetween %s and %s\n", mname, c.net->name.c_str());
        }
        if (cfg->extract_level) {
            file.printf("\nblock capacitance of %s's blocks: \n\n", mname);
            block_level = true;
        }
    }
    if (block_level) {
        // Pairs are ordered by the position of their first block, then by the second.
        const auto rank = [&](const block_pair& p) { return std::make_pair(block_at(p.first), block_at(p.second)); };
        for (const auto* entry : in_order(block_stats.sums, rank)) {
            const auto& [pair, s] = *entry;
            const block* from = pair.first;
            const block* to = pair.second;
            if (!from || !to) continue;
            capacitance c = capacitance_of(block_stats, s, factor);
            if (below(c.cap, own.cap, block_threshold)) continue;
            // An unconverged master's unknown error carries over to couplings that end on its own
            // blocks.
            if (unconverged && to->owner == master) c.rel = unknown_rel;
            if (cfg->simple_format) {
                file.printf("caperr %s::%s ", from->owner->name.c_str(), from->name.c_str());
                file.printf("%s::%s ", to->owner->name.c_str(), to->name.c_str());
                file.printf("%.3e %.4f\n", c.cap, c.rel);
            } else {
                file.printf("    %-15s ", from->name.c_str());
                file.printf("<-> %-15s::%-15s ", to->owner->name.c_str(), to->name.c_str());
                file.printf(" : %10.3eF  +/- %5.2f%%\n", c.cap, 100 * c.rel);
            }
        }
    }
}
