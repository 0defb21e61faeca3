/* read_heads.c: two wells' heads out of a transient file, with korlix's C API.
   read_heads [SOURCE]   (examples/example.trn without one) */
#include <stdio.h>

#include "korlix.h"

/* Prints two series of a transient file as CSV, a row per step. The request is built first, then
   korlix_read turns it into a wide table whose arrays the loops walk. Status is carried through
   the setup, so the first failure skips the remaining calls and its message is printed. */
int main(int argc, char** argv) {
    const char* source = argc > 1 ? argv[1] : "examples/example.trn";
    korlix_request* request = NULL;
    korlix_table* table = NULL;
    int status = korlix_request_new(&request);
    if (status == KORLIX_OK) status = korlix_request_series(request, "W7=POTE:7");
    if (status == KORLIX_OK) status = korlix_request_series(request, "POTE:3");
    if (status == KORLIX_OK) status = korlix_request_option(request, "--start", "2026-12-01 08:00");
    if (status == KORLIX_OK) status = korlix_read(source, request, KORLIX_WIDE, &table);
    if (status != KORLIX_OK) {
        fprintf(stderr, "read_heads: %s\n", korlix_last_error());
        korlix_request_free(&request);
        return status;
    }
    const size_t steps = korlix_table_step_count(table);
    const size_t series = korlix_table_series_count(table);
    const double* values = korlix_table_values(table);
    const double* times = korlix_table_times(table);
    printf("label,days");
    for (size_t c = 0; c < series; ++c) printf(",%s", korlix_table_series_name(table, c));
    printf("\n");
    for (size_t s = 0; s < steps; ++s) {
        size_t size = 0;
        /* The label's length comes back in size, and the %.*s below prints exactly that many
           bytes. */
        const char* label = korlix_table_label(table, s, &size);
        /* Calendar times are seconds since 1970: here, days since the start. */
        printf("%.*s,%.3f", (int)size, label, (times[s] - times[0]) / 86400.0);
        /* Values lie row by row: with 2 series, step 3's second value is values[3 * 2 + 1], or
           values[7]. */
        for (size_t c = 0; c < series; ++c) printf(",%.6f", values[s * series + c]);
        printf("\n");
    }
    korlix_table_free(&table);
    korlix_request_free(&request);
    return 0;
}
