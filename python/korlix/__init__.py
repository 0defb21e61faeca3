"""korlix: series of a simulation's transient file as numpy arrays and pandas DataFrames.

The same code as the programs korlix and korlix-table (its C library, through
ctypes), without their text in between:

    read(source, series)        the series as a table: a row per step, a column per series
    summary(source)             what the file holds (korlix-table --list=json)
    observe(source, observations)  the model's values at observation times, and the fit
    series(source, type, no)    korlix's own extraction of one series

Without pandas, read and observe return dicts of numpy arrays. Every call reads
the file without holding the GIL, so threads reading different files run side
by side; Ctrl-C stops a running read.
"""
from __future__ import annotations

import contextlib
import errno
import functools
import json
import math
import operator
import os
import re
import sys
import threading
import warnings as _python_warnings
from collections import namedtuple
from typing import TYPE_CHECKING, Any, Callable, Optional, Sequence, Tuple, Union

import numpy as np

from . import _native
from ._native import __version__, LibraryNotFound

try:
    import pandas as pd
except ImportError:  # pandas is optional
    pd = None

__all__ = ["read", "summary", "observe", "series", "steps", "read_many", "observe_many", "Error", "NoData", "KorlixWarning",
           "Stopped", "LibraryNotFound", "Observed", "ObservedMany", "__version__"]

if TYPE_CHECKING:
    import datetime

    import pandas

# What the calls take, for type checkers.
Source = Union[str, "os.PathLike[str]"]
# A SERIES text ("POTE:7", "W7=POTE:7", "POTE:1..50"), a (type, numbers) pair, or a list of them.
SeriesGiven = Union[str, Tuple[str, Any], Sequence[Union[str, Tuple[str, Any]]]]
# A model time (a number) or a date ("2024-05-01 13:30", datetime, numpy.datetime64).
TimeGiven = Union[float, int, str, "datetime.datetime", "np.datetime64"]
# Called as the file is read with the bytes read and the file's size; a true return stops it.
Progress = Optional[Callable[[int, int], Any]]

_lib = _native.functions

_OK, _FILE_FAILED, _BAD_REQUEST, _STOPPED, _NO_MEMORY, _NO_DATA = 0, 1, 2, 3, 4, 5
_WIDE, _LONG = 0, 1
_CALENDAR = 1


class Error(ValueError):
    """A request korlix refuses, or an input it cannot read: what korlix-table exits with status 2 for."""


class KorlixWarning(UserWarning):
    """What a reading said besides its result (a series without records, values written in Fortran's
    forms, a last line without its line end, ...): shown through Python's warnings, and kept in the
    result (attrs["warnings"], .warnings)."""


# A thread reading one of many files (read_many, observe_many) keeps what a
# reading says in its result, which the call shows once, naming the file.
_quiet = threading.local()


def _show(said):
    # The caller's line, two frames up: this helper, then the public function.
    if getattr(_quiet, "on", False):
        return
    for text in said:
        _python_warnings.warn(text, KorlixWarning, stacklevel=3)


class NoData(Error):
    """The file was read but lacks what was asked for: an observation without a simulated value (unless
    `missing=` or `allow_missing=True`), or with `strict=True` a series without records or a file that is no
    transient file."""


class Stopped(Exception):
    """The progress callback stopped the reading."""


class Observed(namedtuple("Observed", ["table", "fit", "observation_data", "warnings"])):
    """What observe returns: the observation table, the fit per group (then "all"), the control
    file's observation data (a line per observation, as --observation-data writes it) and the
    warnings; besides, the same as PEST's and pyemu's frames (`observation_frame`, `residuals`)."""

    __slots__ = ()

    @property
    def observation_frame(self) -> "pandas.DataFrame":
        """The observation data as pyemu's Pst.observation_data holds it: indexed by obsnme, the columns
        obsnme, obsval, weight and obgnme, names in lower case as PEST compares them."""
        _need_pandas("observation_frame")
        rows = [line.split() for line in self.observation_data.splitlines() if line.strip()]
        names = [row[0].lower() for row in rows]
        return pd.DataFrame({"obsnme": names, "obsval": [float(row[1]) for row in rows],
                             "weight": [float(row[2]) for row in rows], "obgnme": [row[3].lower() for row in rows]},
                            index=pd.Index(names, name="obsnme"))

    @property
    def residuals(self) -> "pandas.DataFrame":
        """The residuals as PEST writes them in its .res file and PEST++ in its .rei: Name, Group,
        Measured, Modelled, Residual (measured less modelled) and Weight, names in lower case."""
        _need_pandas("residuals")
        table = self.table
        return pd.DataFrame({"Name": table["name"].str.lower(), "Group": table["group"].str.lower(),
                             "Measured": table["observed"], "Modelled": table["simulated"],
                             "Residual": table["residual"], "Weight": table["weight"]})


def _need_pandas(what):
    if pd is None:
        raise Error(f"{what} is a DataFrame: it needs pandas")


def _text(value):
    text = value if isinstance(value, bytes) else os.fsdecode(value).encode("utf-8", "surrogateescape")
    if b"\0" in text:
        # As open() refuses it: C would end the text there, and read another file or series.
        raise ValueError(f"embedded null character in {value!r}")
    return text


def _whole_number(value, what):
    """A whole number of 32 bits, or Error: never one cut to fit."""
    try:
        number = operator.index(value)
    except TypeError:
        if isinstance(value, float) and value.is_integer():
            number = int(value)
        else:
            raise Error(f"{what} must be a whole number, not {value!r}") from None
    if isinstance(value, (bool, np.bool_)):
        raise Error(f"{what} must be a whole number, not {value!r}")
    if not -2**31 <= number < 2**31:
        raise Error(f"{what} {number} lies outside 32 bits")
    return number


