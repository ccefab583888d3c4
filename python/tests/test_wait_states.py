import pytest

import mosa_profile as mp
from conftest import assert_frame_holds, sample


def barrier_profile():
    """Tiles 0, 1, 2 reach a synchronization at 100, 130, 130; tile 1 was late after "gemm"."""
    tiles = []
    for tile, (compute, kernel) in enumerate([(100, "add"), (130, "gemm"), (130, "add")]):
        tiles.append(mp.TileProfile(physical_tile=tile, samples=[
            sample("Compute", 0, compute, phase=1, kernel=kernel),
            sample("Synchronization", compute, 150, phase=2)]))
    return mp.ProfileReport(clock_hz=100, tiles=tiles)


def test_wait_states_of_one_barrier():
    report = mp.wait_states(barrier_profile())
    assert list(report.barriers) == [mp.Barrier(
        kind=mp.StepKind.Synchronization, epoch=0, phase=2, arrival_count=3,
        first_entry_cycles=100, last_entry_cycles=130, arrival_spread_cycles=30,
        last_arriving_tile=1, total_wait_cycles=30, late_step="gemm")]
    assert [(t.physical_tile, t.wait_cycles, t.caused_wait_cycles) for t in report.tiles] == [
        (1, 0, 30), (0, 30, 0), (2, 0, 0)]
    assert list(report.late_steps) == [mp.LateStep(name="gemm", last_arrivals=1,
                                                   caused_wait_cycles=30)]
    assert report.profile_balance.maximum_cycles == 130
    assert report.profile_balance.busiest_tile == 1
    assert (report.synchronization_barriers, report.synchronization_wait_cycles,
            report.exchange_barriers) == (1, 30, 0)


def test_wait_state_frames_hold_the_lists():
    report = mp.wait_states(barrier_profile())
    for frame, records in [(report.barriers_frame(), report.barriers),
                           (report.tiles_frame(), report.tiles),
                           (report.late_steps_frame(), report.late_steps),
                           (report.phase_balance_frame(), report.phase_balance)]:
        assert_frame_holds(frame, records)
    assert list(report.barriers_frame()["kind"]) == ["synchronization"]
    empty = mp.wait_states(mp.ProfileReport())
    assert len(empty.barriers_frame()) == 0 and empty.profile_balance.busiest_tile is None


def test_exchange_analyses_and_wait_states_take_the_time_line(profile):
    # Tile 11 exchanges at phase 1 too, more than one counter period after the origin.
    profile.tiles[2].samples = [sample("Compute", 4294967290, 3_000_000_000, kernel="long"),
                                sample("Compute", 3_000_000_000, 1_000, kernel="long"),
                                sample("Exchange", 1_000, 1_010, phase=1)]
    modular = mp.exchange_boundaries(profile)
    unwrapped = mp.exchange_boundaries(profile, time_line="unwrapped")
    assert modular[0].last_exit == 1_016 and unwrapped[0].last_exit == 2**32 + 1_016
    assert mp.exchange_boundaries(profile, time_line=mp.TimeLine.Modular) == modular
    summary = mp.exchange_activity_summary(profile, time_line="unwrapped")
    assert summary.arrival_wait_cycles == 2**32 + 1_006
    waits = mp.wait_states(profile, time_line="unwrapped")
    assert waits.exchange_wait_cycles > mp.wait_states(profile).exchange_wait_cycles
    for entry in (mp.exchange_boundaries, mp.exchange_activity_summary, mp.wait_states):
        with pytest.raises(ValueError, match="time_line"):
            entry(profile, time_line="folded")
        with pytest.raises(TypeError):
            entry(profile, timeline="unwrapped")
