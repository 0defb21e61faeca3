"""The package against the programs: korlix.read, summary, observe and series give, cell for cell,
what korlix-table and korlix write for the same files; failures raise with the programs' messages."""
import errno
import io
import json
import os
import select
import signal
import subprocess
import sys
import textwrap
import warnings
import threading
import time

import numpy as np
import pandas as pd
import pytest

import korlix
from conftest import KORLIX_TABLE, large_transient, run_korlix, run_table, write_transient


def cells(frame_values):
    """Values as the tables write them: six decimals, empty for none."""
    return ["" if np.isnan(v) else f"{v:.6f}" for v in frame_values]


def program_csv(*arguments):
    return pd.read_csv(io.BytesIO(run_table(*arguments).stdout), dtype=str, keep_default_na=False)


READ_CASES = [
    (["POTE:3", "W7=POTE:7", "KONZ:1..12"], {}, []),
    (["POTE:1,5,12", "KONZ:2"], {"labels": "full"}, ["--labels", "full"]),
    (["POTE:1..12"], {"time_from": "1", "time_to": "3.5"}, ["--from", "1", "--to", "3.5"]),
    (["POTE:2", "KONZ:2"], {"start": "2026-05-01", "time_from": "2026-05-02"},
     ["--start", "2026-05-01", "--from", "2026-05-02"]),
]


@pytest.mark.parametrize("seed", range(1, 9))
@pytest.mark.parametrize("series, settings, options", READ_CASES)
def test_read_is_the_table(folder, seed, series, settings, options):
    source, _ = write_transient(folder, seed)
    wide = korlix.read(source, series, **settings)
    table = program_csv(source, *series, *options)
    assert list(wide.columns) == list(table.columns[1:])
    for name in wide.columns:
        assert cells(wide[name]) == list(table[name]), name
    # By (label, time), as before 1.1, on request: the same values, the labels the table's.
    by_label = korlix.read(source, series, index="label_time", **settings)
    assert list(by_label.index.get_level_values("label")) == list(table["label"])
    assert by_label.index.get_level_values("time").equals(wide.index)
    pd.testing.assert_frame_equal(by_label.reset_index(drop=True), wide.reset_index(drop=True))
    long = korlix.read(source, series, form="long", **settings)
    listed = program_csv(source, *series, *options, "--format", "long")
    assert list(long["label"].astype(str)) == list(listed["label"])
    assert list(long["series"].astype(str)) == list(listed["series"])
    assert list(long["type"].astype(str)) == list(listed["type"])
    assert [str(n) for n in long["no"]] == list(listed["no"])
    assert cells(long["value"]) == list(listed["value"])


def test_messages_name_the_packages_keywords(folder):
    source, _ = write_transient(folder, 1, dates=False)
    cases = [
        (lambda: korlix.read(source, "POTE:1", unit="h"), korlix.Error, "unit= goes with start=$"),
        (lambda: korlix.read(source, "POTE:1", time_from=3, time_to=1), korlix.Error, "time_from=3 lies after time_to=1"),
        (lambda: korlix.read(source, "POTE:99", strict=True), korlix.NoData, r"\(strict=True\)"),
        (lambda: korlix.observe(source, pd.DataFrame({"series": ["POTE:1"], "time": ["99"]})), korlix.NoData,
         "beyond extrapolate=\\): .*; missing= writes a value in its place, allow_missing=True leaves it empty"),
    ]
    for call, error, message in cases:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", korlix.KorlixWarning)
            with pytest.raises(error, match=message):
                call()


def test_steps_are_every_pair_of_the_file_without_its_values(folder):
    source = folder / "steps.trn"
    source.write_text("h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1.0\nPOTE\n     1      10.0\n"
                      "DATUM\n2026-05-01 06:30\nZEIT\n2.5\nPOTE\n     1      11.0\n     2      12.0\n"
                      "ZEIT\nsoon\n")
    found = korlix.steps(source)
    assert list(found["label"]) == ["1.000000", "2026-05-01", "2.500000", ""]
    assert list(found["dated"]) == [False, True, False, False]
    assert list(found["line"]) == ["1.000000", "2026-05-01 06:30", "2.500000", ""]
    assert found["time"].isna().tolist() == [False, True, False, True]  # model times: the date has none without start
    assert found["model_time"].tolist()[0] == 1.0 and np.isnan(found["model_time"].tolist()[1])
    assert found["calendar_time"].isna().tolist() == [True, False, True, True]
    placed = korlix.steps(source, start="2026-05-01", unit="h", labels="full")
    assert placed["model_time"].tolist()[:3] == [1.0, 6.5, 2.5]
    assert placed["calendar_time"][:3].equals(placed["time"][:3])
    assert list(placed["label"])[1] == "2026-05-01 06:30"
    assert [str(t) for t in placed["time"][:3]] == ["2026-05-01 01:00:00", "2026-05-01 06:30:00",
                                                    "2026-05-01 02:30:00"]
    # The rows of a read are the steps that hold records, with the same labels and times.
    read = korlix.read(source, "POTE:1", start="2026-05-01", unit="h", index="label_time")
    held = placed[placed["label"].isin(["1.000000", "2.500000"])]
    assert list(read.index.get_level_values("time")) == list(held["time"])


