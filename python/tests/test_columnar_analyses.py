"""The analyses read a ColumnarProfile in place and answer as they do for the records of the same
profile loaded from JSON, down to their frames."""

import gc
import random
import threading

import pandas as pd
import pytest

import mosa_profile as mp
from conftest import metadata, random_profile, sample, small_profile


def exchanging_profile(seed):
    """random_profile with exchange activities, merged invocations, a repeated physical tile, an
    empty tile and zero-length samples."""
    rng = random.Random(seed)
    profile = random_profile(seed, tiles=7, samples=120)
    roles = ["send", "receive", "partner-busy"]
    for tile in profile.tiles:
        for row in tile.samples:
            if row.step.kind == mp.ProfileStepKind.Exchange and rng.random() < 0.7:
                starts = [rng.randrange(0, 300) for _ in range(rng.randrange(1, 4))]
                row.step.exchange_activities = [
                    mp.ProfileExchangeActivity(kind=rng.choice(roles), start_cycle=start,
                                               end_cycle=start + rng.randrange(0, 80),
                                               fanout=rng.randrange(0, 3),
                                               paired=rng.random() < 0.5)
                    for start in starts]
            elif row.step.kind == mp.ProfileStepKind.Compute and rng.random() < 0.3:
                row.step.metadata.extend(metadata(invocations=str(rng.randrange(0, 4)),
                                                  uniformInvocations="true",
                                                  usefulCycles="5", physicalWorkCycles="9"))
            if rng.random() < 0.02:
                row.end_cycle = row.start_cycle
    profile.tiles[3].physical_tile = profile.tiles[1].physical_tile
    profile.tiles.append(mp.TileProfile(physical_tile=40))
    return profile


PROFILES = {
    "small": small_profile,
    "random": lambda: random_profile(11, tiles=5, samples=90),
    "exchanging": lambda: exchanging_profile(7),
    "empty": mp.ProfileReport,
}


@pytest.fixture(params=sorted(PROFILES))
def both(request, tmp_path):
    """The records of a profile loaded from JSON and its columns opened from a columnar file."""
    profile = PROFILES[request.param]()
    mp.save_profile(profile, tmp_path / "run.json")
    mp.save_profile(profile, tmp_path / "run.mosa")
    opened = mp.open_profile(tmp_path / "run.mosa")
    assert opened.columnar
    return mp.load_profile(tmp_path / "run.json"), opened


QUERIES = [
    {},
    {"group_by": "phase", "sort_by": "work-cycles", "sample_limit": 5},
    {"kind": "compute", "group_by": "metadata", "metadata_key": "block"},
    {"metadata": [mp.MetadataFilter(name="block", value="1")], "group_by": "tile"},
    {"kernel": "k3", "operation_contains": "", "tiles": [0, 2, 9], "phases": {1, 2}},
    {"at_offset": 150, "shared_clock": True, "group_by": "kind", "limit": 2},
    {"time_line": "unwrapped", "group_by": "operation", "sort_by": "name", "sample_limit": 20},
]


@pytest.mark.parametrize("options", QUERIES)
def test_query_of_the_columns(both, options):
    report, opened = both
    answer = mp.query(opened, **options)
    assert answer == mp.query(report, **options)
    pd.testing.assert_frame_equal(answer.groups_frame(), mp.query(report, **options).groups_frame())
    pd.testing.assert_frame_equal(answer.samples_frame(),
                                  mp.query(report, **options).samples_frame())


