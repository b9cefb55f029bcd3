#!/usr/bin/env bash
# Builds korvex and runs the whole test suite.
#   scripts/test.sh             Release build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/,
#                               with the test hooks compiled in
#   scripts/test.sh --tsan      ThreadSanitizer build in build-tsan/, with the test hooks, running
#                               the tests whose runs start walk threads, the signal thread or
#                               resume saves
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
dir=build; flags=(-DCMAKE_BUILD_TYPE=Release); which=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_SANITIZE=ON -DKORVEX_TEST_HOOKS=ON)
  # Millions of long walks (and the many runs of the error-bar checks): the
  # Release pass checks the physics, and under the sanitizers it would take
  # most of the CI budget.
  which=(-E '^Physics\.LoneUnitCube|PrintedErrorIsTheSpreadOfIndependentRuns|IndependentRunsScatterByThePrintedError')
elif [ "${1:-}" = "--tsan" ]; then
  dir=build-tsan; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_TSAN=ON -DKORVEX_TEST_HOOKS=ON)
  # The programs the tests run are instrumented too: a race in one ends it
  # with a report and a status of its own, which fails the test.
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
  which=(-R '^(ThreadPool|TemporaryRun|WalkThreadError)\.|ResumeFileUnderInterruption|Bundled/Examples|^Physics\.ResumeContinues|^WalkerInstances\.')
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir" && ctest --output-on-failure -j"$(nproc)" "${which[@]}"
