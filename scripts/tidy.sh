#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the project's own sources (Sources/, and
# through HeaderFilterRegex the project headers they include), in parallel, with the compile
# commands of a configured build folder. Every finding is an error (WarningsAsErrors in
# .clang-tidy): the tree passes today, so a new finding is a fault to fix, not a check to turn off.
# Usage: bash scripts/tidy.sh [build folder, default build/debug-asan]  (TIDY_JOBS: parallel runs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/debug-asan}
# The compile commands carry GCC's own warning switches, which clang does not know.
run-clang-tidy -quiet -p "$build" -j "${TIDY_JOBS:-$(nproc)}" \
  -extra-arg=-Wno-unknown-warning-option \
  "^$PWD/Sources/.*\.cpp$"
