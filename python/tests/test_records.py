import copy

import pytest

import mosa_profile as mp
from conftest import small_profile

RECORDS = [mp.ProfileReport, mp.TileProfile, mp.CycleSample, mp.ProfileStep, mp.ProfileMetadata,
           mp.ProfileExchangeActivity, mp.Interval, mp.WorkEstimate, mp.MetadataFilter, mp.Query,
           mp.MetadataEntry, mp.SampleRecord, mp.GroupSummary, mp.QueryReport,
           mp.ExchangeBoundary, mp.ExchangeRoleCycles, mp.ExchangeActivitySummary,
           mp.CalibrationKey, mp.CalibrationMeasurement, mp.CalibrationDatabase]


def test_defaults_are_the_library_defaults():
    step = mp.ProfileStep()
    assert (step.local_index, step.phase, step.epoch, step.operation, step.kind, step.kernel,
            list(step.metadata), list(step.exchange_activities), step.exchange_event_cycles) == (
                0, 0, 0, "", mp.ProfileStepKind.Compute, "", [], [], 0)
    activity = mp.ProfileExchangeActivity()
    assert (activity.fanout, activity.paired, activity.kind) == (
        0, False, mp.ProfileExchangeActivityKind.Send)
    query = mp.Query()
    assert (query.group_by, query.sort_by, query.kind, query.kernel, query.tiles, query.phases,
            query.limit, query.sample_limit, query.shared_clock) == (
                mp.GroupBy.Kernel, mp.SortBy.PhaseCycles, None, None, set(), set(), None, 0,
                False)
    assert mp.CalibrationDatabase().schema_version == 1
    assert mp.ProfileReport().clock_hz == 0 and len(mp.ProfileReport().tiles) == 0


@pytest.mark.parametrize("record", RECORDS, ids=lambda r: r.__name__)
def test_every_record_round_trips_through_its_repr(record):
    value = record()
    namespace = vars(mp)
    assert eval(repr(value), namespace) == value  # noqa: S307
    assert repr(value).startswith(record.__name__ + "(")
    for field in record._fields:
        assert f"{field}=" in repr(value)


def test_a_profile_round_trips_through_its_repr_and_copies_are_independent():
    profile = small_profile()
    assert eval(repr(profile), vars(mp)) == profile  # noqa: S307
    duplicate = copy.deepcopy(profile)
    assert duplicate == profile
    duplicate.tiles[0].samples[1].step.metadata[0].value = "31"
    assert duplicate != profile
    assert profile.tiles[0].samples[1].step.metadata[0].value == "30"


def test_nested_fields_are_written_in_place():
    profile = small_profile()
    profile.tiles[1].samples[0].start_cycle = 7
    profile.tiles[1].samples[0].step.kernel = "k"
    profile.tiles[0].samples.append(mp.CycleSample(start_cycle=80, end_cycle=81))
    profile.tiles[1].physical_tile = 10
    assert profile.tiles[1].samples[0].start_cycle == 7
    assert profile.tiles[1].samples[0].step.kernel == "k"
    assert len(profile.tiles[0].samples) == 5
    assert [tile.physical_tile for tile in profile.tiles] == [4, 10, 11]
    profile.tiles = [mp.TileProfile(physical_tile=1)]
    assert len(profile.tiles) == 1 and profile.tiles[0].physical_tile == 1


def test_equality_compares_every_field():
    assert mp.Interval(start=1, end=2) == mp.Interval(start=1, end=2)
    assert mp.Interval(start=1, end=2) != mp.Interval(start=1, end=3)
    assert mp.Interval() != (0, 0)
    assert mp.MetadataFilter(name="a") != mp.MetadataFilter(name="a", value="")
    assert mp.GroupSummary(useful_utilization=0.5) != mp.GroupSummary()


def test_enumerations_take_member_names_and_command_line_texts():
    assert mp.ProfileExchangeActivity(kind="PartnerBusy").kind == \
        mp.ProfileExchangeActivityKind.PartnerBusy
    assert mp.ProfileExchangeActivity(kind="partner-busy").kind == \
        mp.ProfileExchangeActivityKind.PartnerBusy
    assert mp.Query(sort_by="work-cycles").sort_by == mp.SortBy.WorkCycles
    assert mp.SortBy.MaximumCycles.text == "maximum-cycles"
    assert repr(mp.GroupBy.Phase) == "GroupBy.Phase"


@pytest.mark.parametrize("build, error, words", [
    (lambda: mp.ProfileStep(phse=1), TypeError, ["ProfileStep()", "'phse'"]),
    (lambda: mp.ProfileStep(1), TypeError, []),
    (lambda: mp.ProfileStep(phase="1"), TypeError, ["phase", "str"]),
    (lambda: mp.ProfileStep(phase=1.0), TypeError, ["phase", "float"]),
    (lambda: mp.ProfileStep(phase=-1), OverflowError, ["phase", "-1", "negative"]),
    (lambda: mp.ProfileStep(phase=2**32), OverflowError, ["phase", "4294967296", "32 bits"]),
    (lambda: mp.ProfileExchangeActivity(fanout=2**16), OverflowError, ["fanout", "16 bits"]),
    (lambda: mp.ProfileReport(clock_hz=2**64), OverflowError, ["clock_hz", "64 bits"]),
    (lambda: mp.ProfileStep(kind="compte"), ValueError, ["kind", '"compute"', "Compute", "compte"]),
    (lambda: mp.ProfileStep(kind=1), TypeError, ["kind", "ProfileStepKind"]),
    (lambda: mp.ProfileExchangeActivity(paired=1), TypeError, ["paired", "bool"]),
    (lambda: mp.ProfileStep(metadata=[mp.ProfileMetadata(), "x"]), TypeError,
     ["metadata[1]", "ProfileMetadata", "str"]),
    (lambda: mp.TileProfile(samples="abc"), TypeError, ["samples", "list"]),
    (lambda: mp.GroupSummary(dimensions={"a": 1}), TypeError, ['dimensions["a"]', "str"]),
    (lambda: mp.Query(tiles=[1, -2]), OverflowError, ["tiles[1]", "-2"]),
])
def test_bad_field_values_raise_with_the_field_named(build, error, words):
    with pytest.raises(error) as raised:
        build()
    for word in words:
        assert word in str(raised.value)


def test_a_failed_assignment_leaves_the_field_unchanged():
    step = mp.ProfileStep(phase=3)
    with pytest.raises(OverflowError, match="phase"):
        step.phase = 2**40
    assert step.phase == 3
