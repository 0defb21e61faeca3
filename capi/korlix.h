/*
 * korlix.h: korlix as a library, for C and every language that calls C.
 *
 * The same code as the programs korlix and korlix-table, without their
 * text in between: series of a transient file as arrays of doubles, what a
 * file holds, and the model's values at observation times with the fit and
 * the observation data a calibration program reads. This header is the
 * library's whole surface; each function's contract stands beside it.
 *
 * Calls and results
 *   korlix_read        series (TYPE:NUMBERS, names, arrays of numbers) as a
 *                      wide table (a row per step, a column per series) or
 *                      a long one (an entry per record): korlix_table.
 *   korlix_extract     korlix's own extraction of one series: korlix_table.
 *   korlix_summarize   what a file holds (korlix-table --list): korlix_summary.
 *   korlix_observe     values at observation times: korlix_observations.
 *   A korlix_request carries what a call is asked for: series, options as
 *   the command line spells them (--start, --from, ...), observations, a
 *   progress callback. One request may serve any number of calls.
 *
 * Status
 *   Every call that can fail returns a status: KORLIX_OK (0), or
 *   KORLIX_FILE_FAILED (1: a file could not be opened, read or written, as
 *   korlix-table's exit status 1), KORLIX_BAD_REQUEST (2: a request the
 *   programs would refuse, exit status 2: a series that does not parse, an
 *   option that is not one, a bad observation file, a null pointer where
 *   one is required, text that is not UTF-8), KORLIX_STOPPED (3: the
 *   progress callback stopped the reading), KORLIX_NO_MEMORY (4) or
 *   KORLIX_NO_DATA (5: the file was read but lacks what was asked for: an
 *   observation without a simulated value, or under --strict a series
 *   without records or a file that is no transient file; korlix-table exits
 *   with status 1 for them). After a
 *   failure no result is made (*out is set to NULL) and
 *   korlix_last_error() says why, worded as korlix-table words it (without
 *   the "korlix-table: " before it). No call crashes or aborts on bad input;
 *   no C++ exception leaves the library.
 *
 * Ownership
 *   The library owns every pointer it returns. A result's arrays and texts
 *   live until that result is freed; texts from korlix_version and
 *   korlix_last_error live until the next call in the same thread. Each
 *   handle is freed by its own *_free call, which takes the address of the
 *   handle and sets it to NULL: a second call with that address does
 *   nothing, as does NULL. Nothing the library returns is freed with free();
 *   nothing the caller passes is kept after the call returns (the request
 *   copies what it is given). A handle given to a call after it was freed
 *   through another copy of the pointer is known as freed only while its
 *   memory has not been handed out again: the check (a tag the free clears)
 *   catches most such mistakes but promises nothing, as free() itself does.
 *
 * Threads
 *   The library keeps no state between calls and none shared between
 *   threads. Two threads may make any calls at once on different handles
 *   (reading one result from several threads is fine too). A call may read
 *   a large file with a second thread of its own, which ends before the
 *   call returns. Failure messages are each thread's own, as errno is.
 *
 * Text
 *   Paths and every text the caller gives are UTF-8 (on Windows the library
 *   opens wide paths, so any name opens). The path "-" is standard input,
 *   for the transient file, a series file and the observation file alike,
 *   as on korlix-table's command line ("./-" names a file called -). Series names and observation
 *   names, groups and times come back as UTF-8; step labels come back as
 *   the transient file holds them (the bytes korlix-table writes).
 *
 * Times
 *   A time is a double: a model time in the model's unit (the numbers of
 *   ZEIT lines), or a calendar time in seconds since 1970-01-01 00:00 on
 *   the file's own clock (no time zone), where steps are dated (DATUM
 *   lines) or the request gives --start. NaN where a step's label reads as
 *   no time, or lies on the other axis without --start.
 */
#ifndef KORLIX_H
#define KORLIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(KORLIX_BUILDING_LIBRARY)
#define KORLIX_API __declspec(dllexport)
#else
#define KORLIX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KORLIX_API __attribute__((visibility("default")))
#else
#define KORLIX_API
#endif