def _numbers(type_, numbers):
    """The numbers of a (type, numbers) pair as 32-bit integers, each the one given, or Error."""
    array = np.asarray(numbers)
    if array.ndim > 1:
        raise Error(f"the numbers of {type_!s} are a {array.ndim}-dimensional array: give them in one row")
    array = array.reshape(-1)
    if array.size == 0:
        return np.empty(0, dtype=np.int32)
    if array.dtype.kind == "f":
        if not np.all(np.isfinite(array)) or np.any(array != np.floor(array)):
            raise Error(f"the numbers of {type_!s} must be whole numbers")
    elif array.dtype.kind not in "iu":
        array = np.array([_whole_number(n, f"a number of {type_!s}") for n in array.tolist()], dtype=np.int64)
    if int(array.min()) < -2**31 or int(array.max()) >= 2**31:
        raise Error(f"the numbers of {type_!s} lie outside 32 bits")
    return np.ascontiguousarray(array.astype(np.int32))


# The library words its messages as korlix-table does; the package's name its keywords instead.
_KEYWORDS = {"--start": "start", "--unit": "unit", "--from": "time_from", "--to": "time_to",
             "--extrapolate": "extrapolate", "--missing": "missing", "--digits": "digits", "--labels": "labels",
             "--observations-format": "observations_format", "--instructions": "instructions",
             "--output": "table", "-o": "table", "--threads": "threads"}
_FLAGS = {"--strict": "strict=True", "--allow-missing": "allow_missing=True",
          "--fortran-exponents": "fortran_exponents=True"}
_OPTION = re.compile(r"--[a-z]+(?:-[a-z]+)*|(?<![\w-])-o\b")


def _in_python_words(text):
    """A message with korlix-table's options named as this package's keywords: "--start DATETIME" as
    start=, "--from 2" as time_from=2, "--strict" as strict=True."""
    words = []
    at = 0
    for found in _OPTION.finditer(text):
        option = found.group(0)
        words.append(text[at:found.start()])
        words.append(_FLAGS.get(option) or (_KEYWORDS[option] + "=" if option in _KEYWORDS else option))
        at = found.end()
        if option in _KEYWORDS:
            placeholder = re.match(r" [A-Z]+\b", text[at:])
            if placeholder:  # the help's DATETIME, VALUE: start=, not start= DATETIME
                at += placeholder.end()
            elif re.match(r" (?![a-z])\S", text[at:]):
                at += 1  # --from 2 as time_from=2
    words.append(text[at:])
    return "".join(words)


def _last_error():
    return _in_python_words((_lib.korlix_last_error() or b"").decode("utf-8", "replace"))


class _Call:
    """One call's progress callback: the caller's, and Ctrl-C, which stops the reading."""

    def __init__(self, progress):
        self.progress = progress
        self.interrupted = None
        self.failed = None
        self.function = _native.PROGRESS(self._report)

    def _report(self, _context, done, size):
        try:
            if self.interrupted is not None or self.failed is not None:
                return 1
            if self.progress is not None and self.progress(int(done), int(size)):
                return 1
            return 0
        except KeyboardInterrupt as interrupt:
            self.interrupted = interrupt
        except BaseException as error:  # noqa: B902 -- handed back to the caller after the call
            self.failed = error
        return 1


    # Ctrl-C may raise KeyboardInterrupt as a callback begins, before its try:
    # ctypes then reports it as unraisable and goes on. While korlix's calls
    # run, such an exception of one of their callbacks is kept by its call,
    # which then stops at its next report; every other unraisable exception
    # goes where it went before. The hook is the process's: it is put in
    # place while some call runs, on any thread, and taken away after the
    # last (unless the program put another meanwhile).
    def __enter__(self):
        global _calls_running, _unraisable_before
        with _hook_lock:
            if _calls_running == 0:
                _unraisable_before = sys.unraisablehook
                sys.unraisablehook = _keep_callback_exceptions
            _calls_running += 1
        return self

    def __exit__(self, *_exception):
        global _calls_running, _unraisable_before
        with _hook_lock:
            _calls_running -= 1
            if _calls_running == 0:
                if sys.unraisablehook is _keep_callback_exceptions:
                    sys.unraisablehook = _unraisable_before
                _unraisable_before = None
        return False


_hook_lock = threading.Lock()
_calls_running = 0
_unraisable_before = None


def _keep_callback_exceptions(unraisable):
    call = getattr(unraisable.object, "__self__", None)
    if isinstance(call, _Call):
        if isinstance(unraisable.exc_value, KeyboardInterrupt):
            call.interrupted = unraisable.exc_value
        else:
            call.failed = unraisable.exc_value
        return
    (_unraisable_before or sys.__unraisablehook__)(unraisable)


def _raise(status, call):
    message = _last_error()
    if status == _STOPPED:
        if call is not None and call.interrupted is not None:
            raise call.interrupted
        if call is not None and call.failed is not None:
            raise call.failed
        raise Stopped(message)
    if status == _BAD_REQUEST:
        raise Error(message)
    if status == _NO_DATA:
        raise NoData(message)
    if status == _NO_MEMORY:
        raise MemoryError(message)
    # The system's error, as open() raises it: FileNotFoundError for ENOENT, and so on, with the
    # file the message names.
    code = _lib.korlix_last_errno()
    named = re.search(r"<([^<>]*)>", message)
    if code:
        error = OSError(code, message)
        if named:
            error.filename = named.group(1)
        raise error
    raise OSError(message)


def _check(status, call=None):
    # Ctrl-C or a failing callback at the end of a reading that went on.
    if status == _OK and call is not None and (call.interrupted is not None or call.failed is not None):
        status = _STOPPED
    if status != _OK:
        _raise(status, call)


