"""Every record, list and enumeration of the package pickles and unpickles equal, so that results
travel between processes; the instances come from the real analyses of small profiles."""

import pickle

import pytest

import mosa_profile as mp
from conftest import random_profile, small_profile


def results():
    """One instance of every bound class by name, taken from the analyses' answers."""
    profile = small_profile()
    other = random_profile(5, tiles=6, samples=40)
    tile = profile.tiles[0]
    exchange = tile.samples[0]
    compute = tile.samples[1]
    report = mp.query(profile, group_by="kernel", sample_limit=10)
    compared = mp.compare_query_reports(report, mp.query(other, group_by="kernel"))
    sets = mp.compare_query_report_sets([report, report], [mp.query(other, group_by="kernel")])
    database = mp.calibrate_profiles([profile], "ipu", "build 1")
    partial = mp.calibration_partial(profile)
    calibrations = mp.compare_calibrations(database, mp.calibrate_profiles([other], "ipu", "b2"))
    waits = mp.wait_states(profile)
    activity = mp.tile_activity(profile, max_rows=2, max_bins=4)
    query = mp.Query(group_by="metadata", metadata_key="block", kind="compute", tiles={4, 9},
                     metadata=[mp.MetadataFilter(name="block", value="a")], limit=3)
    instances = {
        "ProfileReport": profile,
        "TileProfileList": profile.tiles,
        "TileProfile": tile,
        "CycleSampleList": tile.samples,
        "CycleSample": compute,
        "ProfileStep": exchange.step,
        "ProfileMetadataList": compute.step.metadata,
        "ProfileMetadata": compute.step.metadata[0],
        "ProfileExchangeActivityList": exchange.step.exchange_activities,
        "ProfileExchangeActivity": exchange.step.exchange_activities[1],
        "Interval": mp.Interval(start=3, end=9),
        "WorkEstimate": mp.useful_work(compute),
        "UnwrappedSpan": mp.unwrapped_span(profile),
        "Query": query,
        "MetadataFilterList": query.metadata,
        "MetadataFilter": query.metadata[0],
        "QueryReport": report,
        "GroupSummaryList": report.groups,
        "GroupSummary": report.groups[0],
        "SampleRecordList": report.samples,
        "SampleRecord": report.samples[0],
        "MetadataEntryList": report.samples[0].metadata,
        "MetadataEntry": report.samples[0].metadata[2],
        "ExchangeBoundaryList": mp.exchange_boundaries(profile),
        "ExchangeBoundary": mp.exchange_boundaries(profile)[0],
        "ExchangeRoleCycles": mp.exchange_role_cycles(exchange.step.exchange_activities, 12),
        "ExchangeActivitySummary": mp.exchange_activity_summary(profile),
        "CalibrationDatabase": database,
        "CalibrationMeasurementList": database.measurements,
        "CalibrationMeasurement": database.measurements[0],
        "CalibrationKey": database.measurements[0].key,
        "CalibrationPartial": partial,
        "CalibrationKeyValuesList": partial.keys,
        "CalibrationKeyValues": partial.keys[0],
        "CalibrationValueCountList": partial.keys[0].values,
        "CalibrationValueCount": partial.keys[0].values[0],
        "QueryReportSetComparison": sets,
    "GroupSetComparisonList": sets.groups,
    "GroupSetComparison": sets.groups[0],
    "QueryReportComparison": compared,
        "GroupComparisonList": compared.groups,
        "GroupComparison": compared.groups[0],
        "CalibrationComparison": calibrations,
        "CalibrationKeyComparisonList": calibrations.measurements,
        "CalibrationKeyComparison": calibrations.measurements[0],
        "WaitStateReport": waits,
        "BarrierList": waits.barriers,
        "Barrier": waits.barriers[0],
        "TileWaitsList": waits.tiles,
        "TileWaits": waits.tiles[0],
        "LateStepList": waits.late_steps,
        "LateStep": waits.late_steps[0],
        "ComputeBalanceList": waits.phase_balance,
        "ComputeBalance": waits.phase_balance[0],
        "TileActivityMap": activity,
        "TileActivityCellList": activity.cells,
        "TileActivityCell": activity.cells[0],
        "ProfileStepKind": mp.ProfileStepKind.Synchronization,
        "ProfileExchangeActivityKind": mp.ProfileExchangeActivityKind.PartnerBusy,
        "StepKind": mp.StepKind.Idle,
        "GroupBy": mp.GroupBy.Metadata,
        "SortBy": mp.SortBy.WorkCycles,
        "TimeLine": mp.TimeLine.Unwrapped,
        "Presence": mp.Presence.After,
    }
    return instances


RESULTS = results()


def bound_classes():
    """The names of the module's records, lists and enumerations."""
    return sorted(name for name, value in vars(mp._core).items()
                  if isinstance(value, type) and (hasattr(value, "_fields")
                                                  or hasattr(value, "__members__")
                                                  or name.endswith("List")))


def test_every_bound_class_has_a_case():
    assert sorted(RESULTS) == bound_classes()


@pytest.mark.parametrize("name", sorted(RESULTS))
@pytest.mark.parametrize("protocol", [2, pickle.HIGHEST_PROTOCOL])
def test_pickles_equal(name, protocol):
    value = RESULTS[name]
    assert type(value).__name__ == name
    if hasattr(value, "__len__") and not isinstance(value, mp.Query):
        assert len(value) > 0, "an empty list would prove little"
    copy = pickle.loads(pickle.dumps(value, protocol))
    assert type(copy) is type(value)
    assert copy == value
    assert repr(copy) == repr(value)


def test_an_unpickled_result_is_its_own():
    report = RESULTS["QueryReport"]
    copy = pickle.loads(pickle.dumps(report))
    copy.groups[0].phase_cycles += 1
    assert copy != report
    assert pickle.loads(pickle.dumps(copy)) == copy


def test_a_state_of_another_shape_is_refused():
    interval = mp.Interval.__new__(mp.Interval)
    with pytest.raises(ValueError, match="Interval state: expected 2 fields, found 1"):
        interval.__setstate__((1,))
    with pytest.raises(TypeError, match="end"):
        interval.__setstate__((1, "2"))


def test_a_pickled_query_report_holds_its_groups_not_its_samples():
    profile = random_profile(3, tiles=32, samples=1000)
    report = mp.query(profile, group_by="kernel")
    assert report.sample_count == 32_000 and len(report.groups) == 9
    assert len(pickle.dumps(report)) < 6_000
