// The warnings about what a step's code computes. The code's final records
// and the plain reading run side by side on a few hundred inputs; where they
// disagree, the first input on which they do is the counterexample. The
// cause is told from the statement's shape where the compiler's literal rules
// are known to give such code:
//   reused load       "4 B=S+C C=C+S": the second S reads the register that
//                     kept the first load, which B=S+C has since overwritten
//   overwritten running value
//                     "A=B+C B=A+S+S C=C+B": A, not needed later, is taken
//                     for a load while it still holds the running value
//   W as scratch      "4 A=A+S B=B+W": W held the word, not the old W
//   constant order    "4 A=1S": the constant is moved after the load
//   operand order     "4 A=B-S": the word goes into A first, so A becomes
//                     word - B
//   byte of S         "A=S2": a byte of memory is read at S itself
//   overwritten result
//                     "4 C=1 W=1|1^S": C, not named again, is taken for the
//                     load of S; "4 B=C A=B+C+A W=S" keeps B+C in B
#include "explain.h"

#include <string.h>

#include "explain_runs.h"
#include "hex_text.h"
#include "plain_reading.h"

namespace {

// How many steps the data-independence check runs, over how many data sets:
// a value reaches C through at most W, A and B, one step each.
constexpr uint32_t kIndependenceSteps = 8;
constexpr uint32_t kIndependenceTrials = 24;
// The block of the runner: 256 steps over 1024 bytes.
constexpr uint32_t kStepsPerBlock = 256;
constexpr uint32_t kBlockBytes = 1024;

struct StepContext {
    const char* step;
    const PlainFormula* plain;
    const OpRecord* records;
    uint32_t recordCount;
};

bool Names(const char* step, char letter) { return strchr(step, letter) != nullptr; }

std::string StatementText(const StepContext* c, uint32_t index) {
    const PlainStatement* s = &c->plain->statements[index];
    return std::string(c->step + s->start, s->length);
}

bool ReadsLetter(const StepContext* c, uint32_t index, char letter, uint8_t minPart) {
    const PlainStatement* s = &c->plain->statements[index];
    for (uint32_t i = 0; i < s->operandCount; i++) {
        const PlainOperand* o = &c->plain->operands[s->firstOperand + i];
        if (o->letter == letter && o->part >= minPart) return true;
    }
    return false;
}

bool AssignedBefore(const StepContext* c, uint32_t index, char letter) {
    for (uint32_t i = 0; i < index; i++)
        if (c->plain->statements[i].target == letter) return true;
    return false;
}

// The place of the first S of a statement in the text; the statement's end
// when it reads none.
uint32_t FirstReadOfS(const StepContext* c, uint32_t index) {
    const PlainStatement* s = &c->plain->statements[index];
    const char* found = (const char*)memchr(c->step + s->start, 'S', s->length);
    return found ? uint32_t(found - c->step) : s->start + s->length;
}

bool IsConstantLetter(char letter) { return letter == '0' || letter == '1'; }

// A cause that the statement's shape alone makes certain: constant order,
// operand order, byte of S. Null when there is none.
const char* CertainCauseOf(const StepContext* c, uint32_t index) {
    const PlainStatement* s = &c->plain->statements[index];
    if (s->operandCount == 0) return nullptr;
    const PlainOperand* ops = &c->plain->operands[s->firstOperand];
    if (s->operandCount >= 2 && IsConstantLetter(ops[0].letter) && !IsConstantLetter(ops[1].letter) &&
        (ops[1].op == 0 || ops[1].op == '-'))
        return "constant order";
    for (uint32_t i = 1; i < s->operandCount; i++)
        if (ops[i].op == '-' && ops[i].letter == s->target) return "operand order";
    if (s->operandCount >= 2 && ops[1].op == '-' && ops[1].letter == 'S' && ops[0].letter != s->target)
        return "operand order";
    if (ReadsLetter(c, index, 'S', 2)) return "byte of S";
    return nullptr;
}

// A cause that the statement's shape makes likely, given that the code
// departs somewhere: the choice of temporaries depends on the whole text.
const char* LikelyCauseOf(const StepContext* c, uint32_t index) {
    const PlainStatement* s = &c->plain->statements[index];
    if (s->operandCount == 0) return nullptr;
    const PlainOperand* ops = &c->plain->operands[s->firstOperand];
    char first = ops[0].letter;
    if (strchr("ABC", first) && first != s->target && ReadsLetter(c, index, 'S', 0) &&
        AssignedBefore(c, index, first) && strchr(c->step + FirstReadOfS(c, index), first) == nullptr)
        return "overwritten running value";
    // S read again, in this statement or after an earlier one: the value
    // kept from the first read is read back from its register.
    uint32_t readsOfS = 0;
    for (uint32_t i = 0; i < s->operandCount; i++) readsOfS += ops[i].letter == 'S';
    if (readsOfS >= 2) return "reused load";
    if (readsOfS == 1) {
        for (uint32_t i = 0; i < index; i++)
            if (ReadsLetter(c, i, 'S', 0)) return "reused load";
    }
    if (ReadsLetter(c, index, 'W', 0)) return "W as scratch";
    return nullptr;
}

const char* CauseText(const char* cause) {
    if (strcmp(cause, "reused load") == 0)
        return "S reads the register that kept an earlier load, which has been overwritten since";
    if (strcmp(cause, "overwritten running value") == 0)
        return "a temporary for the load overwrites the running value of the right-hand side";
    if (strcmp(cause, "W as scratch") == 0) return "W was used as scratch, so it no longer holds its own value";
    if (strcmp(cause, "constant order") == 0) return "the constant is moved after the other operand";
    if (strcmp(cause, "operand order") == 0) return "the operands of the subtraction change places";
    if (strcmp(cause, "overwritten result") == 0)
        return "a variable that is not named again is taken as a temporary, overwriting its result";
    return "a byte of S is read at S itself, not at that byte of the word";
}

struct Search {
    bool namedFound;     // a variable the formula names differs
    Counterexample named;
    uint32_t unnamedFound;  // bits 0 A, 1 B, 2 C: an unnamed one differs
    Counterexample unnamed[3];
};

// A counterexample keeps the data words of the input it was found on.
static_assert(kCounterexampleWords == kExplainDataWords, "Fill copies an input's data words whole");

void Fill(Counterexample* e, uint32_t steps, const ExplainInput* in, const ExplainValues* plain,
          const ExplainValues* code) {
    e->steps = steps;
    e->startA = in->a;
    e->startB = in->b;
    e->startC = in->c;
    memcpy(e->data, in->data, sizeof e->data);
    e->plainA = plain->a, e->plainB = plain->b, e->plainC = plain->c;
    e->codeA = code->a, e->codeB = code->b, e->codeC = code->c;
}

// Runs one step on every input, then more steps while none shows a
// departure: some show only once W or a kept value passes into the next step.
void SearchDepartures(const StepContext* c, Search* out) {
    memset(out, 0, sizeof *out);
    std::vector<ExplainInput> inputs;
    MakeExplainInputs(&inputs);
    const char letters[3] = {'A', 'B', 'C'};
    static const uint32_t kSteps[] = {1, 2, 4};
    for (uint32_t steps : kSteps) {
        for (const ExplainInput& in : inputs) {
            uint8_t data[kExplainDataWords * 4];
            DataBytes(in.data, kExplainDataWords, data);
            ExplainValues plain = {in.a, in.b, in.c}, code = plain;
            if (!RunPlainOnData(c->plain, steps, data, sizeof data, &plain)) return;
            if (!RunCodeSteps(c->records, c->recordCount, steps, data, sizeof data, &code)) return;
            const uint32_t p[3] = {plain.a, plain.b, plain.c}, k[3] = {code.a, code.b, code.c};
            for (uint32_t v = 0; v < 3; v++) {
                if (p[v] == k[v]) continue;
                if (Names(c->step, letters[v])) {
                    if (!out->namedFound) Fill(&out->named, steps, &in, &plain, &code);
                    out->namedFound = true;
                } else if (!(out->unnamedFound & (1u << v))) {
                    Fill(&out->unnamed[v], steps, &in, &plain, &code);
                    out->unnamedFound |= 1u << v;
                }
            }
        }
        if (out->namedFound) return;
    }
}

bool TargetDiffers(const StepContext* c, uint32_t index, const Counterexample* e) {
    switch (c->plain->statements[index].target) {
    case 'A': return e->plainA != e->codeA;
    case 'B': return e->plainB != e->codeB;
    case 'C': return e->plainC != e->codeC;
    default: return false;
    }
}

// The statement to blame: the first with a certain cause; else the first
// with a likely cause whose target came out different, or any with a likely
// cause; else, with no cause, the last that assigns a variable that came out
// different.
uint32_t BlameStatement(const StepContext* c, const Counterexample* e, const char** cause) {
    uint32_t count = c->plain->statementCount;
    for (uint32_t i = 0; i < count; i++)
        if ((*cause = CertainCauseOf(c, i)) != nullptr) return i;
    for (uint32_t i = 0; i < count; i++)
        if (TargetDiffers(c, i, e) && (*cause = LikelyCauseOf(c, i)) != nullptr) return i;
    for (uint32_t i = 0; i < count; i++)
        if ((*cause = LikelyCauseOf(c, i)) != nullptr) return i;
    // A variable whose letter no longer occurs may serve as a temporary: a
    // later read of S can overwrite its result ("4 C=1 W=1|1^S" loads the
    // word into C).
    uint32_t last = count;
    for (uint32_t i = count; i-- > 0 && last == count;)
        if (TargetDiffers(c, i, e)) last = i;
    if (last == count) {
        *cause = nullptr;
        return count - 1;
    }
    // The statement where the letter last occurs can take it as a temporary
    // or a destination after that occurrence ("4 B=C A=B+C+A W=S" keeps B+C
    // in B); when that is the statement that assigned it, a later one that
    // needs a temporary can.
    char letter = c->plain->statements[last].target;
    const char* lastOccurrence = strrchr(c->step, letter);
    *cause = "overwritten result";
    for (uint32_t i = count; i-- > last + 1;)
        if (c->step + c->plain->statements[i].start <= lastOccurrence) return i;
    for (uint32_t i = last + 1; i < count; i++)
        if (ReadsLetter(c, i, 'S', 0) || c->plain->statements[i].operandCount >= 2) return i;
    *cause = nullptr;
    return last;
}

uint32_t FirstStatementReadingS(const StepContext* c) {
    for (uint32_t i = 0; i < c->plain->statementCount; i++)
        if (ReadsLetter(c, i, 'S', 0)) return i;
    return c->plain->statementCount;
}

FormulaWarning StepWarning(const StepContext* c, WarningKind kind, uint32_t statement, const std::string& message) {
    FormulaWarning w = {};
    w.kind = kind;
    if (statement < c->plain->statementCount) {
        w.statement = StatementText(c, statement);
        w.statementNumber = statement + 1;
    } else {
        w.statement = c->step;
    }
    w.message = message;
    return w;
}

void WarnDeparture(const StepContext* c, const Search* search, std::vector<FormulaWarning>* out) {
    if (!search->namedFound) return;
    const char* cause = nullptr;
    uint32_t blamed = BlameStatement(c, &search->named, &cause);
    FormulaWarning w = StepWarning(c, kWarnDeparts, blamed,
                                   std::string("the code computes something other than the plain reading") +
                                       (cause ? std::string(": ") + CauseText(cause) : std::string("")));
    w.cause = cause ? cause : "";
    w.hasCounterexample = 1;
    w.example = search->named;
    AddWarning(out, w);
}

// A, B or C written by a record though the formula never names it: the
// compiler took it as a temporary (for a load kept for later statements).
void WarnUnnamedChanges(const StepContext* c, const Search* search, std::vector<FormulaWarning>* out) {
    const char letters[3] = {'A', 'B', 'C'};
    for (uint32_t v = 0; v < 3; v++) {
        if (Names(c->step, letters[v])) continue;
        bool written = false;
        for (uint32_t i = 0; i < c->recordCount; i++) {
            Operand d = c->records[i].dst;
            written = written || (d.var == kVarA + v && d.mem == 0 && d.index == 0);
        }
        if (!written) continue;
        std::string message = std::string("the code changes ") + letters[v] +
                              ", which the formula never names: it serves as a temporary";
        if (letters[v] == 'C') message += ", and C is the checksum";
        FormulaWarning w = StepWarning(c, kWarnUnnamedChanged, FirstStatementReadingS(c), message);
        if (search->unnamedFound & (1u << v)) {
            w.hasCounterexample = 1;
            w.example = search->unnamed[v];
        }
        AddWarning(out, w);
    }
}

// C after a few steps, from several starting values, over many random data
// sets: when it never changes with the data, the checksum ignores the files.
void WarnDataIgnored(const StepContext* c, std::vector<FormulaWarning>* out) {
    uint8_t data[kIndependenceSteps * 4];
    uint64_t state = 0xDA7AD00Dull;
    for (uint32_t start = 0; start < 3; start++) {
        ExplainValues from = {start * 0x9E3779B9u, start * 0x7F4A7C15u, start * 0x12345679u};
        bool haveFirst = false;
        uint32_t firstC = 0;
        for (uint32_t trial = 0; trial < kIndependenceTrials; trial++) {
            for (uint32_t i = 0; i < sizeof data; i++) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                data[i] = uint8_t(state >> 56);
            }
            ExplainValues v = from;
            if (!RunCodeSteps(c->records, c->recordCount, kIndependenceSteps, data, sizeof data, &v)) return;
            if (haveFirst && v.c != firstC) return;
            firstC = v.c;
            haveFirst = true;
        }
    }
    std::string message = Names(c->step, 'S') ? "the checksum C comes out the same whatever the data: "
                                                 "what the step reads never reaches C"
                                               : "the step never reads S: the checksum does not depend on the files";
    AddWarning(out, StepWarning(c, kWarnDataIgnored, c->plain->statementCount, message));
}