@pytest.mark.parametrize("time_line", ["modular", "unwrapped"])
def test_exchanges_and_wait_states_of_the_columns(both, time_line):
    report, opened = both
    boundaries = mp.exchange_boundaries(opened, time_line=time_line)
    assert boundaries == mp.exchange_boundaries(report, time_line)
    pd.testing.assert_frame_equal(mp.boundaries_frame(boundaries),
                                  mp.boundaries_frame(mp.exchange_boundaries(report, time_line)))
    assert (mp.exchange_activity_summary(opened, time_line) ==
            mp.exchange_activity_summary(report, time_line=time_line))
    waits = mp.wait_states(opened, time_line)
    expected = mp.wait_states(report, time_line)
    assert waits == expected
    for frame in ["barriers_frame", "tiles_frame", "late_steps_frame", "phase_balance_frame"]:
        pd.testing.assert_frame_equal(getattr(waits, frame)(), getattr(expected, frame)())
    pd.testing.assert_frame_equal(mp.samples_frame(opened, time_line),
                                  mp.samples_frame(report, time_line=time_line))


def test_time_line_primitives_of_the_columns(both):
    report, opened = both
    assert mp.cycle_origin(opened) == mp.cycle_origin(report)
    assert mp.initial_sample_entry_span(opened, 3) == mp.initial_sample_entry_span(report, 3)
    assert mp.unwrapped_span(opened) == mp.unwrapped_span(report)


def test_calibration_of_columns_records_and_both(tmp_path):
    profiles = [small_profile(), exchanging_profile(3), exchanging_profile(4)]
    for index, profile in enumerate(profiles):
        profile.clock_hz = 1_000_000_000
        mp.save_profile(profile, tmp_path / f"run{index}.mosa")
    opened = [mp.open_profile(tmp_path / f"run{index}.mosa") for index in range(len(profiles))]
    expected = mp.calibrate_profiles(profiles, "ipu", "b1")
    assert len(expected.measurements) > 3
    assert mp.calibrate_profiles(opened, "ipu", "b1") == expected
    assert mp.calibrate_profiles([opened[0], profiles[1], opened[2]], "ipu", "b1") == expected
    pd.testing.assert_frame_equal(
        mp.calibrate_profiles(iter(opened), "ipu", "b1").measurements_frame(),
        expected.measurements_frame())
    other_clock = small_profile()
    other_clock.clock_hz = 5
    with pytest.raises(mp.CalibrationError, match="profile clock frequencies differ"):
        mp.calibrate_profiles([opened[0], other_clock], "ipu", "b1")
    with pytest.raises(TypeError, match=r"reports\[1\]: expected ProfileReport or ColumnarProfile"):
        mp.calibrate_profiles([opened[0], tmp_path], "ipu", "b1")


def test_a_profile_opened_from_json_answers_alike(tmp_path):
    profile = exchanging_profile(9)
    mp.save_profile(profile, tmp_path / "run.json")
    opened = mp.open_profile(tmp_path / "run.json")
    assert not opened.columnar
    assert mp.query(opened, group_by="phase") == mp.query(profile, group_by="phase")
    assert mp.wait_states(opened, "unwrapped") == mp.wait_states(profile, "unwrapped")


@pytest.mark.parametrize("call", [
    lambda value: mp.query(value),
    lambda value: mp.exchange_boundaries(value),
    lambda value: mp.exchange_activity_summary(value),
    lambda value: mp.wait_states(value),
    lambda value: mp.samples_frame(value),
    lambda value: mp.cycle_origin(value),
])
def test_other_arguments_raise_type_error_naming_both_kinds(call):
    with pytest.raises(TypeError, match="report: expected ProfileReport or ColumnarProfile, "
                                        "found list"):
        call([])


def test_threads_analyse_one_mapping_after_its_last_other_reference_is_gone(tmp_path):
    profile = exchanging_profile(5)
    mp.save_profile(profile, tmp_path / "run.mosa")
    expected = mp.wait_states(profile, "unwrapped")
    opened = mp.open_profile(tmp_path / "run.mosa")
    results = []

    def analyse(columns):
        for _ in range(5):
            results.append(mp.wait_states(columns, "unwrapped"))

    threads = [threading.Thread(target=analyse, args=(opened,)) for _ in range(3)]
    for thread in threads:
        thread.start()
    del opened
    gc.collect()
    for thread in threads:
        thread.join()
    assert len(results) == 15 and all(result == expected for result in results)
