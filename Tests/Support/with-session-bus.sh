#!/bin/sh
# Runs a command on a private D-Bus session bus of its own, so tests that own well-known names
# (a stand-in notification service, say) never meet the user's desktop services. HOME and the
# XDG folders point into a temporary folder. Exits non-zero when dbus-run-session is missing,
# so a test run through it fails instead of being skipped. Usage: with-session-bus.sh <program> [args...]
set -eu

if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "with-session-bus.sh: dbus-run-session is missing (install dbus)" >&2
    exit 1
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/harbinet-bus.XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -p "$root/home/.config" "$root/run"
chmod 700 "$root/run"
status=0
env HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_RUNTIME_DIR="$root/run" \
    dbus-run-session -- "$@" || status=$?
exit "$status"
