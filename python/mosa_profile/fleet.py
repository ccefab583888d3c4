"""Many profiles at once, on Dask.

Each function takes a list of profile paths (JSON, .json.gz or columnar .mosa files) and an
optional dask.distributed.Client. Without a client the work runs on Dask's local scheduler, on
threads of this process (the library releases the GIL). With one, it runs on the client's
cluster: the paths must then be readable where the workers run (shared storage).

Every task opens its own file where it runs and returns only its small result (a frame of
groups, a query report without samples, the wait-state totals and frames, a calibration
partial), never a profile. Results do
not depend on the number of workers nor on the order in which tasks finish; a worker lost during
a call costs time only, as Dask reruns its tasks elsewhere.

A file that cannot be read makes the call raise ProfileFileError naming the file (the first such
file in the order given). With errors="collect" the call instead returns (result, failures): the
result over the readable files, and a (path, message) pair per unreadable one, in the order given.
"""

import os
from collections import namedtuple

import dask
import dask.threaded
import pandas as pd

from . import _core
from ._core import ProfileFileError

__all__ = ["FleetComparison", "FleetWaitStates", "calibrate", "compare", "query", "wait_states"]

FleetWaitStates = namedtuple("FleetWaitStates", ["totals", "tiles", "late_steps"])
FleetWaitStates.__doc__ = """The wait states of many profiles, each frame with a `profile` column.

totals: one row per profile, its WaitStateReport totals (synchronization_barriers,
    exchange_barriers, synchronization_wait_cycles, exchange_wait_cycles, synchronization_cycles,
    exchange_cycles) and its compute balance over the whole profile (compute_tile_count,
    compute_mean_cycles, compute_maximum_cycles, busiest_tile, load_balance);
tiles: the rows of WaitStateReport.tiles_frame() of every profile;
late_steps: the rows of WaitStateReport.late_steps_frame() of every profile."""

FleetComparison = namedtuple("FleetComparison", ["comparison", "groups", "failing"])
FleetComparison.__doc__ = """One query on two sets of runs, compared group by group.

comparison: the QueryReportSetComparison of compare_query_report_sets over the runs' reports;
groups: its groups_frame() with a column exceeds_threshold, whether the group crosses the gate
    of fail_above percent (exceeds_threshold against the after set's median profile span; False
    everywhere without fail_above);
failing: the names of the groups that cross it, in the comparison's order."""

# A file a task could not read: the result stands in for the file's own.
_Unreadable = namedtuple("_Unreadable", ["path", "message"])


def _named_path(path):
    return os.fspath(path)


def _opened(path):
    """The profile in the file, or _Unreadable with a message that names the file."""
    try:
        return _core.open_profile(path)
    except ProfileFileError as error:
        message = str(error)
        if _named_path(path) not in message:
            message = f"{_named_path(path)}: {message}"
        return _Unreadable(_named_path(path), message)


def _with_profile_column(frame, path):
    frame.insert(0, "profile", _named_path(path))
    return frame


def _query_groups(path, options):
    profile = _opened(path)
    if isinstance(profile, _Unreadable):
        return profile
    return _with_profile_column(_core.query(profile, **options).groups_frame(), path)


def _query_report(path, options):
    profile = _opened(path)
    if isinstance(profile, _Unreadable):
        return profile
    return _core.query(profile, **options)


def _wait_state_frames(path, time_line):
    profile = _opened(path)
    if isinstance(profile, _Unreadable):
        return profile
    report = _core.wait_states(profile, time_line)
    return FleetWaitStates(_wait_state_totals(report, path),
                           _with_profile_column(report.tiles_frame(), path),
                           _with_profile_column(report.late_steps_frame(), path))


_TOTALS = ["synchronization_barriers", "exchange_barriers", "synchronization_wait_cycles",
           "exchange_wait_cycles", "synchronization_cycles", "exchange_cycles"]


def _wait_state_totals(report, path):
    balance = report.profile_balance
    row = {"profile": _named_path(path)}
    row.update({name: getattr(report, name) for name in _TOTALS})
    row.update(compute_tile_count=balance.tile_count, compute_mean_cycles=balance.mean_cycles,
               compute_maximum_cycles=balance.maximum_cycles, busiest_tile=balance.busiest_tile,
               load_balance=balance.load_balance)
    return row


def _totals_frame(rows):
    columns = ["profile", *_TOTALS, "compute_tile_count", "compute_mean_cycles",
               "compute_maximum_cycles", "busiest_tile", "load_balance"]
    frame = pd.DataFrame(rows, columns=columns)
    integers = {name: "uint64" for name in [*_TOTALS, "compute_tile_count",
                                             "compute_maximum_cycles"]}
    return frame.astype({**integers, "compute_mean_cycles": "float64", "busiest_tile": "UInt64",
                         "load_balance": "float64"})


def _computed(tasks, client):
    """The values of the delayed tasks, in their order: on the client's cluster, or on Dask's
    local scheduler on threads without one."""
    if client is None:
        return list(dask.compute(*tasks, scheduler=dask.threaded.get))
    return client.gather(client.compute(list(tasks)))


def _checked_errors(errors):
    if errors not in ("raise", "collect"):
        raise ValueError(f"errors: expected \"raise\" or \"collect\", found {errors!r}")


def _split(results):
    """The results of the readable files and the (path, message) of the others, in order."""
    readable = [result for result in results if not isinstance(result, _Unreadable)]
    failures = [(result.path, result.message) for result in results
                if isinstance(result, _Unreadable)]
    return readable, failures


def _answer(result, failures, errors):
    if errors == "collect":
        return result, failures
    if failures:
        raise ProfileFileError(failures[0][1])
    return result