class _Handle:
    """A result or request of the library, freed when the last array on it goes."""

    def __init__(self, free):
        self.pointer = _native.H()
        self._free = free

    def __del__(self):
        if self.pointer:
            self._free(_native.ctypes.byref(self.pointer))


def _array(owner, address, count, ctype, dtype):
    """`count` values at `address`, owned by `owner`, as a numpy array without a copy."""
    if not address or count == 0:
        return np.empty(0, dtype=dtype)
    buffer = (ctype * count).from_address(address)
    buffer._owner = owner  # the result lives as long as an array on it
    return np.frombuffer(buffer, dtype=dtype)


def _request(series=None, options=(), progress=None):
    request = _Handle(_lib.korlix_request_free)
    _check(_lib.korlix_request_new(_pointer_to(request)))
    for one in _series_items(series):
        if isinstance(one, tuple):
            type_, numbers = one
            numbers = _numbers(type_, numbers)
            _check(_lib.korlix_request_numbers(request.pointer, _text(type_),
                                               numbers.ctypes.data_as(_native.P(_native.ctypes.c_int32)),
                                               numbers.size))
        else:
            _check(_lib.korlix_request_series(request.pointer, _text(one)))
    for name, value in options:
        _check(_lib.korlix_request_option(request.pointer, _text(name), None if value is None else _text(value)))
    call = _Call(progress)
    _check(_lib.korlix_request_progress(request.pointer, call.function, None))
    return request, call


def _pointer_to(handle):
    return _native.ctypes.byref(handle.pointer)


def _series_items(series):
    if series is None:
        return []
    if isinstance(series, (str, bytes)) or (isinstance(series, tuple) and len(series) == 2
                                             and isinstance(series[0], (str, bytes))
                                             and not isinstance(series[1], (str, bytes))):
        return [series]
    return list(series)


def _threads_option(options, threads):
    if threads is not None:
        options.append(("--threads", str(_whole_number(threads, "threads"))))


def _time_options(start, unit, time_from, time_to):
    options = []
    if start is not None:
        options.append(("--start", str(start)))
    if unit not in (None, "d") or (start is not None and unit is not None):
        options.append(("--unit", str(unit)))
    if time_from is not None:
        options.append(("--from", str(time_from)))
    if time_to is not None:
        options.append(("--to", str(time_to)))
    return options


def _labels(table, steps):
    size = _native.c_size()
    address = _lib.korlix_table_label_text(table.pointer, _native.ctypes.byref(size))
    text = _native.ctypes.string_at(address, size.value) if address else b""
    ends = _array(table, _lib.korlix_table_label_ends(table.pointer), steps, _native.c_u64, np.uint64).tolist()
    labels = []
    begin = 0
    for end in ends:
        labels.append(text[begin:end].decode("utf-8", "surrogateescape"))
        begin = end
    return labels


def _texts(joined, handle, *column):
    """The texts of a column the library gives at once, each followed by a NUL."""
    size = _native.c_size()
    address = joined(handle.pointer, *column, _native.ctypes.byref(size))
    return _native.ctypes.string_at(address, size.value).decode("utf-8", "replace").split("\0")[:-1] if address else []


# The calendar times datetime64[ns] holds; the library's times beyond them (a model run before 1677,
# say) keep microseconds, or, for pandas before 2, which holds nanoseconds alone, datetime objects.
_NS_FIRST, _NS_LAST = np.datetime64("1677-09-21T00:12:44", "us"), np.datetime64("2262-04-11T23:47:16", "us")


def _times(values, axis):
    """Model times as they are; calendar times (seconds since 1970) as datetime64."""
    if axis != _CALENDAR:
        return values
    missing = np.isnan(values)
    seconds = np.where(missing, 0, values)
    if np.any(np.abs(seconds) >= 2.0**63 / 1e6):
        raise Error("a calendar time lies beyond what datetime64 holds")
    micro = np.round(seconds * 1e6).astype(np.int64).astype("datetime64[us]")
    micro[missing] = np.datetime64("NaT")
    shown = micro[~missing]
    if shown.size == 0 or (shown.min() >= _NS_FIRST and shown.max() <= _NS_LAST):
        return micro.astype("datetime64[ns]")
    if pd is not None and int(pd.__version__.split(".")[0]) < 2:
        times = micro.astype(object)
        times[missing] = pd.NaT
        return times
    return micro


def _warnings(count, warning, handle):
    return [_in_python_words(warning(handle.pointer, i).decode("utf-8", "replace"))
            for i in range(count(handle.pointer))]


