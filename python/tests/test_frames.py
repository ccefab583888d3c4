import numpy as np
import pandas as pd
import pytest

import mosa_profile as mp
from conftest import assert_frame_holds, sample


QUERIES = [{}, {"group_by": "phase", "sample_limit": 10}, {"group_by": "tile", "sample_limit": 3},
           {"group_by": "metadata", "metadata_key": "block", "sample_limit": 10},
           {"kernel": "none at all", "sample_limit": 4}]


@pytest.mark.parametrize("options", QUERIES)
def test_query_frames_hold_the_report_value_by_value(profile, options):
    report = mp.query(profile, **options)
    groups = report.groups_frame()
    assert_frame_holds(groups, report.groups)
    assert_frame_holds(report.samples_frame(), report.samples)
    assert list(groups.columns[:1]) == ["name"]
    assert groups["useful_utilization"].dtype == np.float64
    assert groups["work_cycles"].dtype == np.uint64


def test_group_dimensions_and_sample_metadata_become_columns(profile):
    report = mp.query(profile, group_by="metadata", metadata_key="block", sample_limit=10)
    groups = report.groups_frame()
    assert list(groups["dimensions.metadataKey"]) == ["block"] * 3
    assert list(groups["dimensions.metadataValue"]) == ["(missing)", "a", "b"]
    samples = report.samples_frame()
    assert {"metadata.block", "metadata.usefulCycles", "metadata.invocations"} <= set(
        samples.columns)
    assert samples["metadata.block"].isna().sum() == 4


def test_boundaries_frame_marks_a_missing_schedule(profile):
    profile.tiles[2].samples = [sample("Exchange", 4294967293, 40, phase=5, epoch=2)]
    boundaries = mp.exchange_boundaries(profile)
    frame = mp.boundaries_frame(boundaries)
    assert_frame_holds(frame, boundaries)
    assert list(frame["scheduled_event_cycles"].isna()) == [False, True]
    assert str(frame["scheduled_event_cycles"].dtype) == "UInt64"
    assert list(mp.boundaries_frame(list(boundaries))["phase"]) == [1, 5]
    assert len(mp.boundaries_frame([])) == 0


def test_measurements_frame_inlines_the_key(profile):
    database = mp.calibrate_profiles([profile], "t", "b")
    frame = database.measurements_frame()
    assert_frame_holds(frame, database.measurements)
    assert list(frame.columns) == ["kernel", "dimensions.block", "samples", "minimum_cycles",
                                   "median_cycles", "p95_cycles", "maximum_cycles"]


def unwrapped_positions(profile):
    origin = mp.cycle_origin(profile)
    for tile in profile.tiles:
        position = None
        for index, s in enumerate(tile.samples):
            if index == 0:
                position = (s.start_cycle - origin) % 2**32
            else:
                position += (s.start_cycle - tile.samples[index - 1].start_cycle) % 2**32
            yield position


@pytest.mark.parametrize("time_line", ["modular", "unwrapped", mp.TimeLine.Unwrapped])
def test_profile_samples_frame_has_one_row_per_sample(profile, time_line):
    # A tile that runs longer than one counter period: modular and unwrapped lines differ.
    profile.tiles[2].samples = [sample("Compute", 10, 20, kernel="long"),
                                sample("Compute", 3_000_000_000, 3_000_000_100, kernel="long"),
                                sample("Idle", 1_000, 2_000)]
    frame = mp.samples_frame(profile, time_line=time_line)
    origin = mp.cycle_origin(profile)
    rows = [(tile.physical_tile, index, s) for tile in profile.tiles
            for index, s in enumerate(tile.samples)]
    unwrapped = time_line != "modular"
    offsets = list(unwrapped_positions(profile)) if unwrapped else [
        (s.start_cycle - origin) % 2**32 for _, _, s in rows]
    assert offsets[-1] == (1_000 - origin) % 2**32 + (2**32 if unwrapped else 0)
    expected = pd.DataFrame({
        "tile": [t for t, _, _ in rows], "index": [i for _, i, _ in rows],
        "start_cycle": [s.start_cycle for _, _, s in rows],
        "end_cycle": [s.end_cycle for _, _, s in rows],
        "duration": [mp.duration(s) for _, _, s in rows], "offset": offsets,
        "phase": [s.step.phase for _, _, s in rows], "epoch": [s.step.epoch for _, _, s in rows],
        "kind": [mp.kind_name(s) for _, _, s in rows],
        "kernel": [s.step.kernel for _, _, s in rows],
        "operation": [s.step.operation for _, _, s in rows]})
    pd.testing.assert_frame_equal(frame.astype(object), expected.astype(object))
    assert frame["kernel"].dtype == "category" and frame["offset"].dtype == np.uint64


def test_frames_of_empty_results_keep_their_columns():
    empty = mp.ProfileReport()
    assert list(mp.samples_frame(empty).columns) == [
        "tile", "index", "start_cycle", "end_cycle", "duration", "offset", "phase", "epoch",
        "kind", "kernel", "operation"]
    assert len(mp.query(empty).groups_frame()) == 0
    with pytest.raises(ValueError, match="time_line"):
        mp.samples_frame(empty, time_line="wrapped")