/* The version of this header, as text and as numbers (MAJOR * 10000 +
   MINOR * 100 + PATCH); korlix_version() and korlix_version_number() give
   the library's. */
#define KORLIX_VERSION "1.1.0"
#define KORLIX_VERSION_MAJOR 1
#define KORLIX_VERSION_MINOR 1
#define KORLIX_VERSION_PATCH 0
#define KORLIX_VERSION_NUMBER (KORLIX_VERSION_MAJOR * 10000 + KORLIX_VERSION_MINOR * 100 + KORLIX_VERSION_PATCH)

/* Statuses. */
#define KORLIX_OK 0
#define KORLIX_FILE_FAILED 1
#define KORLIX_BAD_REQUEST 2
#define KORLIX_STOPPED 3
#define KORLIX_NO_MEMORY 4
#define KORLIX_NO_DATA 5

/* The library's version, "1.1.0"; a caller loading it at run time compares
   it with the KORLIX_VERSION it was written for. */
KORLIX_API const char* korlix_version(void);

/* The library's version as KORLIX_VERSION_NUMBER counts it (10100 for
   1.1.0): a caller that loads it at run time compares numbers. */
KORLIX_API int korlix_version_number(void);

/* Why the last call in this thread failed; "" when it succeeded. */
KORLIX_API const char* korlix_last_error(void);

/* errno's number for the system's error behind the last call's
   KORLIX_FILE_FAILED in this thread (ENOENT for a file that is not there,
   EACCES, ENAMETOOLONG, ...; on Windows the system's error mapped to it);
   0 after any other status, and for a failure the system did not give. The
   file is the one korlix_last_error() names between < and >. */
KORLIX_API int korlix_last_errno(void);

/* ---- requests ----------------------------------------------------------- */

typedef struct korlix_request korlix_request;

/* Called on the calling thread with the bytes read so far and the file's
   size (0 when it is unknown, as for a pipe): every 16 MiB and once at the
   end. A nonzero return, the one at the end too, stops the reading within
   256 KiB: the call then returns KORLIX_STOPPED and makes no result. A
   C++ callback that throws stops it alike; the exception goes no further. */
typedef int (*korlix_progress)(void* context, uint64_t bytes, uint64_t size);

/* A new, empty request into *request. */
KORLIX_API int korlix_request_new(korlix_request** request);

/* Frees *request and sets it to NULL; nothing when either is NULL. */
KORLIX_API void korlix_request_free(korlix_request** request);

/* Adds the series of a SERIES text as korlix-table's command line takes it:
   TYPE:NUMBERS, NUMBERS a comma list of numbers and ranges
   ("POTE:7,12,100..120"), a series of one number with a name before it
   ("W7=POTE:7"). KORLIX_BAD_REQUEST, leaving the request as it was, when it
   is none. */
KORLIX_API int korlix_request_series(korlix_request* request, const char* series);

/* Adds the series of `count` numbers of data type `type`, in their order,
   as a SERIES text of them would (but faster for many). */
KORLIX_API int korlix_request_numbers(korlix_request* request, const char* type, const int32_t* numbers,
                                      size_t count);

/* Adds the series of a series file (one SERIES a line; blank lines and
   lines that begin with '#' are passed over), read now. */
KORLIX_API int korlix_request_series_file(korlix_request* request, const char* path);

/* The series the request holds so far (a range is a series a number, up
   to 10,000,000 in all); 0 for NULL. */
KORLIX_API size_t korlix_request_series_count(const korlix_request* request);

/* Sets an option as korlix-table's command line spells it, with its value
   (NULL or "" for one that takes none). korlix_read takes "--from", "--to",
   "--start", "--unit", "--labels" and "--strict"; korlix_summarize
   "--digits" (of the reports' extremes) and "--strict"; korlix_observe
   "--from", "--to", "--start", "--unit", "--digits" (6: the simulated
   values and the fit with six decimals, as the table shows them; every
   digit without it), "--strict", "--extrapolate", "--missing" (the value of
   observations that have no simulated one), "--allow-missing" (NaN for
   them instead of a failure) and "--observations-format".
   Checked now as the command line checks it; a call given an option it
   does not take refuses it (KORLIX_BAD_REQUEST); an option given twice is
   refused. */