def read(source: Source, series: SeriesGiven, *, form: str = "wide", index: str = "time", columns: str = "name",
         at: Optional[TimeGiven] = None, start: Optional[TimeGiven] = None, unit: str = "d",
         time_from: Optional[TimeGiven] = None, time_to: Optional[TimeGiven] = None, labels: str = "short",
         strict: bool = False, fortran_exponents: bool = False, threads: Optional[int] = None,
         progress: Progress = None) -> Union["pandas.DataFrame", "pandas.Series", dict]:
    """The series of the transient file `source` as korlix-table's table holds them.

    `series`: a SERIES text as on korlix-table's command line ("POTE:7", "W7=POTE:7", "POTE:1..50000",
    "POTE:*": every number the file holds of POTE, found by a first pass over it), a (type, numbers)
    pair (("POTE", numpy.arange(1, 50001))), or a list of them.
    `form` "wide": a DataFrame with a row per step, indexed by its time (index="label_time": by
    (label, time), the step's label as the table writes it, as before 1.1), a column per series named
    as the table's header names it (columns="no": by its number, for series of one data type); NaN where a
    series has no record in a step or its value field holds no number (df.attrs["no_number"] counts
    those). "long": columns label, time, series, type, no, value, a row per record.
    `at`: one step, the one at that time: a Series of its values, by series (by number with
    columns="no"). `time` is the model time, or the calendar time (datetime64) where the steps are
    dated or `start` is given (start="first": the file's first dated step is model time 0). `start`, `unit`, `time_from`, `time_to`, `labels` ("short" or "full"),
    `strict` and `fortran_exponents` (values written 1.0D+03 or 1.234-105 read whole, not as their
    mantissa) are korlix-table's --start, --unit, --from, --to, --labels, --strict and
    --fortran-exponents. `threads`: korlix-table's --threads, the threads that read a large file (1: one
    pass; by default two where the machine has two cores). `progress(bytes,
    size)` is called every 16 MiB and at the end; a true return stops the reading (Stopped).
    Without pandas: a dict of numpy arrays.
    """
    if form not in ("wide", "long"):
        raise Error(f'form takes "wide" or "long", not {form!r}')
    if index not in ("time", "label_time"):
        raise Error(f'index takes "time" or "label_time", not {index!r}')
    if columns not in ("name", "no"):
        raise Error(f'columns takes "name" or "no", not {columns!r}')
    if at is not None:
        if form != "wide" or time_from is not None or time_to is not None:
            raise Error("at= reads one step: it takes the wide form, and no time_from= or time_to=")
        time_from = time_to = at
    options = _time_options(start, unit, time_from, time_to)
    if labels != "short":
        options.append(("--labels", str(labels)))
    if strict:
        options.append(("--strict", None))
    if fortran_exponents:
        options.append(("--fortran-exponents", None))
    _threads_option(options, threads)
    request, call = _request(series, options, progress)
    table = _Handle(_lib.korlix_table_free)
    with call:
        status = _lib.korlix_read(_text(source), request.pointer, _WIDE if form == "wide" else _LONG,
                                  _pointer_to(table))
    _check(status, call)
    result = _table_result(table, form, start is not None, index, columns)
    if at is not None:
        result = _one_step(result, at)
    _show(result["warnings"] if isinstance(result, dict) else result.attrs["warnings"])
    return result


def _one_step(frame, at):
    """The step at `at` of a wide result: its values as a Series by the frame's columns."""
    if isinstance(frame, dict):
        raise Error("at= needs pandas")
    if len(frame) == 0:
        raise NoData(f"no step at {at}")
    row = frame.iloc[-1]
    row.attrs = dict(frame.attrs)
    if len(frame) > 1:
        row.attrs["warnings"] = frame.attrs["warnings"] + [f"{len(frame)} steps are at {at} (a restart?): the "
                                                           "last is taken"]
    row.name = frame.index[-1]
    return row


def _table_result(table, form, start_given, index="time", columns="name"):
    t = table.pointer
    steps = _lib.korlix_table_step_count(t)
    count = _lib.korlix_table_series_count(t)
    entries = _lib.korlix_table_entry_count(t)
    numbers = _array(table, _lib.korlix_table_series_numbers(t), count, _native.ctypes.c_int32, np.int32)
    labels = _labels(table, steps)
    seconds = _array(table, _lib.korlix_table_times(t), steps, _native.ctypes.c_double, np.float64)
    calendar = _lib.korlix_table_time_axis(t) == _CALENDAR
    times = _times(seconds, _lib.korlix_table_time_axis(t))
    values = _array(table, _lib.korlix_table_values(t), entries, _native.ctypes.c_double, np.float64)
    no_number = _native.c_size()
    _lib.korlix_table_no_number(t, _native.ctypes.byref(no_number))
    warnings = _warnings(_lib.korlix_table_warning_count, _lib.korlix_table_warning, table)
    unplaced = int(np.isnan(seconds).sum()) if calendar and not start_given else 0
    if unplaced:
        warnings.append(f"{unplaced} of {steps} steps have no calendar time (NaT): the file's dates and model "
                        'times meet only with start=, which places model time 0 on the calendar (start="first": '
                        "the first dated step)")
    attrs = {"warnings": warnings, "no_number": int(no_number.value), "time_axis": "calendar" if calendar else "model"}
    if form == "long":
        return _long_result(table, count, entries, numbers, labels, times, values, attrs)
    names = _texts(_lib.korlix_table_series_names, table)
    values = values.reshape(steps, count)
    column_labels = names
    if columns == "no":
        types = set(_texts(_lib.korlix_table_series_types, table))
        if len(types) > 1:
            raise Error(f'columns="no" names columns by number: it takes series of one data type, not of '
                        f'{", ".join(sorted(types))}')
        if pd is not None:
            column_labels = pd.Index(numbers.astype(np.int64), name=types.pop() if types else None)
    if pd is None:
        taken = [name for name in names if name in ("label", "time", "warnings")]
        if taken:
            raise Error(f"a series named {taken[0]!r} would take the dict's own key of that name (without "
                        f"pandas): name it otherwise, as W7=POTE:7 names it W7")
        result = {"label": np.array(labels, dtype=object), "time": times}
        keys = numbers.tolist() if columns == "no" else names
        for i, key in enumerate(keys):
            result[key] = values[:, i]
        result["warnings"] = warnings
        return result
    if index == "label_time":
        frame = pd.DataFrame(values, index=pd.MultiIndex.from_arrays([labels, times], names=["label", "time"]),
                             columns=column_labels, copy=False)
    else:
        frame = pd.DataFrame(values, index=pd.Index(times, name="time"), columns=column_labels, copy=False)
    frame.attrs.update(attrs)
    return frame


