#include "entry/entry.h"
int CheckRevisionWithHost(const char*, const char*, const char*, const char*, const char*, uint32_t*, uint32_t*, char*, RevisionReport*) { return 0; }
