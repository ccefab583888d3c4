import gzip
import os
import subprocess

import pytest

import mosa_profile as mp
from conftest import random_profile, small_profile

PROFILES = [small_profile, lambda: random_profile(5, tiles=4, samples=40), mp.ProfileReport,
            lambda: mp.ProfileReport(clock_hz=2**64 - 1, tiles=[mp.TileProfile(
                physical_tile=2**32 - 1, samples=[mp.CycleSample(step=mp.ProfileStep(
                    kernel="\u00e9\x00\"\\", metadata=[mp.ProfileMetadata(name="", value="")]),
                    start_cycle=2**32 - 1)])])]


@pytest.mark.parametrize("name", ["run.json", "run.json.gz"])
@pytest.mark.parametrize("make", PROFILES)
def test_profiles_round_trip_through_files(tmp_path, name, make):
    profile = make()
    mp.save_profile(profile, tmp_path / name)
    assert mp.load_profile(tmp_path / name) == profile
    assert mp.load_profile(str(tmp_path / name)) == profile
    if name.endswith(".gz"):
        assert gzip.decompress((tmp_path / name).read_bytes()).startswith(b"{")


def test_calibration_databases_round_trip_through_the_command_line_json(tmp_path):
    database = mp.calibrate_profiles([random_profile(2), random_profile(3)], "ipu", "b\u00e9")
    mp.save_calibration(database, tmp_path / "db.json")
    assert mp.load_calibration(tmp_path / "db.json") == database
    assert (tmp_path / "db.json").read_text().strip() == mp.to_json(database)


def test_result_records_as_the_command_line_json(profile):
    assert mp.to_json(mp.query(profile, limit=1)).startswith('{"clock_hz":1000000000,')
    assert mp.to_json(mp.exchange_boundaries(profile)).startswith('[{"epoch":0,"phase":1,')
    assert '"phase_boundary_cycles":9' in mp.to_json(mp.exchange_activity_summary(profile))


HEADER = '{"format": "mosa-profile", "version": 1, '
BAD_FILES = [
    ("kind.json", HEADER + '"tiles": [{"samples": [{"step": {"kind": "compute"}}]}]}',
     'kind.json:1:83: tiles[0].samples[0].step.kind: expected "Exchange", "Compute", '
     '"Synchronization" or "Idle", found "compute"'),
    ("member.json", HEADER + '"tiles": [{"sampels": []}]}',
     "member.json:1:53: tiles[0].sampels: expected"),
    ("negative.json", HEADER + '"clock_hz": -1}', "negative.json:1:54: clock_hz: expected an "
     "integer from 0 to 18446744073709551615, found -1"),
    ("truncated.json", HEADER + '"tiles": [', "truncated.json:1:"),
    ("format.json", '{"version": 1}', "format.json:"),
]


@pytest.mark.parametrize("name, text, message", BAD_FILES)
def test_a_bad_file_raises_the_command_line_message(tmp_path, name, text, message):
    path = tmp_path / name
    path.write_text(text)
    with pytest.raises(mp.ProfileFileError) as raised:
        mp.load_profile(path)
    assert str(raised.value).startswith(str(tmp_path / message))
    assert "\n" not in str(raised.value)
    command = os.environ.get("MOSA_PROFILE_COMMAND")
    if command:
        run = subprocess.run([command, "info", str(path)], capture_output=True, text=True)
        assert run.returncode == 1
        assert str(raised.value) in run.stderr


def test_file_faults_that_are_not_parse_errors(tmp_path):
    with pytest.raises(mp.ProfileFileError, match="missing.json"):
        mp.load_profile(tmp_path / "missing.json")
    (tmp_path / "bad.json.gz").write_bytes(b"\x1f\x8b\x08not gzip")
    with pytest.raises(mp.ProfileFileError, match="bad.json.gz"):
        mp.load_profile(tmp_path / "bad.json.gz")
    with pytest.raises(mp.ProfileFileError):
        mp.save_profile(small_profile(), tmp_path / "no such folder" / "run.json")
    assert not (tmp_path / "no such folder").exists()
    with pytest.raises(mp.ProfileFileError, match="schema_version"):
        (tmp_path / "db.json").write_text(mp.to_json(mp.CalibrationDatabase()).replace(
            '"schema_version":1', '"schema_version":2'))
        mp.load_calibration(tmp_path / "db.json")
    with pytest.raises(TypeError):
        mp.load_profile(3)


def test_wait_states_and_comparisons_as_the_command_line_json(profile):
    assert mp.to_json(mp.wait_states(profile)).startswith('{"barriers":[')
    report = mp.query(profile)
    assert '"groups":[' in mp.to_json(mp.compare_query_reports(report, report))
    database = mp.calibrate_profiles([profile], "t", "b")
    assert '"target_matches":true' in mp.to_json(mp.compare_calibrations(database, database))
