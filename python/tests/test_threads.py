"""Analyses release the GIL: several Python threads analyse shared profiles at once and get what
one thread gets."""

import random
from concurrent.futures import ThreadPoolExecutor

import mosa_profile as mp
from conftest import metadata, sample

QUERIES = [{}, {"group_by": "phase", "sort_by": "work-cycles"}, {"group_by": "tile", "limit": 5},
           {"kind": "compute", "sample_limit": 20}, {"group_by": "metadata", "metadata_key": "block"},
           {"at_offset": 5_000, "shared_clock": True}]


def random_profile(seed, tiles=24, samples=300):
    rng = random.Random(seed)
    kinds = ["Exchange", "Compute", "Synchronization", "Idle"]
    report = mp.ProfileReport(clock_hz=1_330_000_000)
    for tile in range(tiles):
        cycle = 2**32 - rng.randrange(1, 20_000)
        row = []
        for index in range(samples):
            length = rng.randrange(1, 400)
            kind = kinds[index % 4]
            row.append(sample(kind, cycle % 2**32, (cycle + length) % 2**32, phase=index % 4,
                              epoch=index // 4, kernel=f"k{rng.randrange(8)}" if kind == "Compute"
                              else "", exchange_event_cycles=300 if kind == "Exchange" else 0,
                              metadata=metadata(block=str(rng.randrange(3)))))
            cycle += length
        report.tiles.append(mp.TileProfile(physical_tile=tile, samples=row))
    return report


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
