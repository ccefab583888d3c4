import pytest

import mosa_profile as mp
from conftest import assert_frame_holds, small_profile


def report(**phase_cycles):
    return mp.QueryReport(profile_span_cycles=200, groups=[
        mp.GroupSummary(name=name, phase_cycles=cycles, work_cycles=2 * cycles)
        for name, cycles in phase_cycles.items()])


def test_query_reports_compare_by_group_name():
    compared = mp.compare_query_reports(report(a=100, b=80, c=30), report(a=130, b=50, d=40))
    assert [(g.name, g.presence, g.delta_phase_cycles) for g in compared.groups] == [
        ("d", mp.Presence.After, 40), ("a", mp.Presence.Both, 30), ("b", mp.Presence.Both, -30),
        ("c", mp.Presence.Before, -30)]
    d, a, b, c = compared.groups
    assert (d.before_phase_cycles, d.after_phase_cycles, d.phase_change) == (None, 40, None)
    assert a.phase_change == pytest.approx(0.3) and b.phase_change == pytest.approx(-0.375)
    assert (c.after_work_cycles, c.delta_work_cycles) == (None, -60)
    assert [mp.exceeds_threshold(group, 10, 200) for group in compared.groups] == [
        True, True, False, False]
    frame = compared.groups_frame()
    assert_frame_holds(frame, compared.groups)
    assert list(frame["presence"]) == ["after", "both", "both", "before"]
    assert mp.presence_name(mp.Presence.Before) == "before"


def test_the_gate_is_exclusive_and_checks_its_arguments():
    group = mp.GroupComparison(before_phase_cycles=100, after_phase_cycles=110,
                               delta_phase_cycles=10)
    assert not mp.exceeds_threshold(group, 10, 0)
    group.after_phase_cycles, group.delta_phase_cycles = 111, 11
    assert mp.exceeds_threshold(group, 10.0, 0)
    with pytest.raises(TypeError, match="percent"):
        mp.exceeds_threshold(group, "10", 0)
    with pytest.raises(OverflowError, match="after_span_cycles"):
        mp.exceeds_threshold(group, 10, -1)
    with pytest.raises(OverflowError, match="delta_phase_cycles"):
        group.delta_phase_cycles = 2**63


def test_calibrations_compare_by_key():
    before = mp.calibrate_profiles([small_profile()], "ipu", "build 1")
    changed = small_profile()
    changed.tiles[1].samples[1].step.kernel = "gemm2"
    after = mp.calibrate_profiles([changed], "ipu", "build 2")
    compared = mp.compare_calibrations(before, after)
    assert [(m.kernel, m.presence) for m in compared.measurements] == [
        ("add", mp.Presence.Both), ("gemm", mp.Presence.Both), ("gemm2", mp.Presence.After)]
    gemm = compared.measurements[1]
    assert (gemm.before_samples, gemm.after_samples, gemm.before_median_cycles,
            gemm.after_median_cycles) == (2, 1, 30, 50)
    assert gemm.median_change == pytest.approx(50 / 30 - 1)
    assert (compared.before_build_id, compared.after_build_id, compared.target_matches,
            compared.clock_matches) == ("build 1", "build 2", True, True)
    frame = compared.measurements_frame()
    assert_frame_holds(frame, compared.measurements)
    assert list(frame["after_samples"].isna()) == [False, False, False]
    assert list(frame["before_samples"].isna()) == [False, False, True]
    with pytest.raises(TypeError):
        mp.compare_calibrations(before, small_profile())


def test_sets_of_runs_compare_by_group_name_across_runs():
    before = [report(a=100, b=10), report(a=120), report(a=90, b=30)]
    after = [report(a=150), report(a=130, c=20)]
    compared = mp.compare_query_report_sets(before, after)
    assert [(g.name, g.presence, g.before_runs, g.after_runs, g.delta_median_phase_cycles)
            for g in compared.groups] == [("a", mp.Presence.Both, 3, 2, 30),
                                          ("c", mp.Presence.After, 0, 1, 20),
                                          ("b", mp.Presence.Before, 2, 0, -10)]
    a, c, b = compared.groups
    assert (a.before_minimum_phase_cycles, a.before_median_phase_cycles,
            a.before_maximum_phase_cycles) == (90, 100, 120)
    assert (a.after_minimum_work_cycles, a.after_median_work_cycles,
            a.after_maximum_work_cycles) == (260, 260, 300)
    assert a.median_phase_change == pytest.approx(0.3)
    assert (c.before_median_phase_cycles, c.median_phase_change) == (None, None)
    assert (compared.before_runs, compared.after_runs,
            compared.after_median_profile_span_cycles) == (3, 2, 200)
    assert [mp.exceeds_threshold(group, 5, compared.after_median_profile_span_cycles)
            for group in compared.groups] == [True, True, False]
    frame = compared.groups_frame()
    assert_frame_holds(frame, compared.groups)
    assert list(frame["presence"]) == ["both", "after", "before"]
    assert list(frame["before_runs"]) == [3, 0, 2]


def test_one_run_per_set_compares_as_two_runs():
    before, after = mp.query(small_profile()), mp.query(small_profile(), kind="compute")
    pair = mp.compare_query_reports(before, after)
    sets = mp.compare_query_report_sets([before], (r for r in [after]))
    assert [g.name for g in sets.groups] == [g.name for g in pair.groups]
    for one, other in zip(sets.groups, pair.groups):
        assert (one.presence, one.before_median_phase_cycles, one.after_median_work_cycles,
                one.delta_median_phase_cycles, one.median_phase_change) == (
            other.presence, other.before_phase_cycles, other.after_work_cycles,
            other.delta_phase_cycles, other.phase_change)
        for percent in [0, 5, 50]:
            assert mp.exceeds_threshold(one, percent, 80) == mp.exceeds_threshold(other, percent, 80)


def test_sets_of_runs_check_their_arguments():
    assert mp.compare_query_report_sets([], []) == mp.QueryReportSetComparison()
    with pytest.raises(TypeError, match=r"before: expected a list"):
        mp.compare_query_report_sets(report(a=1), [])
    with pytest.raises(TypeError, match=r"after\[1\]: expected QueryReport"):
        mp.compare_query_report_sets([], [report(a=1), small_profile()])
    with pytest.raises(TypeError, match="percent"):
        mp.exceeds_threshold(mp.GroupSetComparison(), "10", 0)
