// Disassembly of generated code, where the build has Capstone (the Linux
// build when the library is installed).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// 1 when this build can disassemble.
int CanDisassemble();

// One line per instruction of code ("mov eax, dword ptr [esi]"), decoded as
// 32-bit x86 from offset 0. 0 when this build cannot disassemble or the bytes
// do not decode to the end.
int Disassemble(const uint8_t* code, uint32_t size, std::vector<std::string>* lines);
