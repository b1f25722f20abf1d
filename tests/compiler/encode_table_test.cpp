// EncodeOp, record by record: the expected bytes beside each record.
#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "record_maker.h"

namespace {

struct EncodingCase {
    const char* what;
    OpRecord record;
    const char* bytes;
};

// The worked encodings: every form, width, constant, byte register and
// memory shape the encoder knows.
const EncodingCase kWorkedEncodings[] = {
    {"mov eax, [esi]", Record(Reg(kVarW), kOpMove, At(kVarS), 4), "8B 06"},
    {"add ecx, eax", Record(Reg(kVarA), kOpAdd, Reg(kVarW), 4), "03 C8"},
    {"add ebx, ecx", Record(Reg(kVarC), kOpAdd, Reg(kVarA), 4), "03 D9"},
    {"add ecx, [esi]", Record(Reg(kVarA), kOpAdd, At(kVarS), 4), "03 0E"},
    {"add esi, 4", Advance(kVarS, 4), "81 C6 04 00 00 00"},
    {"add esi, 2", Advance(kVarS, 2), "81 C6 02 00 00 00"},
    {"inc esi", Advance(kVarS, 1), "FF C6"},
    {"add ebp, 4", Advance(kVarT, 4), "81 C5 04 00 00 00"},
    {"mov eax, 0", Record(Reg(kVarW), kOpMove, Zero(), 4), "C7 C0 00 00 00 00"},
    {"mov cx, 0xFFFF", Record(Reg(kVarA), kOpMove, Ones(), 2), "66 C7 C1 FF FF"},
    {"mov cl, 0xFF", Record(Byte(kVarA, 1), kOpMove, Ones(), 1), "C6 C1 FF"},
    {"add ecx, 0xFFFFFFFF", Record(Reg(kVarA), kOpAdd, Ones(), 4), "81 C1 FF FF FF FF"},
    {"sub ecx, 0xFFFFFFFF", Record(Reg(kVarA), kOpSub, Ones(), 4), "81 E9 FF FF FF FF"},
    {"and cl, 0xFF", Record(Byte(kVarA, 1), kOpAnd, Ones(), 1), "80 E1 FF"},
    {"not ecx", Record(Reg(kVarA), kOpNot, Empty(), 4), "F7 D1"},
    {"not dh", Record(Byte(kVarB, 2), kOpNot, Empty(), 1), "F6 D6"},
    {"not dx", Record(Reg(kVarB), kOpNot, Empty(), 2), "66 F7 D2"},
    {"ror ecx, 16", Rotation(kVarA), "C1 C9 10"},
    {"mov ax, [esi]", Record(Reg(kVarW), kOpMove, At(kVarS), 2), "66 8B 06"},
    {"add cx, ax", Record(Reg(kVarA), kOpAdd, Reg(kVarW), 2), "66 03 C8"},
    {"mov al, [esi]", Record(Byte(kVarW, 1), kOpMove, At(kVarS), 1), "8A 06"},
    {"add cl, dh", Record(Byte(kVarA, 1), kOpAdd, Byte(kVarB, 2), 1), "02 CE"},
    {"xor ch, cl", Record(Byte(kVarA, 2), kOpXor, Byte(kVarA, 1), 1), "32 E9"},
    {"mov [esi], ecx", Record(At(kVarS), kOpMove, Reg(kVarA), 4), "89 0E"},
    {"mov [ebp+0], ecx", Record(At(kVarT), kOpMove, Reg(kVarA), 4), "89 4D 00"},
    {"sub edx, [ebp+0]", Record(Reg(kVarB), kOpSub, At(kVarT), 4), "2B 55 00"},
    {"mov eax, [esi+ecx]", Record(Reg(kVarW), kOpMove, At(kVarS, kVarA), 4), "8B 04 0E"},
    {"mov eax, [ecx+ebp]", Record(Reg(kVarW), kOpMove, At(kVarT, kVarA), 4), "8B 04 29"},
    {"mov bx, [edi+eax]", Record(Reg(kVarC), kOpMove, At(kVarD, kVarW), 2), "66 8B 1C 07"},
    {"mov eax, [ecx+edx]", Record(Reg(kVarW), kOpMove, Indexed(kVarA, kVarB), 4), "8B 04 11"},
    {"mov [esi+ecx], edx", Record(At(kVarS, kVarA), kOpMove, Reg(kVarB), 4), "89 14 0E"},
    {"xor byte [edi], bl", Record(At(kVarD), kOpXor, Byte(kVarC, 1), 1), "30 1F"},
    {"mov dword [esi], 0xFFFFFFFF", Record(At(kVarS), kOpMove, Ones(), 4), "C7 06 FF FF FF FF"},
    {"not dword [ebp+0]", Record(At(kVarT), kOpNot, Empty(), 4), "F7 55 00"},
};

TEST(EncodeOp, WorkedEncodings) {
    for (const EncodingCase& c : kWorkedEncodings) {
        EXPECT_EQ(EncodedBytes(c.record), c.bytes) << c.what;
    }
}

// The same record at each width: the 32-bit instruction, the 0x66 prefix
// with a 16-bit immediate, and the byte variant with an 8-bit immediate.
TEST(EncodeOp, WidthsOfOneRecord) {
    EXPECT_EQ(EncodedBytes(Record(Reg(kVarA), kOpMove, Ones(), 4)), "C7 C1 FF FF FF FF");
    EXPECT_EQ(EncodedBytes(Record(Reg(kVarA), kOpMove, Ones(), 2)), "66 C7 C1 FF FF");
    EXPECT_EQ(EncodedBytes(Record(Byte(kVarA, 1), kOpMove, Ones(), 1)), "C6 C1 FF");
    // A constant may carry part 1 after AppendOp's byte defaults: same value.
    EXPECT_EQ(EncodedBytes(Record(Byte(kVarA, 1), kOpMove, Byte(kVarOnes, 1), 1)), "C6 C1 FF");
    EXPECT_EQ(EncodedBytes(Record(Byte(kVarB, 2), kOpXor, Byte(kVarZero, 1), 1)), "80 F6 00");
}

// An advance adds to the whole 32-bit register at every amount: no prefix,
// and the part that AppendOp gives it at width 1 changes nothing.
TEST(EncodeOp, PointerAdvanceIgnoresWidthRules) {
    OpRecord byOne = Advance(kVarS, 1);
    byOne.dst.part = 1;
    byOne.src.part = 1;
    EXPECT_EQ(EncodedBytes(byOne), "FF C6");
    EXPECT_EQ(EncodedBytes(Advance(kVarD, 1)), "FF C7");
    EXPECT_EQ(EncodedBytes(Advance(kVarT, 2)), "81 C5 02 00 00 00");
    EXPECT_EQ(EncodedBytes(Advance(kVarD, 4)), "81 C7 04 00 00 00");
}

// Every rotation is C1, ModR/M with mod 3 and reg 1, and the count 16.
TEST(EncodeOp, RotationsOfEveryValueRegister) {
    EXPECT_EQ(EncodedBytes(Rotation(kVarW)), "C1 C8 10");
    EXPECT_EQ(EncodedBytes(Rotation(kVarA)), "C1 C9 10");
    EXPECT_EQ(EncodedBytes(Rotation(kVarB)), "C1 CA 10");
    EXPECT_EQ(EncodedBytes(Rotation(kVarC)), "C1 CB 10");
}

// Memory through T always carries a displacement or an SIB byte, since
// mod 0 with EBP would be an absolute address.
TEST(EncodeOp, MemoryThroughTNeverUsesBareEbp) {
    EXPECT_EQ(EncodedBytes(Record(Reg(kVarW), kOpMove, At(kVarT), 4)), "8B 45 00");
    EXPECT_EQ(EncodedBytes(Record(Reg(kVarW), kOpMove, At(kVarT, kVarA), 4)), "8B 04 29");
    EXPECT_EQ(EncodedBytes(Record(At(kVarT, kVarC), kOpAdd, Reg(kVarB), 4)), "01 14 2B");
    EXPECT_EQ(EncodedBytes(Record(At(kVarT), kOpXor, Zero(), 2)), "66 81 75 00 00 00");
}

// A part on a memory operand only makes the access one byte wide, at the
// operand's own address; parts 3 and 4 there read the byte at the address.
TEST(EncodeOp, PartOnMemoryReachesTheAddressItself) {
    Operand third = At(kVarS);
    third.part = 3;
    Operand fourthIndexed = At(kVarS, kVarB);
    fourthIndexed.part = 4;
    EXPECT_EQ(EncodedBytes(Record(Byte(kVarW, 1), kOpMove, third, 1)), "8A 06");
    EXPECT_EQ(EncodedBytes(Record(Byte(kVarA, 2), kOpAdd, fourthIndexed, 1)), "02 2C 16");
    EXPECT_EQ(EncodedBytes(Record(third, kOpMove, Byte(kVarC, 2), 1)), "88 3E");
}

TEST(EncodeJumpTail, WritesJmpWithZeroDisplacement) {
    uint8_t out[8] = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
    const uint8_t* end = EncodeJumpTail(out);
    EXPECT_EQ(end - out, 5);
    EXPECT_EQ(HexBytes(out, 8), "E9 00 00 00 00 90 90 90");
}

}  // namespace
