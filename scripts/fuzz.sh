#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# fixed number of inputs: the geometry reading and run preparation, seeded
# with tests/fuzz/corpus/ and examples/, and the table header reader, seeded
# with tests/fuzz/header_corpus/ (the heads of table files as korvex-tables
# writes them). New inputs go to scratch directories, so the tree is left as
# it was; a crash, a sanitizer report or a hang (an input over the time
# limit) fails the run and leaves the input in build-fuzz/.
#   scripts/fuzz.sh [RUNS]   default 50000 inputs (twenty times as many headers)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-50000}
scripts/deps.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target layout_fuzz table_header_fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/layout" "$scratch/header"
# A fixed seed makes the run repeatable; the time limits turn a hang into a
# failure and cap the whole run on a slow machine.
build-fuzz/tests/fuzz/layout_fuzz -runs="$runs" -seed=1 -timeout=10 -max_total_time=300 \
  -dict=tests/fuzz/lumod.dict -artifact_prefix=build-fuzz/ -print_final_stats=1 \
  "$scratch/layout" tests/fuzz/corpus examples
# Headers are at most 36 bytes; longer inputs only repeat the whole-input
# read. A header reads in microseconds: twenty times the inputs take seconds.
build-fuzz/tests/fuzz/table_header_fuzz -runs="$((runs * 20))" -seed=1 -timeout=10 -max_total_time=120 -max_len=64 \
  -artifact_prefix=build-fuzz/ -print_final_stats=1 \
  "$scratch/header" tests/fuzz/header_corpus
