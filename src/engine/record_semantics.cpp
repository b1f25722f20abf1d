#include "engine/record_semantics.h"

#include "engine/little_endian.h"

namespace {

// Where an operand lives once its address is known: a register (possibly
// one byte of it), memory at an address, or a constant.
struct Place {
    enum Kind { kRegister, kMemory, kConstant } kind;
    uint8_t var;
    uint8_t part;
    uint32_t address;
    bool beyond4GiB;  // an index sum that a 64-bit processor does not wrap
};

// The place of an operand. Memory is the address in the variable's register
// plus the index variable's register (scale 1, no displacement): "S with
// index A" with S = 0x1000 and A = 8 is the memory at 0x1008. The 32-bit
// processor wraps the sum modulo 2^32; in the 64-bit builds the same code
// adds the two zero-extended registers, so S = 0xFFFFFFF0 with A = 0x20 is
// the address 0x1_0000_0010, above 4 GiB and never the test memory.
int PlaceOf(Operand operand, const InterpreterRegisters* registers, Place* out) {
    out->var = operand.var;
    out->part = operand.part;
    out->address = 0;
    out->beyond4GiB = false;
    if (IsConstant(operand)) {
        if (operand.index != 0 || operand.mem != 0) return 0;
        out->kind = Place::kConstant;
        return 1;
    }
    if (!IsRegisterVariable(operand.var)) return 0;
    if (operand.index != 0 && !IsRegisterVariable(operand.index)) return 0;
    if (IsMemory(operand)) {
        out->kind = Place::kMemory;
        uint64_t sum = registers->value[operand.var];
        if (operand.index != 0) sum += registers->value[operand.index];
        out->address = uint32_t(sum);
        out->beyond4GiB = sizeof(void*) == 8 && sum > 0xFFFFFFFFu;
        return 1;
    }
    if (operand.part > 4) return 0;
    out->kind = Place::kRegister;
    return 1;
}

// Whether width bytes at address lie wholly inside the test memory; the
// offset of the first one when they do.
int MemoryOffset(const InterpreterMemory* memory, uint32_t address, uint32_t width, uint32_t* offset) {
    uint32_t start = address - memory->base;  // wraps: addresses below base give huge offsets
    if (memory->size < width || start > memory->size - width) return 0;
    *offset = start;
    return 1;
}

void NoteOutOfBounds(InterpreterFault* fault, uint32_t address, uint32_t width) {
    fault->kind = kInterpreterOutOfBounds;
    fault->address = address;
    fault->width = width;
}

// Checks that a place can be read or written at width. A byte part of a
// register needs width 1 (part n is byte n of the 32-bit value); memory must
// lie inside the test memory (a part only makes the access one byte wide,
// at the operand's own address).
int CheckPlace(const Place* place, uint32_t width, const InterpreterMemory* memory, InterpreterFault* fault) {
    if (place->kind == Place::kRegister && place->part != 0 && width != 1) {
        fault->kind = kInterpreterBadRecord;
        return 0;
    }
    if (place->kind == Place::kMemory) {
        uint32_t offset;
        if (place->beyond4GiB || !MemoryOffset(memory, place->address, width, &offset)) {
            NoteOutOfBounds(fault, place->address, width);
            return 0;
        }
    }
    return 1;
}

// Reads a checked place at width. The constant 1 has every bit set at the
// width; memory is little-endian.
uint32_t ReadPlace(const Place* place, uint32_t width, const InterpreterRegisters* registers,
                   const InterpreterMemory* memory) {
    switch (place->kind) {
    case Place::kConstant:
        return place->var == kVarOnes ? WidthMask(width) : 0;
    case Place::kRegister: {
        uint32_t value = registers->value[place->var];
        if (place->part != 0) return (value >> (8 * (place->part - 1))) & 0xFF;
        return value & WidthMask(width);
    }
    case Place::kMemory: {
        uint32_t offset = 0;
        MemoryOffset(memory, place->address, width, &offset);
        uint32_t value = 0;
        for (uint32_t i = 0; i < width; i++) value |= uint32_t(memory->bytes[offset + i]) << (8 * i);
        return value;
    }
    }
    return 0;
}

// Writes a checked place at width: a register keeps the bits outside the
// width (or outside its byte part); memory takes width bytes.
void WritePlace(const Place* place, uint32_t width, uint32_t value, InterpreterRegisters* registers,
                InterpreterMemory* memory) {
    if (place->kind == Place::kRegister) {
        uint32_t* target = &registers->value[place->var];
        uint32_t shift = place->part != 0 ? 8 * (place->part - 1) : 0;
        uint32_t mask = (place->part != 0 ? 0xFFu : WidthMask(width)) << shift;
        *target = (*target & ~mask) | ((value << shift) & mask);
        return;
    }
    uint32_t offset = 0;
    MemoryOffset(memory, place->address, width, &offset);
    for (uint32_t i = 0; i < width; i++) memory->bytes[offset + i] = uint8_t(value >> (8 * i));
}

uint32_t Combine(uint32_t op, uint32_t left, uint32_t right) {
    switch (op) {
    case kOpMove: return right;
    case kOpAnd: return left & right;
    case kOpOr: return left | right;
    case kOpXor: return left ^ right;
    case kOpAdd: return left + right;
    case kOpSub: return left - right;
    }
    return 0;
}

int BadRecord(InterpreterFault* fault) {
    fault->kind = kInterpreterBadRecord;
    return 0;
}

}  // namespace

