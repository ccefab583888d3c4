"""The README's Python example, run as it stands on two saved profiles."""

import re
from pathlib import Path

import mosa_profile as mp
from conftest import random_profile

README = Path(__file__).resolve().parents[2] / "README.md"


def readme_example():
    section = README.read_text().split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return re.search(r"```python\n(.*?)```", section, re.DOTALL).group(1)


def test_the_readme_example_runs(tmp_path, monkeypatch):
    first, second = random_profile(1), random_profile(2)
    mp.save_profile(first, tmp_path / "run-1.json.gz")
    mp.save_profile(second, tmp_path / "run-2.json.gz")
    monkeypatch.chdir(tmp_path)
    names = {}
    exec(readme_example(), names)  # noqa: S102

    expected = mp.query(first, kind="compute", limit=10)
    assert list(names["top"]["name"]) == [group.name for group in expected.groups]
    assert list(names["top"]["phase_cycles"]) == [group.phase_cycles for group in expected.groups]
    assert 0 < len(names["top"]) <= 10
    assert set(names["longest"]["kernel"]) == {expected.groups[0].name}
    assert len(names["widest"]) == 3
    assert list(names["widest"]["arrival_spread_cycles"]) == sorted(
        (b.arrival_spread_cycles for b in mp.exchange_boundaries(first)), reverse=True)[:3]
    database = mp.calibrate_profiles([first, second], "ipu-m2000", "2026-12-12")
    assert names["database"] == database
    assert names["costs"].equals(database.measurements_frame())
    assert names["per_tile"].sum() == sum(mp.duration(s) for t in first.tiles for s in t.samples)