// The runner runs 256 steps over each 1024-byte block; a step that moves S
// by less than 4 bytes leaves the end of each block unread.
void WarnBlockPartlyRead(const StepContext* c, std::vector<FormulaWarning>* out) {
    int32_t advance = 0;
    for (uint32_t i = 0; i < c->recordCount; i++) {
        const OpRecord* r = &c->records[i];
        if (IsPointerAdvance(r) && r->dst.var == kVarS) advance += r->size;
    }
    if (advance != 1 && advance != 2) return;
    uint32_t read = kStepsPerBlock * uint32_t(advance);
    AddWarning(out, StepWarning(c, kWarnBlockPartlyRead, FirstStatementReadingS(c),
                               "each step moves S by " + std::to_string(advance) + (advance == 1 ? " byte" : " bytes") +
                                   ", so only the first " + std::to_string(read) + " bytes of each " +
                                   std::to_string(kBlockBytes) + "-byte block are read"));
}

std::string LetterText(char letter) { return std::string(1, letter); }

// What the lost operand would have given, shown where it is certain: the
// first operand of a statement that reads a variable no earlier statement
// assigns, so its value is the start's. Two starts that differ only in it,
// run through the code, give the same result; "" when they do not, or when
// the operand is no variable of the start.
std::string LostStartExample(const StepContext* c, uint32_t index, char lost) {
    const PlainStatement* s = &c->plain->statements[index];
    if (strchr("ABC", lost) == nullptr || AssignedBefore(c, index, lost)) return "";
    static const uint32_t kData[kExplainDataWords] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0x4B5A6978u};
    uint8_t data[kExplainDataWords * 4];
    DataBytes(kData, kExplainDataWords, data);
    ExplainValues results[2];
    for (uint32_t k = 0; k < 2; k++) {
        uint32_t start = k ? 0xFFFFFFFFu : 0;
        results[k] = ExplainValues{lost == 'A' ? start : 0, lost == 'B' ? start : 0, lost == 'C' ? start : 0};
        if (!RunCodeSteps(c->records, c->recordCount, 1, data, sizeof data, &results[k])) return "";
    }
    const uint32_t* first = &results[0].a;
    const uint32_t* second = &results[1].a;
    uint32_t target = uint32_t(s->target - 'A');
    if (s->target == 'W' || first[target] != second[target]) return "";
    return ": from " + LetterText(lost) + "=0x00000000 and from " + LetterText(lost) +
           "=0xFFFFFFFF alike (the others 0), one step over the data words 0x12345678 0x9ABCDEF0 0x0F1E2D3C "
           "0x4B5A6978 makes " + LetterText(s->target) + "=" + HexWord(first[target]);
}

