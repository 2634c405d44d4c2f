#!/usr/bin/env bash
# Builds the release preset and starts Harbinet with its default database (HBT_DB_PATH chooses
# another). Arguments go to the program: --show shows the panel; a second start hands --show to
# the running instance and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
app=build/release/Sources/Harbinet/harbinet
if [ ! -x "$app" ]; then
  echo "The build did not produce $app; see the build output above." >&2
  exit 1
fi
exec "$app" "$@"
