"""Calibration partials: per key the values with their counts, merged in any tree and order, and
finished into the database that calibrate_profiles gives over all the profiles at once."""

import random

import pytest

import mosa_profile as mp
from conftest import random_profile, small_profile
from test_columnar_analyses import exchanging_profile


def test_the_partial_of_the_small_profile(profile):
    assert mp.calibration_partial(profile) == mp.CalibrationPartial(
        profiles=1, clock_hz=1_000_000_000, clocks_differ=False, keys=[
            mp.CalibrationKeyValues(key=mp.CalibrationKey(kernel="add", dimensions={"block": "b"}),
                                    values=[mp.CalibrationValueCount(cycles=8, count=1)]),
            mp.CalibrationKeyValues(key=mp.CalibrationKey(kernel="gemm", dimensions={"block": "a"}),
                                    values=[mp.CalibrationValueCount(cycles=30, count=1),
                                            mp.CalibrationValueCount(cycles=50, count=1)])])
    twice = mp.merged_calibration(mp.calibration_partial(profile), mp.calibration_partial(profile))
    assert (twice.profiles, [value.count for value in twice.keys[1].values]) == (2, [2, 2])


def merged_in_a_random_tree(partials, rng):
    """Merges random neighbours until one partial is left: every tree shape is reachable."""
    partials = list(partials)
    while len(partials) > 1:
        index = rng.randrange(len(partials) - 1)
        left, right = partials[index], partials[index + 1]
        if rng.random() < 0.5:
            left, right = right, left
        partials[index:index + 2] = [mp.merged_calibration(left, right)]
    return partials[0]


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_any_merge_tree_finishes_into_the_database_of_all_profiles(seed, tmp_path):
    rng = random.Random(seed)
    profiles = [exchanging_profile(seed * 10 + index) if index % 2 else
                random_profile(seed * 10 + index, tiles=3, samples=60)
                for index in range(rng.randrange(1, 9))]
    for profile in profiles:
        profile.clock_hz = 1_330_000_000
    expected = mp.calibrate_profiles(profiles, "ipu", "b7")
    assert expected.measurements
    # Half of the profiles are read in place from columnar files.
    sources = []
    for index, profile in enumerate(profiles):
        if rng.random() < 0.5:
            mp.save_profile(profile, tmp_path / f"run{index}.mosa")
            sources.append(mp.open_profile(tmp_path / f"run{index}.mosa"))
        else:
            sources.append(profile)
    partials = [mp.calibration_partial(source) for source in sources]
    rng.shuffle(partials)
    merged = merged_in_a_random_tree(partials, rng)
    assert merged.profiles == len(profiles)
    assert merged == merged_in_a_random_tree(reversed(partials), rng)
    assert mp.calibration_database(merged, "ipu", "b7") == expected
    assert mp.calibration_database(merged, target="x", build_id="y").target == "x"


def test_finishing_raises_the_errors_of_calibrate_profiles(profile):
    other_clock = small_profile()
    other_clock.clock_hz = 5
    cases = [
        (mp.CalibrationPartial(), [], "at least one profile is required"),
        (mp.merged_calibration(mp.calibration_partial(profile),
                               mp.calibration_partial(other_clock)),
         [profile, other_clock], "profile clock frequencies differ"),
    ]
    for partial, profiles, message in cases:
        with pytest.raises(mp.CalibrationError) as finished:
            mp.calibration_database(partial, "t", "b")
        with pytest.raises(mp.CalibrationError) as calibrated:
            mp.calibrate_profiles(profiles, "t", "b")
        assert str(finished.value) == str(calibrated.value) == message


def test_arguments_are_checked(profile):
    with pytest.raises(TypeError, match="profile: expected ProfileReport or ColumnarProfile"):
        mp.calibration_partial([profile])
    with pytest.raises(TypeError):
        mp.merged_calibration(mp.calibration_partial(profile), profile)
    with pytest.raises(TypeError):
        mp.calibration_database(mp.calibration_partial(profile), 1, "b")
