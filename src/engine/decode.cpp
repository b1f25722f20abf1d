// Decoding final records into the portable engine's operations. A record is
// accepted exactly when the encoder has an instruction for it, and decoded
// into what that instruction does:
//   W = [S] (4)          8B 06   mov eax, [esi]      register-memory, move, W, S
//   advance S by 1       FF C6   inc esi             register-immediate, add, S, 1
//   A1 += B2 (1)         02 CE   add cl, dh          general: byte 1 of A, byte 2 of B
//   [S+A] = B (4)        89 14 0E mov [esi+ecx], edx general: a store at S + A
#include <string.h>

#include "engine/little_endian.h"
#include "engine/portable_handlers.h"
#include "engine/portable_step.h"
#include "platform/platform.h"

namespace {

// An operand that HasInstruction accepted, as the instruction names it:
// memory through a register (and an index), a whole register, or byte 1 or
// 2 of one.
PortableOperand DecodeOperand(Operand o) {
    if (IsMemory(o)) return PortableOperand{kPlaceMemory, o.var, o.index, 0};
    if (o.part == 0) return PortableOperand{kPlaceRegister, o.var, 0, 0};
    return PortableOperand{kPlaceByte, o.var, 0, uint8_t(8 * (o.part - 1))};
}

// The handler of a decoded operation: one of the 32-bit whole-register
// shapes, or the general one.
uint16_t ChooseHandler(const PortableOp& p) {
    if (p.width != 4 || p.dst.place != kPlaceRegister) return kHandlerGeneral;
    if (p.op == kOpNot) return NotHandler(p.dst.var);
    if (p.op == kOpRotate) return RotateHandler(p.dst.var);
    switch (p.src.place) {
    case kPlaceRegister: return RegRegHandler(p.op, p.dst.var, p.src.var);
    case kPlaceConstant: return RegImmHandler(p.op, p.dst.var);
    case kPlaceMemory:
        if (p.src.index == 0 && IsPointerVariable(p.src.var)) return RegMemHandler(p.op, p.dst.var, p.src.var);
        return kHandlerGeneral;
    default: return kHandlerGeneral;
    }
}

// Decodes one record; 0 when it has no instruction (the encoder refuses it
// alike).
int DecodeRecord(const OpRecord* r, PortableOp* out) {
    *out = PortableOp{};
    if (!HasInstruction(r)) return 0;
    // A pointer advance adds its amount to the whole 32-bit register, whatever
    // part AppendOp gave it at width 1.
    if (IsPointerAdvance(r)) {
        out->op = kOpAdd;
        out->width = 4;
        out->imm = uint32_t(r->size);
        out->dst = PortableOperand{kPlaceRegister, r->dst.var, 0, 0};
        out->src = PortableOperand{kPlaceConstant, 0, 0, 0};
        out->handler = RegImmHandler(kOpAdd, r->dst.var);
        return 1;
    }
    uint32_t width = uint32_t(r->size);
    out->op = uint8_t(r->op);
    out->width = uint8_t(width);
    out->dst = DecodeOperand(r->dst);
    if (IsConstant(r->src)) {
        // 0, or every bit set at the width (0xFF, 0xFFFF, ...).
        out->src = PortableOperand{kPlaceConstant, 0, 0, 0};
        out->imm = r->src.var == kVarOnes ? WidthMask(width) : 0;
    } else if (r->src.var != kNoVariable) {
        out->src = DecodeOperand(r->src);
    }
    out->handler = ChooseHandler(*out);
    return 1;
}

bool IsRegMem(const PortableOp& p) { return p.handler >= kHandlerRegMem && p.handler < kHandlerRegMemAdvance; }

bool Touches(const PortableOp& p, uint8_t var) {
    return p.dst.var == var || p.dst.index == var || p.src.var == var || p.src.index == var;
}

// A pointer advance joins the last load through its pointer when nothing
// between them touches the pointer, since moving it up to the load then
// changes nothing: "W = [S]; B -= C; A ^= W; S += 4" runs as
// "W = [S], S += 4; B -= C; A ^= W". 1 when advance was folded into one of
// ops[0 .. count - 1].
int FuseAdvance(PortableOp* ops, uint32_t count, const PortableOp& advance) {
    uint8_t pointer = advance.dst.var;
    if (advance.handler != RegImmHandler(kOpAdd, pointer) || !IsPointerVariable(pointer)) return 0;
    for (uint32_t i = count; i-- > 0;) {
        PortableOp* load = &ops[i];
        if (IsRegMem(*load) && load->src.var == pointer && load->dst.var != pointer) {
            load->handler = RegMemAdvanceHandler(load->op, load->dst.var, pointer);
            load->imm = advance.imm;
            return 1;
        }
        if (Touches(*load, pointer)) return 0;
    }
    return 0;
}

// The place of a register-register operation among the halves of a pair;
// -1 when it is not one.
int PairHalfOf(const PortableOp& p) {
    if (p.handler < kHandlerRegReg || p.handler >= kHandlerRegMem) return -1;
    int op = PairOperatorIndex(p.op), dst = PairDestinationIndex(p.dst.var), src = PairSourceIndex(p.src.var);
    if (op < 0 || dst < 0 || src < 0) return -1;
    return int(PairHalf(uint32_t(op), uint32_t(dst), uint32_t(src)));
}

// Joins neighbouring register-register operations into pairs, from the
// front; returns the new count.
uint32_t JoinPairs(PortableOp* ops, uint32_t count) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; i++) {
        int first = PairHalfOf(ops[i]);
        int second = i + 1 < count ? PairHalfOf(ops[i + 1]) : -1;
        ops[out] = ops[i];
        if (first >= 0 && second >= 0) {
            ops[out].handler = PairHandler(uint32_t(first), uint32_t(second));
            i++;
        }
        out++;
    }
    return out;
}

uint32_t StepAllocationSize(uint32_t opCount) {
    return uint32_t(offsetof(PortableStep, ops) + sizeof(PortableOp) * (opCount + 1));
}

}  // namespace

int DecodePortableStep(const OpRecord* head, PortableStep** stepOut) {
    PortableOp decoded[kMaxPortableOps + 1];
    uint32_t opCount = 0;
    for (const OpRecord* r = head; r != nullptr; r = r->next) {
        PortableOp op;
        if (opCount == kMaxPortableOps || !DecodeRecord(r, &op)) return 0;
        if (FuseAdvance(decoded, opCount, op)) continue;
        decoded[opCount++] = op;
    }
    opCount = JoinPairs(decoded, opCount);
    decoded[opCount] = PortableOp{};
    decoded[opCount].handler = kHandlerEndOfStep;

    uint32_t size = StepAllocationSize(opCount);
    PortableStep* step = static_cast<PortableStep*>(AllocatePages(size));
    if (step == nullptr) return 0;
    step->opCount = opCount;
    step->allocationSize = size;
    memcpy(step->ops, decoded, sizeof(PortableOp) * (opCount + 1));
    *stepOut = step;
    return 1;
}

void FreePortableStep(PortableStep* step) {
    if (step == nullptr) return;
    ReleasePages(step, step->allocationSize);
}
