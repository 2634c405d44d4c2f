#!/usr/bin/env bash
# Builds the debug preset (AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset debug-asan
cmake --build --preset debug-asan
ctest --preset debug-asan
# The render and self-test modes as the installed program runs them.
bash scripts/check-modes.sh build/debug-asan