def _long_result(table, count, entries, numbers, labels, times, values, attrs):
    """The long form: a row per record. Only the series that have records are named, so that a range of
    millions of numbers of which few occur costs what its records cost."""
    t = table.pointer
    record_steps = _array(table, _lib.korlix_table_record_steps(t), entries, _native.c_u64, np.uint64)
    record_series = _array(table, _lib.korlix_table_record_series(t), entries, _native.ctypes.c_uint32, np.uint32)
    step_index = record_steps.astype(np.intp)
    used, series_index = np.unique(record_series.astype(np.intp), return_inverse=True)
    if 8 * len(used) < count:
        names = [_lib.korlix_table_series_name(t, i).decode("utf-8", "replace") for i in used.tolist()]
        types = [_lib.korlix_table_series_type(t, i).decode("utf-8", "replace") for i in used.tolist()]
    else:
        every_name = _texts(_lib.korlix_table_series_names, table)
        every_type = _texts(_lib.korlix_table_series_types, table)
        names = [every_name[i] for i in used.tolist()]
        types = [every_type[i] for i in used.tolist()]
    numbers = numbers[used]
    if pd is None:
        return {"label": np.array(labels, dtype=object)[step_index], "time": times[step_index],
                "series": np.array(names, dtype=object)[series_index],
                "type": np.array(types, dtype=object)[series_index], "no": numbers[series_index],
                "value": values, "warnings": attrs["warnings"]}

    def categories(texts, index):
        unique, inverse = np.unique(np.array(texts, dtype=object), return_inverse=True)
        return pd.Categorical.from_codes(inverse[index], categories=unique)

    frame = pd.DataFrame({"label": categories(labels, step_index), "time": times[step_index],
                          "series": categories(names, series_index), "type": categories(types, series_index),
                          "no": numbers[series_index], "value": values})
    frame.attrs.update(attrs)
    return frame


def series(source: Source, type: str, no: int, *,
           progress: Progress = None) -> Tuple[np.ndarray, np.ndarray]:
    """korlix's own extraction: the records `korlix source type no target` writes, as two numpy arrays,
    the labels (text, as korlix writes them) and the values (NaN where the value field holds no number)."""
    request, call = _request(None, (), progress)
    table = _Handle(_lib.korlix_table_free)
    number = _whole_number(no, "the number")
    with call:
        status = _lib.korlix_extract(_text(source), _text(type), number, request.pointer, _pointer_to(table))
    _check(status, call)
    t = table.pointer
    steps = _lib.korlix_table_step_count(t)
    entries = _lib.korlix_table_entry_count(t)
    labels = np.array(_labels(table, steps), dtype=object)
    record_steps = _array(table, _lib.korlix_table_record_steps(t), entries, _native.c_u64, np.uint64)
    values = _array(table, _lib.korlix_table_values(t), entries, _native.ctypes.c_double, np.float64)
    return labels[record_steps.astype(np.intp)], values


def steps(source: Source, *, start: Optional[TimeGiven] = None, unit: str = "d", labels: str = "short",
          progress: Progress = None) -> Union["pandas.DataFrame", dict]:
    """The steps of the transient file `source`, without their values: a row for every date or time
    pair, in the file's order, with its `label` and `time` as read gives them (start=, unit=,
    labels= as there), its time on each axis (`model_time`, `calendar_time`: NaN or NaT where start=
    does not place it there), whether it is `dated` (a date pair; else a model time), and its
    `line` in full (a date pair's whole second line). One pass, about the time korlix takes for a node the
    file lacks."""
    options = _time_options(start, unit, None, None)
    if labels != "short":
        options.append(("--labels", str(labels)))
    request, call = _request(None, options, progress)
    table = _Handle(_lib.korlix_table_free)
    with call:
        status = _lib.korlix_steps(_text(source), request.pointer, _pointer_to(table))
    _check(status, call)
    t = table.pointer
    count = _lib.korlix_table_step_count(t)
    axis = _lib.korlix_table_time_axis(t)
    seconds = _array(table, _lib.korlix_table_times(t), count, _native.ctypes.c_double, np.float64)
    dated = _array(table, _lib.korlix_table_step_dated(t), count, _native.ctypes.c_uint8, np.uint8).astype(bool)
    size = _native.c_size()
    address = _lib.korlix_table_step_lines(t, _native.ctypes.byref(size))
    lines = _native.ctypes.string_at(address, size.value).decode("utf-8", "surrogateescape").split("\0")[:-1] \
        if address else []
    warnings = _warnings(_lib.korlix_table_warning_count, _lib.korlix_table_warning, table)
    on_axis = [_array(table, _lib.korlix_table_step_times(t, a), count, _native.ctypes.c_double, np.float64).copy()
               for a in (0, _CALENDAR)]
    columns = {"label": np.array(_labels(table, count), dtype=object), "time": _times(seconds.copy(), axis),
               "model_time": on_axis[0], "calendar_time": _times(on_axis[1], _CALENDAR),
               "dated": dated, "line": np.array(lines, dtype=object)}
    if pd is None:
        columns["warnings"] = warnings
        _show(warnings)
        return columns
    frame = pd.DataFrame(columns)
    frame.attrs.update({"warnings": warnings, "time_axis": "calendar" if axis == _CALENDAR else "model"})
    _show(warnings)
    return frame


class Summary(dict):
    """What korlix-table --list=json holds, as a dict; `frame`: the data types as a DataFrame (None
    without pandas); `warnings`: what the reading said."""

    frame = None
    warnings = ()