@pytest.mark.parametrize("seed", range(1, 5))
def test_warnings_are_the_programs_in_the_packages_words(folder, seed):
    source, dated = write_transient(folder, seed)
    window = ["--from", "1"]  # against dates too: the message then names start=
    done = run_table(source, "POTE:1", "POTE:99", "KONZ:3", *window, "-o", os.devnull)
    said = [line[len("korlix-table: "):] for line in done.stderr.decode().splitlines()
            if line.startswith("korlix-table: ")]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korlix.KorlixWarning)
        frame = korlix.read(source, ["POTE:1", "POTE:99", "KONZ:3"], time_from=window[1])
    assert said and frame.attrs["warnings"] == [korlix._in_python_words(line) for line in said]
    assert not any("--" in text for text in frame.attrs["warnings"])


def test_every_node_by_its_number_and_one_step_of_them(folder):
    source = folder / "scattered.trn"
    source.write_text("h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1\nPOTE\n     9      10.0   700      11.0    13      12.0\n"
                      "KONZ\n     5       0.5\nZEIT\n2.5\nPOTE\n    13       1.0     9       2.0\n    42       3.0\n")
    every = korlix.read(source, "POTE:*", columns="no")
    assert list(every.columns) == [9, 13, 42, 700] and every.columns.name == "POTE"
    assert list(every.index) == [1.0, 2.5] and every.index.name == "time"
    named = korlix.read(source, "POTE:9,13,42,700")
    np.testing.assert_array_equal(every.to_numpy(), named.to_numpy())
    step = korlix.read(source, "POTE:*", columns="no", at=2.5)
    assert step.name == 2.5 and list(step.index) == [9, 13, 42, 700]
    np.testing.assert_array_equal(step.to_numpy(), every.loc[2.5].to_numpy())
    refusals = [
        (lambda: korlix.read(source, ["POTE:*", "KONZ:*"], columns="no"), korlix.Error, "one data type"),
        (lambda: korlix.read(source, "POTE:*", at=2.5, form="long"), korlix.Error, "at= reads one step"),
        (lambda: korlix.read(source, "POTE:*", at=7), korlix.NoData, "no step at 7"),
        (lambda: korlix.read(source, "POTE:*", index="label"), korlix.Error, "index takes"),
    ]
    for call, error, message in refusals:
        with pytest.raises(error, match=message):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", korlix.KorlixWarning)
                call()


def test_read_takes_numbers_as_arrays_and_times_as_dates(folder):
    source, _ = write_transient(folder, 3, dates=True)
    by_text = korlix.read(source, "POTE:1..12")
    by_array = korlix.read(source, [("POTE", np.arange(1, 13))])
    pd.testing.assert_frame_equal(by_text, by_array)
    times = by_text.index.get_level_values("time")
    assert times.dtype == "datetime64[ns]"
    assert by_text.attrs["time_axis"] == "calendar"
    labels = run_table(source, "POTE:1", "--labels", "full").stdout.decode().splitlines()[1:]
    assert [str(t) for t in times] == [line.split(",")[0] for line in labels]


def test_a_large_file_read_in_two_parts_is_the_table(folder):
    source = large_transient(folder / "large.trn", 72)
    series = ["POTE:7", "POTE:1000..1004"]
    wide = korlix.read(source, series)
    table = program_csv(source, *series)
    assert len(wide) == len(table)
    for name in wide.columns:
        assert cells(wide[name]) == list(table[name])


@pytest.mark.parametrize("seed", range(1, 7))
def test_series_is_korlixs(folder, seed):
    source, _ = write_transient(folder, seed)
    for number in (1, 7, 99):
        labels, values = korlix.series(source, "POTE", number)
        assert run_korlix(source, "POTE", number, folder / "out.csv").returncode == 0
        lines = (folder / "out.csv").read_text().splitlines()
        assert [f"{label},{cell}" for label, cell in zip(labels, cells(values))] == lines


@pytest.mark.parametrize("seed", range(1, 5))
def test_summary_is_the_list(folder, seed):
    source, _ = write_transient(folder, seed)
    found = korlix.summary(source)
    assert found == json.loads(run_table("--list=json", source).stdout)
    listed = program_csv("--list=csv", source)
    assert list(found.frame["type"]) == list(listed["type"])
    assert [str(n) for n in found.frame["blocks"]] == list(listed["blocks"])
    assert cells(found.frame["highest_value"]) == list(listed["highest_value"])


