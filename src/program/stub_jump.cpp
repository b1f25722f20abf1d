/*
 * Builds the indirect jump to BlockStub and computes where a step image's tail jump must land, so
 * writer and aimer have to agree that the stub starts at the image's end.
 */
#include "program/stub_jump.h"

#include <string.h>

#include "program/runner.h"

// jmp qword ptr [rip+0]: the 8-byte target follows the instruction.
static const uint8_t kJumpThroughNextQuad[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
static_assert(!kWideAddresses || kStubJumpSize == sizeof kJumpThroughNextQuad + sizeof(uint64_t),
              "the stub jump is the instruction and its 8-byte target");

void WriteStubJump(uint8_t* at) {
    if (!kWideAddresses) return;
    uint64_t target = uint64_t(reinterpret_cast<uintptr_t>(&BlockStub));
    memcpy(at, kJumpThroughNextQuad, sizeof kJumpThroughNextQuad);
    // The target lands at offset 6, possibly unaligned, hence a byte copy.
    memcpy(at + sizeof kJumpThroughNextQuad, &target, sizeof target);
}

uint8_t* StepTailTargetOf(uint8_t* stepImage, uint32_t stepImageSize) {
    // Two 12-byte copies plus the 5-byte tail jump give stepImage + 29.
    if (kWideAddresses) return stepImage + stepImageSize;
    return reinterpret_cast<uint8_t*>(&BlockStub);
}

uint8_t* StepTailTarget(const HashProgram* program) {
    return StepTailTargetOf(program->stepImage, program->stepImageSize);
}
