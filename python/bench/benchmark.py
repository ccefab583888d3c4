"""Costs of the Python binding against the same calls in C++, on the profile of a real program's
shape (1472 tiles x 1000 samples, from `mosa-profile synthesize`, loaded from its file). Not a
test: the machine's load moves the figures, so each is the median of several runs.

    python3 python/bench/benchmark.py BUILD_FOLDER [--repeats N] [--file PATH]

BUILD_FOLDER is a build of the `bench` preset (scripts/run-python-benchmark.sh makes it).

Both sides run with one fixed malloc setting (no mmap or trim of large blocks): glibc otherwise
moves its mmap threshold with each process's history of large frees, and a query's large
temporary lists then cost page faults in one process and not in the other (about 20 % of a
query). --default-malloc keeps glibc's defaults.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path


def median_ms(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append((time.perf_counter() - start) * 1000.0)
    return statistics.median(times)


FIXED_MALLOC = "glibc.malloc.mmap_threshold=4294967296:glibc.malloc.trim_threshold=4294967296"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--file", type=Path, default=Path("/tmp/mosa-profile-1472x1000.json"))
    parser.add_argument("--default-malloc", action="store_true")
    arguments = parser.parse_args()
    if not arguments.default_malloc and os.environ.get("GLIBC_TUNABLES") != FIXED_MALLOC:
        os.execve(sys.executable, [sys.executable] + sys.argv,
                  dict(os.environ, GLIBC_TUNABLES=FIXED_MALLOC))
    build = arguments.build.resolve()
    sys.path.insert(0, str(build / "python"))
    import mosa_profile as mp

    if not arguments.file.exists():
        subprocess.run([str(build / "mosa-cli" / "mosa-profile"), "synthesize", "--tiles", "1472",
                        "--samples-per-tile", "1000", "-o", str(arguments.file)], check=True)
    reference = json.loads(subprocess.run(
        [str(build / "python" / "mosa_python_reference"), str(arguments.file),
         str(arguments.repeats)], check=True, capture_output=True, text=True).stdout)
    cpp_load = statistics.median(reference["load_ms"])
    cpp_query = statistics.median(reference["query_ms"])

    python_load = median_ms(lambda: mp.load_profile(arguments.file), arguments.repeats)
    profile = mp.load_profile(arguments.file)
    rows = sum(len(tile.samples) for tile in profile.tiles)
    python_query = median_ms(lambda: mp.query(profile), arguments.repeats)
    frame_ms = median_ms(lambda: mp.samples_frame(profile), arguments.repeats)
    groups_ms = median_ms(lambda: mp.query(profile).groups_frame(), arguments.repeats)

    malloc = "glibc defaults" if arguments.default_malloc else "fixed malloc thresholds"
    print(f"{len(profile.tiles)} tiles, {rows:,} samples; medians of {arguments.repeats} runs; "
          f"{malloc}")
    print(f"{'call':<36} {'Python':>10} {'C++':>10} {'ratio':>7}")
    print(f"{'load_profile':<36} {python_load:>8.1f}ms {cpp_load:>8.1f}ms "
          f"{python_load / cpp_load:>7.3f}")
    print(f"{'query (default)':<36} {python_query:>8.1f}ms {cpp_query:>8.1f}ms "
          f"{python_query / cpp_query:>7.3f}")
    print(f"{'samples_frame (' + format(rows, ',') + ' rows)':<36} {frame_ms:>8.1f}ms")
    print(f"{'query + groups_frame':<36} {groups_ms:>8.1f}ms")


if __name__ == "__main__":
    main()
