// What the tool says of a skipped file: the library's reason by its stable
// name, and for a file the system would not open, the system's own words.
#pragma once

#include <stdint.h>

#include <string>

#include "revcheck.h"

// "missing", "unreadable: Permission denied", "no-path", ...; "" for a file
// that was not skipped.
std::string SkipReasonText(uint32_t reason, uint32_t systemError);

// The names of the three files, as --verbose and the messages call them.
extern const char* const kFileLabels[3];
