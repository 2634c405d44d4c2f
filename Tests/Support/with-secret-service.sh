#!/bin/sh
# Runs a command against a private freedesktop Secret Service: its own D-Bus session bus and a
# gnome-keyring daemon with a throwaway login keyring, unlocked with a random password. HOME and
# the XDG folders point into a temporary folder, so the user's own keyring is never touched.
# Exits non-zero when the service cannot be started, so a test run through it fails instead of
# being skipped. Usage: with-secret-service.sh <program> [arguments...]
set -eu

if [ "${1:-}" = "--inside-session" ]; then
    shift
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d " \n")
    printf '%s' "$password" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
    keyring_pid=$!
    ready=0
    for _ in $(seq 1 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
            ready=1
            break
        fi
        sleep 0.1
    done
    if [ "$ready" -ne 1 ]; then
        echo "with-secret-service.sh: gnome-keyring-daemon did not provide org.freedesktop.secrets" >&2
        kill "$keyring_pid" 2>/dev/null || true
        exit 1
    fi
    status=0
    HARBINET_TEST_KEYRING=1 HARBINET_TEST_KEYRING_PASSWORD="$password" "$@" || status=$?
    kill "$keyring_pid" 2>/dev/null || true
    wait "$keyring_pid" 2>/dev/null || true
    exit "$status"
fi

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with-secret-service.sh: $tool is missing (install dbus and gnome-keyring)" >&2
        exit 1
    fi
done

root=$(mktemp -d "${TMPDIR:-/tmp}/harbinet-keyring.XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -p "$root/home/.local/share" "$root/home/.config" "$root/home/.cache" "$root/run"
chmod 700 "$root/run"
status=0
env HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config" \
    XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root/run" \
    dbus-run-session -- sh "$0" --inside-session "$@" || status=$?
exit "$status"
