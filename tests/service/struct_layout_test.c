/* The public structs as a C compiler lays them out: their sizes and offsets
   are pinned here for every build, 32- and 64-bit, so that a change that
   would break callers compiled against an earlier header fails the build.
   StructLayoutInC hands the same numbers to the C++ test beside it, which
   checks that C++ agrees and that the bindings' copies of the layout do. */
#include <stddef.h>

#include "revcheck.h"
#include "struct_layout.h"

#define PINNED(condition) _Static_assert(condition, #condition)

PINNED(sizeof(revcheck_error) == 192);
PINNED(offsetof(revcheck_error, status) == 0);
PINNED(offsetof(revcheck_error, position) == 4);
PINNED(offsetof(revcheck_error, message) == 8);
PINNED(offsetof(revcheck_error, reserved) == 168);

PINNED(sizeof(revcheck_result) == 64);
PINNED(offsetof(revcheck_result, checksum) == 0);
PINNED(offsetof(revcheck_result, a) == 4);
PINNED(offsetof(revcheck_result, b) == 8);
PINNED(offsetof(revcheck_result, c) == 12);
PINNED(offsetof(revcheck_result, measured) == 16);
PINNED(offsetof(revcheck_result, status) == 20);
PINNED(offsetof(revcheck_result, skipped) == 24);
PINNED(offsetof(revcheck_result, skip_error) == 36);
PINNED(offsetof(revcheck_result, reserved) == 48);

/* A span and a job hold pointers: their layout follows the pointer size. */
PINNED(sizeof(revcheck_span) == 2 * sizeof(void*));
PINNED(offsetof(revcheck_span, data) == 0);
PINNED(offsetof(revcheck_span, size) == sizeof(void*));

PINNED(sizeof(revcheck_job) == 2 * sizeof(void*) + 64);
PINNED(offsetof(revcheck_job, formula) == 0);
PINNED(offsetof(revcheck_job, files) == sizeof(void*));
PINNED(offsetof(revcheck_job, result) == 2 * sizeof(void*));

void StructLayoutInC(size_t out[STRUCT_LAYOUT_COUNT]) {
    const size_t layout[STRUCT_LAYOUT_COUNT] = {STRUCT_LAYOUT_ENTRIES};
    for (size_t i = 0; i < STRUCT_LAYOUT_COUNT; i++) out[i] = layout[i];
}
