// Capstone as an independent judge of the encoder: the code of thousands of
// records decodes, instruction by instruction, to what each record means.
// The expectation is built from the record's meaning (which register holds
// which variable, what each operator does), never from the encoder's tables.
#include <gtest/gtest.h>

#ifdef REVCHECK_HAVE_CAPSTONE
#include <capstone/capstone.h>

#include <algorithm>

#include "compiler/compiler.h"
#include "support/formula_generator.h"
#include "record_maker.h"
#include "support/test_compilation.h"

namespace {

// ---- What a record means, as x86 text ----------------------------------------

// The registers of the variables (none, W, D, S, T, A, B, C).
const char* const kDword[8] = {"", "eax", "edi", "esi", "ebp", "ecx", "edx", "ebx"};
const char* const kWord[8] = {"", "ax", "di", "si", "bp", "cx", "dx", "bx"};
// Byte 1 and byte 2 of W, A, B and C.
std::string ByteRegister(uint8_t var, uint8_t part) {
    switch (var) {
        case kVarW: return part == 1 ? "al" : "ah";
        case kVarA: return part == 1 ? "cl" : "ch";
        case kVarB: return part == 1 ? "dl" : "dh";
        case kVarC: return part == 1 ? "bl" : "bh";
    }
    return "?";
}

const char* const kMnemonic[kOperatorCount] = {"mov", "and", "or", "xor", "add", "sub", "not", "ror"};

std::string Hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "0x%llx", (unsigned long long)value);
    return text;
}

std::string Immediate(uint64_t value) { return "imm:" + Hex(value); }

// A memory operand as the sum of its registers, in sorted order: the
// address of S indexed by A is esi + ecx, however the bytes place them.
std::string Memory(int size, std::vector<std::string> registers) {
    std::sort(registers.begin(), registers.end());
    std::string text = "mem" + std::to_string(size) + ":[";
    for (size_t i = 0; i < registers.size(); i++) text += (i ? "+" : "") + registers[i];
    return text + "]";
}

bool IsMemoryOperand(Operand o) { return o.mem != 0 || o.index != 0; }

std::string ExpectedOperand(Operand o, int32_t width) {
    if (IsMemoryOperand(o)) {
        std::vector<std::string> registers = {kDword[o.var]};
        if (o.index != 0) registers.push_back(kDword[o.index]);
        return Memory(width, registers);
    }
    if (o.part != 0) return "reg:" + ByteRegister(o.var, o.part);
    return std::string("reg:") + (width == 2 ? kWord[o.var] : kDword[o.var]);
}

uint64_t AllOnes(int32_t width) { return width == 4 ? 0xFFFFFFFFull : width == 2 ? 0xFFFFull : 0xFFull; }

// The instruction's length from its shape: operand-size prefix, opcode,
// ModR/M, then an SIB byte for an index or a displacement byte for [ebp],
// then the immediate.
int ExpectedLength(const OpRecord& r) {
    int length = (r.size == 2 ? 1 : 0) + 2;
    const Operand memory = IsMemoryOperand(r.dst) ? r.dst : r.src;
    if (IsMemoryOperand(memory) && (memory.index != 0 || memory.var == kVarT)) length += 1;
    if (r.op == kOpRotate) length += 1;
    if (r.src.var == kVarZero || r.src.var == kVarOnes) length += r.size;
    return length;
}

// "add reg:ecx, mem4:[eax+esi] (3)"
std::string Expected(const OpRecord& r) {
    if (r.op == kOpAdd && r.src.var == kNoVariable) {
        const std::string reg = std::string("reg:") + kDword[r.dst.var];
        if (r.size > 1) return "add " + reg + ", " + Immediate((uint32_t)r.size) + " (6)";
        return "inc " + reg + " (2)";
    }
    std::string text = std::string(kMnemonic[r.op]) + " " + ExpectedOperand(r.dst, r.size);
    if (r.op == kOpRotate) {
        text += ", " + Immediate(16);
    } else if (r.src.var == kVarZero) {
        text += ", " + Immediate(0);
    } else if (r.src.var == kVarOnes) {
        text += ", " + Immediate(AllOnes(r.size));
    } else if (r.op != kOpNot) {
        text += ", " + ExpectedOperand(r.src, r.size);
    }
    return text + " (" + std::to_string(ExpectedLength(r)) + ")";
}

// ---- What Capstone decoded, in the same words -----------------------------

