#!/usr/bin/env bash
# The full capacitance matrix against the size of the layout: the layered
# wire layouts of bench/wire_layout.sh with every net a master ("ALL"), at
# 10, 100 and 1000 segments a wire (10,081, 100,801 and 1,008,001 blocks).
# For each: the preparation, the index of the blocks' outer boxes (build
# time and memory), the mean and largest set-up of a sample of masters
# (bench/master_setup.cpp: all of a master's work but its walks and
# report), and a whole ALL-masters run on one and on eight walk threads:
# wall and processor seconds, peak resident memory, and the walks' share of
# the one-thread run (what is left of it after the preparation and the
# masters' set-ups).
# Usage: bench/master_setup.sh [accuracy] [segments...]
#   accuracy  "-p" of the whole runs, default 0.01
#   segments  default "10 100 1000"
# Environment: BUILD, a Release build folder configured with
#   -DKORVEX_BENCH=ON (default: build-bench, configured and built here);
#   TABLES, a folder with the layouts' transition tables (default: made by
#   korvex-tables into a scratch folder); THREADS, the walk thread counts of
#   the whole runs (default "1 8"; "" skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
accuracy="${1:-0.01}"
shift || true
segments=("$@")
[[ ${#segments[@]} -gt 0 ]] || segments=(10 100 1000)
threads="${THREADS-1 8}"
build="${BUILD:-}"
if [[ -z "$build" ]]; then
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKORVEX_BENCH=ON >/dev/null
    cmake --build build-bench -j4 --target korvex korvex-tables master_setup >/dev/null
    build=build-bench
fi
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tables="${TABLES:-$work/tables}"
table_options=(--table-single "$tables" --table-twolyr "$tables" --table-mullyr "$tables" --table-approx "$tables")

echo "accuracy $accuracy, $build, load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${segments[@]}"; do
    layout="$work/wires_$n.lumod"
    bench/wire_layout.sh layered "$n" |
        sed 's|<task> <capacitance> w1_126 </capacitance> </task>|<task> <capacitance> ALL </capacitance> </task>|' \
            >"$layout"
    [[ -n "${TABLES:-}" ]] || "$build/tools/tablegen/korvex-tables" -f "$layout" "${table_options[@]}" >/dev/null
    setup=$("$build/bench/master_setup" 40 -- -f "$layout" -o "$work/out" "${table_options[@]}")
    echo "$n segments: $setup"
    for t in $threads; do
        /usr/bin/time -f 'wall %e cpu %U %S rss %M' -o "$work/time" "$build/app/korvex" -f "$layout" -p "$accuracy" \
            -n "$t" -o "$work/out" "${table_options[@]}" >"$work/screen"
        awk -v t="$t" -v setup="$setup" '
            /^Preparation costed/ { prep = $3 + 0 }
            /^Korvex has run/ { walks = $4 }
            /^wall/ {
                split(setup, s, " ")
                for (i = 1; i < length(s); i += 2) v[s[i]] = s[i + 1]
                cpu = $4 + $5
                line = sprintf("  ALL on %d thread(s): wall %.1f s, cpu %.1f s, peak %.0f MB, %s walks", t, $2, cpu,
                               $7 / 1024, walks)
                # Serial work of the one-thread run: preparation and set-ups.
                serial = v["preparation_s"] + v["masters"] * v["setup_mean_ms"] / 1000
                if (t == 1) line = line sprintf(", walks %.1f %%", 100 * (1 - serial / $2))
                print line
            }' "$work/screen" "$work/time"
    done
done
