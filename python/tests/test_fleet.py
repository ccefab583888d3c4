"""mosa_profile.fleet on Dask's local scheduler and on a LocalCluster of two worker processes:
each answer equals the single-profile entries over the same files, whatever the file formats,
the number of profiles, their order, unreadable files or a worker killed during the call."""

import os
import pickle
import re
import random
import shutil
import signal
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pandas as pd
import pytest
from dask.distributed import Client, LocalCluster

import mosa_profile as mp
from mosa_profile import fleet
from conftest import random_profile

FORMATS = [".json", ".json.gz", ".mosa"]
# Long enough for a cluster of sanitized processes to start on a busy machine; a hang still ends.
CLUSTER_TIMEOUT = "120s"


@pytest.fixture(scope="module")
def cluster():
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None,
                      death_timeout=CLUSTER_TIMEOUT) as local, \
            Client(local, timeout=CLUSTER_TIMEOUT) as client:
        yield client


@pytest.fixture(params=["threads", "cluster"])
def client(request):
    """None for Dask's local scheduler on threads, else a client of the two-process cluster."""
    return request.getfixturevalue("cluster") if request.param == "cluster" else None


@pytest.fixture(scope="module")
def runs(tmp_path_factory):
    """Twenty seeded profiles, their formats in turn JSON, gzip-compressed JSON and columnar."""
    folder = tmp_path_factory.mktemp("runs")
    paths = []
    for seed in range(20):
        path = folder / f"run-{seed}{FORMATS[seed % len(FORMATS)]}"
        mp.save_profile(random_profile(seed, tiles=6, samples=80), path)
        paths.append(str(path))
    return paths


@pytest.fixture(scope="module")
def unreadable(tmp_path_factory):
    """Two files no loader reads: a missing one and a truncated JSON one."""
    folder = tmp_path_factory.mktemp("unreadable")
    (folder / "truncated.json").write_text('{"schema_version": 1, "tiles": [')
    return [str(folder / "missing.mosa"), str(folder / "truncated.json")]


def loaded(paths):
    return [mp.load_profile(path) for path in paths]


@pytest.mark.parametrize("count", [1, 4, 20])
def test_calibrate_equals_calibrate_profiles_over_all_profiles(client, runs, count):
    paths = random.Random(count).sample(runs, count)
    expected = mp.calibrate_profiles(loaded(paths), "ipu", "build 7")
    assert expected.measurements
    assert fleet.calibrate(paths, "ipu", "build 7", client=client) == expected
    shuffled = random.Random(count + 1).sample(paths, count)
    assert fleet.calibrate(shuffled, "ipu", "build 7", client=client) == expected


def test_calibrate_keeps_the_library_errors(client, runs, tmp_path):
    with pytest.raises(mp.CalibrationError, match="^at least one profile is required$"):
        fleet.calibrate([], "ipu", "b", client=client)
    faster = random_profile(3, tiles=2, samples=8)
    faster.clock_hz = 2_000_000_000
    mp.save_profile(faster, tmp_path / "faster.mosa")
    with pytest.raises(mp.CalibrationError, match="^profile clock frequencies differ$"):
        fleet.calibrate(runs[:5] + [str(tmp_path / "faster.mosa")], "ipu", "b", client=client)


QUERIES = [
    {},
    {"group_by": "phase", "sort_by": "work-cycles"},
    {"group_by": "metadata", "metadata_key": "block", "kind": "compute"},
    {"kernel": "k3", "group_by": "tile", "limit": 2, "time_line": "unwrapped"},
]


def rows_of(frame, path):
    rows = frame[frame["profile"] == path].drop(columns="profile").reset_index(drop=True)
    return rows.dropna(axis="columns", how="all")


@pytest.mark.parametrize("options", QUERIES)
def test_query_rows_equal_the_query_of_each_profile(client, runs, options):
    paths = runs[:7]
    frame = fleet.query(paths, client=client, **options)
    assert list(frame["profile"].drop_duplicates()) == paths
    for path in paths:
        expected = mp.query(mp.load_profile(path), **options).groups_frame()
        pd.testing.assert_frame_equal(rows_of(frame, path),
                                      expected.dropna(axis="columns", how="all"))


