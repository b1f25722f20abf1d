// The version resource of a PE file (PE32 or PE32+), read from its bytes the
// way the Win32 version calls find it: on the Linux build this is what
// ReadFixedVersionInfo stands on. The bytes are not trusted: every offset is
// checked against the buffer before it is read, in 64-bit arithmetic.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// A file's bytes for the reader: all of them in memory (data), or read on
// demand through readAt, which copies length bytes from offset into out and
// returns 1 only when it read them all.
struct PeSource {
    const uint8_t* data;
    uint64_t size;
    int (*readAt)(void* context, uint64_t offset, uint8_t* out, uint32_t length);
    void* context;
};

// Finds the version resource of the file in data: resource type 16, the
// entry with id 1, its first language. 1 with where its bytes begin in data
// and how many there are (all inside data); 0 when there is none or the way
// to it is malformed. This is what the system copies into the caller's
// buffer when it reads the version information.
int FindPeVersionResource(const uint8_t* data, uint64_t size, uint64_t* offset, uint32_t* length);

// What the system copies of the version information of the file: where the
// version resource begins and how many of its bytes the root block covers
// (its declared 16-bit length, when that is less than the resource's size).
int FindPeVersionBlock(const PeSource* file, uint64_t* offset, uint32_t* length);

// Queries the root block of the version information in block (the bytes of
// the resource): 1 with out->length = the value length the root block
// declares and, when that is at least 52, the four version words of its
// VS_FIXEDFILEINFO; 0 when the block is too short for what it declares.
int ReadVersionRoot(const uint8_t* block, uint64_t length, FixedVersionInfo* out);

// Both steps on the bytes of a whole file, copying as FindPeVersionBlock says.
int ReadPeFixedVersionInfo(const uint8_t* data, uint64_t size, FixedVersionInfo* out);
