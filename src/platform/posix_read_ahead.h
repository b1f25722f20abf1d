// Reading ahead (Linux): a thread of the library's own that reads the next
// piece of a large file while the generated code runs over the current one,
// so that reading and computing overlap instead of taking turns. One reader
// serves one open file; it is stopped (and joined) before the file closes.
#pragma once

#include <stdint.h>

struct ReadAhead;

// Reads exactly length bytes from offset; 0 when the file ends first (it was
// cut short) or a read fails.
int ReadExactly(int fd, uint64_t offset, uint8_t* out, uint64_t length);

// A reader for fd, or null when no thread could be started (the caller then
// reads every piece itself).
ReadAhead* StartReadAhead(int fd);
// Has the reader read length bytes from offset into buffer; one request at a
// time, each awaited before the next.
void RequestRead(ReadAhead* reader, uint8_t* buffer, uint64_t offset, uint32_t length);
// Waits for the request: 1 when all its bytes were read.
int AwaitRead(ReadAhead* reader);
// Waits for any request, ends the thread and releases the reader.
void StopReadAhead(ReadAhead* reader);
