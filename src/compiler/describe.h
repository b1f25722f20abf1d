// Records as short text, for the tool's view of a compilation and for tests:
//
//   W = [S] (4)      move of the memory at S into W, 32 bits
//   A1 += W1 (1)     byte 1 of A plus byte 1 of W
//   B ^= [S+A] (2)   memory at S plus A, 16 bits
//   A = ~0 (4)       the constant with every bit set; 0 is the constant 0
//   not B2 (1)       rotate A       S += 4 (a pointer advance)
#pragma once

#include <stddef.h>

#include "compiler/op_record.h"

// Register "A", byte "A2"; memory "[S]", "[S+B]", with a byte part after it:
// "[S]1"; constants "0" and "~0"; the empty operand "-". The text is cut to
// fit size (NUL included).
void DescribeOperand(Operand o, char* out, size_t size);

void DescribeOpRecord(const OpRecord* r, char* out, size_t size);
