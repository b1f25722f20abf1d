// The x86 encoder: one 32-bit IA-32 instruction per record, written in list
// order into the code scratch buffer, and the tail jump into the tail
// scratch buffer.
//
// For example "4 B=B+S C=C^B" reaches the encoder as four records and becomes
//   W = [S] (4)    8B 06              mov eax, [esi]
//   S += 4         81 C6 04 00 00 00  add esi, 4
//   B += W (4)     03 D0              add edx, eax
//   C ^= B (4)     33 DA              xor ebx, edx
// and the tail scratch buffer holds E9 00 00 00 00 (jmp with displacement 0,
// which the runner aims later).
//
// The code uses only the formula's registers, memory reached through them and
// immediates: no stack, no call, no relative reference, so a copy placed at
// any address does the same thing.
#include "compiler/compiler.h"
#include "compiler/registers.h"
#include "platform/platform.h"

namespace {

// ---- Instruction tables ---------------------------------------------------

// The three shapes of a record other than a pointer advance:
//   load       reg, r/m      the destination is a register
//   store      r/m, reg      the destination is memory, the source a register
//   immediate  r/m, imm      the source is a constant or empty (NOT, rotate)
enum Form { kLoadForm = 0, kStoreForm = 1, kImmediateForm = 2, kFormCount = 3 };

// The reg field of the ModR/M byte is either a fixed opcode extension (/n)
// or the register of the operand that is not the r/m operand.
constexpr uint8_t kRegFromOperand = 0xFF;

struct OpcodeEntry {
    uint8_t opcode;    // the 32-bit variant; clearing bit 0 gives the byte variant
    uint8_t regField;  // /n, or kRegFromOperand
};

// MOV, AND, OR, XOR, ADD, SUB, NOT and ROR, by operator and form. NOT and
// the rotation always have an empty source, so only their immediate form is
// ever used; their other forms repeat it.
const OpcodeEntry kOpcodeTable[kOperatorCount][kFormCount] = {
    /* =  move */ {{0x8B, kRegFromOperand}, {0x89, kRegFromOperand}, {0xC7, 0}},
    /* &  and  */ {{0x23, kRegFromOperand}, {0x21, kRegFromOperand}, {0x81, 4}},
    /* |  or   */ {{0x0B, kRegFromOperand}, {0x09, kRegFromOperand}, {0x81, 1}},
    /* ^  xor  */ {{0x33, kRegFromOperand}, {0x31, kRegFromOperand}, {0x81, 6}},
    /* +  add  */ {{0x03, kRegFromOperand}, {0x01, kRegFromOperand}, {0x81, 0}},
    /* -  sub  */ {{0x2B, kRegFromOperand}, {0x29, kRegFromOperand}, {0x81, 5}},
    /* ~  not  */ {{0xF7, 2}, {0xF7, 2}, {0xF7, 2}},
    /* @  ror  */ {{0xC1, 1}, {0xC1, 1}, {0xC1, 1}},
};

// The pointer advance: ADD r32, imm32 (81 /0) for amounts above 1, INC r32
// (FF /0) for an amount of 1.
constexpr OpcodeEntry kAddImmediate32 = {0x81, 0};
constexpr OpcodeEntry kIncrement = {0xFF, 0};

constexpr uint8_t kOperandSizePrefix = 0x66;  // makes the instruction 16 bits wide
constexpr uint8_t kByteVariantMask = 0xFE;    // clears the opcode's width bit
constexpr uint8_t kRotationCount = 16;        // the rotation swaps the two halves
constexpr uint8_t kJumpRel32 = 0xE9;

// The mod field of the ModR/M byte.
constexpr uint8_t kModIndirect = 0;  // [base], or an SIB byte when rm is kRmSib
constexpr uint8_t kModDisp8 = 1;     // [base + disp8]
constexpr uint8_t kModRegister = 3;  // a register, no memory
constexpr uint8_t kRmSib = 4;        // rm value that says an SIB byte follows
constexpr uint8_t kScale1 = 0;       // SIB scale field for an index times 1

// The longest instruction: prefix, opcode, ModR/M, SIB, imm32 is 8 bytes;
// every record gives 2 to 7. Room for that, with margin.
constexpr uint32_t kMaxInstructionSize = 16;

// ---- Byte output ------------------------------------------------------------

// Every byte of code goes out through here.
void EmitByte(uint8_t** out, uint8_t value) {
    **out = value;
    (*out)++;
}

// A value of 1, 2 or 4 bytes, little-endian.
void EmitImmediate(uint8_t** out, uint32_t value, int32_t bytes) {
    for (int32_t i = 0; i < bytes; i++) EmitByte(out, (uint8_t)(value >> (8 * i)));
}

uint8_t ModRM(uint8_t mod, uint8_t reg, uint8_t rm) {
    return (uint8_t)((mod << 6) | ((reg & 7) << 3) | (rm & 7));
}

uint8_t SIB(uint8_t scale, uint8_t index, uint8_t base) {
    return (uint8_t)((scale << 6) | ((index & 7) << 3) | (base & 7));
}

// ---- Operands -----------------------------------------------------------------

// The register that a register operand names: a byte register when it has a
// part, else the 32-bit register.
uint8_t RegisterOf(Operand o) {
    if (o.part != 0) return byteRegisterNumber[o.var][o.part];
    return registerNumber[o.var];
}

Form FormOf(const OpRecord* r) {
    uint8_t v = r->src.var;
    if (v == kNoVariable || v == kVarZero || v == kVarOnes) return kImmediateForm;
    if (IsMemory(r->dst)) return kStoreForm;
    return kLoadForm;
}

// The ModR/M byte for an r/m operand and the SIB or displacement byte that
// may follow it. A part plays no role in memory: the access is at the
// register's address, one byte wide when the record's width is 1.
void EmitRmOperand(uint8_t** out, uint8_t reg, Operand rm) {
    const uint8_t base = registerNumber[rm.var];
    if (!IsMemory(rm)) {
        EmitByte(out, ModRM(kModRegister, reg, RegisterOf(rm)));
        return;
    }
    if (rm.var == kVarT) {
        // mod 0 with EBP as base would mean an absolute address, so [EBP]
        // takes a zero displacement, and [T+i] puts EBP in the index field.
        if (rm.index == kNoVariable) {
            EmitByte(out, ModRM(kModDisp8, reg, base));
            EmitByte(out, 0);
        } else {
            EmitByte(out, ModRM(kModIndirect, reg, kRmSib));
            EmitByte(out, SIB(kScale1, base, registerNumber[rm.index]));
        }
        return;
    }
    if (rm.index == kNoVariable && (rm.var == kVarS || rm.var == kVarD)) {
        EmitByte(out, ModRM(kModIndirect, reg, base));  // [ESI] or [EDI]
        return;
    }
    // [base + index]; an index of variable 0 gives the SIB's "no index".
    EmitByte(out, ModRM(kModIndirect, reg, kRmSib));
    EmitByte(out, SIB(kScale1, registerNumber[rm.index], base));
}

// One 1024-byte scratch buffer, allocated the first time and kept.
void EnsureScratchBuffer(uint8_t** buffer) {
    if (*buffer == nullptr) *buffer = (uint8_t*)AllocatePages(kScratchBufferSize);
}

}  // namespace