def _concatenated(frames, empty):
    """The rows of the frames one after another, or the columns of `empty` without rows."""
    if not frames:
        return _with_profile_column(empty, "").iloc[0:0]
    return pd.concat(frames, ignore_index=True)


# A calibration partial of some of the files, with the unreadable ones among them in order.
_PartialOf = namedtuple("_PartialOf", ["partial", "unreadable"])
# The database of all files, or why there is none, with the unreadable files in order.
_Finished = namedtuple("_Finished", ["database", "error", "unreadable"])


def _calibration_leaf(path):
    profile = _opened(path)
    if isinstance(profile, _Unreadable):
        return _PartialOf(_core.CalibrationPartial(), (profile,))
    return _PartialOf(_core.calibration_partial(profile), ())


def _no_profiles():
    return _PartialOf(_core.CalibrationPartial(), ())


def _merged_partials(left, right):
    return _PartialOf(_core.merged_calibration(left.partial, right.partial),
                      left.unreadable + right.unreadable)


def _finished_database(merged, target, build_id):
    try:
        database = _core.calibration_database(merged.partial, target, build_id)
    except _core.CalibrationError as error:
        return _Finished(None, str(error), merged.unreadable)
    return _Finished(database, None, merged.unreadable)


def _merge_tree(leaves):
    """One task merging each two neighbours, level by level, down to the root: a task holds two
    partials at most, and the order of the files is kept for the unreadable ones."""
    level = list(leaves) or [dask.delayed(_no_profiles)()]
    while len(level) > 1:
        level = [dask.delayed(_merged_partials)(*level[index:index + 2])
                 if index + 1 < len(level) else level[index]
                 for index in range(0, len(level), 2)]
    return level[0]


def calibrate(paths, target, build_id, client=None, errors="raise"):
    """The CalibrationDatabase of the profiles, equal field for field to calibrate_profiles over
    them all loaded at once, in any order. Each task measures one file into a calibration
    partial (per key, its values with their counts); the partials merge pairwise in a tree of
    tasks, and the last task finishes the database. Raises CalibrationError as
    calibrate_profiles does ("at least one profile is required", "profile clock frequencies
    differ"), over the readable files with errors="collect"."""
    _checked_errors(errors)
    root = _merge_tree(dask.delayed(_calibration_leaf)(path) for path in paths)
    [finished] = _computed([dask.delayed(_finished_database)(root, target, build_id)], client)
    failures = [(file.path, file.message) for file in finished.unreadable]
    if errors == "raise" and failures:
        raise ProfileFileError(failures[0][1])
    if finished.error is not None:
        raise _core.CalibrationError(finished.error)
    return _answer(finished.database, failures, errors)


def query(paths, client=None, errors="raise", **query_options):
    """One DataFrame of the groups of every profile: a `profile` column (the path as given, as
    text) and the columns of QueryReport.groups_frame(), the profiles' rows in the order of
    `paths`. Each profile's rows equal query(open_profile(path), **query_options).groups_frame().
    The options are the keyword arguments of mosa_profile.query, checked before any task runs."""
    _checked_errors(errors)
    _core.Query(**query_options)
    tasks = [dask.delayed(_query_groups)(path, query_options) for path in paths]
    frames, failures = _split(_computed(tasks, client))
    return _answer(_concatenated(frames, _core.QueryReport().groups_frame()), failures, errors)


def wait_states(paths, client=None, time_line="modular", errors="raise"):
    """The wait states of every profile on `time_line` ("modular" or "unwrapped") as a
    FleetWaitStates of three frames (totals, tiles, late_steps), rows in the order of `paths`."""
    _checked_errors(errors)
    _core.wait_states(_core.ProfileReport(), time_line)
    tasks = [dask.delayed(_wait_state_frames)(path, time_line) for path in paths]
    parts, failures = _split(_computed(tasks, client))
    empty = _core.WaitStateReport()
    result = FleetWaitStates(
        _totals_frame([part.totals for part in parts]),
        _concatenated([part.tiles for part in parts], empty.tiles_frame()),
        _concatenated([part.late_steps for part in parts], empty.late_steps_frame()))
    return _answer(result, failures, errors)


def compare(before_paths, after_paths, client=None, fail_above=None, errors="raise",
            **query_options):
    """The same query on every profile of two sets of runs, compared by
    compare_query_report_sets: per group name and set, the runs holding it and the minimum,
    median and maximum of its phase and work cycles, the change of the medians, largest first.
    Each task returns one run's QueryReport, listing no samples (the comparison holds groups
    only). Returns a FleetComparison; with fail_above (percent), the groups whose median grew
    by more than that, by the rule of exceeds_threshold, are flagged. Unreadable files of either
    set raise or are collected, the before set's first."""
    _checked_errors(errors)
    options = {**query_options, "sample_limit": 0}
    _core.Query(**options)
    if fail_above is not None:
        _core.exceeds_threshold(_core.GroupSetComparison(), fail_above, 0)
    tasks = [dask.delayed(_query_report)(path, options)
             for path in [*before_paths, *after_paths]]
    results = _computed(tasks, client)
    before, before_failures = _split(results[:len(before_paths)])
    after, after_failures = _split(results[len(before_paths):])
    comparison = _core.compare_query_report_sets(before, after)
    span = comparison.after_median_profile_span_cycles
    flags = [fail_above is not None and _core.exceeds_threshold(group, fail_above, span)
             for group in comparison.groups]
    groups = comparison.groups_frame()
    groups["exceeds_threshold"] = pd.Series(flags, index=groups.index, dtype="bool")
    failing = [group.name for group, flag in zip(comparison.groups, flags) if flag]
    return _answer(FleetComparison(comparison, groups, failing),
                   before_failures + after_failures, errors)
