"""The columnar profile file from Python: load_profile reads both formats, open_profile maps a
columnar file and hands out its columns as numpy arrays over the mapping."""

import gc
import os

import numpy as np
import pandas as pd
import pytest

import mosa_profile as mp
from conftest import random_profile, small_profile


@pytest.mark.parametrize("make", [small_profile, lambda: random_profile(5, tiles=6, samples=50),
                                  mp.ProfileReport])
def test_load_profile_reads_both_formats_alike(tmp_path, make):
    profile = make()
    mp.save_profile(profile, tmp_path / "run.json")
    mp.save_profile(profile, tmp_path / "run.mosa")
    assert (tmp_path / "run.mosa").read_bytes().startswith(b"\x89MOSA\r\n\x1a")
    assert mp.load_profile(tmp_path / "run.mosa") == profile
    # Told by the first bytes, never by the name.
    os.rename(tmp_path / "run.mosa", tmp_path / "columns.json")
    assert mp.load_profile(tmp_path / "columns.json") == profile
    assert mp.open_profile(tmp_path / "columns.json").report() == profile
    assert mp.open_profile(tmp_path / "run.json").report() == profile


@pytest.mark.parametrize("time_line", ["modular", "unwrapped"])
def test_samples_frame_of_the_columns_equals_that_of_the_records(tmp_path, time_line):
    profile = random_profile(3, tiles=5, samples=80)
    profile.tiles[1].samples[3].step.kernel = ""
    profile.tiles.append(mp.TileProfile(physical_tile=99))
    mp.save_profile(profile, tmp_path / "run.mosa")
    opened = mp.open_profile(tmp_path / "run.mosa")
    frame = opened.samples_frame(time_line=time_line)
    pd.testing.assert_frame_equal(frame, mp.samples_frame(profile, time_line=time_line))
    for name in ["kind", "kernel", "operation"]:
        assert frame[name].dtype == "category"
    assert frame["offset"].dtype == np.uint64


def test_columns_are_read_only_arrays_over_the_file(tmp_path):
    profile = small_profile()
    mp.save_profile(profile, tmp_path / "run.mosa")
    opened = mp.open_profile(tmp_path / "run.mosa")
    assert opened.columnar and opened.file_bytes == (tmp_path / "run.mosa").stat().st_size
    assert (opened.tile_count, opened.sample_count, opened.clock_hz) == (3, 7, 1_000_000_000)
    columns = opened.columns
    starts = columns["sample_start_cycle"]
    assert starts.dtype == np.uint32 and not starts.flags.writeable
    assert list(starts) == [s.start_cycle for t in profile.tiles for s in t.samples]
    assert list(columns["tile_sample_offsets"]) == [0, 4, 7, 7]
    # Every step of this profile differs from the others in some field but its activities.
    assert opened.step_count == 7
    kernels = {opened.text(int(t)) for t in columns["step_kernel"]}
    assert kernels == {"", "gemm", "add"}
    with pytest.raises(ValueError):
        starts[0] = 1
    with pytest.raises(IndexError):
        opened.text(10_000)


def test_arrays_keep_the_mapping_alive(tmp_path):
    mp.save_profile(small_profile(), tmp_path / "run.mosa")
    opened = mp.open_profile(tmp_path / "run.mosa")
    durations = opened.columns["sample_end_cycle"]
    frame = opened.samples_frame()
    del opened
    gc.collect()
    (tmp_path / "run.mosa").unlink()
    assert list(durations) == [s.end_cycle for t in small_profile().tiles for s in t.samples]
    assert list(frame["end_cycle"]) == list(durations)


def test_a_damaged_columnar_file_raises_the_command_line_message(tmp_path):
    mp.save_profile(small_profile(), tmp_path / "run.mosa")
    data = bytearray((tmp_path / "run.mosa").read_bytes())
    data[8] = 2
    (tmp_path / "bad.mosa").write_bytes(bytes(data))
    for read in [mp.load_profile, mp.open_profile]:
        with pytest.raises(mp.ProfileFileError) as raised:
            read(tmp_path / "bad.mosa")
        assert str(raised.value) == f"{tmp_path / 'bad.mosa'}: header at byte 8: version 2, expected 1"
