"""Analyses release the GIL: several Python threads analyse shared profiles at once and get what
one thread gets."""

from concurrent.futures import ThreadPoolExecutor

import mosa_profile as mp
from conftest import random_profile

QUERIES = [{}, {"group_by": "phase", "sort_by": "work-cycles"}, {"group_by": "tile", "limit": 5},
           {"kind": "compute", "sample_limit": 20}, {"group_by": "metadata", "metadata_key": "block"},
           {"at_offset": 5_000, "shared_clock": True}]


def analyse(profile, options):
    return (mp.query(profile, **options), list(mp.exchange_boundaries(profile)),
            mp.exchange_activity_summary(profile))


def test_threads_answer_like_one_thread():
    profiles = [random_profile(seed) for seed in range(3)]
    work = [(profile, options) for profile in profiles for options in QUERIES] * 3
    alone = [analyse(profile, options) for profile, options in work]
    with ThreadPoolExecutor(max_workers=6) as pool:
        together = list(pool.map(lambda job: analyse(*job), work))
        databases = list(pool.map(lambda _: mp.calibrate_profiles(profiles, "t", "b"), range(4)))
        frames = list(pool.map(lambda p: mp.samples_frame(p, time_line="unwrapped"), profiles * 2))
    assert together == alone
    assert all(database == mp.calibrate_profiles(profiles, "t", "b") for database in databases)
    for profile, frame in zip(profiles * 2, frames):
        assert frame.equals(mp.samples_frame(profile, time_line="unwrapped"))
