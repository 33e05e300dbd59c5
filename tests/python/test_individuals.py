"""The individuals as a table: every one the inspector shows, at its point, with its fields,
in the order the run steps them."""

import numpy as np
import pandas as pd
import pytest

import colonysim

FIELDS = ["id", "age", "life_span", "mature_age", "gestation_count", "gestation", "mated", "fed"]


def as_inspected(row):
    """A row of individuals() as inspect() gives the individual."""
    d = {"kind": row.kind, **{f: getattr(row, f) for f in FIELDS},
         "target": {"x": row.target_x, "y": row.target_y},
         "home": None if pd.isna(row.home_x) else {"x": row.home_x, "y": row.home_y}}
    return {k: (v.item() if isinstance(v, np.generic) else v) for k, v in d.items()}


@pytest.mark.parametrize("seed,ticks", [(2, 0), (2, 900), (3, 2500), (4, 1)])
def test_the_table_is_what_inspect_shows_at_every_point(seed, ticks):
    sim = colonysim.Simulation(seed=seed)
    sim.step(ticks)
    table = sim.individuals()
    assert list(table.columns) == ["kind", "id", "x", "y", "age", "life_span", "mature_age",
                                   "gestation_count", "gestation", "mated", "fed", "target_x",
                                   "target_y", "home_x", "home_y"]
    assert table.index.names == ["list", "place"]
    assert str(table.home_x.dtype) == "Int64" and table.mated.dtype == bool
    alive = sim.counts()
    if ticks > 0:
        assert len(table) == alive["total_alive"]
        assert (table.kind.value_counts()[["bug", "cub", "slave", "hunter"]].tolist()
                == [alive["bugs"], alive["cubs"], alive["slaves"], alive["hunters"]])
    else:
        assert len(table) == 120  # counted by the first tick's census
    for (x, y), here in table.groupby(["x", "y"], sort=False):
        assert [as_inspected(r) for r in here.itertuples()] == sim.inspect(x, y), (x, y)
    # Prey first, then hunters, each list's places 0, 1, ...
    lists = table.index.get_level_values("list")
    assert (lists == "prey").sum() == (table.kind != "hunter").sum()
    assert list(lists) == sorted(lists, key=["prey", "hunters"].index)
    for name in ("prey", "hunters"):
        places = table.index.get_level_values("place")[lists == name]
        assert list(places) == list(range(len(places)))
    assert table.home_x.isna().tolist() == (table.kind != "bug").tolist()


def test_the_ants_are_what_inspect_shows():
    forage = colonysim.Forage(400, seed=5)
    assert forage.ants().empty  # built on the first pass
    forage.step(60)
    ants = forage.ants()
    assert len(ants) == 400 and ants.index.name == "place"
    assert list(ants.index) == list(range(400))
    assert list(ants.columns) == ["kind", "x", "y", "target_x", "target_y"]
    for (x, y), here in ants.groupby(["x", "y"], sort=False):
        assert [{"kind": "forager", "target": {"x": int(r.target_x), "y": int(r.target_y)}}
                for r in here.itertuples()] == forage.inspect(x, y)
    forage.finish()
    assert forage.ants().empty