std::string Decoded(csh handle, const cs_insn& insn) {
    std::string text = insn.mnemonic;
    const cs_x86& x86 = insn.detail->x86;
    for (uint8_t i = 0; i < x86.op_count; i++) {
        const cs_x86_op& op = x86.operands[i];
        text += i == 0 ? " " : ", ";
        if (op.type == X86_OP_REG) {
            text += std::string("reg:") + cs_reg_name(handle, op.reg);
        } else if (op.type == X86_OP_IMM) {
            const uint64_t mask = op.size >= 8 ? ~0ull : ((1ull << (8 * op.size)) - 1);
            text += Immediate((uint64_t)op.imm & mask);
        } else if (op.type == X86_OP_MEM) {
            std::vector<std::string> registers;
            if (op.mem.base != X86_REG_INVALID) registers.push_back(cs_reg_name(handle, op.mem.base));
            if (op.mem.index != X86_REG_INVALID) registers.push_back(cs_reg_name(handle, op.mem.index));
            text += Memory(op.size, registers);
            if (op.mem.scale != 1 || op.mem.disp != 0 || op.mem.segment != X86_REG_INVALID) {
                text += "{scale " + std::to_string(op.mem.scale) + " disp " + std::to_string(op.mem.disp) + "}";
            }
        } else {
            text += "?";
        }
    }
    return text + " (" + std::to_string(insn.size) + ")";
}

class Disassembler : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(cs_open(CS_ARCH_X86, CS_MODE_32, &handle), CS_ERR_OK);
        cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    }
    void TearDown() override {
        cs_close(&handle);
        FreeOpList(&testCompilation.records);
    }

    // Decodes the code scratch buffer and checks it against records: one
    // instruction per record, as the record means, and no byte left over.
    void ExpectCodeMeans(const std::vector<OpRecord>& records, const std::string& context) {
        cs_insn* insns = nullptr;
        const size_t count = cs_disasm(handle, testCompilation.codeScratchBuffer, testCompilation.codeSize, 0, 0, &insns);
        uint32_t decodedBytes = 0;
        for (size_t i = 0; i < count; i++) decodedBytes += insns[i].size;
        EXPECT_EQ(count, records.size()) << context;
        EXPECT_EQ(decodedBytes, testCompilation.codeSize) << context;
        for (size_t i = 0; i < count && i < records.size(); i++) {
            EXPECT_EQ(Decoded(handle, insns[i]), Expected(records[i])) << context << "\n" << Fields(records[i]);
        }
        if (count != 0) cs_free(insns, count);
    }

    // Encodes records through EncodeOpList, in lists of at most 100, and
    // checks the code of each list.
    void ExpectRecordsMean(const std::vector<OpRecord>& records) {
        for (size_t start = 0; start < records.size(); start += 100) {
            const std::vector<OpRecord> chunk(records.begin() + start,
                                              records.begin() + std::min(records.size(), start + 100));
            ASSERT_TRUE(MakeList(chunk));
            ASSERT_EQ(EncodeOpList(&testCompilation), 1) << Fields(chunk);
            ExpectCodeMeans(chunk, "records from " + std::to_string(start));
        }
    }

    csh handle = 0;
};

// ---- The records to judge -------------------------------------------------------

const uint8_t kValueVariables[] = {kVarW, kVarA, kVarB, kVarC};
const uint8_t kAllRegisters[] = {kVarW, kVarD, kVarS, kVarT, kVarA, kVarB, kVarC};

// Every operand the parser and the passes can make at one width: whole
// registers (D, S and T too, as temporaries) or byte registers, memory
// through S, D and T with and without an index, memory at the sum of two
// value variables, and the constants.
std::vector<Operand> OperandsAt(int32_t width, bool constants) {
    std::vector<Operand> operands;
    if (width == 1) {
        for (uint8_t v : kValueVariables) {
            operands.push_back(Byte(v, 1));
            operands.push_back(Byte(v, 2));
        }
    } else {
        for (uint8_t v : kAllRegisters) operands.push_back(Reg(v));
    }
    for (uint8_t p : {kVarS, kVarD, kVarT}) {
        operands.push_back(At(p));
        for (uint8_t i : kValueVariables) operands.push_back(At(p, i));
    }
    for (uint8_t v : kValueVariables) {
        for (uint8_t i : kValueVariables) operands.push_back(Indexed(v, i));
    }
    if (width == 1) {
        // A part on memory only narrows the access, whichever byte it names.
        for (uint8_t part = 1; part <= 4; part++) {
            Operand o = At(kVarS, part == 4 ? kVarB : 0);
            o.part = part;
            operands.push_back(o);
            Operand t = At(kVarT);
            t.part = part;
            operands.push_back(t);
        }
    }
    if (constants) {
        operands.push_back(Zero());
        operands.push_back(Ones());
        if (width == 1) {
            operands.push_back(Byte(kVarZero, 1));
            operands.push_back(Byte(kVarOnes, 1));
        }
    }
    return operands;
}