KORLIX_API int korlix_request_option(korlix_request* request, const char* option, const char* value);

/* The progress callback of the request's calls; NULL for none. */
KORLIX_API int korlix_request_progress(korlix_request* request, korlix_progress progress, void* context);

/* The observations of an observation file (CSV, or a site sample file by
   its extension .smp or --observations-format), read when a call uses it.
   Replaces observations given before. */
KORLIX_API int korlix_request_observation_file(korlix_request* request, const char* path);

/* The observations as the text of such a file, named `name` in messages
   (as a file's path would be); copied. Replaces observations given before. */
KORLIX_API int korlix_request_observation_text(korlix_request* request, const char* name, const char* text,
                                               size_t size);

/* One observation, a row of the observation file. */
typedef struct korlix_observation {
    const char* series;           /* required: a series' name or TYPE:NUMBER */
    const char* time;             /* as the file writes it: a model time or a date; NULL: time_value */
    double time_value;            /* a model time, where time is NULL */
    double observed;              /* NaN: none (a forecast) */
    const char* name;             /* NULL or "": made from the series, as the programs make it */
    const char* reference_time;   /* a difference against the value at this time; NULL: reference_time_value */
    double reference_time_value;  /* a model time, where reference_time is NULL; NaN: no reference time */
    const char* reference_series; /* a difference against this series; NULL or "": none */
    double weight;                /* NaN: none given (1) */
    const char* group;            /* NULL or "": made from the data type, as the programs make it */
} korlix_observation;

/* The observations as `count` rows, which read as the observation file of
   their text would (row k, from 0, is its line k + 2, after the header);
   named "observations given" in messages. Replaces observations given
   before. */
KORLIX_API int korlix_request_observations(korlix_request* request, const korlix_observation* rows, size_t count);

/* Public structs grow at their end only, and each call that takes one has
   a form that also takes its size as the caller compiled it (sizeof): a
   caller built with an older, smaller struct is read with the fields it
   has (those after it as none), one built with a newer, larger struct
   than this library knows is refused (KORLIX_BAD_REQUEST), so that no
   field a caller set is ever passed over. korlix_request_observations is
   this call with sizeof(korlix_observation). */
KORLIX_API int korlix_request_observations_sized(korlix_request* request, const void* rows, size_t count,
                                                 size_t row_size);

/* The observations as `columns` columns of `rows` cells each, as an
   observation file's columns hold them: `heads[c]` names column c as a
   file's header would (series and time needed; observed, name,
   reference_series, reference_time, weight, group as wanted; others passed
   over), `cells[c][r]` is row r's cell of it as a field's text (NULL or ""
   for none; UTF-8). Row r reads as line r + 2 of such a file, and the
   observations are named `name` in messages. Copied: the caller's arrays
   are not kept. Replaces observations given before. The form for a data
   frame's columns, without a file's text in between. */
KORLIX_API int korlix_request_observation_columns(korlix_request* request, const char* name,
                                                  const char* const* heads, const char* const* const* cells,
                                                  size_t columns, size_t rows);

/* ---- series ------------------------------------------------------------- */

typedef struct korlix_table korlix_table;

#define KORLIX_WIDE 0
#define KORLIX_LONG 1

#define KORLIX_MODEL_TIME 0
#define KORLIX_CALENDAR_TIME 1

/* Reads the request's series out of the transient file at `source` (UTF-8
   path) into *table, in `form`: KORLIX_WIDE, a row per step as
   korlix-table's wide table has them, or KORLIX_LONG, an entry per record
   in the file's order. Every series gets exactly the records korlix writes
   for it; --from and --to keep those inside the window. Series without
   records are warnings (failures with --strict). */
KORLIX_API int korlix_read(const char* source, const korlix_request* request, int form, korlix_table** table);

/* korlix's own extraction: the records `korlix source type number target`
   writes, as a long table of one series (labels as korlix writes them).
   `request` may be NULL; only its progress callback counts. */
