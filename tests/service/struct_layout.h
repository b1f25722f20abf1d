/* The sizes and offsets of the public structs as one list, which the C file
   (struct_layout_test.c) and the C++ test each compile in their own
   language, so that the two views can be compared entry by entry. */
#ifndef REVCHECK_TESTS_STRUCT_LAYOUT_H
#define REVCHECK_TESTS_STRUCT_LAYOUT_H

#include <stddef.h>

#include "revcheck.h"

#define STRUCT_LAYOUT_COUNT 20
#define STRUCT_LAYOUT_ENTRIES                                                                              \
    sizeof(revcheck_error), offsetof(revcheck_error, position), offsetof(revcheck_error, message),         \
        offsetof(revcheck_error, reserved), sizeof(revcheck_result), offsetof(revcheck_result, a),         \
        offsetof(revcheck_result, b), offsetof(revcheck_result, c), offsetof(revcheck_result, measured),   \
        offsetof(revcheck_result, status), offsetof(revcheck_result, skipped),                             \
        offsetof(revcheck_result, skip_error), offsetof(revcheck_result, reserved), sizeof(revcheck_span), \
        offsetof(revcheck_span, data), offsetof(revcheck_span, size), sizeof(revcheck_job),                \
        offsetof(revcheck_job, formula), offsetof(revcheck_job, files), offsetof(revcheck_job, result)

#ifdef __cplusplus
extern "C" {
#endif
/* The list as the C compiler computes it. */
void StructLayoutInC(size_t out[STRUCT_LAYOUT_COUNT]);
#ifdef __cplusplus
}
#endif

#endif