// An operand right after another with no operator between them replaces the
// value so far: "4 C=CS" computes C=S. A letter after an operand makes an
// index only when it is W, A, B or C, so "CS" reads like an index and is
// none.
void WarnReplacedOperands(const StepContext* c, std::vector<FormulaWarning>* out) {
    for (uint32_t i = 0; i < c->plain->statementCount; i++) {
        const PlainStatement* s = &c->plain->statements[i];
        const PlainOperand* ops = &c->plain->operands[s->firstOperand];
        for (uint32_t j = 1; j < s->operandCount; j++) {
            // A constant put first is moved after the other operand
            // ("4 A=1S"): departs says so.
            if (ops[j].op != 0 || IsConstantLetter(ops[j - 1].letter)) continue;
            std::string message = "no operator between " + LetterText(ops[j - 1].letter) + " and " +
                                  LetterText(ops[j].letter) + ": " + LetterText(ops[j].letter) +
                                  " replaces the value so far, which counts for nothing (only W, A, B or C "
                                  "after an operand makes an index)";
            if (j == 1) message += LostStartExample(c, i, ops[0].letter);
            AddWarning(out, StepWarning(c, kWarnOperandReplaced, i, message));
        }
    }
}

}  // namespace

void AddWarning(std::vector<FormulaWarning>* out, const FormulaWarning& w) {
    uint32_t kept = 0;
    FormulaWarning* last = nullptr;
    for (FormulaWarning& other : *out) {
        if (other.kind != w.kind) continue;
        kept++;
        last = &other;
    }
    if (kept < kWarningsPerKind)
        out->push_back(w);
    else
        last->more++;
}