KORLIX_API int korlix_extract(const char* source, const char* type, int32_t number, const korlix_request* request,
                              korlix_table** table);

/* The steps of the transient file at `source` into *table, without their
   values: a table of no series with a row for every date or time pair the
   file holds, in the file's order (korlix_read's rows are the steps that
   hold records), their labels and times as korlix_read gives them, their
   kinds (korlix_table_step_dated) and lines (korlix_table_step_lines).
   `request` may be NULL; its progress callback, --start, --unit and
   --labels count. One pass, on the calling thread. */
KORLIX_API int korlix_steps(const char* source, const korlix_request* request, korlix_table** table);

/* Of korlix_steps' table: per step, 1 for a date pair, 0 for a time pair;
   NULL for another table. */
KORLIX_API const uint8_t* korlix_table_step_dated(const korlix_table* table);

/* Of korlix_steps' table: each step's time on `axis` (KORLIX_MODEL_TIME: a
   model time; KORLIX_CALENDAR_TIME: seconds since 1970-01-01 00:00 on the
   file's clock), NaN where it has none there (a date without --start as a
   model time, say); NULL for another table or axis. */
KORLIX_API const double* korlix_table_step_times(const korlix_table* table, int axis);

/* Of korlix_steps' table: each step's line in full (a date pair's whole
   second line; a time pair's time, as its label), each followed by a NUL;
   *size gets the bytes of them all. NULL for another table. */
KORLIX_API const char* korlix_table_step_lines(const korlix_table* table, size_t* size);

/* Frees *table and sets it to NULL; nothing when either is NULL. */
KORLIX_API void korlix_table_free(korlix_table** table);

/* KORLIX_WIDE or KORLIX_LONG; -1 for NULL. The counts below are 0 and the
   pointers NULL for NULL or an index out of range. */
KORLIX_API int korlix_table_form(const korlix_table* table);

/* Rows of a wide table; the steps the records of a long one belong to. */
KORLIX_API size_t korlix_table_step_count(const korlix_table* table);

/* Series, in the request's order. */
KORLIX_API size_t korlix_table_series_count(const korlix_table* table);

/* Entries of the values: steps x series (wide), records (long). */
KORLIX_API size_t korlix_table_entry_count(const korlix_table* table);

/* The values. Wide: row-major, step by step, a value per series (the entry
   of step s and series c at s * series + c); NaN where the series has no
   record in that step, or its value field holds no number. Long: one per
   record; NaN where its value field holds no number. Each, written with
   six decimals, is the cell of korlix-table's table. */
KORLIX_API const double* korlix_table_values(const korlix_table* table);

/* The entries, in ascending order, whose value field held no number (of
   the other NaN entries of a wide table no record was found); *count gets
   how many. */
KORLIX_API const uint64_t* korlix_table_no_number(const korlix_table* table, size_t* count);

/* Long: each record's step and series. */
KORLIX_API const uint64_t* korlix_table_record_steps(const korlix_table* table);
KORLIX_API const uint32_t* korlix_table_record_series(const korlix_table* table);

/* Each step's time, on the axis korlix_table_time_axis says. */
KORLIX_API const double* korlix_table_times(const korlix_table* table);
KORLIX_API int korlix_table_time_axis(const korlix_table* table);

/* A step's label, as the table's label cell holds it (unquoted), and its
   size in *size (it may hold any byte). All labels one after the other in
   korlix_table_label_text; label s ends at label_ends[s] and begins where
   the one before ends (label 0 at 0). */
KORLIX_API const char* korlix_table_label(const korlix_table* table, size_t step, size_t* size);
KORLIX_API const char* korlix_table_label_text(const korlix_table* table, size_t* size);
KORLIX_API const uint64_t* korlix_table_label_ends(const korlix_table* table);

/* A series' name as the table's header names it (its given name, else
   TYPE:NUMBER), its data type and its number; the records it got. */
