"""mosa_profile.fleet on one worker process and on two, against the same work in a loop in one
process: sixteen seeded profiles of 1472 tiles x 1000 samples as columnar files (`mosa-profile
synthesize --seed 1..16`), fleet.calibrate and fleet.query. Not a test: the machine's load moves
the figures, so each time is the median of several runs after one warm-up run.

    python3 python/bench/fleet_benchmark.py BUILD_FOLDER [--repeats N] [--folder DIR] [--tiles N]

BUILD_FOLDER is a build with the package and the command line (the `bench` preset:
scripts/run-python-benchmark.sh makes it). The profiles are written to DIR once and reused.

Bytes between processes: what the loopback interface carried during one call (the client and
the scheduler in this process, the workers in theirs, TCP headers included; other programs'
loopback traffic would count too), and the pickled size of what one task returns.
"""

import argparse
import os
import pickle
import statistics
import subprocess
import sys
import time
from pathlib import Path

import psutil

PROFILES = 16
TARGET, BUILD_ID = "ipu", "benchmark"


def median_seconds(call, repeats):
    call()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def synthesized(command, folder, tiles):
    folder.mkdir(parents=True, exist_ok=True)
    paths = []
    for seed in range(1, PROFILES + 1):
        path = folder / f"fleet-{tiles}x1000-{seed}.mosa"
        if not path.exists():
            subprocess.run([str(command), "synthesize", "--tiles", str(tiles), "--samples-per-tile",
                            "1000", "--seed", str(seed), "-o", str(path)], check=True)
        paths.append(str(path))
    return paths


def in_one_process(mp, paths):
    """The fleet's work as a loop: each profile opened, measured and merged in turn."""
    def calibrate():
        merged = mp.CalibrationPartial()
        for path in paths:
            merged = mp.merged_calibration(merged,
                                           mp.calibration_partial(mp.open_profile(path)))
        return mp.calibration_database(merged, TARGET, BUILD_ID)

    def query():
        return [mp.query(mp.open_profile(path)).groups_frame() for path in paths]

    return calibrate, query


def loopback_bytes():
    """Bytes sent over the loopback interface so far, by every process of the machine: between
    the client, the scheduler and the workers of a LocalCluster, headers included."""
    return psutil.net_io_counters(pernic=True)["lo"].bytes_sent


def on_cluster(fleet, paths, workers, repeats):
    from dask.distributed import Client, LocalCluster

    figures = {}
    with LocalCluster(n_workers=workers, processes=True, threads_per_worker=1,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        calls = {
            "calibrate": lambda: fleet.calibrate(paths, TARGET, BUILD_ID, client=client),
            "query": lambda: fleet.query(paths, client=client),
        }
        for name, call in calls.items():
            seconds = median_seconds(call, repeats)
            before = loopback_bytes()
            call()
            figures[name] = (seconds, loopback_bytes() - before)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--folder", type=Path, default=Path("/tmp/mosa-fleet-benchmark"))
    parser.add_argument("--tiles", type=int, default=1472, help="tiles of each profile")
    arguments = parser.parse_args()
    build = arguments.build.resolve()
    # The worker processes import the package from the same folder.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        [str(build / "python"), *filter(None, [os.environ.get("PYTHONPATH")])])
    sys.path.insert(0, str(build / "python"))
    import mosa_profile as mp
    from mosa_profile import fleet

    paths = synthesized(build / "mosa-cli" / "mosa-profile", arguments.folder, arguments.tiles)
    calibrate, query = in_one_process(mp, paths)
    loop = {"calibrate": median_seconds(calibrate, arguments.repeats),
            "query": median_seconds(query, arguments.repeats)}
    one = on_cluster(fleet, paths, 1, arguments.repeats)
    two = on_cluster(fleet, paths, 2, arguments.repeats)
    assert fleet.calibrate(paths, TARGET, BUILD_ID) == calibrate()

    samples = sum(mp.open_profile(path).sample_count for path in paths)
    print(f"{PROFILES} profiles, {samples:,} samples, medians of {arguments.repeats} runs\n")
    print("| call | loop in one process | 1 worker | 2 workers | 2 workers over 1 |"
          " bytes between processes, 1 worker / 2 workers |")
    print("|---|---|---|---|---|---|")
    for name in loop:
        seconds, sent = two[name]
        print(f"| `fleet.{name}` | {loop[name]:.2f} s | {one[name][0]:.2f} s | {seconds:.2f} s |"
              f" {one[name][0] / seconds:.2f}x | {one[name][1]:,} / {sent:,} |")
    partial = mp.calibration_partial(mp.open_profile(paths[0]))
    groups = mp.query(mp.open_profile(paths[0])).groups_frame()
    print(f"\none task's result, pickled: calibration partial {len(pickle.dumps(partial)):,} "
          f"bytes, groups frame {len(pickle.dumps(groups)):,} bytes; the database "
          f"{len(pickle.dumps(calibrate())):,} bytes; one profile file "
          f"{os.path.getsize(paths[0]):,} bytes")


if __name__ == "__main__":
    main()
