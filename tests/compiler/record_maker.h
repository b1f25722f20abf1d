// Small builders of operands and records for the encoder and pass tests:
// Reg(kVarA) is A, Byte(kVarA, 2) is byte 2 of A, At(kVarS) the value at S,
// At(kVarS, kVarA) the value at S+A, Indexed(kVarA, kVarB) the value at A+B.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/op_record.h"

inline Operand Empty() { return Operand{0, 0, 0, 0}; }
inline Operand Reg(uint8_t var) { return Operand{var, 0, 0, 0}; }
inline Operand Byte(uint8_t var, uint8_t part) { return Operand{var, part, 0, 0}; }
// Memory through a pointer variable (D, S, T), optionally indexed.
inline Operand At(uint8_t var, uint8_t index = 0) { return Operand{var, 0, index, 1}; }
// Memory at the sum of a value variable (W, A, B, C) and an index.
inline Operand Indexed(uint8_t var, uint8_t index) { return Operand{var, 0, index, 0}; }
inline Operand Zero() { return Operand{kVarZero, 0, 0, 0}; }
inline Operand Ones() { return Operand{kVarOnes, 0, 0, 0}; }

inline OpRecord Record(Operand dst, uint32_t op, Operand src, int32_t size) {
    OpRecord r = {};
    r.dst = dst;
    r.src = src;
    r.op = op;
    r.size = size;
    return r;
}
inline OpRecord Advance(uint8_t pointer, int32_t amount) {
    return Record(Reg(pointer), kOpAdd, Empty(), amount);
}
inline OpRecord Rotation(uint8_t var) { return Record(Reg(var), kOpRotate, Empty(), 4); }
inline OpRecord Made(OpRecord r, uint32_t creation) {
    r.creation = creation;
    return r;
}

// The fields of a record, for failure messages: dst and src as
// var.part.index.mem.
inline std::string Fields(const OpRecord& r) {
    auto operand = [](Operand o) {
        return std::to_string(o.var) + "." + std::to_string(o.part) + "." + std::to_string(o.index) +
               "." + std::to_string(o.mem);
    };
    return "{dst " + operand(r.dst) + " op " + std::to_string(r.op) + " src " + operand(r.src) +
           " size " + std::to_string(r.size) + "}";
}
inline std::string Fields(const std::vector<OpRecord>& records) {
    std::string text;
    for (const OpRecord& r : records) text += Fields(r) + "\n";
    return text;
}

// "8B 06" for the bytes 0x8B 0x06.
inline std::string HexBytes(const uint8_t* bytes, uint32_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint32_t i = 0; i < count; i++) {
        if (i != 0) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The bytes of one record, as EncodeOp writes them.
inline std::string EncodedBytes(const OpRecord& record) {
    uint8_t out[32] = {};
    const uint8_t* end = EncodeOp(out, &record);
    return HexBytes(out, (uint32_t)(end - out));
}

// Replaces the record list with fresh copies of records, in order. Their
// creation numbers follow that order, or, with keepCreation, are the ones
// the records carry. 0 when a record cannot be allocated.
inline int MakeList(const std::vector<OpRecord>& records, bool keepCreation = false) {
    FreeOpList();
    opCreationCount = 0;
    OpRecord** tail = &opList;
    for (const OpRecord& r : records) {
        OpRecord* copy = NewOpRecord();
        if (copy == nullptr) return 0;
        const uint32_t creation = copy->creation;
        *copy = r;
        if (!keepCreation) copy->creation = creation;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return 1;
}

// The record list as values, head first (next pointers cleared).
inline std::vector<OpRecord> ListRecords() {
    std::vector<OpRecord> records;
    for (const OpRecord* r = opList; r != nullptr; r = r->next) {
        OpRecord copy = *r;
        copy.next = nullptr;
        records.push_back(copy);
    }
    return records;
}
