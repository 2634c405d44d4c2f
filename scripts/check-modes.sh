#!/usr/bin/env bash
# Runs the program's two command-line modes as a user would, from a build folder:
#   1. --render on a fresh database, listing every picture's name and pixel size;
#   2. the program installed into a temporary prefix, then --self-test twice on one fresh
#      database against stand-in services on 127.0.0.1 with dummy client ids: every check must
#      pass both times.
# Nothing reaches an outside host: every probed address points at the local stand-in.
# Usage: scripts/check-modes.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-modes.sh <build folder>}

work=$(mktemp -d)
mock_pid=
cleanup() {
  if [ -n "$mock_pid" ]; then kill "$mock_pid" 2>/dev/null || true; wait "$mock_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A user of its own: configuration, data and runtime folders nobody else uses; no display.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

png_sizes() {
  python3 - "$1" <<'PY'
import pathlib, struct, sys
for png in sorted(pathlib.Path(sys.argv[1]).glob("*.png")):
    head = png.read_bytes()[:24]
    width, height = struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else (0, 0)
    print(f"  {png.name}  {width}x{height}")
PY
}

echo "== Render mode on a fresh database"
HBT_DB_PATH="$work/render.db" "$build/Sources/Harbinet/harbinet" --render "$work/shots"
png_sizes "$work/shots"
count=$(find "$work/shots" -name '*.png' | wc -l)
if [ "$count" -ne 14 ]; then echo "expected 14 pictures, got $count" >&2; exit 1; fi

echo "== Install into a temporary prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
(cd "$work/prefix" && find . -type f | sort | grep -v '/Holidays/' | sed 's/^/  /')
echo "  share/harbinet/Holidays: $(ls "$work/prefix/share/harbinet/Holidays" | wc -l) files"

echo "== Self-test against stand-in services on 127.0.0.1"
python3 scripts/selftest-mock-services.py >"$work/mock-port" &
mock_pid=$!
for _ in $(seq 50); do [ -s "$work/mock-port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/mock-port")
base="http://127.0.0.1:$port"
export HBT_ENDPOINT_GOOGLE_AUTHORIZATION="$base/google" HBT_ENDPOINT_MICROSOFT_LOGIN="$base/microsoft"
export HBT_ENDPOINT_KESTRUNE="$base/kestrune/" HBT_ENDPOINT_UPDATE_CHECKIN="$base/checkin"
export HBT_ENDPOINT_UPDATE_DOWNLOAD="$base/download"
export HBTGoogleClientID=ci-dummy-google-id HBTGoogleClientSecret=ci-dummy-google-secret
export HBTMicrosoftClientID=ci-dummy-microsoft-id
for run in 1 2; do
  echo "-- run $run"
  HBT_DB_PATH="$work/selftest.db" "$work/prefix/bin/harbinet" --self-test "$work/selftest"
done