def test_options_are_checked_before_any_task_runs(runs):
    with pytest.raises(TypeError, match="grup_by"):
        fleet.query(runs[:2], grup_by="phase")
    with pytest.raises(TypeError, match="grup_by"):
        fleet.compare(runs[:1], runs[1:2], grup_by="phase")
    with pytest.raises(TypeError, match="percent"):
        fleet.compare(runs[:1], runs[1:2], fail_above="5")
    with pytest.raises(ValueError, match="errors"):
        fleet.query(runs[:2], errors="ignore")
    with pytest.raises(ValueError):
        fleet.wait_states(runs[:2], time_line="folded")
    empty = fleet.query([])
    assert len(empty) == 0 and list(empty.columns) == [
        "profile", *mp.QueryReport().groups_frame().columns]


@pytest.mark.parametrize("time_line", ["modular", "unwrapped"])
def test_wait_states_hold_each_profile_report(client, runs, time_line):
    paths = runs[3:9]
    result = fleet.wait_states(paths, client=client, time_line=time_line)
    assert list(result.totals["profile"]) == paths
    for index, path in enumerate(paths):
        report = mp.wait_states(mp.load_profile(path), time_line)
        totals = result.totals.iloc[index]
        for name in ["synchronization_barriers", "exchange_barriers",
                     "synchronization_wait_cycles", "exchange_wait_cycles",
                     "synchronization_cycles", "exchange_cycles"]:
            assert totals[name] == getattr(report, name), name
        balance = report.profile_balance
        assert (totals["compute_tile_count"], totals["compute_mean_cycles"],
                totals["compute_maximum_cycles"], totals["busiest_tile"],
                totals["load_balance"]) == (balance.tile_count, balance.mean_cycles,
                                            balance.maximum_cycles, balance.busiest_tile,
                                            balance.load_balance)
        pd.testing.assert_frame_equal(rows_of(result.tiles, path), report.tiles_frame())
        pd.testing.assert_frame_equal(rows_of(result.late_steps, path),
                                      report.late_steps_frame())


COMPARISONS = [({}, None), ({"kind": "compute"}, 5), ({"group_by": "phase", "sample_limit": 3}, 1)]


def reports(paths, **options):
    return [mp.query(mp.load_profile(path), **options) for path in paths]


@pytest.mark.parametrize("options, fail_above", COMPARISONS)
def test_compare_is_the_set_comparison_of_the_single_queries(client, runs, options, fail_above):
    before, after = runs[:5], runs[9:12]
    result = fleet.compare(before, after, client=client, fail_above=fail_above, **options)
    unlisted = {**options, "sample_limit": 0}
    expected = mp.compare_query_report_sets(reports(before, **unlisted), reports(after, **unlisted))
    assert result.comparison == expected
    pd.testing.assert_frame_equal(result.groups.drop(columns="exceeds_threshold"),
                                  expected.groups_frame())
    span = expected.after_median_profile_span_cycles
    flags = [fail_above is not None and mp.exceeds_threshold(group, fail_above, span)
             for group in expected.groups]
    assert list(result.groups["exceeds_threshold"]) == flags
    assert result.failing == [group.name for group, flag in zip(expected.groups, flags) if flag]


def test_compare_of_one_run_a_side_is_the_comparison_of_two_runs(client, runs):
    [before], [after] = reports(runs[:1]), reports(runs[1:2])
    pair = mp.compare_query_reports(before, after)
    result = fleet.compare(runs[:1], runs[1:2], client=client, fail_above=5)
    assert [(group.name, group.presence, group.before_median_phase_cycles,
             group.after_median_phase_cycles, group.delta_median_phase_cycles,
             group.median_phase_change, group.before_median_work_cycles,
             group.after_median_work_cycles, group.delta_median_work_cycles)
            for group in result.comparison.groups] == [
        (group.name, group.presence, group.before_phase_cycles, group.after_phase_cycles,
         group.delta_phase_cycles, group.phase_change, group.before_work_cycles,
         group.after_work_cycles, group.delta_work_cycles) for group in pair.groups]
    assert result.failing == [group.name for group in pair.groups
                              if mp.exceeds_threshold(group, 5, after.profile_span_cycles)]
    assert result.failing, "the gate of 5 % holds for every group of two different runs"


