"""The tile activity map: rows of tiles by bins of time, from records or read in place."""

import pytest

import mosa_profile as mp
from conftest import sample
from test_columnar_analyses import PROFILES


def test_the_worked_example():
    profile = mp.ProfileReport(clock_hz=1, tiles=[
        mp.TileProfile(physical_tile=0, samples=[sample("Compute", 0, 10)]),
        mp.TileProfile(physical_tile=1, samples=[sample("Exchange", 0, 4), sample("Idle", 4, 10)]),
    ])
    activity = mp.tile_activity(profile, max_rows=1, max_bins=2)
    assert (activity.tile_count, activity.tiles_per_row, activity.row_count, activity.end_cycles,
            activity.bin_cycles, activity.bin_count) == (2, 2, 1, 10, 5, 2)
    assert list(activity.cells) == [
        mp.TileActivityCell(first_tile=0, last_tile=1, tile_count=2, start_cycles=0, end_cycles=5,
                            exchange_cycles=4, compute_cycles=5, idle_cycles=1,
                            mostly=mp.StepKind.Compute, mostly_share=0.5),
        mp.TileActivityCell(first_tile=0, last_tile=1, tile_count=2, start_cycles=5, end_cycles=10,
                            compute_cycles=5, idle_cycles=5, mostly="compute", mostly_share=0.5),
    ]


@pytest.mark.parametrize("name", sorted(PROFILES))
@pytest.mark.parametrize("time_line", ["modular", "unwrapped"])
def test_columns_answer_as_records(name, time_line, tmp_path):
    profile = PROFILES[name]()
    mp.save_profile(profile, tmp_path / "run.mosa")
    opened = mp.open_profile(tmp_path / "run.mosa")
    expected = mp.tile_activity(profile, max_rows=3, max_bins=7, time_line=time_line)
    assert mp.tile_activity(opened, max_rows=3, max_bins=7, time_line=time_line) == expected
    assert expected.row_count <= 3 and expected.bin_count <= 7


def test_arguments_are_checked(profile):
    with pytest.raises(TypeError, match="profile: expected ProfileReport or ColumnarProfile"):
        mp.tile_activity(3)
    with pytest.raises(OverflowError, match="max_rows"):
        mp.tile_activity(profile, max_rows=-1)
    with pytest.raises(ValueError, match="time_line"):
        mp.tile_activity(profile, time_line="sideways")
    with pytest.raises(TypeError):
        mp.tile_activity(profile, 3)
