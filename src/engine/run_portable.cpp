// The portable engine's run loop. The seven variables live in local
// variables named after them, which the compiler keeps in processor
// registers; each decoded operation jumps to a handler that names its
// registers directly (A ^= W, W = load of [S], S += 4) and then jumps
// straight to the next operation's handler, with no central switch (labels
// as values, which GCC and Clang, every compiler of this project, have). The
// end of the step either starts the next step or ends the block.
#include "engine/little_endian.h"
#include "engine/portable_handlers.h"
#include "engine/portable_step.h"

namespace {

// The address that register value `address` names in the process.
inline uint8_t* MemoryAt(uintptr_t memoryBase, uint32_t address) {
    return reinterpret_cast<uint8_t*>(memoryBase + address);
}

uint32_t WidthMask(uint32_t width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

// The value of an operand at the operation's width; its address (memory)
// was formed before anything was written.
uint32_t ReadOperand(const PortableOp* p, const PortableOperand& o, uint32_t address, const uint32_t r[8],
                     uintptr_t memoryBase) {
    switch (o.place) {
    case kPlaceRegister: return r[o.var] & WidthMask(p->width);
    case kPlaceByte: return (r[o.var] >> o.shift) & 0xFF;
    case kPlaceMemory: return LoadLittle(MemoryAt(memoryBase, address), p->width);
    case kPlaceConstant: return p->imm;
    default: return 0;
    }
}

// Writes value into the destination: a register keeps the bits outside the
// width (or outside its byte), memory takes width bytes.
void WriteOperand(const PortableOp* p, const PortableOperand& o, uint32_t address, uint32_t value, uint32_t r[8],
                  uintptr_t memoryBase) {
    if (o.place == kPlaceMemory) {
        StoreLittle(MemoryAt(memoryBase, address), p->width, value);
        return;
    }
    uint32_t mask = o.place == kPlaceByte ? 0xFFu << o.shift : WidthMask(p->width);
    uint32_t shifted = o.place == kPlaceByte ? value << o.shift : value;
    r[o.var] = (r[o.var] & ~mask) | (shifted & mask);
}

// Any decoded operation, on registers in an array (r[0] is 0, so that an
// index of 0 adds nothing): the general handler's work, done as the one x86
// instruction of the record does it. Addresses wrap modulo 2^32.
void RunGeneralOp(const PortableOp* p, uint32_t r[8], uintptr_t memoryBase) {
    uint32_t dstAddress = r[p->dst.var] + r[p->dst.index];
    uint32_t srcAddress = r[p->src.var] + r[p->src.index];
    uint32_t left = ReadOperand(p, p->dst, dstAddress, r, memoryBase);
    uint32_t right = p->src.place == kPlaceNone ? 0 : ReadOperand(p, p->src, srcAddress, r, memoryBase);
    uint32_t result = 0;
    switch (p->op) {
    case kOpMove: result = right; break;
    case kOpAnd: result = left & right; break;
    case kOpOr: result = left | right; break;
    case kOpXor: result = left ^ right; break;
    case kOpAdd: result = left + right; break;
    case kOpSub: result = left - right; break;
    case kOpNot: result = ~left; break;
    case kOpRotate: result = (left >> 16) | (left << 16); break;
    }
    WriteOperand(p, p->dst, dstAddress, result, r, memoryBase);
}

}  // namespace

#if !defined(__GNUC__)
#error "the portable engine jumps through labels as values (GCC, Clang)"
#endif

// The handlers, generated for every operator and register.
#define PORTABLE_REG_REG(op, d, s) \
    L_RR_##op##_##d##_##s : PORTABLE_APPLY_##op(d, s); NEXT_OP();
#define PORTABLE_REG_REG_FOR_DST(op, d) PORTABLE_SOURCES(PORTABLE_REG_REG, op, d)
#define PORTABLE_REG_REG_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_REG_REG_FOR_DST, op)

#define PORTABLE_REG_MEM(op, d, p) \
    L_RM_##op##_##d##_##p : PORTABLE_APPLY_##op(d, LoadLittle32(MemoryAt(memoryBase, p))); NEXT_OP();
#define PORTABLE_REG_MEM_FOR_DST(op, d) PORTABLE_POINTERS(PORTABLE_REG_MEM, op, d)
#define PORTABLE_REG_MEM_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_REG_MEM_FOR_DST, op)

#define PORTABLE_REG_IMM(op, d) \
    L_RI_##op##_##d : PORTABLE_APPLY_##op(d, ops[pc].imm); NEXT_OP();
#define PORTABLE_REG_IMM_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_REG_IMM, op)

#define PORTABLE_NOT(unused, d) \
    L_NOT_##d : d = ~d; NEXT_OP();
#define PORTABLE_ROTATE(unused, d) \
    L_ROT_##d : d = (d >> 16) | (d << 16); NEXT_OP();

// The labels' addresses, in handler order (portable_handlers.h).
#define PORTABLE_LABEL_RR(op, d, s) &&L_RR_##op##_##d##_##s,
#define PORTABLE_LABEL_RR_FOR_DST(op, d) PORTABLE_SOURCES(PORTABLE_LABEL_RR, op, d)
#define PORTABLE_LABEL_RR_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_LABEL_RR_FOR_DST, op)
#define PORTABLE_LABEL_RM(op, d, p) &&L_RM_##op##_##d##_##p,
#define PORTABLE_LABEL_RM_FOR_DST(op, d) PORTABLE_POINTERS(PORTABLE_LABEL_RM, op, d)
#define PORTABLE_LABEL_RM_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_LABEL_RM_FOR_DST, op)
#define PORTABLE_LABEL_RI(op, d) &&L_RI_##op##_##d,
#define PORTABLE_LABEL_RI_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_LABEL_RI, op)
#define PORTABLE_LABEL_NOT(unused, d) &&L_NOT_##d,
#define PORTABLE_LABEL_ROT(unused, d) &&L_ROT_##d,

void RunPortableSteps(const PortableStep* step, uint32_t registers[8], uint32_t steps, uintptr_t memoryBase) {
    if (steps == 0) return;
    const PortableOp* const ops = step->ops;
    uint32_t W = registers[kVarW], D = registers[kVarD], S = registers[kVarS], T = registers[kVarT];
    uint32_t A = registers[kVarA], B = registers[kVarB], C = registers[kVarC];
    uint32_t stepsLeft = steps;
    uint32_t pc = 0;

    static const void* const kLabels[kHandlerCount] = {
        &&L_END,
        &&L_GENERAL,
        PORTABLE_OPERATORS(PORTABLE_LABEL_RR_FOR_OP)
        PORTABLE_OPERATORS(PORTABLE_LABEL_RM_FOR_OP)
        PORTABLE_OPERATORS(PORTABLE_LABEL_RI_FOR_OP)
        PORTABLE_DESTINATIONS(PORTABLE_LABEL_NOT, 0)
        PORTABLE_DESTINATIONS(PORTABLE_LABEL_ROT, 0)
    };
    // The step's handlers as label addresses, once per run: each handler
    // ends in a jump through the next one.
    const void* threaded[kMaxPortableOps + 1];
    for (uint32_t i = 0; i <= step->opCount; i++) threaded[i] = kLabels[ops[i].handler];
#define NEXT_OP() \
    do { \
        pc++; \
        goto* threaded[pc]; \
    } while (0)
    goto* threaded[0];

    PORTABLE_OPERATORS(PORTABLE_REG_REG_FOR_OP)
    PORTABLE_OPERATORS(PORTABLE_REG_MEM_FOR_OP)
    PORTABLE_OPERATORS(PORTABLE_REG_IMM_FOR_OP)
    PORTABLE_DESTINATIONS(PORTABLE_NOT, 0)
    PORTABLE_DESTINATIONS(PORTABLE_ROTATE, 0)

L_GENERAL: {
    uint32_t r[8] = {0, W, D, S, T, A, B, C};
    RunGeneralOp(&ops[pc], r, memoryBase);
    W = r[kVarW], D = r[kVarD], S = r[kVarS], T = r[kVarT];
    A = r[kVarA], B = r[kVarB], C = r[kVarC];
    NEXT_OP();
}

L_END:
    if (--stepsLeft != 0) {
        pc = 0;
        goto* threaded[0];
    }
#undef NEXT_OP
    registers[kVarW] = W, registers[kVarD] = D, registers[kVarS] = S, registers[kVarT] = T;
    registers[kVarA] = A, registers[kVarB] = B, registers[kVarC] = C;
}

int RunPortableStep(const PortableStep* step, RunParams* params, uintptr_t memoryBase) {
    if (params->blockCount == 0) return 1;
    uint32_t r[8] = {0, 0, params->varD, params->varS, params->varT, params->varA, params->varB, params->varC};
    for (uint32_t blocksLeft = params->blockCount;;) {
        r[kVarW] = 0;  // the init code, "W=0 ", opens every block
        RunPortableSteps(step, r, params->stepsPerBlock, memoryBase);
        if (--blocksLeft == 0) break;
        // Between blocks, not after the last: S and D take their strides, T none.
        r[kVarS] += params->strideS;
        r[kVarD] += params->strideD;
    }
    params->varA = r[kVarA];
    params->varB = r[kVarB];
    params->varC = r[kVarC];
    return 1;
}
