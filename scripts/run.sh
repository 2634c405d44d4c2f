#!/usr/bin/env bash
# Builds the release preset and starts Harbinet with its default database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
app=build/release/Sources/Harbinet/harbinet
if [ ! -x "$app" ]; then
  echo "The Harbinet application is not built yet: only the calendar core library and its tests exist so far." >&2
  exit 1
fi
exec "$app" "$@"