// Writes the instruction of one record at out; returns the byte after it.
uint8_t* EncodeOp(uint8_t* out, const OpRecord* record) {
    // A pointer advance adds its amount to the whole register: no prefix,
    // no byte variant.
    if (IsPointerAdvance(record)) {
        const uint8_t r = registerNumber[record->dst.var];
        const OpcodeEntry entry = record->size > 1 ? kAddImmediate32 : kIncrement;
        EmitByte(&out, entry.opcode);
        EmitByte(&out, ModRM(kModRegister, entry.regField, r));
        if (record->size > 1) EmitImmediate(&out, (uint32_t)record->size, 4);
        return out;
    }

    const Form form = FormOf(record);
    const OpcodeEntry entry = kOpcodeTable[record->op][form];
    uint8_t opcode = entry.opcode;
    if (record->size == 1) opcode &= kByteVariantMask;

    // The load form reads its r/m operand into the destination; the store
    // and immediate forms have the destination as the r/m operand.
    const Operand rm = form == kLoadForm ? record->src : record->dst;
    uint8_t reg = entry.regField;
    if (reg == kRegFromOperand) reg = RegisterOf(form == kLoadForm ? record->dst : record->src);

    if (record->size == 2) EmitByte(&out, kOperandSizePrefix);
    EmitByte(&out, opcode);
    EmitRmOperand(&out, reg, rm);

    if (record->op == kOpRotate) {
        EmitByte(&out, kRotationCount);
    } else if (record->src.var == kVarZero) {
        EmitImmediate(&out, 0, record->size);
    } else if (record->src.var == kVarOnes) {
        EmitImmediate(&out, 0xFFFFFFFFu, record->size);
    }
    return out;
}

// jmp rel32 with displacement 0; the runner aims each copy of it.
uint8_t* EncodeJumpTail(uint8_t* out) {
    EmitByte(&out, kJumpRel32);
    EmitImmediate(&out, 0, 4);
    return out;
}

// Encodes the record list, head to tail, into the code scratch buffer and
// the tail jump into the tail scratch buffer. 0, with the sizes unchanged,
// when a record has no instruction, the code would not fit the buffer, or a
// buffer cannot be allocated. An empty list is valid: code size 0.
int EncodeOpList(Compilation* compilation) {
    Compilation* c = compilation;
    if (!RequireInstructions(&c->records, &c->failure)) return 0;

    EnsureScratchBuffer(&c->codeScratchBuffer);
    EnsureScratchBuffer(&c->tailScratchBuffer);
    if (c->codeScratchBuffer == nullptr || c->tailScratchBuffer == nullptr) {
        c->failure.outOfMemory = 1;
        return FailAt(&c->failure, -1, "no memory for the scratch buffers");
    }

    // Each instruction is built aside and copied only when it fits whole, so
    // nothing is ever written past the buffer.
    uint32_t written = 0;
    for (const OpRecord* r = c->records.head; r != nullptr; r = r->next) {
        uint8_t instruction[kMaxInstructionSize];
        const uint32_t length = (uint32_t)(EncodeOp(instruction, r) - instruction);
        if (length > kScratchBufferSize - written) {
            return FailAt(&c->failure, -1, "the step code is longer than %u bytes", kScratchBufferSize);
        }
        for (uint32_t i = 0; i < length; i++) c->codeScratchBuffer[written + i] = instruction[i];
        written += length;
    }
    c->codeSize = written;

    c->tailSize = (uint32_t)(EncodeJumpTail(c->tailScratchBuffer) - c->tailScratchBuffer);
    return 1;
}
