import random

import pytest

import mosa_profile as mp
from conftest import sample, small_profile

SEED = 0x6d6f7361


def test_duration_is_the_length_across_counter_wraps():
    rng = random.Random(SEED)
    for _ in range(200):
        start, end = rng.randrange(2**32), rng.randrange(2**32)
        assert mp.duration(mp.CycleSample(start_cycle=start, end_cycle=end)) == (end - start) % 2**32
    with pytest.raises(TypeError):
        mp.duration(mp.ProfileStep())


@pytest.mark.parametrize("cycles, clock_hz, expected", [
    (1000, 1_000_000, 1.0), (0, 5, 0.0), (123, 0, 0.0), (2**64 - 1, 1, (2**64 - 1) * 1000.0)])
def test_cycles_to_ms(cycles, clock_hz, expected):
    assert mp.cycles_to_ms(cycles, clock_hz) == expected


@pytest.mark.parametrize("arguments, error, words", [
    ((-1, 1), OverflowError, ["cycles", "negative"]),
    ((1, 2**64), OverflowError, ["clock_hz", "64 bits"]),
    ((1.5, 1), TypeError, ["cycles", "float"]),
    (("1", 1), TypeError, ["cycles", "str"]),
])
def test_cycles_to_ms_refuses_what_is_not_a_cycle_count(arguments, error, words):
    with pytest.raises(error) as raised:
        mp.cycles_to_ms(*arguments)
    assert all(word in str(raised.value) for word in words)