KORLIX_API const char* korlix_table_series_name(const korlix_table* table, size_t series);
KORLIX_API const char* korlix_table_series_type(const korlix_table* table, size_t series);
KORLIX_API int32_t korlix_table_series_number(const korlix_table* table, size_t series);
KORLIX_API uint64_t korlix_table_series_records(const korlix_table* table, size_t series);

/* The same of every series at once: the names, and the types, each
   followed by a NUL, in the series' order (*size gets the bytes of them
   all); the numbers as an array. */
KORLIX_API const char* korlix_table_series_names(const korlix_table* table, size_t* size);
KORLIX_API const char* korlix_table_series_types(const korlix_table* table, size_t* size);
KORLIX_API const int32_t* korlix_table_series_numbers(const korlix_table* table);

/* What the call said besides, as korlix-table says it on standard error:
   series without records, labels that read as no time, and the like. */
KORLIX_API size_t korlix_table_warning_count(const korlix_table* table);
KORLIX_API const char* korlix_table_warning(const korlix_table* table, size_t index);

/* ---- what a file holds -------------------------------------------------- */

typedef struct korlix_summary korlix_summary;

/* Reads the whole file at `source` into *summary, as korlix-table --list
   does. `request` may be NULL; its progress callback, --digits (of the
   reports' extremes) and --strict (a file that is no transient file then
   fails) count. */
KORLIX_API int korlix_summarize(const char* source, const korlix_request* request, korlix_summary** summary);

KORLIX_API void korlix_summary_free(korlix_summary** summary);

#define KORLIX_REPORT_TEXT 0
#define KORLIX_REPORT_CSV 1
#define KORLIX_REPORT_JSON 2

/* korlix-table --list's report (--list, --list=csv, --list=json), byte for
   byte, made when first asked for (from any thread; it then lives as long
   as the summary); NULL for another format, or when memory ran out. */
KORLIX_API const char* korlix_summary_report(const korlix_summary* summary, int format);

/* One data type, as a row of the report. */
typedef struct korlix_type_summary {
    const char* type;        /* its first four characters, UTF-8 (the file's bytes read in its
                                code page, or as Latin-1 where they are no UTF-8), as the
                                JSON report has them */
    const char* first_line;  /* its first block's line, trimmed, at most 40 characters, alike */
    int usable;              /* a series' data type can name it: its text is the file's bytes
                                in the transient file's encoding */
    uint64_t blocks;
    uint64_t data_lines;
    uint64_t numbers;        /* different numbers */
    int64_t lowest_number;   /* 0 when there is none */
    int64_t highest_number;
    int gapless;             /* every number from the lowest to the highest */
    uint64_t repeats;        /* numbers met again within one block */
    double lowest_value;     /* NaN when there is none */
    double highest_value;
    uint64_t no_value;       /* value fields that hold no number */
} korlix_type_summary;

/* Data types, in the order their first blocks come (none when the file is
   no transient file). */
KORLIX_API size_t korlix_summary_type_count(const korlix_summary* summary);

/* The data type of index `index` into *type; KORLIX_BAD_REQUEST when there
   is none. Its texts live as long as the summary. */
KORLIX_API int korlix_summary_type(const korlix_summary* summary, size_t index, korlix_type_summary* type);

/* The same into a korlix_type_summary of `type_size` bytes (sizeof as the
   caller compiled it): the fields it has are filled; a larger one than
   this library knows is refused. */
KORLIX_API int korlix_summary_type_sized(const korlix_summary* summary, size_t index, void* type, size_t type_size);

KORLIX_API size_t korlix_summary_warning_count(const korlix_summary* summary);
KORLIX_API const char* korlix_summary_warning(const korlix_summary* summary, size_t index);

/* ---- values at observation times ---------------------------------------- */

typedef struct korlix_observations korlix_observations;

/* The model's values at the request's observations, as korlix-table
   --observations finds them (interpolated between records, restarts and
   windows as it handles them, --extrapolate), with the fit and the
   observation data. The request's series name the observations' series
   (optional, as on the command line). An observation without a simulated
   value (outside the records, beyond --extrapolate) fails the call, as it
   fails korlix-table's run, with KORLIX_NO_DATA and a message naming
   it; with --missing it has that value, with --allow-missing NaN and a
   warning. */