def observation_file(folder, seed, dated):
    rng = np.random.default_rng(seed)
    rows = ["name,series,time,observed,reference_time,reference_series,weight,group"]
    for i in range(5 + int(rng.integers(20))):
        node = int(rng.integers(1, 5))
        days = rng.integers(0, 40) / 8
        time_text = (pd.Timestamp("2026-05-01") + pd.Timedelta(days=days)).strftime("%Y-%m-%d %H:%M") if dated \
            else f"{days:g}"
        reference_time = reference_series = ""
        if rng.random() < 0.2:
            reference_time = "2026-05-01 06:00" if dated else "0.5"
        elif rng.random() < 0.2:
            reference_series = f"N{1 + int(rng.integers(4))}"
        name = "" if rng.random() < 0.3 else f"obs{i}"
        observed = "" if rng.random() < 0.1 else f"{rng.uniform(-500, 500):.2f}"
        weight = "" if rng.random() < 0.5 else f"{rng.integers(0, 4)}.5"
        group = "" if rng.random() < 0.5 else f"g{rng.integers(3)}"
        rows.append(",".join([name, f"N{node}", time_text, observed, reference_time, reference_series, weight, group]))
    path = folder / "obs.csv"
    path.write_text("\n".join(rows) + "\n")
    return path


SERIES = ["N1=POTE:1", "N2=POTE:2", "N3=POTE:3", "N4=POTE:4"]


@pytest.mark.parametrize("seed", range(1, 13))
def test_observe_is_the_observation_run(folder, seed):
    source, dated = write_transient(folder, seed)
    observations = observation_file(folder, seed, dated)
    done = run_table(source, *SERIES, "--observations", observations, "--fit", folder / "fit.csv",
                     "--observation-data", folder / "data.txt", "--extrapolate", "0.5", "--allow-missing",
                     check=False)
    try:
        found = korlix.observe(source, observations, SERIES, extrapolate=0.5, allow_missing=True, digits=6)
    except korlix.Error as error:
        assert done.returncode == 2 and str(error) in done.stderr.decode()
        return
    assert done.returncode == 0, done.stderr
    table = pd.read_csv(io.BytesIO(done.stdout), dtype=str, keep_default_na=False)
    for column in ("name", "series", "time"):
        assert list(found.table[column]) == list(table[column])
    assert cells(found.table["simulated"]) == list(table["simulated"])
    assert cells(found.table["residual"]) == list(table["residual"])
    fit = pd.read_csv(folder / "fit.csv", index_col="group")
    assert list(found.fit.index) == list(fit.index)
    assert np.allclose(found.fit.to_numpy(float), fit.to_numpy(float), rtol=1e-5, atol=1e-6, equal_nan=True)
    assert found.observation_data == (folder / "data.txt").read_text()
    # The observations as a DataFrame give what the file gives, also with a named index of its columns.
    frame = pd.read_csv(observations, dtype=str, keep_default_na=False)
    for given in (frame, frame.set_index(["series", "time"])):
        again = korlix.observe(source, given, SERIES, extrapolate=0.5, allow_missing=True, digits=6)
        pd.testing.assert_frame_equal(again.table[found.table.columns], found.table)
        pd.testing.assert_frame_equal(again.fit, found.fit)


def test_observe_fails_without_a_value_and_fits_what_its_table_holds(folder):
    # Node 1 holds a value six decimals write as 0.000000.
    source = folder / "small.trn"
    source.write_text("h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1.0\nPOTE\n     11.3275E-08     2       5.0\n"
                      "ZEIT\n2.0\nPOTE\n     11.3275E-08     2       7.0\n")
    observations = folder / "obs.csv"
    observations.write_text("name,series,time,observed\na,POTE:1,1.5,0.0\nb,POTE:2,1.5,6.5\nlate,POTE:2,9,7\n")
    with pytest.raises(korlix.NoData, match="1 observation has no simulated value .*: late"):
        korlix.observe(source, observations)
    done = run_table(source, "--observations", observations, check=False)
    assert done.returncode == 1
    kept = korlix.observe(source, observations, allow_missing=True)
    assert np.isnan(kept.table["simulated"].iloc[2])
    assert any("late; its cell is left empty" in w for w in kept.warnings)
    filled = korlix.observe(source, observations, missing=-999)
    assert filled.table["simulated"].iloc[2] == -999
    # The fit takes the values the table holds: every digit by default, six decimals with digits=6,
    # which says what it wrote as zero.
    assert kept.table["simulated"].iloc[0] == 1.3275e-08
    assert kept.fit.loc["all", "mae"] == pytest.approx((1.3275e-08 + 0.5) / 2, rel=1e-12)
    six = korlix.observe(source, observations, allow_missing=True, digits=6)
    assert six.table["simulated"].iloc[0] == 0
    assert six.fit.loc["all", "mae"] == 0.25
    assert any("written as 0.000000" in w for w in six.warnings)


