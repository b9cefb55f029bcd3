#!/usr/bin/env bash
# Polygon outlines of N vertices over a ground plane: for each N, the
# preparation seconds (reading and cutting the outline, the space manager),
# processor seconds, wall seconds and peak memory of a run of 1000 walks
# (the least of three runs, as a shared machine only ever adds time), and
# each figure over that of the first N. Five outlines: a disc (convex, cut
# into bands), a comb (a reflex corner at the foot of every tooth, cut
# tooth by tooth), the comb turned by 30 degrees and written to 1e-6 um as
# a layout tool would (its rounded bar top leaves needles between the cuts
# along it and the teeth's feet), and two wires, a meander (legs along x
# joined at alternate ends) and a zigzag (slanted sides), where a reflex
# corner sees only the vertices across the wire, half the outline away. All should grow
# about linearly with N; the cut itself of 20000 vertices of any of them
# takes well under a second, a part of the preparation figure, which also
# holds the space manager and the Gaussian surface.
# Usage: bench/polygon_bench.sh [build-dir] [disc|comb|turned|meander|zigzag] [N ...]
#   build-dir a Release build to run instead of building ./build
#   outline   only that outline; default all five
#   N         vertex counts, default 200 1000 2000 5000 10000 for the disc
#             and 1000 2000 4000 6000 10000 20000 for the others
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-}"
shift || true
shapes=(disc comb turned meander zigzag)
if [[ "${1:-}" == disc || "${1:-}" == comb || "${1:-}" == turned || "${1:-}" == meander || "${1:-}" == zigzag ]]; then
    shapes=("$1")
    shift
fi
counts=("$@")
source bench/release_build.sh
"$build/tools/tablegen/korvex-tables" --table-single "$work/tables" >/dev/null

# The awk programs share the file's frame.
frame_begin='BEGIN {
        print "<lumod>"
        print "<window> v1 (-6, -6, 0) v2 (6, 6, 4) dirichlet </window>"
        print "<medium>"
        print "  <block> basepoint (-6, -6, 0) v1 (12, 0, 0) v2 (0, 12, 0) hvector (0, 0, 4) </block>"
        print "  diel 3.9"
        print "</medium>"
        print "<conductor> name GROUND"
        print "  <block> basepoint (-6, -6, 0) v1 (12, 0, 0) v2 (0, 12, 0) hvector (0, 0, 0.2) </block>"
        print "</conductor>"
        print "<conductor> name shape"
        printf "  <poly> basepoint (%s, %s, 1) v1 (0, 0, 0) v2 (0, 0, 0) hvector (0, 0, 0.3)\n  <coord>", bx, by'
frame_end='        print " </coord>"
        print "  </poly>"
        print "</conductor>"
        print "<task> <capacitance> shape </capacitance> </task>"
        print "</lumod>"
    }'

disc() {
    awk -v n="$1" -v bx=0 -v by=0 "$frame_begin"'
        pi = atan2(0, -1)
        for (i = 0; i < n; ++i) printf " (%.9f, %.9f)", 2 * cos(2 * pi * i / n), 2 * sin(2 * pi * i / n)
'"$frame_end"
}

# An 8 um bar with N/4 teeth 2 um tall on its upper side, half a pitch
# wide, drawn anticlockwise from the bar's lower left corner.
comb() {
    awk -v n="$1" -v bx=-4 -v by=-1.25 "$frame_begin"'
        t = int(n / 4); len = 8; pitch = len / t; tooth = pitch / 2; bar = 0.5; tall = 2
        printf " (0, 0) (%.9f, 0) (%.9f, %.9f)", len, len, bar
        for (k = t - 1; k >= 0; --k) {
            x = k * pitch
            printf " (%.9f, %.9f) (%.9f, %.9f) (%.9f, %.9f)", x + tooth, bar, x + tooth, bar + tall, x, bar + tall
            if (k > 0) printf " (%.9f, %.9f)", x, bar
        }
'"$frame_end"
}

# The comb about its centre, turned by 30 degrees, every coordinate
# rounded to 1e-6 um.
turned() {
    awk -v n="$1" -v bx=0 -v by=0 "$frame_begin"'
        t = int(n / 4); len = 8; pitch = len / t; tooth = pitch / 2; bar = 0.5; tall = 2
        c = cos(atan2(1, 1) * 4 / 6); s = 0.5
        np = 0
        px[np] = 0; py[np++] = 0; px[np] = len; py[np++] = 0; px[np] = len; py[np++] = bar
        for (k = t - 1; k >= 0; --k) {
            x = k * pitch
            px[np] = x + tooth; py[np++] = bar; px[np] = x + tooth; py[np++] = bar + tall
            px[np] = x; py[np++] = bar + tall
            if (k > 0) { px[np] = x; py[np++] = bar }
        }
        for (i = 0; i < np; ++i) {
            x = px[i] - len / 2; y = py[i] - (bar + tall) / 2
            printf " (%.6f, %.6f)", x * c - y * s, x * s + y * c
        }
'"$frame_end"
}

