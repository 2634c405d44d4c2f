#!/usr/bin/env bash
# Builds the debug preset (AddressSanitizer and UndefinedBehaviorSanitizer), checks the sources
# with clang-tidy and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset debug-asan
cmake --build --preset debug-asan
# Static analysis of the sources: any finding fails the run.
python3 scripts/tidy.py build/debug-asan
ctest --preset debug-asan
# The render and self-test modes as the installed program runs them.
bash scripts/check-modes.sh build/debug-asan
