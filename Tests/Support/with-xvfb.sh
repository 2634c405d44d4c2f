#!/bin/sh
# Runs a command with a private X server of its own (Xvfb, on the first free display number,
# which the server picks itself, so parallel tests never race for one) as DISPLAY. Exits
# non-zero when Xvfb is missing, so a test run through it fails instead of being skipped.
# Usage: with-xvfb.sh <program> [args...]
set -eu

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-xvfb.sh: Xvfb is missing (install xvfb)" >&2
    exit 1
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/harbinet-x.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$root"
}
trap cleanup EXIT INT TERM
mkfifo "$root/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$root/display" 2>"$root/xvfb.log" &
server=$!
# The server writes its display number once it accepts connections.
if ! read -r number <"$root/display"; then
    echo "with-xvfb.sh: Xvfb did not start:" >&2
    cat "$root/xvfb.log" >&2
    exit 1
fi
status=0
env DISPLAY=":$number" "$@" || status=$?
exit "$status"