const char* WarningKindName(WarningKind kind) {
    switch (kind) {
    case kWarnDeparts: return "departs";
    case kWarnUnnamedChanged: return "unnamed-changed";
    case kWarnReadAsSeed: return "read-as-seed";
    case kWarnSeedValue: return "seed-value";
    case kWarnUnknownSeed: return "unknown-seed";
    case kWarnDataIgnored: return "data-ignored";
    case kWarnBlockPartlyRead: return "block-partly-read";
    case kWarnOperandReplaced: return "operand-replaced";
    }
    return "?";
}

void ExplainFormula(const char* formula, const StepAnalysis* analysis, const CompileTrace* trace,
                    std::vector<FormulaWarning>* out) {
    out->clear();
    ExplainSeeds(formula, out);
    // What the code computes is shown only for a step that CheckRevision runs.
    if (!analysis->compiled || analysis->refused || trace == nullptr || trace->truncated) return;
    PlainFormula plain;
    if (!ReadPlainFormula(analysis->step, &plain)) return;
    StepContext context = {analysis->step, &plain, trace->final, trace->finalCount};
    Search search;
    SearchDepartures(&context, &search);
    WarnDeparture(&context, &search, out);
    WarnUnnamedChanges(&context, &search, out);
    WarnDataIgnored(&context, out);
    WarnBlockPartlyRead(&context, out);
    WarnReplacedOperands(&context, out);
}