# An 11 um tall meander of N/4 legs 8 um long, each half a pitch wide,
# joined at the right and left ends in turn, drawn anticlockwise: up the
# right-hand side of the wire, then back down its left-hand side.
meander() {
    awk -v n="$1" -v bx=-4 -v by=-5.5 "$frame_begin"'
        pairs = int(n / 8); if (pairs < 1) pairs = 1
        len = 8; p = 11 / (2 * pairs); w = p / 2
        for (j = 0; j < pairs; ++j) {
            y = 2 * j * p
            printf " (%.9f, %.9f) (%.9f, %.9f) (%.9f, %.9f)", (j == 0 ? 0 : w), y, len, y, len, y + p + w
            printf " (%.9f, %.9f)", (j < pairs - 1 ? w : 0), y + p + w
        }
        for (j = pairs - 1; j >= 0; --j) {
            y = 2 * j * p
            printf " (0, %.9f) (%.9f, %.9f) (%.9f, %.9f) (0, %.9f)", y + p, len - w, y + p, len - w, y + w, y + w
        }
'"$frame_end"
}

# An 11 um zigzag wire of N/2 vertices on each side, 1 um peak to peak,
# its sides 0.15 um apart in y.
zigzag() {
    awk -v n="$1" -v bx=-5.5 -v by=-0.5 "$frame_begin"'
        k = int(n / 2); dx = 11 / (k - 1)
        for (i = 0; i < k; ++i) printf " (%.9f, %.9f)", i * dx, (i % 2 ? 1 : 0)
        for (i = k - 1; i >= 0; --i) printf " (%.9f, %.9f)", i * dx, (i % 2 ? 1 : 0) + 0.15
'"$frame_end"
}

for shape in "${shapes[@]}"; do
    list=("${counts[@]}")
    if [[ ${#list[@]} -eq 0 ]]; then
        if [[ $shape == disc ]]; then list=(200 1000 2000 5000 10000); else list=(1000 2000 4000 6000 10000 20000); fi
    fi
    echo "$shape"
    printf "%8s %10s %10s %10s %10s %10s %10s %12s\n" N "prep s" "cpu s" "wall s" "peak MB" "prep x" "cpu x" "memory x"
    first_prep=""
    first_cpu=""
    first_mem=""
    for n in "${list[@]}"; do
        "$shape" "$n" >"$work/shape.lumod"
        cpu=""
        refused=""
        for run in 1 2 3; do
            # "-p 1000" is met at once: the run stops at the "-t" minimum.
            if ! /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$build/app/korvex" -f "$work/shape.lumod" -n 1 \
                -t 1000 -p 1000 --table-single "$work/tables" -o "$work/shape.out" >/dev/null 2>"$work/stderr"; then
                refused=$(tail -n 1 "$work/stderr")
                break
            fi
            read -r user sys run_wall kb <"$work/time"
            run_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
            run_prep=$(awk '/^Preparation costed/ { sub(/sec$/, "", $3); print $3 }' "$work/shape.out")
            if [[ -z "$cpu" ]] || awk -v a="$run_cpu" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then cpu=$run_cpu; fi
            if [[ $run == 1 ]] || awk -v a="$run_wall" -v b="$wall" 'BEGIN { exit !(a < b) }'; then wall=$run_wall; fi
            if [[ $run == 1 ]] || awk -v a="$run_prep" -v b="$prep" 'BEGIN { exit !(a < b) }'; then prep=$run_prep; fi
        done
        if [[ -n "$refused" ]]; then
            printf "%8s refused: %s\n" "$n" "$refused"
            continue
        fi
        mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
        [[ -n "$first_cpu" ]] || { first_prep=$prep; first_cpu=$cpu; first_mem=$mb; }
        ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0 ? a / b : 0) }'; }
        printf "%8s %10s %10s %10s %10s %10.1f %10.1f %12.1f\n" "$n" "$prep" "$cpu" "$wall" "$mb" \
            "$(ratio "$prep" "$first_prep")" "$(ratio "$cpu" "$first_cpu")" "$(ratio "$mb" "$first_mem")"
    done
done
