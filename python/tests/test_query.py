import pytest

import mosa_profile as mp
from conftest import sample


def names(report):
    return [group.name for group in report.groups]


@pytest.mark.parametrize("options, matched, groups", [
    ({}, 7, ["(no kernel)", "gemm", "add"]),
    ({"kind": "compute"}, 3, ["gemm", "add"]),
    ({"kind": mp.StepKind.Idle}, 1, ["(no kernel)"]),
    ({"kernel": "gemm"}, 2, ["gemm"]),
    ({"kernel": ""}, 4, ["(no kernel)"]),
    ({"operation_contains": "add"}, 1, ["add"]),
    ({"tiles": [9]}, 3, ["(no kernel)", "gemm"]),
    ({"phases": {1, 3}}, 3, ["(no kernel)"]),
    ({"metadata": [mp.MetadataFilter(name="block", value="a")]}, 2, ["gemm"]),
    ({"metadata": [mp.MetadataFilter(name="block")], "group_by": "metadata",
      "metadata_key": "block"}, 3, ["a", "b"]),
    ({"group_by": "phase"}, 7, ["phase 2/0", "phase 3/0", "phase 1/0", "phase 2/1", "phase 0/0"]),
    ({"group_by": "Tile"}, 7, ["tile 9", "tile 4"]),
    ({"group_by": mp.GroupBy.Kind}, 7, ["compute", "synchronization", "exchange", "idle"]),
    ({"group_by": "operation", "sort_by": "name"}, 7,
     ["exchange 1", "idle", "matmul", "sync", "vector add"]),
    ({"sort_by": "samples"}, 7, ["(no kernel)", "gemm", "add"]),
    ({"sort_by": "name"}, 7, ["(no kernel)", "add", "gemm"]),
    ({"at_offset": 25}, 2, ["gemm"]),
    ({"at_offset": 25, "shared_clock": True}, 2, ["gemm", "(no kernel)"]),
    ({"limit": 1}, 7, ["(no kernel)"]),
    ({"limit": 0}, 7, []),
])
def test_every_option_reaches_the_query(profile, options, matched, groups):
    report = mp.query(profile, **options)
    assert report.matched_sample_count == matched
    assert names(report) == groups
    assert report.sample_count == 7 and report.tile_count == 3


def test_the_listing_holds_the_longest_samples(profile):
    report = mp.query(profile, sample_limit=2)
    assert [(s.physical_tile, s.duration, s.kernel, s.kind) for s in report.samples] == [
        (4, 50, "gemm", "compute"), (9, 40, "", "synchronization")]
    assert [(m.name, m.value) for m in report.samples[0].metadata] == [
        ("usefulCycles", "30"), ("physicalWorkCycles", "40"), ("block", "a")]
    assert report.at_offset is None
    assert mp.query(profile, at_offset=3).at_offset == 3


def test_member_names_texts_and_members_ask_the_same(profile):
    by_text = mp.query(profile, group_by="phase", sort_by="work-cycles", kind="compute")
    by_name = mp.query(profile, group_by="Phase", sort_by="WorkCycles", kind="Compute")
    by_member = mp.query(profile, group_by=mp.GroupBy.Phase, sort_by=mp.SortBy.WorkCycles,
                         kind=mp.StepKind.Compute)
    assert by_text == by_name == by_member
    assert names(by_text) == ["phase 2/0", "phase 2/1"]
    assert by_text.groups[0].dimensions == {"epoch": "0", "phase": "2"}


def test_group_figures_of_the_gemm_kernel(profile):
    gemm = mp.query(profile, kernel="gemm").groups[0]
    # Cropped by the entry span of 5: tile 4 runs [11, 61), tile 9 [21, 51).
    assert (gemm.sample_count, gemm.tile_count, gemm.phase_count) == (2, 2, 1)
    assert (gemm.phase_cycles, gemm.work_cycles, gemm.first_offset, gemm.last_offset) == (
        50, 80, 11, 61)
    assert gemm.useful_cycles == 30.0 and gemm.estimated_work_cycles == 50
    assert gemm.useful_utilization == pytest.approx(0.6)
    assert gemm.work_lane_occupancy == pytest.approx(0.75)
    assert gemm.phase_ms == pytest.approx(50e-6)
    assert mp.query(profile, kernel="add").groups[0].useful_utilization is None


@pytest.mark.parametrize("options, error, words", [
    ({"group": "phase"}, TypeError, ["query()", "unexpected keyword argument 'group'"]),
    ({"sort_by": "work_cycles"}, ValueError,
     ["sort_by", '"phase-cycles", "work-cycles", "maximum-cycles", "samples", "name"',
      "work_cycles"]),
    ({"group_by": "kernels"}, ValueError, ["group_by", '"metadata"', "kernels"]),
    ({"kind": "Computation"}, ValueError, ["kind", '"synchronization"']),
    ({"kind": mp.ProfileStepKind.Compute}, TypeError, ["kind", "StepKind"]),
    ({"limit": -1}, OverflowError, ["limit", "negative"]),
    ({"sample_limit": 2**64}, OverflowError, ["sample_limit", "64 bits"]),
    ({"at_offset": -5}, OverflowError, ["at_offset"]),
    ({"tiles": [2**32]}, OverflowError, ["tiles[0]", "32 bits"]),
    ({"phases": [-1]}, OverflowError, ["phases[0]"]),
    ({"tiles": 4}, TypeError, ["tiles", "list"]),
    ({"kernel": 3}, TypeError, ["kernel", "str"]),
    ({"shared_clock": "yes"}, TypeError, ["shared_clock", "bool"]),
    ({"limit": 2.0}, TypeError, ["limit", "float"]),
    ({"metadata": [("block", "a")]}, TypeError, ["metadata[0]", "MetadataFilter"]),
])
def test_bad_options_raise_with_the_option_named(profile, options, error, words):
    with pytest.raises(error) as raised:
        mp.query(profile, **options)
    for word in words:
        assert word in str(raised.value)


def test_the_profile_is_the_only_positional_argument(profile):
    with pytest.raises(TypeError):
        mp.query(profile, mp.Query())
    with pytest.raises(TypeError):
        mp.query(kind="compute")


def test_the_time_line_keyword_unwraps_long_tiles(profile):
    # Tile 11 runs across more than one counter period after the origin.
    profile.tiles[2].samples = [sample("Compute", 4294967290, 20, kernel="long"),
                                sample("Compute", 3_000_000_000, 3_000_000_100, kernel="long"),
                                sample("Compute", 1_000, 2_000, kernel="late")]
    modular = mp.query(profile, shared_clock=True, kernel="late")
    unwrapped = mp.query(profile, shared_clock=True, kernel="late", time_line="unwrapped")
    assert modular.groups[0].first_offset == 1_006
    assert unwrapped.groups[0].first_offset == 2**32 + 1_006
    assert mp.query(profile, time_line=mp.TimeLine.Modular) == mp.query(profile)
    with pytest.raises(ValueError, match='"modular", "unwrapped"'):
        mp.query(profile, time_line="wrapped")