def every_function(paths, **keywords):
    return {
        "calibrate": lambda: fleet.calibrate(paths, "ipu", "b", **keywords),
        "compare": lambda: fleet.compare(paths[:len(paths) // 2], paths[len(paths) // 2:],
                                         **keywords),
        "query": lambda: fleet.query(paths, group_by="phase", **keywords),
        "wait_states": lambda: fleet.wait_states(paths, **keywords),
    }


def assert_results_equal(left, right):
    if isinstance(left, pd.DataFrame):
        pd.testing.assert_frame_equal(left, right)
    elif isinstance(left, tuple):
        assert len(left) == len(right)
        for one, other in zip(left, right):
            assert_results_equal(one, other)
    else:
        assert left == right


@pytest.mark.parametrize("function", sorted(every_function([])))
def test_unreadable_files_raise_or_are_collected(client, runs, unreadable, function):
    readable = runs[:4]
    paths = [readable[0], unreadable[0], *readable[1:3], unreadable[1], readable[3]]
    with pytest.raises(mp.ProfileFileError, match="missing.mosa"):
        every_function(paths, client=client)[function]()
    result, failures = every_function(paths, client=client, errors="collect")[function]()
    assert [path for path, _ in failures] == unreadable
    assert "missing.mosa" in failures[0][1] and "truncated.json" in failures[1][1]
    assert_results_equal(result, every_function(readable, client=client)[function]())


def test_results_pickle_and_unpickle_equal(runs):
    for result in [fleet.calibrate(runs[:3], "ipu", "b"), fleet.query(runs[:3]),
                   fleet.compare(runs[:3], runs[3:5], fail_above=5),
                   fleet.wait_states(runs[:3])]:
        assert_results_equal(pickle.loads(pickle.dumps(result)), result)


def synthesized(folder, count):
    """`count` seeded profiles of the command line's generator as columnar files."""
    command = os.environ.get("MOSA_PROFILE_COMMAND") or shutil.which("mosa-profile")
    if not command:
        pytest.skip("the mosa-profile command writes the profiles: set MOSA_PROFILE_COMMAND")
    paths = [str(folder / f"synthetic-{seed}.mosa") for seed in range(count)]
    for seed, path in enumerate(paths):
        subprocess.run([command, "synthesize", "--tiles", "64", "--samples-per-tile", "1000",
                        "--seed", str(seed), "-o", path], check=True, capture_output=True)
    return paths


def removed_workers(dask_scheduler):
    """The scheduler's record of each worker it lost: its address and the tasks it was running."""
    return [(event["worker"], sorted(event.get("processing-tasks", ())))
            for _, event in dask_scheduler.events.get("all", ())
            if event.get("action") == "remove-worker"]


def test_a_worker_killed_during_a_calibration_costs_time_not_the_result(cluster, tmp_path):
    paths = synthesized(tmp_path, 24)
    expected = mp.calibrate_profiles([mp.open_profile(path) for path in paths], "ipu", "b")
    pids = cluster.run(os.getpid)
    victim, pid = sorted(pids.items())[0]
    with ThreadPoolExecutor(max_workers=1) as caller:
        running = caller.submit(fleet.calibrate, paths, "ipu", "b", client=cluster)
        # Kill the worker once it works on a task of this call, while the call still runs.
        while not cluster.processing(workers=[victim]).get(victim) and not running.done():
            time.sleep(0.005)
        os.kill(pid, signal.SIGKILL)
        assert not running.done(), "the calibration ended before the worker was killed"
        result = running.result()
    assert result == expected
    assert pid not in cluster.run(os.getpid).values()
    lost = [tasks for worker, tasks in cluster.run_on_scheduler(removed_workers)
            if worker == victim]
    assert lost and lost[-1], "the scheduler lost no task of the calibration with the worker"


def fleet_readme_example():
    readme = Path(__file__).resolve().parents[2] / "README.md"
    section = readme.read_text().split("\n## Many profiles at once: `mosa_profile.fleet`\n")[1]
    return re.search(r"```python\n(.*?)```", section.split("\n## ", 1)[0], re.DOTALL).group(1)


def test_the_readme_example_runs(tmp_path, monkeypatch, capsys):
    (tmp_path / "runs").mkdir()
    paths = [tmp_path / "runs" / f"run-{n}.mosa" for n in range(1, 17)]
    for seed, path in enumerate(paths):
        mp.save_profile(random_profile(seed, tiles=4, samples=60), path)
    monkeypatch.chdir(tmp_path)
    names = {"__name__": "__main__"}
    exec(fleet_readme_example(), names)  # noqa: S102

    profiles = [mp.load_profile(path) for path in paths]
    assert names["database"] == mp.calibrate_profiles(profiles, "ipu-m2000", "2026-12-12")
    assert mp.load_calibration("calibration.json") == names["database"]
    compute = [mp.query(profile, kind="compute") for profile in profiles]
    assert names["nightly"].comparison == mp.compare_query_report_sets(compute[:8], compute[8:])
    assert len(names["kernels"]) == sum(len(report.groups) for report in compute)
    assert len(names["waits"].totals) == 16 and names["unreadable"] == []
    assert "grew by more than 5 %" in capsys.readouterr().out
