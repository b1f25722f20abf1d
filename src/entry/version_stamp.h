// The first half of a revision check: the version number and the stamp line
// of the version file.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The product version a.b.c.d packed one byte per component, most significant
// first, each component cut to its low 8 bits: 2.0.11.300 gives 0x02000B2C.
uint32_t PackProductVersion(const FixedVersionInfo* info);

// The packed product version of path's version resource; 0 when the file has
// none or its root block is shorter than the 52 bytes of the fixed
// information.
uint32_t ReadVersionNumber(const char* path, PathEncoding encoding);

// Writes "name MM/DD/YY hh:mm:ss size" for path into stampOut (61 bytes):
// "one.dll 12/31/99 23:59:58 1500". The name (in the path's encoding) is cut
// to 31 bytes, as CheckRevision cuts it; an
// unconvertible time gives zeros in the date and time fields; a file that the
// directory does not list gives the empty line.
void MakeStampLine(const char* path, PathEncoding encoding, char* stampOut);