def summary(source: Source, *, digits: Union[None, int, str] = None, strict: bool = False,
            fortran_exponents: bool = False, threads: Optional[int] = None, progress: Progress = None) -> Summary:
    """What the transient file `source` holds, as korlix-table --list=json reports it (`threads`: as
    read's)."""
    options = [("--fortran-exponents", None)] if fortran_exponents else []
    _threads_option(options, threads)
    if digits is not None:
        options.append(("--digits", str(digits)))
    if strict:
        options.append(("--strict", None))
    request, call = _request(None, options, progress)
    handle = _Handle(_lib.korlix_summary_free)
    with call:
        status = _lib.korlix_summarize(_text(source), request.pointer, _pointer_to(handle))
    _check(status, call)
    result = Summary(json.loads(_lib.korlix_summary_report(handle.pointer, 2).decode("utf-8")))
    result.warnings = _warnings(_lib.korlix_summary_warning_count, _lib.korlix_summary_warning, handle)
    if pd is not None:
        rows = []
        for i in range(_lib.korlix_summary_type_count(handle.pointer)):
            one = _native.TypeSummary()
            _check(_lib.korlix_summary_type_sized(handle.pointer, i, _native.ctypes.byref(one),
                                                  _native.ctypes.sizeof(one)))
            rows.append({"type": one.type.decode("utf-8", "replace"),
                         "first_line": one.first_line.decode("utf-8", "replace"),
                         "usable": bool(one.usable), "blocks": one.blocks, "data_lines": one.data_lines,
                         "numbers": one.numbers,
                         "lowest_number": one.lowest_number if one.numbers else None,
                         "highest_number": one.highest_number if one.numbers else None,
                         "gapless": bool(one.gapless), "repeats": one.repeats,
                         "lowest_value": one.lowest_value, "highest_value": one.highest_value,
                         "no_value": one.no_value})
        columns = ["type", "first_line", "usable", "blocks", "data_lines", "numbers", "lowest_number",
                   "highest_number", "gapless", "repeats", "lowest_value", "highest_value", "no_value"]
        result.frame = pd.DataFrame(rows, columns=columns)
    _show(result.warnings)
    return result


_OBSERVATION_VALUES = ["at", "simulated", "observed", "residual", "weight"]
_OBSERVATION_TEXTS = ["name", "series", "time", "reference_series", "reference_time", "group"]


def observe(source: Source, observations: Any, series: Optional[SeriesGiven] = None, *,
            start: Optional[TimeGiven] = None, unit: str = "d", extrapolate: Optional[float] = None,
            missing: Optional[float] = None, allow_missing: bool = False, time_from: Optional[TimeGiven] = None,
            time_to: Optional[TimeGiven] = None, digits: Union[None, int, str] = None,
            observations_format: Optional[str] = None, strict: bool = False, fortran_exponents: bool = False,
            table: Optional[Source] = None, instructions: Optional[Source] = None,
            threads: Optional[int] = None, progress: Progress = None) -> Observed:
    """The model's values at observation times, as korlix-table --observations finds them, with the fit.

    `observations`: an observation file's path (CSV, or a site sample file .smp), or a DataFrame with
    its columns (series, time and, as wanted, observed, name, reference_time, reference_series, weight,
    group). `series`: SERIES texts that name the observations' series (W7=POTE:7), as on the command line.
    The other arguments are korlix-table's --start, --unit, --extrapolate, --missing (the simulated value
    of observations that have none), --allow-missing (NaN for them; without it or `missing` such an
    observation raises korlix.Error), --from, --to, --digits (6: simulated values and the fit with six
    decimals, as korlix-table's table shows them; every digit by default), --observations-format and
    --strict. `table` and `instructions`: korlix-table's -o and --instructions: the observation table
    written to that file as korlix-table writes it (six decimals unless `digits` is given), and
    beside it the instruction file that reads each simulated value from it (PEST, PEST++). `threads`:
    as read's.
    Returns Observed(table, fit, observation_data, warnings): the table's columns name, series, time,
    simulated, observed, residual (and reference_series, reference_time for differences), weight, group,
    and `at`, the time on the axis compared on; the fit a row per group, then "all".
    """
    options = _time_options(start, unit, time_from, time_to)
    for name, value in (("--extrapolate", extrapolate), ("--missing", missing), ("--digits", digits),
                        ("--observations-format", observations_format)):
        if value is not None:
            options.append((name, _number_text(value)))
    if allow_missing:
        options.append(("--allow-missing", None))
    if fortran_exponents:
        options.append(("--fortran-exponents", None))
    if strict:
        options.append(("--strict", None))
    _threads_option(options, threads)
    if instructions is not None and table is None:
        raise Error("instructions= reads the observation table from its file: name it with table=")
    for name, path in (("--output", table), ("--instructions", instructions)):
        if path is not None:
            options.append((name, os.fsdecode(path)))
    request, call = _request(series, options, progress)
    if pd is not None and isinstance(observations, pd.DataFrame):
        observations = _observation_columns(observations)
    if isinstance(observations, _ObservationColumns):
        observations.give(request)
    else:
        _check(_lib.korlix_request_observation_file(request.pointer, _text(observations)))
    handle = _Handle(_lib.korlix_observations_free)
    with call:
        status = _lib.korlix_observe(_text(source), request.pointer, _pointer_to(handle))
    _check(status, call)
    observed = _observed(handle)
    _show(observed.warnings)
    return observed


class _ObservationColumns:
    """A DataFrame of observations as the library takes it: each column's head and its cells' texts, as an
    observation file's columns would hold them. Made once for many calls; pickles as its texts (for a Dask
    cluster's workers)."""

    def __init__(self, heads, cells, rows):
        self.heads, self.cells, self.rows = heads, cells, rows
        self._arrays = None

    def __getstate__(self):
        return self.heads, self.cells, self.rows

    def __setstate__(self, state):
        self.heads, self.cells, self.rows = state
        self._arrays = None

    def give(self, request):
        if self._arrays is None:
            text = _native.ctypes.c_char_p
            columns = [(text * self.rows)(*cells) for cells in self.cells]
            cells = (_native.ctypes.POINTER(text) * len(columns))(
                *[_native.ctypes.cast(column, _native.ctypes.POINTER(text)) for column in columns])
            self._arrays = ((text * len(self.heads))(*self.heads), columns, cells)
        heads, _, cells = self._arrays
        _check(_lib.korlix_request_observation_columns(request.pointer, b"DataFrame", heads, cells,
                                                       len(self.heads), self.rows))