int InterpretRecord(const OpRecord* record, InterpreterRegisters* registers, InterpreterMemory* memory,
                    InterpreterFault* fault) {
    // A pointer advance: operator + with an empty source adds size to the
    // whole 32-bit register ("advance S by 4": S += 4), whatever the parts.
    if (IsPointerAdvance(record)) {
        Operand dst = record->dst;
        if (!IsRegisterVariable(dst.var) || IsMemory(dst)) return BadRecord(fault);
        registers->value[dst.var] += uint32_t(record->size);
        return 1;
    }
    if (record->op > kOpRotate) return BadRecord(fault);
    bool oneOperand = record->op == kOpNot || record->op == kOpRotate;
    if (oneOperand != (record->src.var == kNoVariable)) return BadRecord(fault);
    if (record->size != 1 && record->size != 2 && record->size != 4) return BadRecord(fault);
    if (record->op == kOpRotate && record->size != 4) return BadRecord(fault);
    uint32_t width = uint32_t(record->size);

    // Both places are found before anything is written: an indexed
    // destination uses the index register as it was before this record.
    Place dst, src;
    if (!PlaceOf(record->dst, registers, &dst) || dst.kind == Place::kConstant) return BadRecord(fault);
    if (!CheckPlace(&dst, width, memory, fault)) return 0;
    uint32_t right = 0;
    if (!oneOperand) {
        if (!PlaceOf(record->src, registers, &src)) return BadRecord(fault);
        if (!CheckPlace(&src, width, memory, fault)) return 0;
        right = ReadPlace(&src, width, registers, memory);
    }
    uint32_t left = ReadPlace(&dst, width, registers, memory);

    uint32_t result;
    if (record->op == kOpNot) {
        result = ~left;
    } else if (record->op == kOpRotate) {
        result = (left >> 16) | (left << 16);  // the two 16-bit halves change places
    } else {
        result = Combine(record->op, left, right);
    }
    WritePlace(&dst, width, result & WidthMask(width), registers, memory);
    return 1;
}

int InterpretRecords(const OpRecord* records, uint32_t count, InterpreterRegisters* registers,
                     InterpreterMemory* memory, InterpreterFault* fault) {
    for (uint32_t i = 0; i < count; i++) {
        if (!InterpretRecord(&records[i], registers, memory, fault)) {
            fault->recordIndex = i;
            return 0;
        }
    }
    return 1;
}
