#!/usr/bin/env bash
# Start-up benchmark of the panel: the time from process start to the panel's first paint and
# the resident memory right after it, with a database of 10,000 events, side by side in the same
# run with a bare Qt Widgets window of the same size (BareWindow), opaque and of the panel's
# kind (frameless and translucent: an X server maps a translucent window much more slowly, a cost
# of the kind of window, not of the application). Prints the medians and the ratios, and the size
# of the instance index so the memory figure can be judged against it.
#
# usage: Benchmarks/startup-benchmark.sh [runs]     (default 10 runs of each program)
# Needs xvfb-run (package xvfb), dbus-run-session (dbus) and python3. Set HBT_BENCH_SKIP_BUILD=1 to use the build as is.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-10}"
build="$root/build/release"
app="$build/Sources/Harbinet/harbinet"
bare="$build/Benchmarks/BareWindow"

# Second stage: everything that needs the display runs inside one X server.
if [[ "${HBT_BENCH_STAGE:-}" == "measure" ]]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    db="$work/harbinet.sqlite"

    # One start of `program` with fresh configuration and runtime folders; prints
    # "<ms> <rss-kb>" from its first-paint line.
    run_once() {
        local program="$1" db="${2:-$db}" option="${3:-}" dir
        dir="$(mktemp -d "$work/run.XXXXXX")"
        mkdir -p "$dir/config" "$dir/runtime"
        chmod 700 "$dir/runtime"
        if ! XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" HBT_DB_PATH="$db" \
            HBT_BENCH_FIRST_PAINT=1 HBT_BENCH_QUIT=1 timeout 120 "$program" --show $option 2>"$dir/stderr" >/dev/null; then
            echo "$(basename "$program") failed:" >&2
            cat "$dir/stderr" >&2
            exit 1
        fi
        local line
        line="$(grep -m1 '^first-paint ' "$dir/stderr" || true)"
        if [[ -z "$line" ]]; then
            echo "$(basename "$program") printed no first-paint line:" >&2
            cat "$dir/stderr" >&2
            exit 1
        fi
        awk '{ print $2, $4 }' <<<"$line"
        rm -rf "$dir"
    }

    # One start that stays up until its rebuild has written the index (a start that quits at its
    # first paint stops the rebuild and leaves the old index), then quits through SIGTERM.
    build_index() {
        local dir rows=0 pid
        dir="$(mktemp -d "$work/index.XXXXXX")"
        mkdir -p "$dir/config" "$dir/runtime"
        chmod 700 "$dir/runtime"
        XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/runtime" HBT_DB_PATH="$db" "$app" --show >/dev/null 2>&1 &
        pid=$!
        for ((t = 0; t < 240; t++)); do
            rows="$(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM internal_events").fetchone()[0])' "$db" 2>/dev/null || echo 0)"
            ((rows > 1000)) && break
            sleep 0.5
        done
        sleep 1
        kill "$pid"
        wait "$pid" || true
        echo "index rows before the measured starts: $rows" >&2
    }

    # The first start creates the database with its tables; then the events go in, and one more
    # start builds the instance index as a user's first launch would. A second database stays
    # empty: the application without data, to tell its fixed cost from the cost of the events.
    run_once "$app" >/dev/null
    python3 "$root/Benchmarks/generate-events.py" "$db" 10000
    build_index
    run_once "$app" "$work/empty.sqlite" >/dev/null

    : >"$work/app.txt"
    : >"$work/bare.txt"
    : >"$work/panel-kind.txt"
    : >"$work/empty.txt"
    for ((i = 1; i <= runs; i++)); do
        # Alternating, so drifts of the machine fall on the programs alike.
        run_once "$app" >>"$work/app.txt"
        run_once "$bare" >>"$work/bare.txt"
        run_once "$bare" "$db" --panel-kind >>"$work/panel-kind.txt"
        run_once "$app" "$work/empty.sqlite" >>"$work/empty.txt"
    done

    python3 - "$work/app.txt" "$work/bare.txt" "$work/empty.txt" "$db" "$work/panel-kind.txt" <<'PY'
import os, sqlite3, statistics, sys

def load(path):
    rows = [line.split() for line in open(path) if line.strip()]
    return [float(r[0]) for r in rows], [int(r[1]) for r in rows]

app_ms, app_kb = load(sys.argv[1])
bare_ms, bare_kb = load(sys.argv[2])
empty_ms, empty_kb = load(sys.argv[3])
db_path = sys.argv[4]
kind_ms, kind_kb = load(sys.argv[5])

def show(name, ms, kb):
    print("%-26s first paint median %7.1f ms (min %.1f, max %.1f)   RSS median %7.1f MiB (min %.1f, max %.1f)"
          % (name, statistics.median(ms), min(ms), max(ms),
             statistics.median(kb) / 1024, min(kb) / 1024, max(kb) / 1024))

print("runs: %d of each, alternating, under Xvfb with a session bus" % len(app_ms))
show("harbinet", app_ms, app_kb)
show("BareWindow", bare_ms, bare_kb)
show("BareWindow --panel-kind", kind_ms, kind_kb)
show("harbinet, empty database", empty_ms, empty_kb)
print("start ratio  %.2fx   (goal <= 1.5x)" % (statistics.median(app_ms) / statistics.median(bare_ms)))
print("memory ratio %.2fx   (goal <= 1.5x plus the index)" % (statistics.median(app_kb) / statistics.median(bare_kb)))
print("empty database: start %.2fx, memory %.2fx of the bare window"
      % (statistics.median(empty_ms) / statistics.median(bare_ms), statistics.median(empty_kb) / statistics.median(bare_kb)))
print("against a bare window of the panel's kind: start %.2fx, memory %.2fx"
      % (statistics.median(app_ms) / statistics.median(kind_ms), statistics.median(app_kb) / statistics.median(kind_kb)))
extra_mib = (statistics.median(app_kb) - statistics.median(bare_kb)) / 1024
print("memory above the bare window: %.1f MiB" % extra_mib)

db = sqlite3.connect(db_path)
events = db.execute("SELECT COUNT(*) FROM calendar").fetchone()[0]
instances = db.execute("SELECT COUNT(*) FROM internal_events").fetchone()[0]
size = sum(os.path.getsize(p) for p in (db_path, db_path + "-wal") if os.path.exists(p))
print("index: %d events, %d rows in internal_events, database file %.1f MiB" % (events, instances, size / 2**20))
try:
    index_bytes = db.execute(
        "SELECT SUM(pgsize) FROM dbstat WHERE name IN "
        "(SELECT name FROM sqlite_master WHERE tbl_name = 'internal_events')").fetchone()[0]
    print("index tables on disk (internal_events and its indexes): %.1f MiB" % (index_bytes / 2**20))
except sqlite3.Error:
    pass
PY
    exit 0
fi

if [[ "${HBT_BENCH_SKIP_BUILD:-}" != "1" ]]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target harbinet BareWindow -j4)
fi
# A session bus as on a desktop: without one, Qt's D-Bus would start a bus of its own per run.
HBT_BENCH_STAGE=measure exec xvfb-run -a -s "-screen 0 1920x1200x24" dbus-run-session -- "$0" "$runs"
