"""The korlix library (libkorlix.so, korlix.dll) and its C functions, through ctypes.

The library is looked for where the package's own files are (a wheel puts it
there), then in the build trees of the source tree the package stands in;
KORLIX_LIBRARY names it outright.
"""
import ctypes
import os
import sys
import types
from pathlib import Path

__version__ = "1.1.0"

if sys.platform == "win32":
    _NAMES = ["korlix.dll"]
elif sys.platform == "darwin":
    _NAMES = ["libkorlix.dylib"]
else:
    _NAMES = ["libkorlix.so"]


class LibraryNotFound(ImportError):
    """The korlix library is not where the package looks for it, or is of another version."""


def library_candidates():
    """The paths where the library is looked for, in order."""
    here = Path(__file__).resolve().parent
    places = []
    explicit = os.environ.get("KORLIX_LIBRARY")
    if explicit:
        places.append(Path(explicit))
    places += [here / name for name in _NAMES]
    # The source tree: python/korlix/ beside build/<preset>/.
    build = here.parent.parent / "build"
    for preset in ("default", "windows", "example", "sanitize"):
        places += [build / preset / name for name in _NAMES]
    return places


def _load():
    tried = []
    explicit = os.environ.get("KORLIX_LIBRARY")
    if explicit and not Path(explicit).is_file():
        # Named outright: no other library stands in for it.
        raise LibraryNotFound(f"KORLIX_LIBRARY names {explicit}, which is no file")
    for path in library_candidates():
        if not path.is_file():
            tried.append(str(path))
            continue
        try:
            library = ctypes.CDLL(str(path))
        except OSError as error:
            raise LibraryNotFound(f"the korlix library {path} does not load: {error}") from error
        if not hasattr(library, "korlix_version"):
            raise LibraryNotFound(f"{path} is no korlix library: it has no korlix_version")
        library.korlix_version.restype = ctypes.c_char_p
        found = library.korlix_version().decode()
        if found != __version__:
            raise LibraryNotFound(f"the korlix library {path} is version {found}; this package is {__version__}: "
                                  "install the wheel of one build, or build the library of this source tree")
        return library, path
    raise LibraryNotFound("the korlix library is not installed: looked for it in " + ", ".join(tried) +
                          " (set KORLIX_LIBRARY to its path, install the korlix wheel, "
                          "or build it: cmake --preset default && cmake --build --preset default)")


library, library_path = _load()

c_size = ctypes.c_size_t
c_u64 = ctypes.c_uint64
P = ctypes.POINTER

PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, c_u64, c_u64)


class Observation(ctypes.Structure):
    _fields_ = [
        ("series", ctypes.c_char_p),
        ("time", ctypes.c_char_p),
        ("time_value", ctypes.c_double),
        ("observed", ctypes.c_double),
        ("name", ctypes.c_char_p),
        ("reference_time", ctypes.c_char_p),
        ("reference_time_value", ctypes.c_double),
        ("reference_series", ctypes.c_char_p),
        ("weight", ctypes.c_double),
        ("group", ctypes.c_char_p),
    ]


class TypeSummary(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_char_p),
        ("first_line", ctypes.c_char_p),
        ("usable", ctypes.c_int),
        ("blocks", c_u64),
        ("data_lines", c_u64),
        ("numbers", c_u64),
        ("lowest_number", ctypes.c_int64),
        ("highest_number", ctypes.c_int64),
        ("gapless", ctypes.c_int),
        ("repeats", c_u64),
        ("lowest_value", ctypes.c_double),
        ("highest_value", ctypes.c_double),
        ("no_value", c_u64),
    ]


# The calls that read a file or copy a caller's rows run without the GIL (a CDLL's functions
# release it), so that threads read side by side. The others return at once and keep it (a
# PyDLL's): handing the GIL over and taking it back at every accessor made threads that read many
# small files wait on each other's hand-offs (a read of 200 series makes about twenty such calls).
_READING = {"korlix_read", "korlix_extract", "korlix_steps", "korlix_summarize", "korlix_observe",
            "korlix_request_series_file", "korlix_request_observation_text", "korlix_request_observations",
            "korlix_request_observations_sized", "korlix_request_observation_columns"}
_quick_library = ctypes.PyDLL(str(library_path))

# Every function by its name, each from the handle that runs it as above.
functions = types.SimpleNamespace()


def _declare(name, restype, *argtypes):
    for handle in (library, _quick_library):
        function = getattr(handle, name)
        function.restype = restype
        function.argtypes = list(argtypes)
    setattr(functions, name, getattr(library if name in _READING else _quick_library, name))


