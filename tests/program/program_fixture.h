// Shared pieces of the program tests: the data of 512 words 1..512, a
// program assembled by hand (so that the runner is tested apart from the
// compiler), and readers for the images' tail jumps and the entry table.
#pragma once

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "engine/little_endian.h"
#include "platform/platform.h"
#include "program/hash_program.h"
#include "program/stub_jump.h"
#include "support/low_memory.h"

// The 512 little-endian words 1, 2, ..., 512 (2048 bytes), with room behind
// them so that a wrong stride reads defined memory instead of faulting; below
// 4 GiB, where the code can read them in every build.
inline LowVector<uint32_t> CountingWords() {
    LowVector<uint32_t> words(1024, 0);
    for (uint32_t i = 0; i < 512; i++) {
        StoreLittle32(reinterpret_cast<uint8_t*>(&words[i]), i + 1);
    }
    return words;
}

// Words laid out little-endian, as the step reads them, whatever the host.
inline LowVector<uint32_t> LittleEndianWords(std::initializer_list<uint32_t> values) {
    LowVector<uint32_t> words(values.size(), 0);
    size_t i = 0;
    for (uint32_t value : values) StoreLittle32(reinterpret_cast<uint8_t*>(&words[i++]), value);
    return words;
}

inline uint32_t AddressOf(const void* pointer) { return LowAddress(pointer); }

inline uint8_t** EntryTable(HashProgram* program) {
    return reinterpret_cast<uint8_t**>(reinterpret_cast<uint8_t*>(program) +
                                       offsetof(HashProgram, stepEntries));
}

// The 32-bit displacement in the last four bytes of an image.
inline uint32_t TailDisplacement(const uint8_t* image, uint32_t size) {
    uint32_t value;
    memcpy(&value, image + size - 4, 4);
    return value;
}

inline RunParams MakeParams(uint32_t stepsPerBlock, uint32_t blockCount, const void* s) {
    RunParams params;
    memset(&params, 0, sizeof params);
    params.paramsSize = sizeof params;
    params.stepsPerBlock = stepsPerBlock;
    params.blockCount = blockCount;
    params.varS = AddressOf(s);
    return params;
}

// Machine code written out by hand, for programs that need no compiler.
// "4 B=B+S C=C^B": mov eax,[esi]; add esi,4; add edx,eax; xor ebx,edx.
const std::vector<uint8_t> kAddXorThroughS = {0x8B, 0x06, 0x81, 0xC6, 0x04, 0x00, 0x00, 0x00,
                                              0x03, 0xD0, 0x33, 0xDA};
// The same through D: mov eax,[edi]; add edi,4; add edx,eax; xor ebx,edx.
const std::vector<uint8_t> kAddXorThroughD = {0x8B, 0x07, 0x81, 0xC7, 0x04, 0x00, 0x00, 0x00,
                                              0x03, 0xD0, 0x33, 0xDA};
// "4 A=A+W W=S": add ecx,eax; mov eax,[esi]; add esi,4.
const std::vector<uint8_t> kAddWThenLoadW = {0x03, 0xC8, 0x8B, 0x06, 0x81, 0xC6, 0x04, 0x00, 0x00, 0x00};
// "W=0 ": mov eax,0.
const std::vector<uint8_t> kInitCode = {0xC7, 0xC0, 0x00, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kTailJump = {0xE9, 0x00, 0x00, 0x00, 0x00};

// An image as the builder makes one, `behind` bytes of stub jump included
// (the step image's, in the 64-bit builds).
inline uint8_t* MakeImage(const std::vector<uint8_t>& code, uint32_t repeat, uint32_t behind, uint32_t* sizeOut) {
    uint32_t size = static_cast<uint32_t>(code.size()) * repeat + 5;
    uint8_t* image = static_cast<uint8_t*>(AllocateCodePages(size + behind));
    if (image == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < repeat; i++) {
        memcpy(image + i * code.size(), code.data(), code.size());
    }
    memcpy(image + size - 5, kTailJump.data(), 5);
    if (behind != 0) WriteStubJump(image + size);
    MakePagesExecutable(image, size + behind);
    *sizeOut = size;
    return image;
}

// A program laid out as the builder lays it out, from hand-written step
// code, and not registered: FreeHashProgram releases it.
inline HashProgram* MakeHandProgram(const std::vector<uint8_t>& stepCode, uint32_t copies) {
    uint32_t recordSize = static_cast<uint32_t>(offsetof(HashProgram, stepEntries) + sizeof(uint8_t*) * (copies + 1));
    HashProgram* program = static_cast<HashProgram*>(AllocatePages(recordSize));
    if (program == nullptr) {
        return nullptr;
    }
    program->cachedStepsPerBlock = 0xFFFFFFFFu;
    program->copies = copies;
    program->initImage = MakeImage(kInitCode, 1, 0, &program->initImageSize);
    program->stepImage = MakeImage(stepCode, copies, kStubJumpSize, &program->stepImageSize);
    for (uint32_t k = 0; k <= copies; k++) {
        EntryTable(program)[k] = program->stepImage + (copies - k) * stepCode.size();
    }
    return program;
}