def _observation_columns(observations):
    if isinstance(observations.columns, pd.MultiIndex):
        raise Error("the observations' DataFrame has columns of more than one level: give one level, "
                    "named series, time and, as wanted, observed, name, ...")
    if any(name is not None for name in observations.index.names):
        # A named index (name, or series and time) is columns as the file would have them.
        observations = observations.reset_index()
    observations = _with_korlix_columns(observations)
    # Each cell as pandas writes it into a CSV file: its text, nothing for a missing value.
    cells = []
    for c in range(observations.shape[1]):
        column = observations.iloc[:, c]
        texts = column.astype(str).to_numpy(dtype=object)
        texts[column.isna().to_numpy()] = ""
        cells.append([cell.encode("utf-8") for cell in texts])
    heads = [str(name).encode("utf-8") for name in observations.columns]
    return _ObservationColumns(heads, cells, len(observations))


# pyemu's names of the observation data's columns, and korlix's.
_PYEMU_COLUMNS = {"obsnme": "name", "obsval": "observed", "obgnme": "group"}


def _with_korlix_columns(observations):
    """Observations with pyemu's column names (obsnme, obsval, weight, obgnme) under korlix's."""
    given = [str(column) for column in observations.columns]
    renamed = {}
    for column in given:
        ours = _PYEMU_COLUMNS.get(column.lower())
        if ours is None:
            continue
        if ours in given:
            raise Error(f"the observations' DataFrame has both {column} and {ours}: give one")
        renamed[column] = ours
    return observations.rename(columns=renamed) if renamed else observations


def _number_text(value):
    if isinstance(value, float) and math.isfinite(value):
        return repr(value)
    return str(value)


def _observed(handle):
    h = handle.pointer
    count = _lib.korlix_observations_count(h)
    columns = {}
    for c, name in enumerate(_OBSERVATION_TEXTS):
        column = np.empty(count, dtype=object)
        column[:] = _texts(_lib.korlix_observations_texts, handle, c)
        columns[name] = column
    for c, name in enumerate(_OBSERVATION_VALUES):
        columns[name] = _array(handle, _lib.korlix_observations_values(h, c), count, _native.ctypes.c_double,
                               np.float64).copy()
    columns["at"] = _times(columns["at"], _lib.korlix_observations_time_axis(h))
    order = ["name", "series", "time", "simulated", "observed", "residual"]
    if _lib.korlix_observations_differences(h):
        order += ["reference_series", "reference_time"]
    order += ["weight", "group", "at"]
    fit_rows = _lib.korlix_observations_fit_count(h)
    fit_columns = [_lib.korlix_fit_column(c).decode() for c in range(12)]
    fit_values = _array(handle, _lib.korlix_observations_fit_values(h), fit_rows * 12, _native.ctypes.c_double,
                        np.float64).reshape(fit_rows, 12).copy()
    groups = [_lib.korlix_observations_fit_group(h, r).decode("utf-8", "replace") for r in range(fit_rows)]
    data = _lib.korlix_observations_data(h).decode("utf-8", "replace")
    warnings = _warnings(_lib.korlix_observations_warning_count, _lib.korlix_observations_warning, handle)
    if pd is None:
        table = {name: columns[name] for name in order}
        fit = {"group": np.array(groups, dtype=object)}
        fit.update({name: fit_values[:, c] for c, name in enumerate(fit_columns)})
        return Observed(table, fit, data, warnings)
    table = pd.DataFrame({name: columns[name] for name in order})
    fit = {name: fit_values[:, c] for c, name in enumerate(fit_columns)}
    fit["count"] = fit["count"].astype(np.int64)
    fit["missing"] = fit["missing"].astype(np.int64)
    fit = pd.DataFrame(fit, index=pd.Index(groups, name="group"))
    table.attrs["warnings"] = warnings
    return Observed(table, fit, data, warnings)


# ---- many runs at once: an ensemble's realizations ----------------------------------------------

class ObservedMany:
    """What observe_many returns: `table`, every realization's observation table (the realization
    the first index level; put together when first asked for); `ensemble`, the simulated values as
    pyemu's ObservationEnsemble holds them (a row per realization, a column per observation name in
    lower case); `phi`, each realization's phi per group (then "all"); `failed`, the realizations
    that failed with their messages; `warnings`, what the readings said; `observed`, each
    realization's Observed."""

    def __init__(self, observed, ensemble, phi, failed, warnings):
        self.observed, self.ensemble, self.phi, self.failed, self.warnings = observed, ensemble, phi, failed, warnings

    @functools.cached_property
    def table(self) -> "pandas.DataFrame":
        names = list(self.observed)
        return pd.concat([self.observed[name].table for name in names], keys=names, names=["realization", None])


def _realizations(sources):
    """The realizations' names and paths: a dict's keys, or a list's positions."""
    if isinstance(sources, (str, bytes, os.PathLike)):
        raise Error("sources is a list of transient files, or a dict of realization names to them: "
                    "for one file, read or observe it")
    if isinstance(sources, dict):
        return list(sources.keys()), list(sources.values())
    paths = list(sources)
    return list(range(len(paths))), paths