KORLIX_API int korlix_observe(const char* source, const korlix_request* request, korlix_observations** observations);

KORLIX_API void korlix_observations_free(korlix_observations** observations);

/* Observations, in the file's order. */
KORLIX_API size_t korlix_observations_count(const korlix_observations* observations);

/* Columns of numbers, one entry an observation (NaN where there is none):
   its time on the axis of korlix_observations_time_axis, simulated,
   observed, residual (observed - simulated, as the table's), weight. */
#define KORLIX_OBSERVATION_TIME 0
#define KORLIX_SIMULATED 1
#define KORLIX_OBSERVED 2
#define KORLIX_RESIDUAL 3
#define KORLIX_WEIGHT 4
KORLIX_API const double* korlix_observations_values(const korlix_observations* observations, int column);
KORLIX_API int korlix_observations_time_axis(const korlix_observations* observations);

/* Columns of text, UTF-8: name (given or made), series (as the table
   names it), time (as given), reference series and reference time (of a
   difference, as given; "" for none), group (as the observation data and
   the fit name it). */
#define KORLIX_NAME 0
#define KORLIX_SERIES 1
#define KORLIX_TIME_TEXT 2
#define KORLIX_REFERENCE_SERIES 3
#define KORLIX_REFERENCE_TIME 4
#define KORLIX_GROUP 5
KORLIX_API const char* korlix_observations_text(const korlix_observations* observations, int column, size_t row);

/* A whole column of text at once: each row's text followed by a NUL, in
   the rows' order; *size gets the bytes of them all. */
KORLIX_API const char* korlix_observations_texts(const korlix_observations* observations, int column, size_t* size);

/* Whether the observations hold differences (the table's reference
   columns). */
KORLIX_API int korlix_observations_differences(const korlix_observations* observations);

/* The fit, as --fit writes it: a row per group in the order they first
   come, then "all"; per row the columns korlix_fit_column names (count,
   missing, mean_error, mae, rmse, nse, kge, r, alpha, beta, pbias, phi),
   row-major, NaN where a statistic is undefined. Computed on the
   simulated values as KORLIX_SIMULATED holds them: every digit, or six
   decimals with --digits 6 (a warning then says how many values other
   than zero became 0). */
#define KORLIX_FIT_COLUMNS 12
KORLIX_API size_t korlix_observations_fit_count(const korlix_observations* observations);
KORLIX_API const char* korlix_observations_fit_group(const korlix_observations* observations, size_t row);
KORLIX_API const double* korlix_observations_fit_values(const korlix_observations* observations);
KORLIX_API const char* korlix_fit_column(size_t column);

/* The control file's observation data, as --observation-data writes it:
   a line per observation, "name value weight group". */
KORLIX_API const char* korlix_observations_data(const korlix_observations* observations);

KORLIX_API size_t korlix_observations_warning_count(const korlix_observations* observations);
KORLIX_API const char* korlix_observations_warning(const korlix_observations* observations, size_t index);

/* ---- The names of the first release, kept for its callers --------------

   Counts end in _count, and the observations' accessors begin with
   korlix_observations_; the first release named some otherwise. Each of
   these is the function named beside it, and stays. */
KORLIX_API size_t korlix_table_steps(const korlix_table* table);            /* korlix_table_step_count */
KORLIX_API size_t korlix_table_series(const korlix_table* table);           /* korlix_table_series_count */
KORLIX_API size_t korlix_table_entries(const korlix_table* table);          /* korlix_table_entry_count */
KORLIX_API size_t korlix_fit_rows(const korlix_observations* observations); /* korlix_observations_fit_count */
KORLIX_API const char* korlix_fit_group(const korlix_observations* observations,
                                        size_t row);                        /* korlix_observations_fit_group */
KORLIX_API const double* korlix_fit_values(const korlix_observations* observations); /* ..._fit_values */
KORLIX_API const char* korlix_observation_data(const korlix_observations* observations); /* ..._data */

#ifdef __cplusplus
}
#endif

#endif /* KORLIX_H */
