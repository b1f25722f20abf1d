// How a step image's tail jump reaches BlockStub. The tail jump is a 32-bit
// relative jump (E9 and a displacement), which reaches 2 GiB either way. In
// the 32-bit builds that is the whole address space, and the jump is aimed
// at BlockStub itself. In the 64-bit builds the library's code can lie far
// above the images, which are placed below 4 GiB, so the step image's
// allocation ends with a stub jump of its own, right behind the tail jump:
//
//   ... last step copy | E9 00 00 00 00 | FF 25 00 00 00 00 | BlockStub (8 bytes)
//                        tail jump        jmp [rip+0]         its target
//
// The tail jump is aimed at the stub jump (displacement 0), and the stub jump
// goes on to the absolute address behind it. stepImageSize does not count the
// stub jump: the image is still copies x code size + 5 bytes.
#pragma once

#include <stdint.h>

#include "program/hash_program.h"

constexpr bool kWideAddresses = sizeof(void*) == 8;
// Bytes behind the step image for the stub jump: 14 in the 64-bit builds.
constexpr uint32_t kStubJumpSize = kWideAddresses ? 14 : 0;

// Writes the stub jump at `at` (kStubJumpSize bytes; nothing in the 32-bit
// builds). The pages must be writable.
void WriteStubJump(uint8_t* at);

// Where the step image's tail jump must lead: BlockStub, or in the 64-bit
// builds the stub jump behind the image.
uint8_t* StepTailTarget(const HashProgram* program);
// The same for a step image of stepImageSize bytes at stepImage.
uint8_t* StepTailTargetOf(uint8_t* stepImage, uint32_t stepImageSize);