ERROR_CASES = [
    (lambda f: korlix.read(f / "none.trn", "POTE:1"), FileNotFoundError, "cannot open the transient file"),
    (lambda f: korlix.read(f / "run1.trn", "POTE7"), korlix.Error, "has no ':' between its data type"),
    (lambda f: korlix.read(f / "run1.trn", "POTE:1", time_from="soon"), korlix.Error, "time_from= takes a model time"),
    (lambda f: korlix.read(f / "run1.trn", "POTE:1", form="tall"), korlix.Error, "form takes"),
    (lambda f: korlix.read(f / "run1.trn", "POTE:1", threads=0), korlix.Error,
     'threads= takes a number from 1 to 1024, not "0"'),
    (lambda f: korlix.observe(f / "run1.trn", f / "none.csv"), FileNotFoundError, "cannot read the observation file"),
    (lambda f: korlix.observe(f / "run1.trn", pd.DataFrame({"series": ["POTE:1"], "time": ["x"]})), korlix.Error,
     "line 2"),
    (lambda f: korlix.summary(f / "none.trn"), FileNotFoundError, "cannot open"),
    (lambda f: korlix.read(f / "run1.trn", "W7==POTE:7"), korlix.Error, "a data type cannot hold '='"),
    (lambda f: korlix.observe(f / "run1.trn", pd.DataFrame([["POTE:1", "1"]], columns=pd.MultiIndex.from_tuples(
        [("a", "series"), ("a", "time")]))), korlix.Error, "columns of more than one level"),
    # The exception is the system's error of what failed, whichever path exists: the observations
    # are read first.
    (lambda f: korlix.observe(f / "none.trn", f), IsADirectoryError, "cannot read the observation file"),
    (lambda f: korlix.read(f / ("x" * 300 + ".trn"), "POTE:1"), OSError, "File name too long"),
]


@pytest.mark.parametrize("call, error, message", ERROR_CASES)
def test_failures_raise_with_the_message(folder, call, error, message):
    write_transient(folder, 1)
    with pytest.raises(error, match=message) as raised:
        call(folder)
    if isinstance(raised.value, OSError) and raised.value.errno == errno.ENOENT:
        assert raised.value.filename.endswith("none.trn") or raised.value.filename.endswith("none.csv")


def test_progress_is_reported_and_stops_the_reading(folder):
    source = large_transient(folder / "large.trn", 40)
    seen = []
    korlix.read(source, "POTE:7", progress=lambda done, size: seen.append((done, size)))
    assert len(seen) >= 2 and seen[-1] == (os.path.getsize(source), os.path.getsize(source))
    with pytest.raises(korlix.Stopped, match="stopped"):
        korlix.read(source, "POTE:7", progress=lambda done, size: True)

    def failing(done, size):
        raise RuntimeError("the callback failed")
    with pytest.raises(RuntimeError, match="the callback failed"):
        korlix.summary(source, progress=failing)


def test_the_unraisable_hook_is_korlix_s_only_while_a_call_runs(folder):
    source = large_transient(folder / "large.trn", 8)
    before = sys.unraisablehook
    during = []
    korlix.read(source, "POTE:7", progress=lambda done, size: during.append(sys.unraisablehook))
    assert during and all(hook is not before for hook in during)
    assert sys.unraisablehook is before
    done = child("""
        import sys
        hook = sys.unraisablehook
        import korlix
        print(sys.unraisablehook is hook)
        """)
    assert done.stdout.read() == b"True\n", done.stderr.read()