TEST_F(Disassembler, EveryOperatorFormAndWidth) {
    std::vector<OpRecord> records;
    for (int32_t width : {4, 2, 1}) {
        const std::vector<Operand> destinations = OperandsAt(width, false);
        const std::vector<Operand> sources = OperandsAt(width, true);
        for (uint32_t op = kOpMove; op <= kOpSub; op++) {
            for (Operand dst : destinations) {
                for (Operand src : sources) {
                    if (IsMemoryOperand(dst) && IsMemoryOperand(src)) continue;
                    records.push_back(Record(dst, op, src, width));
                }
            }
        }
        for (Operand dst : destinations) records.push_back(Record(dst, kOpNot, Empty(), width));
    }
    for (uint8_t v : kAllRegisters) records.push_back(Rotation(v));
    for (uint8_t p : {kVarS, kVarT, kVarD}) {
        for (int32_t amount : {1, 2, 4}) records.push_back(Advance(p, amount));
        OpRecord byOne = Advance(p, 1);
        byOne.dst.part = 1;
        byOne.src.part = 1;
        records.push_back(byOne);
    }
    EXPECT_GT(records.size(), 5000u);
    ExpectRecordsMean(records);
}

// The worked example, end to end through the list.
TEST_F(Disassembler, StepFormulaCode) {
    const std::vector<OpRecord> records = {
        Record(Reg(kVarW), kOpMove, At(kVarS), 4),
        Advance(kVarS, 4),
        Record(Reg(kVarB), kOpAdd, Reg(kVarW), 4),
        Record(Reg(kVarC), kOpXor, Reg(kVarB), 4),
    };
    ExpectRecordsMean(records);
    EXPECT_EQ(Expected(records[0]), "mov reg:eax, mem4:[esi] (2)");
}

// ---- Whole compilations ------------------------------------------------------------

CompileTrace trace;

class DisassembledFormulas : public Disassembler {
protected:
    // 1 when text compiled; its code is then checked against its records.
    int ExpectFormulaMeans(const char* text) {
        testCompilation.trace = &trace;
        const int result = CompileFormula(&testCompilation, text);
        testCompilation.trace = nullptr;
        if (result != 1) return 0;
        EXPECT_EQ(trace.truncated, 0) << text;
        ExpectCodeMeans(std::vector<OpRecord>(trace.final, trace.final + trace.finalCount), text);
        return 1;
    }
};

TEST_F(DisassembledFormulas, TableFormulas) {
    const char* const formulas[] = {
        "4 B=B+S C=C^B", "W=0 ", "B=B^S A=A-C C=C+B B=B+A", "A=A^S+B", "A=B+C", "A=S+S",
        "A=A+S B=B+S", "A=A+S 2 B=B+S", "2 A=A+S", "1 A=A+S", "A=S1", "A2=B+S", "A=A+SA",
        "A=0", "A=1", "A=A+1", "A=B-A", "A=0-B", "A=S0", "A=A+S B=B+S C=C+S",
        "B=B+C A=S C=C+A W=S+S", "C=A+B A=S+S", "A4=A4+B1", "A3=A3^B3", "A3=A3+A4",
        "A3=A3^B3 A4=A4+B3", "A3=SB", "A=A^1", "A=A|1", "A=A&0", "A=B&0", "A3=A3^1",
        "C3=D W=B", "B=B+C SA=B A=C", "2 A=A+T B=B-D C=C^TA", "1 D=A2 T=B S3=C4",
        "2 WA=B C=CW", "1 A2=AB B=BC2", "T=0 D=1 S=S^1",
    };
    for (const char* formula : formulas) EXPECT_EQ(ExpectFormulaMeans(formula), 1) << formula;
}

// Random formulas over the whole language; those that compile must decode
// to their records.
TEST_F(DisassembledFormulas, GeneratedFormulas) {
    TestRandom random = {0x636f646567656eull};
    const GeneratorOptions options = {1, 0, 6};
    uint32_t compiled = 0;
    for (int i = 0; i < 3000; i++) {
        GeneratedFormula formula;
        GenerateFormula(&random, &options, &formula);
        compiled += (uint32_t)ExpectFormulaMeans(formula.step);
    }
    EXPECT_GT(compiled, 1000u);
}

}  // namespace

#else
TEST(Disassembler, NeedsCapstone) { GTEST_SKIP() << "Capstone was not found"; }
#endif
