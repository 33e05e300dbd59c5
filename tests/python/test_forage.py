"""colonysim.Forage against the forage program: the screen of the same population typed, the
passes its --ticks counts, checkpoints both ways, and its refusals."""

import numpy as np
import pytest

import colonysim
from conftest import read_png_indices, refusal, run_program


def program_run(tmp_path, population, seed, passes, *more):
    return run_program("forage", "--seed", seed, "--ticks", passes, "--snapshot",
                       tmp_path / "end.png", *more, stdin=f"{population}\n".encode())


# (population, seed, passes): the suggested size; one large enough to be built and destroyed
# every pass; one whose low 16 bits are a small population; none at all.
RUNS = [(300, 3, 150), (5000, 2, 4), (65537, 4, 60), (0, 1, 10)]


@pytest.mark.parametrize("population,seed,passes", RUNS)
def test_the_screen_is_the_programs(tmp_path, population, seed, passes):
    program_run(tmp_path, population, seed, passes)
    run = colonysim.Forage(population, seed=seed)
    run.step(passes)
    assert run.population == np.int16(np.int64(population).astype(np.int16))
    stepped = population < 3100 or population % 65536 < 3100
    assert (run.passes, run.builds) == ((passes, 0) if stepped else (0, passes))
    run.finish()
    assert np.array_equal(run.screen(), read_png_indices(tmp_path / "end.png"))
    # The same picture as the program's; the program's also names its own run in text chunks.
    run.to_png(tmp_path / "again.png")
    assert np.array_equal(read_png_indices(tmp_path / "again.png"),
                          read_png_indices(tmp_path / "end.png"))


def test_checkpoints_both_ways(tmp_path):
    program_run(tmp_path, 400, 5, 120, "--checkpoint", tmp_path / "p.ck")
    straight = colonysim.Forage(400, seed=5)
    straight.step(120)
    loaded = colonysim.Forage.load(tmp_path / "p.ck")
    assert np.array_equal(loaded.screen(), straight.screen())
    straight.save(tmp_path / "m.ck")
    run_program("forage", "--resume", tmp_path / "m.ck", "--ticks", 200, "--snapshot",
                tmp_path / "end.png")
    for run in (straight, loaded):
        run.step(80)
        assert run.passes == 200
        run.finish()
        assert np.array_equal(run.screen(), read_png_indices(tmp_path / "end.png"))


def test_inspecting_every_point_finds_every_ant():
    run = colonysim.Forage(250, seed=6)
    run.step()
    screen = run.screen()
    found = 0
    for y, x in np.ndindex(screen.shape):
        for ant in run.inspect(x, y):
            assert ant["kind"] == "forager" and set(ant["target"]) == {"x", "y"}
            found += 1
    assert found == 250


def test_after_finish_no_pass_follows():
    run = colonysim.Forage(20, seed=1)
    run.step(3)
    free = run.finish()
    assert free > 0
    for call in (run.step, run.finish, lambda: run.save("x.ck")):
        with pytest.raises(RuntimeError, match="the run has finished"):
            call()
    assert run.screen().shape == (480, 640)


def test_a_heap_too_small_for_the_population(tmp_path):
    done = run_program("forage", "--heap-kib", 16, "--ticks", 5, stdin=b"3000\n", check=False)
    run = colonysim.Forage(3000, seed=1, heap_kib=16)
    with pytest.raises(colonysim.HeapOverflow) as overflow:
        run.step(5)
    assert (str(overflow.value), overflow.value.exit_code) == (refusal(done), done.returncode)
    with pytest.raises(RuntimeError, match="the run ended: Runtime error 203"):
        run.step()


def test_a_population_the_program_cannot_read():
    done = run_program("forage", "--ticks", 5, stdin=b"2147483648\n", check=False)
    with pytest.raises(ValueError) as refused:
        colonysim.Forage(2**31)
    assert (str(refused.value), refused.value.exit_code) == (refusal(done), done.returncode)
    assert refused.value.exit_code == 106
    with pytest.raises(TypeError, match="population: an integer is needed, not str"):
        colonysim.Forage("300")