def test_percentile_is_the_lower_nearest_rank():
    rng = random.Random(SEED)
    for _ in range(200):
        values = sorted(rng.randrange(2**32) for _ in range(rng.randrange(1, 30)))
        percentage = rng.randrange(0, 150)
        expected = values[(len(values) - 1) * min(percentage, 100) // 100]
        assert mp.percentile(values, percentage) == expected
    assert mp.percentile([], 50) == 0
    assert mp.percentile((10, 20, 30, 40), 95) == 30
    with pytest.raises(OverflowError, match=r"sorted\[1\]"):
        mp.percentile([1, -2], 50)
    with pytest.raises(OverflowError, match="percentage"):
        mp.percentile([1, 2], -1)
    with pytest.raises(TypeError, match="sorted"):
        mp.percentile(5, 50)


def test_union_length_counts_every_covered_position_once():
    rng = random.Random(SEED)
    for _ in range(100):
        intervals = [(s, s + rng.randrange(-5, 40)) for s in
                     (rng.randrange(200) for _ in range(rng.randrange(0, 20)))]
        intervals = [(s, max(e, 0)) for s, e in intervals]
        covered = set()
        for start, end in intervals:
            covered.update(range(start, end))
        mixed = [mp.Interval(start=s, end=e) if i % 2 else (s, e)
                 for i, (s, e) in enumerate(intervals)]
        assert mp.union_length(mixed) == len(covered)
    with pytest.raises(TypeError, match=r"intervals\[0\]"):
        mp.union_length([(1, 2, 3)])
    with pytest.raises(OverflowError, match=r"intervals\[1\]\.start"):
        mp.union_length([(1, 2), (-1, 2)])


def test_time_origin_and_initial_entry_span(profile):
    assert mp.cycle_origin(profile) == 4294967290
    assert mp.initial_sample_entry_span(profile, 4294967290) == 5
    assert mp.initial_sample_entry_span(profile, 4294967295) == 4294967291
    assert mp.cycle_origin(mp.ProfileReport()) == 0
    with pytest.raises(OverflowError, match="shared_base"):
        mp.initial_sample_entry_span(profile, 2**32)
    with pytest.raises(TypeError):
        mp.cycle_origin(profile.tiles[0])


def test_step_kinds_and_work_estimates(profile):
    samples = [s for tile in profile.tiles for s in tile.samples]
    assert [mp.kind_name(s) for s in samples] == [
        "exchange", "compute", "compute", "idle", "exchange", "compute", "synchronization"]
    assert [mp.kind_of(s) for s in samples] == [
        mp.StepKind.Exchange, mp.StepKind.Compute, mp.StepKind.Compute, mp.StepKind.Idle,
        mp.StepKind.Exchange, mp.StepKind.Compute, mp.StepKind.Synchronization]
    assert [mp.useful_work(s) for s in samples] == [
        None, mp.WorkEstimate(useful=30.0, physical=40.0), None, None, None, None, None]
    with pytest.raises(TypeError):
        mp.kind_name(profile)


def test_exchange_role_cycles_against_marked_cycles():
    rng = random.Random(SEED)
    kinds = ["send", "receive", "partner-busy"]
    for _ in range(100):
        window = rng.randrange(0, 40)
        activities = [mp.ProfileExchangeActivity(kind=rng.choice(kinds),
                                                 start_cycle=rng.randrange(50),
                                                 end_cycle=rng.randrange(50))
                      for _ in range(rng.randrange(6))]
        active = [{a.kind for a in activities if a.start_cycle <= c < a.end_cycle}
                  for c in range(window)]
        K = mp.ProfileExchangeActivityKind
        expected = mp.ExchangeRoleCycles(
            send=sum(K.Send in a for a in active),
            receive=sum(K.Receive in a for a in active),
            simultaneous=sum(K.Send in a and K.Receive in a for a in active),
            partner_busy=sum(K.PartnerBusy in a for a in active),
            idle=sum(not a for a in active))
        assert mp.exchange_role_cycles(activities, window) == expected
    with pytest.raises(OverflowError, match="event_cycles"):
        mp.exchange_role_cycles([], -3)
    with pytest.raises(TypeError, match=r"activities\[0\]"):
        mp.exchange_role_cycles([mp.Interval()], 3)


def test_exchange_boundaries_and_summary(profile):
    assert list(mp.exchange_boundaries(profile)) == [mp.ExchangeBoundary(
        epoch=0, phase=1, first_entry=0, last_entry=5, last_exit=26, last_arriving_tile=9,
        arrival_spread_cycles=5, after_last_arrival_cycles=21, scheduled_event_cycles=12)]
    assert mp.exchange_activity_summary(profile) == mp.ExchangeActivitySummary(
        exchange_samples=2, described_samples=1, send_intervals=1, receive_intervals=1,
        partner_busy_intervals=1, estimated_send_work_cycles=4, estimated_receive_work_cycles=4,
        estimated_simultaneous_work_cycles=2, estimated_partner_busy_work_cycles=2,
        estimated_idle_work_cycles=5, measured_phase_cycles=21, scheduled_event_cycles=12,
        arrival_wait_cycles=5, phase_boundary_cycles=9)
    assert len(mp.exchange_boundaries(mp.ProfileReport())) == 0
    with pytest.raises(TypeError):
        mp.exchange_boundaries([profile])


def test_calibration_database_of_the_small_profile(profile):
    database = mp.calibrate_profiles([profile], "ipu21", "build 7")
    assert database == mp.CalibrationDatabase(
        target="ipu21", build_id="build 7", clock_hz=1_000_000_000, measurements=[
            mp.CalibrationMeasurement(
                key=mp.CalibrationKey(kernel="add", dimensions={"block": "b"}), samples=1,
                minimum_cycles=8, median_cycles=8, p95_cycles=8, maximum_cycles=8),
            mp.CalibrationMeasurement(
                key=mp.CalibrationKey(kernel="gemm", dimensions={"block": "a"}), samples=2,
                minimum_cycles=30, median_cycles=30, p95_cycles=30, maximum_cycles=50)])
    twice = mp.calibrate_profiles((p for p in [profile, small_profile()]), "", "")
    assert [m.samples for m in twice.measurements] == [2, 4]


def test_calibration_errors_carry_the_library_message(profile):
    with pytest.raises(mp.CalibrationError) as raised:
        mp.calibrate_profiles([], "t", "b")
    assert str(raised.value) == "at least one profile is required"
    other_clock = small_profile()
    other_clock.clock_hz = 5
    with pytest.raises(mp.CalibrationError) as raised:
        mp.calibrate_profiles([profile, other_clock], "t", "b")
    assert str(raised.value) == "profile clock frequencies differ"
    assert issubclass(mp.CalibrationError, ValueError)
    with pytest.raises(TypeError, match=r"reports\[1\]"):
        mp.calibrate_profiles([profile, 3], "t", "b")
    with pytest.raises(TypeError):
        mp.calibrate_profiles([profile], 1, "b")


def test_unwrapped_span_counts_the_counter_periods(profile):
    span = mp.unwrapped_span(profile)
    assert (span.last_start_cycles, span.counter_periods) == (75 + 6, 1)
    assert not mp.folds_on_modular_time_line(span)
    profile.tiles[2].samples = [sample("Compute", 4294967290, 3_000_000_000),
                                sample("Compute", 3_000_000_000, 1_000),
                                sample("Compute", 1_000, 2_000)]
    assert mp.folds_on_modular_time_line(mp.unwrapped_span(profile))
    assert mp.unwrapped_span(mp.ProfileReport()) == mp.UnwrappedSpan()
