"""A small profile that touches every analysis: two tiles whose counters wrap during the first
exchange, a tile without samples, compute steps with work estimates and merged invocations, an
exchange step with activity intervals, a synchronization and an idle period."""

import math
import random

import pandas as pd
import pytest

import mosa_profile as mp


def metadata(**pairs):
    return [mp.ProfileMetadata(name=name, value=value) for name, value in pairs.items()]


def sample(kind, start, end, phase=0, epoch=0, kernel="", operation="", **step):
    return mp.CycleSample(
        step=mp.ProfileStep(kind=kind, phase=phase, epoch=epoch, kernel=kernel,
                            operation=operation, **step),
        start_cycle=start, end_cycle=end)


def small_profile():
    activities = [
        mp.ProfileExchangeActivity(kind="send", start_cycle=2, end_cycle=6, fanout=1),
        mp.ProfileExchangeActivity(kind="receive", start_cycle=4, end_cycle=8, paired=True),
        mp.ProfileExchangeActivity(kind="partner-busy", start_cycle=7, end_cycle=9),
    ]
    tile4 = [
        sample("Exchange", 4294967290, 10, phase=1, operation="exchange 1",
               exchange_activities=activities, exchange_event_cycles=12),
        sample("Compute", 10, 60, phase=2, kernel="gemm", operation="matmul",
               metadata=metadata(usefulCycles="30", physicalWorkCycles="40", block="a")),
        sample("Compute", 60, 75, phase=2, epoch=1, kernel="add", operation="vector add",
               metadata=metadata(invocations="2", uniformInvocations="true", block="b")),
        sample("Idle", 75, 80, operation="idle"),
    ]
    tile9 = [
        sample("Exchange", 4294967295, 20, phase=1, operation="exchange 1"),
        sample("Compute", 20, 50, phase=2, kernel="gemm", operation="matmul",
               metadata=metadata(block="a")),
        sample("Synchronization", 50, 90, phase=3, operation="sync"),
    ]
    return mp.ProfileReport(clock_hz=1_000_000_000, tiles=[
        mp.TileProfile(physical_tile=4, samples=tile4),
        mp.TileProfile(physical_tile=9, samples=tile9),
        mp.TileProfile(physical_tile=11),
    ])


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


@pytest.fixture
def profile():
    return small_profile()


def flattened(record, prefix=""):
    """The columns of one record as the frames spell them: nested records inlined, a map as
    FIELD.KEY, a metadata list as metadata.NAME (first value), enumerations as texts."""
    row = {}
    for field in record._fields:
        value = getattr(record, field)
        if hasattr(value, "_fields"):
            row.update(flattened(value))
        elif isinstance(value, dict):
            row.update({f"{field}.{key}": item for key, item in value.items()})
        elif hasattr(type(value), "__members__"):
            row[field] = value.text
        elif isinstance(value, mp.MetadataEntryList):
            for entry in value:
                row.setdefault(f"{field}.{entry.name}", entry.value)
        else:
            row[field] = value
    return row


def assert_frame_holds(frame, records):
    rows = [flattened(record) for record in records]
    columns = set().union(*rows) if rows else set()
    assert columns <= set(frame.columns)
    assert len(frame) == len(rows)
    for index, row in enumerate(rows):
        for column in frame.columns:
            actual = frame[column].iloc[index]
            if column not in row or row[column] is None:
                assert pd.isna(actual), (index, column)
            elif isinstance(row[column], float):
                assert actual == row[column] or (math.isnan(actual) and math.isnan(row[column]))
            else:
                assert actual == row[column], (index, column)