def test_two_threads_read_two_files_as_one_does(folder):
    sources = [write_transient(folder, seed, steps=60, nodes=300)[0] for seed in (1, 2)]
    expected = [korlix.read(source, "POTE:1..300") for source in sources]
    got = [[], []]

    def reading(i):
        for _ in range(10):
            got[i].append(korlix.read(sources[i], "POTE:1..300"))
    threads = [threading.Thread(target=reading, args=(i,)) for i in (0, 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for i in (0, 1):
        assert len(got[i]) == 10
        for frame in got[i]:
            pd.testing.assert_frame_equal(frame, expected[i])


def child(code, **environment):
    env = dict(os.environ, **environment)
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)


@pytest.mark.skipif(sys.platform == "win32", reason="RLIMIT_AS")
def test_many_live_results_fit_a_limited_address_space(folder):
    # 300 results of 1.6 MB each (2,000 steps of 100 nodes), under a limit of address space such as
    # batch systems set: each keeps address space in proportion to what it holds.
    source = folder / "steps.trn"
    lines = ["h"] * 6 + ["NUM     6"]
    block = ["".join(f"{n:6d}{1.5:10.4f}" for n in range(first, first + 5)) for first in range(1, 101, 5)]
    for step in range(2000):
        lines += ["ZEIT", str(step), "POTE"] + block
    source.write_text("\n".join(lines) + "\n")
    done = child(f"""
        import resource
        import korlix
        soft, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (5 << 28, hard))
        kept = [korlix.read({str(source)!r}, "POTE:1..100") for _ in range(300)]
        print(len(kept), kept[-1].shape)
        """)
    out, errors = done.communicate(timeout=120)
    assert out.decode().strip() == "300 (2000, 100)", errors.decode()[-2000:]


@pytest.mark.skipif(sys.platform == "win32", reason="signals")
def test_a_signal_during_the_read_of_a_pipe_is_no_failure(folder):
    source, _ = write_transient(folder, 4)
    text = source.read_bytes()
    expected = korlix.read(source, "POTE:1..12")
    done = subprocess.Popen([sys.executable, "-c", textwrap.dedent("""
        import signal, sys
        import korlix
        signal.signal(signal.SIGUSR1, lambda *_: None)
        print(korlix.read("-", "POTE:1..12").to_csv(), end="")
        """)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    half = len(text) // 2
    done.stdin.write(text[:half])
    done.stdin.flush()
    time.sleep(1.0)
    for _ in range(3):
        done.send_signal(signal.SIGUSR1)
        time.sleep(0.2)
    done.stdin.write(text[half:])
    done.stdin.close()
    out = done.stdout.read()
    errors = done.stderr.read()
    assert done.wait(timeout=60) == 0, errors.decode()
    assert out.decode() == expected.to_csv()


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT")
def test_ctrl_c_stops_a_running_read(folder):
    source = large_transient(folder / "large.trn", 200)
    # A shell's background job starts with SIGINT ignored (Python then keeps
    # it so), a test runner may start it blocked: the child asks for the
    # interpreter's own handler, as a terminal's Python has it.
    reading = child(f"""
        import korlix, signal
        signal.signal(signal.SIGINT, signal.default_int_handler)
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {{signal.SIGINT}})
        print("reading", flush=True)
        try:
            while True:
                korlix.read({str(source)!r}, "POTE:1..2000")
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        """)
    assert reading.stdout.readline() == b"reading\n"
    time.sleep(1.0)
    sent = time.monotonic()
    reading.send_signal(signal.SIGINT)
    answered, _, _ = select.select([reading.stdout], [], [], 10)
    line = reading.stdout.readline() if answered else b"(nothing within 10 s)"
    stopped = time.monotonic() - sent
    reading.kill()
    reading.wait(timeout=30)
    assert line == b"interrupted\n", reading.stderr.read()
    assert stopped < 0.5


BAD_NUMBERS = [("POTE", [7.9]), ("POTE", np.array([7.5])), ("POTE", [2**32 + 7]), ("POTE", np.array([2**64 - 1],
               dtype=np.uint64)), ("POTE", np.array([[1, 2], [3, 4]])), ("POTE", [True]), ("POTE", ["7"])]


@pytest.mark.parametrize("pair", BAD_NUMBERS)
def test_numbers_are_whole_32_bit_numbers_never_cut_to_fit(folder, pair):
    source, _ = write_transient(folder, 1)
    with pytest.raises(korlix.Error):
        korlix.read(source, [pair])


def test_numbers_and_texts_reach_the_library_as_given(folder):
    source, _ = write_transient(folder, 1)
    # Whole numbers in any integer or float form read the node they name.
    assert list(korlix.read(source, [("POTE", np.array([7.0]))]).columns) == ["POTE:7"]
    assert list(korlix.read(source, [("POTE", np.array([7], dtype=np.uint16))]).columns) == ["POTE:7"]
    for no in (4294967303, 7.9, "7"):
        with pytest.raises(korlix.Error):
            korlix.series(source, "POTE", no)
    # A NUL would end the text in C: another file or series than the one given.
    for call in (lambda: korlix.read(str(source) + "\0.old", "POTE:1"),
                 lambda: korlix.read(source, "POTE:1\0,2"), lambda: korlix.series(source, "PO\0TE", 1)):
        with pytest.raises(ValueError, match="embedded null character"):
            call()


def test_calendar_times_beyond_datetime64_ns_are_right(folder):
    source = folder / "old.trn"
    source.write_text("h\nh\nh\nh\nh\nh\nNUM     6\nDATUM\n1600-01-01\nPOTE\n     1       1.0\n"
                      "DATUM\n2300-06-01\nPOTE\n     1       2.0\n")
    wide = korlix.read(source, "POTE:1")
    times = [str(t)[:10] for t in wide.index.get_level_values("time")]
    assert times == ["1600-01-01", "2300-06-01"]


def test_the_first_dated_step_as_the_start(folder):
    example = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                           "examples", "example.trn")
    with pytest.warns(korlix.KorlixWarning, match='3 of 4 steps have no calendar time .*start="first"'):
        unplaced = korlix.read(example, "POTE:7")
    assert unplaced.index.get_level_values("time").isna().sum() == 3
    first = korlix.read(example, "POTE:7", start="first")
    given = korlix.read(example, "POTE:7", start="2026-12-01 08:00")
    pd.testing.assert_frame_equal(first, given)
    assert not first.index.get_level_values("time").isna().any()


def test_what_a_reading_says_comes_as_python_warnings(folder):
    source, _ = write_transient(folder, 1)
    with pytest.warns(korlix.KorlixWarning, match="POTE:99: .* number 99 in none") as shown:
        frame = korlix.read(source, ["POTE:1", "POTE:99"])
    assert [str(w.message) for w in shown] == frame.attrs["warnings"]
    assert shown[0].filename == __file__  # the caller's line


def test_fortrans_forms_are_said_and_read_whole_on_request(folder):
    source = folder / "fortran.trn"
    source.write_text("h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1.0\nPOTE\n     1   1.0D+03     2 1.234-105\n")
    as_korlix = korlix.read(source, "POTE:1,2")
    assert list(as_korlix.iloc[0]) == [1.0, 1.234]
    assert any("2 values are written in Fortran's forms" in w for w in as_korlix.attrs["warnings"])
    whole = korlix.read(source, "POTE:1,2", fortran_exponents=True)
    assert list(whole.iloc[0]) == [1000.0, 1.234e-105]
    labels, values = korlix.series(source, "POTE", 1)
    assert list(values) == [1.0]


def test_a_summary_names_types_as_its_report_does(folder):
    source = folder / "latin.trn"
    source.write_bytes(b"h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1\nP\xd6TE\n     1       1.0\nPOTE\n     1       2.0\n")
    found = korlix.summary(source)
    assert list(found.frame["type"]) == [t["type"] for t in found["types"]] == ["P\u00d6TE", "POTE"]
    # A type the summary calls usable can be read; one whose text is not its bytes cannot be named.
    assert list(found.frame["usable"]) == [sys.platform == "win32", True]
    assert list(korlix.read(source, "POTE:1")["POTE:1"]) == [2.0]
    # An extreme beyond a double is an infinity in the JSON report as in the text one.
    source.write_bytes(b"h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1\nPOTE\n     1    -1e400     2     1e400\n")
    values = korlix.summary(source)["types"][0]["values"]
    assert (values["lowest"], values["highest"]) == (-np.inf, np.inf)


def test_without_pandas_dicts_of_arrays(folder):
    source, _ = write_transient(folder, 2)
    done = child(f"""
        import sys
        sys.modules["pandas"] = None
        import korlix
        wide = korlix.read({str(source)!r}, ["POTE:1", "KONZ:2"])
        long = korlix.read({str(source)!r}, "POTE:1", form="long")
        print(sorted(wide), type(wide["POTE:1"]).__name__, len(long["value"]) == len(long["label"]))
        try:
            korlix.read({str(source)!r}, ["time=POTE:1"])
        except korlix.Error as error:
            print("refused:", "'time' would take the dict's own key" in str(error))
        """)
    out, errors = done.communicate(timeout=60)
    assert out.decode().split("\n")[:2] == ["['KONZ:2', 'POTE:1', 'label', 'time', 'warnings'] ndarray True",
                                            "refused: True"], errors


def test_the_declarations_are_the_headers_functions():
    """Every function of capi/korlix.h is declared to ctypes, with as many arguments as the header has."""
    import re
    from korlix import _native
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    header = open(os.path.join(root, "capi", "korlix.h")).read()
    functions = {name: [a for a in arguments.split(",") if a.strip() not in ("", "void")]
                 for name, arguments in re.findall(r"KORLIX_API [^;(]*?\b(korlix_\w+)\(([^)]*)\);", header)}
    declared = {d[0]: d[2:] for d in _native._declarations}
    declared["korlix_version"] = []
    assert set(functions) == set(declared)
    for name, arguments in functions.items():
        assert len(arguments) == len(declared[name]), name


def test_a_missing_library_is_named_where_it_was_looked_for(folder):
    import shutil
    package = folder / "site" / "korlix"
    shutil.copytree(os.path.dirname(korlix.__file__), package, ignore=shutil.ignore_patterns("*.so", "*.dll"))
    done = child("import korlix", PYTHONPATH=str(folder / "site"), KORLIX_LIBRARY="")
    _, errors = done.communicate(timeout=60)
    assert b"LibraryNotFound" in errors and b"looked for it in" in errors and str(package).encode() in errors
    # KORLIX_LIBRARY naming no file, or another library: said, never passed over.
    libm = next((p for p in ("/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6")
                 if os.path.isfile(p)), None)
    cases = [(str(folder / "none.so"), b"which is no file")] + ([(libm, b"is no korlix library")] if libm else [])
    for named, says in cases:
        done = child("import korlix", KORLIX_LIBRARY=named)
        _, errors = done.communicate(timeout=60)
        assert b"LibraryNotFound" in errors and says in errors, errors


def test_the_guides_forward_run_writes_what_the_instruction_file_reads(folder):
    """docs/python.md's forward run, on the README's example."""
    import re
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    guide = open(os.path.join(root, "docs", "python.md")).read()
    script = re.search(r"```python\n(# forward_run\.py\n.*?)```", guide, re.S).group(1)
    readme = open(os.path.join(root, "README.md")).read()
    observations = re.search(r"```\n(name,series,time,observed.*?)```", readme, re.S).group(1)
    (folder / "heads_obs.csv").write_text(observations)
    (folder / "example.trn").write_bytes(open(os.path.join(root, "examples", "example.trn"), "rb").read())
    (folder / "forward_run.py").write_text(script)
    done = subprocess.run([sys.executable, "forward_run.py"], cwd=folder, capture_output=True)
    assert done.returncode == 0, done.stderr
    run_table(folder / "example.trn", "W7=POTE:7", "W12=POTE:12", "--observations", folder / "heads_obs.csv",
              "--start", "2026-12-01 08:00", "-o", folder / "table.csv", "--instructions", folder / "heads.ins")
    written = pd.read_csv(folder / "heads_sim.csv", dtype=str, keep_default_na=False)
    table = pd.read_csv(folder / "table.csv", dtype=str, keep_default_na=False)
    assert list(written.columns) == list(table.columns)
    for column in ("name", "series", "time", "simulated", "residual", "reference_series", "reference_time"):
        assert list(written[column]) == list(table[column])
    # The instruction file reads the simulated value where korlix-table's table has it: the
    # fourth field, after the name, series and time, with a comma for each of the four cells after it.
    for line in (folder / "heads.ins").read_text().splitlines()[1:]:
        assert re.fullmatch(r"l[12] ~\w+,~ ~,~ ~,~ !\w+! ~,~ ~,~ ~,~ ~,~", line), line
    assert (folder / "phi_history.txt").read_text().strip() == "2.09377"


def test_many_realizations_are_read_as_each_alone(folder):
    sources = {f"r{seed}": write_transient(folder, seed, dates=False)[0] for seed in range(1, 51)}
    alone = {name: korlix.read(path, "POTE:1..12") for name, path in sources.items()}
    for threads in (1, 7):
        many = korlix.read_many(sources, "POTE:1..12", threads=threads)
        assert list(many.index.get_level_values("realization").unique()) == list(sources)
        for name, frame in alone.items():
            pd.testing.assert_frame_equal(many.loc[name], frame, check_names=False)
    # A file that fails is named, the others kept; or the call fails, when asked to.
    listed = [sources["r1"], folder / "none.trn", sources["r3"]]
    with pytest.warns(korlix.KorlixWarning, match="realization 1: .*none.trn"):
        kept = korlix.read_many(listed, "POTE:7")
    assert list(kept.index.get_level_values("realization").unique()) == [0, 2]
    assert list(kept.attrs["failed"]) == [1]
    with pytest.raises(FileNotFoundError):
        korlix.read_many(listed, "POTE:7", errors="raise")
    # Observations: pyemu's ensemble and each realization's phi, as each observe finds them.
    observations = folder / "obs.csv"
    observations.write_text("name,series,time,observed,group\nH_A,POTE:1,1.0,99,heads\nh_b,POTE:7,2.0,95,heads\n")
    some = {name: sources[name] for name in ("r1", "r2", "r3")}
    found = korlix.observe_many(some, observations, extrapolate=100, threads=2)
    assert list(found.ensemble.columns) == ["h_a", "h_b"] and list(found.ensemble.index) == ["r1", "r2", "r3"]
    as_table = korlix.observe_many(some, observations, extrapolate=100, digits=6)
    for name, path in some.items():
        run_table(path, "--observations", observations, "--extrapolate", "100", "-o", os.devnull,
                  "--fit", folder / "fit.csv")
        fit = pd.read_csv(folder / "fit.csv", index_col="group")
        assert as_table.phi.loc[name, "all"] == pytest.approx(fit.loc["all", "phi"], rel=1e-6)
        one = korlix.observe(path, observations, extrapolate=100)
        assert list(found.ensemble.loc[name]) == list(one.table["simulated"])
        pd.testing.assert_frame_equal(found.table.loc[name], one.table)
        assert found.phi.loc[name, "all"] == one.fit.loc["all", "phi"]
        assert list(one.residuals.columns) == ["Name", "Group", "Measured", "Modelled", "Residual", "Weight"]
        assert list(one.residuals["Name"]) == ["h_a", "h_b"]
        assert list(one.observation_frame.index) == ["h_a", "h_b"]


def test_many_realizations_as_an_xarray(folder):
    pytest.importorskip("xarray")
    sources = {}
    for seed, nodes in ((1, range(1, 6)), (2, range(3, 9))):  # the nodes of the two differ
        path = folder / f"r{seed}.trn"
        pairs = lambda step: [f"{n:6d}{seed * 10 + step + n / 8:10.4f}" for n in nodes]  # noqa: E731
        steps = [f"ZEIT\n{step * 0.5}\nPOTE\n" + "".join(pairs(step)[:5]) + "\n" + "".join(pairs(step)[5:])
                 for step in range(3 + seed)]
        path.write_text("h\nh\nh\nh\nh\nh\nNUM     6\n" + "\n".join(steps) + "\n")
        sources[f"r{seed}"] = path
    array = korlix.read_many(sources, "POTE:*", form="xarray")
    assert array.sizes == {"realization": 2, "time": 5, "no": 8}
    assert array.dims == ("realization", "time", "no") and array.name == "POTE"
    for name, path in sources.items():
        alone = korlix.read(path, "POTE:*", columns="no")
        got = array.sel(realization=name).sel(time=alone.index.to_numpy(), no=alone.columns.to_numpy())
        np.testing.assert_array_equal(got.to_numpy(), alone.to_numpy())
    with pytest.raises(korlix.Error, match="one time dimension"):
        korlix.read_many([write_transient(folder, 7, dates=False, steps=40)[0]], "POTE:*", form="xarray")


@pytest.mark.parametrize("seed", range(1, 4))
def test_the_table_and_instruction_file_are_the_programs(folder, seed):
    source, dated = write_transient(folder, seed)
    observations = observation_file(folder, seed, dated)
    keywords = {"start": "2026-05-01"} if dated else {}
    timing = ["--start", "2026-05-01"] if dated else []
    korlix.observe(source, observations, SERIES, extrapolate=100, missing=-1, table=folder / "py.csv",
                   instructions=folder / "py.ins", **keywords)
    run_table(source, *SERIES, "--observations", observations, "--extrapolate", "100", "--missing", "-1", *timing,
              "-o", folder / "program.csv", "--instructions", folder / "program.ins")
    assert (folder / "py.csv").read_bytes() == (folder / "program.csv").read_bytes()
    assert (folder / "py.ins").read_bytes() == (folder / "program.ins").read_bytes()
    with pytest.raises(korlix.Error, match="name it with table="):
        korlix.observe(source, observations, SERIES, instructions=folder / "alone.ins", **keywords)
    with pytest.raises(OSError, match="is the transient file itself"):
        korlix.observe(source, observations, SERIES, extrapolate=100, missing=-1, table=source, **keywords)
    # A refusal of the guard, not a system's failure: no error number, and the package's words.
    with pytest.raises(OSError, match="table= and instructions= name one file") as refused:
        korlix.observe(source, observations, SERIES, extrapolate=100, missing=-1, table=folder / "one.csv",
                       instructions=folder / "one.csv", **keywords)
    assert refused.value.errno is None and not (folder / "one.csv").exists()


def test_observations_in_pyemus_column_names(folder):
    source, _ = write_transient(folder, 1, dates=False)
    ours = pd.DataFrame({"name": ["a1"], "series": ["POTE:1"], "time": ["1.0"], "observed": [99.0],
                         "weight": [2.0], "group": ["heads"]})
    theirs = ours.rename(columns={"name": "obsnme", "observed": "obsval", "group": "obgnme"})
    pd.testing.assert_frame_equal(korlix.observe(source, theirs, extrapolate=100).table,
                                  korlix.observe(source, ours, extrapolate=100).table)
    with pytest.raises(korlix.Error, match="both obsnme and name"):
        korlix.observe(source, theirs.assign(name=["x"]), extrapolate=100)


def test_many_realizations_on_a_dask_cluster(folder):
    distributed = pytest.importorskip("distributed")
    sources = [write_transient(folder, seed, dates=False)[0] for seed in (1, 2, 3, 4)]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) \
            as cluster, distributed.Client(cluster) as client:
        on_workers = korlix.read_many(sources, "POTE:1..12", client=client)
        observed = korlix.observe_many(sources, pd.DataFrame({"series": ["POTE:2"], "time": ["1.0"]}),
                                       extrapolate=100, client=client)
    pd.testing.assert_frame_equal(on_workers, korlix.read_many(sources, "POTE:1..12"))
    assert list(observed.ensemble.index) == [0, 1, 2, 3]
