// Records for the encoder and pass tests: the builders of
// support/record_builders.h, failure messages, encoded bytes, and the record
// list made from and read back as values.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/op_record.h"
#include "support/record_builders.h"
#include "support/test_compilation.h"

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
    FreeOpList(&testCompilation.records);
    testCompilation.records.nextCreation = 0;
    OpRecord** tail = &testCompilation.records.head;
    for (const OpRecord& r : records) {
        OpRecord* copy = NewOpRecord(&testCompilation.records);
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
    for (const OpRecord* r = testCompilation.records.head; r != nullptr; r = r->next) {
        OpRecord copy = *r;
        copy.next = nullptr;
        records.push_back(copy);
    }
    return records;
}
