#!/usr/bin/env python3
"""Runs clang-tidy with the checks of .clang-tidy over the project's own sources.

Every file under Sources/ is checked, and through HeaderFilterRegex the project headers it
includes. Every finding is an error (WarningsAsErrors in .clang-tidy): the tree passes today, so
a new finding is a fault to fix, not a check to turn off.

Most of clang-tidy's time goes into parsing and walking the headers a file includes (Qt, the
standard library), not the file itself. So files that build with the same compile command are
checked in batches: one translation unit that includes a batch of them, parsed once. A batch that
does not compile as one (two of its files define the same internal name) is checked again file
by file, so a batch never hides or invents a finding.

Usage: python3 scripts/tidy.py [build folder, default build/debug-asan]
       TIDY_JOBS=<n> sets the parallel runs (default: the number of processors),
       TIDY_BATCH=<n> the most files in one batch (1 checks file by file).
Exit status: 0 when nothing was found, 1 on any finding or failed run, 2 on bad usage.
"""

import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path


CONFIG = Path(__file__).resolve().parent.parent / ".clang-tidy"
# A finding starts with "path:line:column: error:" (or warning); its notes follow it.
FINDING_START = re.compile(r"^(?=\S+:\d+:\d+: (?:error|warning): )", re.MULTILINE)


def compile_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def without_file_and_output(arguments, source):
    """The compile command with the source file and the output dropped: the batch key."""
    kept, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
        elif argument == "-o":
            skip = True
        elif argument == source or argument == "-c":
            continue
        else:
            kept.append(argument)
    return kept


def batches_of(files, size):
    count = max(1, -(-len(files) // size))
    step = -(-len(files) // count)
    return [files[i:i + step] for i in range(0, len(files), step)]


def run_tidy(database, source):
    """Runs clang-tidy on one file; returns (succeeded, output)."""
    process = subprocess.run(
        ["clang-tidy", "-quiet", f"--config-file={CONFIG}", "-p", str(database),
         "--extra-arg=-Wno-unknown-warning-option", str(source)],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # clang-tidy prints how many warnings it suppressed outside the project on success too.
    lines = [line for line in process.stdout.splitlines()
             if not line.endswith(" generated.")]
    return process.returncode == 0, "\n".join(lines)


def main():
    root = Path(__file__).resolve().parent.parent
    if len(sys.argv) > 2:
        print("usage: python3 scripts/tidy.py [build folder]", file=sys.stderr)
        return 2
    build = Path(sys.argv[1] if len(sys.argv) == 2 else "build/debug-asan")
    build = build if build.is_absolute() else (Path.cwd() / build)
    database = build / "compile_commands.json"
    if not database.is_file():
        print(f"tidy: {database} not found: configure the build first", file=sys.stderr)
        return 2
    jobs = int(os.environ.get("TIDY_JOBS") or os.cpu_count() or 1)
    batch_size = max(1, int(os.environ.get("TIDY_BATCH") or 16))
    sources_dir = str(root / "Sources") + os.sep

    groups = {}
    for entry in json.loads(database.read_text()):
        source = str(Path(entry["directory"], entry["file"]).resolve())
        if not (source.startswith(sources_dir) and source.endswith(".cpp")):
            continue
        arguments = without_file_and_output(compile_arguments(entry), entry["file"])
        key = (entry["directory"], tuple(arguments))
        groups.setdefault(key, []).append(source)

    work = build / "tidy-batches"
    work.mkdir(exist_ok=True)
    for stale in work.glob("batch-*.cpp"):
        stale.unlink()
    entries, batches = [], []
    for (directory, arguments), files in sorted(groups.items(), key=lambda item: item[1][0]):
        for files_of_batch in batches_of(sorted(set(files)), batch_size):
            unit = work / f"batch-{len(batches):03}.cpp"
            unit.write_text("".join(
                f'#include "{f}" // NOLINT(bugprone-suspicious-include)\n' for f in files_of_batch))
            entries.append({"directory": directory, "file": str(unit),
                            "arguments": list(arguments) + ["-c", str(unit)]})
            batches.append((unit, files_of_batch))
    (work / "compile_commands.json").write_text(json.dumps(entries, indent=1))

    def check(batch):
        unit, files = batch
        succeeded, output = run_tidy(work, unit)
        if succeeded or len(files) == 1 or "[clang-diagnostic-error]" not in output:
            return files, [(succeeded, output)]
        # The batch does not compile as one translation unit: check its files one by one.
        return files, [run_tidy(database.parent, source) for source in files]

    failed, runs, reported = 0, 0, set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for files, results in pool.map(check, batches):
            for succeeded, output in results:
                runs += 1
                failed += not succeeded
                # A header's finding shows once, however many runs include the header.
                for finding in FINDING_START.split(output):
                    if finding.strip() and finding not in reported:
                        reported.add(finding)
                        print(finding.rstrip(), flush=True)
    total = sum(len(files) for _, files in batches)
    if failed:
        print(f"tidy: findings in {failed} of {runs} runs over {total} files",
              file=sys.stderr)
        return 1
    print(f"tidy: {total} files checked in {runs} runs, nothing found")
    return 0


if __name__ == "__main__":
    sys.exit(main())