H = ctypes.c_void_p  # every handle
_int = ctypes.c_int
_str = ctypes.c_char_p
_declarations = [
    ("korlix_version_number", _int),
    ("korlix_last_error", _str),
    ("korlix_last_errno", _int),
    ("korlix_request_new", _int, P(H)),
    ("korlix_request_free", None, P(H)),
    ("korlix_request_series", _int, H, _str),
    ("korlix_request_numbers", _int, H, _str, P(ctypes.c_int32), c_size),
    ("korlix_request_series_file", _int, H, _str),
    ("korlix_request_series_count", c_size, H),
    ("korlix_request_option", _int, H, _str, _str),
    ("korlix_request_progress", _int, H, PROGRESS, ctypes.c_void_p),
    ("korlix_request_observation_file", _int, H, _str),
    ("korlix_request_observation_text", _int, H, _str, ctypes.c_char_p, c_size),
    ("korlix_request_observations", _int, H, P(Observation), c_size),
    ("korlix_request_observations_sized", _int, H, ctypes.c_void_p, c_size, c_size),
    ("korlix_request_observation_columns", _int, H, _str, P(ctypes.c_char_p), P(P(ctypes.c_char_p)), c_size, c_size),
    ("korlix_read", _int, _str, H, _int, P(H)),
    ("korlix_extract", _int, _str, _str, ctypes.c_int32, H, P(H)),
    ("korlix_steps", _int, _str, H, P(H)),
    ("korlix_table_step_dated", ctypes.c_void_p, H),
    ("korlix_table_step_lines", ctypes.c_void_p, H, P(c_size)),
    ("korlix_table_step_times", ctypes.c_void_p, H, _int),
    ("korlix_table_free", None, P(H)),
    ("korlix_table_form", _int, H),
    ("korlix_table_step_count", c_size, H),
    ("korlix_table_series_count", c_size, H),
    ("korlix_table_entry_count", c_size, H),
    ("korlix_table_values", ctypes.c_void_p, H),
    ("korlix_table_no_number", ctypes.c_void_p, H, P(c_size)),
    ("korlix_table_record_steps", ctypes.c_void_p, H),
    ("korlix_table_record_series", ctypes.c_void_p, H),
    ("korlix_table_times", ctypes.c_void_p, H),
    ("korlix_table_time_axis", _int, H),
    ("korlix_table_label", ctypes.c_void_p, H, c_size, P(c_size)),
    ("korlix_table_label_text", ctypes.c_void_p, H, P(c_size)),
    ("korlix_table_label_ends", ctypes.c_void_p, H),
    ("korlix_table_series_name", _str, H, c_size),
    ("korlix_table_series_type", _str, H, c_size),
    ("korlix_table_series_number", ctypes.c_int32, H, c_size),
    ("korlix_table_series_records", c_u64, H, c_size),
    ("korlix_table_series_names", ctypes.c_void_p, H, P(c_size)),
    ("korlix_table_series_types", ctypes.c_void_p, H, P(c_size)),
    ("korlix_table_series_numbers", ctypes.c_void_p, H),
    ("korlix_table_warning_count", c_size, H),
    ("korlix_table_warning", _str, H, c_size),
    ("korlix_summarize", _int, _str, H, P(H)),
    ("korlix_summary_free", None, P(H)),
    ("korlix_summary_report", _str, H, _int),
    ("korlix_summary_type_count", c_size, H),
    ("korlix_summary_type", _int, H, c_size, P(TypeSummary)),
    ("korlix_summary_type_sized", _int, H, c_size, ctypes.c_void_p, c_size),
    ("korlix_summary_warning_count", c_size, H),
    ("korlix_summary_warning", _str, H, c_size),
    ("korlix_observe", _int, _str, H, P(H)),
    ("korlix_observations_free", None, P(H)),
    ("korlix_observations_count", c_size, H),
    ("korlix_observations_values", ctypes.c_void_p, H, _int),
    ("korlix_observations_time_axis", _int, H),
    ("korlix_observations_text", _str, H, _int, c_size),
    ("korlix_observations_texts", ctypes.c_void_p, H, _int, P(c_size)),
    ("korlix_observations_differences", _int, H),
    ("korlix_observations_fit_count", c_size, H),
    ("korlix_observations_fit_group", _str, H, c_size),
    ("korlix_observations_fit_values", ctypes.c_void_p, H),
    ("korlix_fit_column", _str, c_size),
    ("korlix_observations_data", _str, H),
    ("korlix_observations_warning_count", c_size, H),
    ("korlix_observations_warning", _str, H, c_size),
    # The first release's names of some of the above, which the library keeps.
    ("korlix_table_steps", c_size, H),
    ("korlix_table_series", c_size, H),
    ("korlix_table_entries", c_size, H),
    ("korlix_fit_rows", c_size, H),
    ("korlix_fit_group", _str, H, c_size),
    ("korlix_fit_values", ctypes.c_void_p, H),
    ("korlix_observation_data", _str, H),
]
for _declaration in _declarations:
    try:
        _declare(*_declaration)
    except AttributeError:
        raise LibraryNotFound(f"the korlix library {library_path} has no {_declaration[0]}: it is of another "
                              "build than this package") from None