def _one_run(kind, path, arguments, keywords):
    """One realization's call, what it says kept in its result (on a thread or a Dask worker)."""
    _quiet.on = True
    try:
        return (read if kind == "read" else observe)(path, *arguments, **keywords)
    finally:
        _quiet.on = False


def _run_many(kind, sources, arguments, keywords, threads, errors, client):
    if errors not in ("keep", "raise"):
        raise Error(f'errors takes "keep" or "raise", not {errors!r}')
    names, paths = _realizations(sources)
    if client is not None:
        pool = contextlib.nullcontext()
        submit = functools.partial(client.submit, pure=False)
    else:
        from concurrent.futures import ThreadPoolExecutor
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
        workers = max(1, min(int(cores if threads is None else threads), len(paths)))
        pool = ThreadPoolExecutor(max_workers=workers)
        submit = pool.submit
        # Each file read beside others with its share of the cores (a large one in parts only where
        # cores are left for them).
        keywords = dict(keywords, threads=max(1, cores // workers))
    outcomes = []
    with pool:
        for future in [submit(_one_run, kind, path, arguments, keywords) for path in paths]:
            try:
                outcomes.append((True, future.result()))
            except Exception as error:  # noqa: B902 -- kept with its realization
                outcomes.append((False, error))
    failed = {name: error for name, (done, error) in zip(names, outcomes) if not done}
    if failed and (errors == "raise" or len(failed) == len(names)):
        name, error = next(iter(failed.items()))
        raise error
    results = {name: result for name, (done, result) in zip(names, outcomes) if done}
    said = [f"realization {name}: {error}" for name, error in failed.items()]
    for name, result in results.items():
        kept = result.warnings if isinstance(result, Observed) else \
            result["warnings"] if isinstance(result, dict) else result.attrs.get("warnings", [])
        said += [f"realization {name}: {text}" for text in kept]
    return results, {name: str(error) for name, error in failed.items()}, said


def read_many(sources: Any, series: SeriesGiven, *, threads: Optional[int] = None, errors: str = "keep",
              client: Any = None, **keywords: Any) -> Union["pandas.DataFrame", "xarray.DataArray", dict]:
    """korlix.read of many transient files (an ensemble's realizations) side by side: `sources` a list
    of paths, or a dict of realization names to paths. One frame, the realization the first index
    level (with at=: a row per realization); the keywords are read's. `threads`: how many files are
    read at once (the machine's cores by default). `errors="keep"`: a file that fails is left out,
    named in a warning and in attrs["failed"] (the call fails when all do); "raise": the first
    failure fails the call. `client`: a Dask distributed Client, whose workers read the files instead.
    form="xarray" (with xarray installed): an xarray.DataArray of series of one data type, its dims
    realization, time and no (the node's number), NaN where a realization has no such step or node.
    Without pandas: a dict of realization names to read's dicts."""
    as_array = keywords.get("form") == "xarray"
    if as_array:
        _need_pandas('form="xarray"')
        try:
            import xarray
        except ImportError:
            raise Error('form="xarray" needs xarray (python3-xarray, or pip install xarray)') from None
        if "at" in keywords or keywords.get("index", "time") != "time":
            raise Error('form="xarray" reads every step by its time: it takes no at= and no index=')
        keywords = dict(keywords, form="wide", columns="no")
    results, failed, said = _run_many("read", sources, (series,), keywords, threads, errors, client)
    _show(said)
    if as_array:
        return _as_data_array(xarray, results, failed, said)
    if pd is None:
        return results
    names = list(results)
    if names and isinstance(results[names[0]], pd.Series):
        frame = pd.DataFrame([results[name] for name in names], index=pd.Index(names, name="realization"))
    else:
        frame = pd.concat([results[name] for name in names], keys=names, names=["realization"])
    frame.attrs = {"warnings": said, "failed": failed}
    return frame


def _as_data_array(xarray, results, failed, said):
    arrays = []
    for name, frame in results.items():
        if not frame.index.is_unique:
            raise Error(f"realization {name}: steps at the same time (a restart?) cannot be one time "
                        'dimension: read it with form="wide"')
        arrays.append(xarray.DataArray(frame.to_numpy(), dims=("time", "no"),
                                       coords={"time": frame.index.to_numpy(), "no": frame.columns.to_numpy()}))
    names = list(results)
    array = xarray.concat(arrays, dim=pd.Index(names, name="realization"), join="outer")
    array.name = results[names[0]].columns.name
    array.attrs = {"warnings": said, "failed": failed}
    return array


def observe_many(sources: Any, observations: Any, series: Optional[SeriesGiven] = None, *,
                 threads: Optional[int] = None, errors: str = "keep", client: Any = None,
                 **keywords: Any) -> ObservedMany:
    """korlix.observe of many transient files (an ensemble's realizations) with the same observations,
    side by side, as read_many reads them (`sources`, `threads`, `errors`, `client`); the keywords are
    observe's. Returns an ObservedMany (ensemble, phi, failed, warnings, observed, table)."""
    _need_pandas("observe_many")
    if isinstance(observations, pd.DataFrame):
        observations = _observation_columns(observations)  # once, for every realization
    results, failed, said = _run_many("observe", sources, (observations, series), keywords, threads, errors,
                                      client)
    _show(said)
    names = list(results)
    # One block of every realization's values (a list of rows would make a column at a time).
    ensemble = pd.DataFrame(np.vstack([results[name].table["simulated"].to_numpy() for name in names]),
                            index=pd.Index(names, name="realization"),
                            columns=pd.Index(results[names[0]].table["name"].str.lower(), name="obsnme"))
    phi = pd.DataFrame([results[name].fit["phi"] for name in names], index=pd.Index(names, name="realization"))
    phi.columns.name = "group"
    return ObservedMany(results, ensemble, phi, failed, said)
