// The portable engine's run loop. The seven variables live in local
// variables named after them, which the compiler keeps in processor
// registers; each decoded operation jumps to a handler that names its
// registers directly (A ^= W, W = load of [S], S += 4) and then jumps
// straight to the next operation's handler, with no central switch (labels
// as values, which GCC and Clang, every compiler of this project, have).
//
// As the step image holds copies of the step code, the run holds up to 64
// copies of the step's handlers back to back, closed by one end handler;
// entering them later runs fewer copies, as the step image's entry table
// does. For "4 B=B+S C=C^B" (W = [S] and S += 4 fused into one handler):
//   [W=[S],S+=4] [B+=W] [C^=B] [W=[S],S+=4] [B+=W] [C^=B] ... [end]
// A block of n steps enters for n mod 64 copies first, then runs all 64
// copies as often as needed; the end handler counts the rounds and the
// blocks, clears W and adds the strides between blocks.
#include "engine/little_endian.h"
#include "engine/portable_handlers.h"
#include "engine/portable_step.h"

namespace {

// The address that register value `address` names in the process.
inline uint8_t* MemoryAt(uintptr_t memoryBase, uint32_t address) {
    return reinterpret_cast<uint8_t*>(memoryBase + address);
}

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

namespace {

// One operation of the run: its handler's label, the operand it carries
// (a constant, or a pointer advance's amount) and, for the general handler,
// the decoded operation.
struct ThreadedOp {
    const void* handler;
    uint32_t imm;
    const PortableOp* op;
};

constexpr uint32_t kMaxUnrolledSteps = 64;

// The pair handler's place among kPairLabels; -1 for a pair that runs as its
// two halves.
int PairLabelIndex(uint16_t handler) {
    uint32_t pair = handler - kHandlerPair;
    int first = PairHalfWithHandler(pair / kPairHalves);
    int second = PairHalfWithHandler(pair % kPairHalves);
    if (first < 0 || second < 0) return -1;
    return first * int(kPairHalvesWithHandlers) + second;
}

// How many handlers run the operation: two for a pair without a handler.
uint32_t ThreadedLength(const PortableOp& op) {
    return op.handler >= kHandlerPair && PairLabelIndex(op.handler) < 0 ? 2 : 1;
}

// Writes the handlers that run op at out (ThreadedLength of them); returns
// the place after them.
ThreadedOp* Thread(const PortableOp* op, const void* const* labels, const void* const* pairLabels, ThreadedOp* out) {
    if (op->handler < kHandlerPair) {
        *out = ThreadedOp{labels[op->handler], op->imm, op};
        return out + 1;
    }
    int index = PairLabelIndex(op->handler);
    if (index >= 0) {
        *out = ThreadedOp{pairLabels[index], op->imm, op};
        return out + 1;
    }
    uint32_t pair = op->handler - kHandlerPair;
    out[0] = ThreadedOp{labels[PairHalfRegRegHandler(pair / kPairHalves)], 0, op};
    out[1] = ThreadedOp{labels[PairHalfRegRegHandler(pair % kPairHalves)], 0, op};
    return out + 2;
}

}  // namespace

// The handlers, generated for every operator and register.
#define PORTABLE_REG_REG(op, d, s) \
    L_RR_##op##_##d##_##s : PORTABLE_APPLY_##op(d, s); NEXT_OP();
#define PORTABLE_REG_REG_FOR_DST(op, d) PORTABLE_SOURCES(PORTABLE_REG_REG, op, d)
#define PORTABLE_REG_REG_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_REG_REG_FOR_DST, op)

#define PORTABLE_REG_MEM(op, d, p) \
    L_RM_##op##_##d##_##p : PORTABLE_APPLY_##op(d, LoadLittle32(MemoryAt(memoryBase, p))); NEXT_OP();
#define PORTABLE_REG_MEM_FOR_DST(op, d) PORTABLE_POINTERS(PORTABLE_REG_MEM, op, d)
#define PORTABLE_REG_MEM_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_REG_MEM_FOR_DST, op)

#define PORTABLE_REG_MEM_ADVANCE(op, d, p) \
    L_RMA_##op##_##d##_##p : PORTABLE_APPLY_##op(d, LoadLittle32(MemoryAt(memoryBase, p))); p += ip->imm; NEXT_OP();
#define PORTABLE_REG_MEM_ADVANCE_FOR_DST(op, d) PORTABLE_POINTERS(PORTABLE_REG_MEM_ADVANCE, op, d)
#define PORTABLE_REG_MEM_ADVANCE_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_REG_MEM_ADVANCE_FOR_DST, op)

#define PORTABLE_REG_IMM(op, d) \
    L_RI_##op##_##d : PORTABLE_APPLY_##op(d, ip->imm); NEXT_OP();
#define PORTABLE_REG_IMM_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_REG_IMM, op)

#define PORTABLE_NOT(unused, d) \
    L_NOT_##d : d = ~d; NEXT_OP();
#define PORTABLE_ROTATE(unused, d) \
    L_ROT_##d : d = (d >> 16) | (d << 16); NEXT_OP();

#define PORTABLE_PAIR(o1, d1, s1, o2, d2, s2) \
    L_P_##o1##_##d1##_##s1##_##o2##_##d2##_##s2 : PORTABLE_APPLY_##o1(d1, s1); PORTABLE_APPLY_##o2(d2, s2); NEXT_OP();

// The labels' addresses, in handler order (portable_handlers.h).
#define PORTABLE_LABEL_RR(op, d, s) &&L_RR_##op##_##d##_##s,
#define PORTABLE_LABEL_RR_FOR_DST(op, d) PORTABLE_SOURCES(PORTABLE_LABEL_RR, op, d)
#define PORTABLE_LABEL_RR_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_LABEL_RR_FOR_DST, op)
#define PORTABLE_LABEL_RM(op, d, p) &&L_RM_##op##_##d##_##p,
#define PORTABLE_LABEL_RM_FOR_DST(op, d) PORTABLE_POINTERS(PORTABLE_LABEL_RM, op, d)
#define PORTABLE_LABEL_RM_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_LABEL_RM_FOR_DST, op)
#define PORTABLE_LABEL_RMA(op, d, p) &&L_RMA_##op##_##d##_##p,
#define PORTABLE_LABEL_RMA_FOR_DST(op, d) PORTABLE_POINTERS(PORTABLE_LABEL_RMA, op, d)
#define PORTABLE_LABEL_RMA_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_LABEL_RMA_FOR_DST, op)
#define PORTABLE_LABEL_RI(op, d) &&L_RI_##op##_##d,
#define PORTABLE_LABEL_RI_FOR_OP(op, ...) PORTABLE_DESTINATIONS(PORTABLE_LABEL_RI, op)
#define PORTABLE_LABEL_NOT(unused, d) &&L_NOT_##d,
#define PORTABLE_LABEL_ROT(unused, d) &&L_ROT_##d,
#define PORTABLE_LABEL_PAIR(o1, d1, s1, o2, d2, s2) &&L_P_##o1##_##d1##_##s1##_##o2##_##d2##_##s2,

// Runs `blocks` blocks of `steps` steps over registers r (indexed by
// variable number). Each block but the first starts with the strides added
// to S and D; every block starts with W = 0 when clearW is set.
static void RunBlocks(const PortableStep* step, uint32_t r[8], uint32_t steps, uint32_t blocks, uint32_t strideS,
                      uint32_t strideD, bool clearW, uintptr_t memoryBase) {
    const uint32_t opCount = step->opCount;
    // A step without operations changes nothing, however often it runs.
    if (steps == 0 || blocks == 0 || opCount == 0) return;

    // The labels of the handlers in handler order, up to the pairs; then those
    // of the pairs that have handlers, in PairHalfWithHandler's order.
    static const void* const kLabels[] = {
        &&L_END,
        &&L_GENERAL,
        PORTABLE_OPERATORS(PORTABLE_LABEL_RR_FOR_OP)
        PORTABLE_OPERATORS(PORTABLE_LABEL_RM_FOR_OP)
        PORTABLE_OPERATORS(PORTABLE_LABEL_RMA_FOR_OP)
        PORTABLE_OPERATORS(PORTABLE_LABEL_RI_FOR_OP)
        PORTABLE_DESTINATIONS(PORTABLE_LABEL_NOT, 0)
        PORTABLE_DESTINATIONS(PORTABLE_LABEL_ROT, 0)
    };
    static const void* const kPairLabels[] = {
        PORTABLE_PAIRS(PORTABLE_LABEL_PAIR)
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == kHandlerPair, "a label for every handler below the pairs");
    static_assert(sizeof kPairLabels / sizeof kPairLabels[0] == kPairHalvesWithHandlers * kPairHalvesWithHandlers,
                  "a label for every pair with a handler");

    // The copies of the step's handlers and the end handler behind them. A
    // pair runs as one or two handlers, and came from two operations: a step
    // never threads more than kMaxPortableOps.
    uint32_t threadedCount = 0;
    for (uint32_t i = 0; i < opCount; i++) threadedCount += ThreadedLength(step->ops[i]);
    uint32_t copies = kMaxPortableOps / threadedCount;
    if (copies > kMaxUnrolledSteps) copies = kMaxUnrolledSteps;
    if (copies > steps) copies = steps;
    ThreadedOp threaded[kMaxPortableOps + 1];
    ThreadedOp* out = threaded;
    for (uint32_t copy = 0; copy < copies; copy++) {
        for (uint32_t i = 0; i < opCount; i++) out = Thread(&step->ops[i], kLabels, kPairLabels, out);
    }
    *out = ThreadedOp{&&L_END, 0, nullptr};
    // A block enters for steps mod copies copies first (all of them when
    // that is 0), then runs the whole copies `rounds` more times.
    uint32_t first = steps % copies == 0 ? copies : steps % copies;
    const ThreadedOp* const firstEntry = threaded + (copies - first) * threadedCount;
    const uint32_t rounds = (steps - first) / copies;

    uint32_t W = r[kVarW], D = r[kVarD], S = r[kVarS], T = r[kVarT];
    uint32_t A = r[kVarA], B = r[kVarB], C = r[kVarC];
    uint32_t blocksLeft = blocks;
    uint32_t roundsLeft = rounds;
    const ThreadedOp* ip = firstEntry;
    if (clearW) W = 0;
#define NEXT_OP() goto*(++ip)->handler
    goto* ip->handler;

    PORTABLE_OPERATORS(PORTABLE_REG_REG_FOR_OP)
    PORTABLE_OPERATORS(PORTABLE_REG_MEM_FOR_OP)
    PORTABLE_OPERATORS(PORTABLE_REG_MEM_ADVANCE_FOR_OP)
    PORTABLE_OPERATORS(PORTABLE_REG_IMM_FOR_OP)
    PORTABLE_DESTINATIONS(PORTABLE_NOT, 0)
    PORTABLE_DESTINATIONS(PORTABLE_ROTATE, 0)
    PORTABLE_PAIRS(PORTABLE_PAIR)

L_GENERAL: {
    uint32_t g[8] = {0, W, D, S, T, A, B, C};
    RunGeneralOp(ip->op, g, memoryBase);
    W = g[kVarW], D = g[kVarD], S = g[kVarS], T = g[kVarT];
    A = g[kVarA], B = g[kVarB], C = g[kVarC];
    NEXT_OP();
}

L_END:
    if (roundsLeft != 0) {
        roundsLeft--;
        ip = threaded;
        goto* ip->handler;
    }
    if (--blocksLeft != 0) {
        // Between blocks, not after the last: S and D take their strides, T
        // none, and the init code clears W.
        S += strideS;
        D += strideD;
        if (clearW) W = 0;
        roundsLeft = rounds;
        ip = firstEntry;
        goto* ip->handler;
    }
#undef NEXT_OP
    r[kVarW] = W, r[kVarD] = D, r[kVarS] = S, r[kVarT] = T;
    r[kVarA] = A, r[kVarB] = B, r[kVarC] = C;
}

void RunPortableSteps(const PortableStep* step, uint32_t registers[8], uint32_t steps, uintptr_t memoryBase) {
    RunBlocks(step, registers, steps, 1, 0, 0, false, memoryBase);
}

int RunPortableStep(const PortableStep* step, RunParams* params, uintptr_t memoryBase) {
    if (params->blockCount == 0) return 1;
    uint32_t r[8] = {0, 0, params->varD, params->varS, params->varT, params->varA, params->varB, params->varC};
    RunBlocks(step, r, params->stepsPerBlock, params->blockCount, params->strideS, params->strideD, true,
              memoryBase);
    params->varA = r[kVarA];
    params->varB = r[kVarB];
    params->varC = r[kVarC];
    return 1;
}
