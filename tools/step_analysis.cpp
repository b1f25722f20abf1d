#include "step_analysis.h"

#include <stdio.h>
#include <string.h>

#include "entry/measure.h"
#include "entry/seeds.h"
#include "revcheck.h"

// The formula the builder compiles into the init image of every program.
static const char kInitFormula[] = "W=0 ";

// Compiles text and copies its code out of the scratch buffer, which the next
// compilation overwrites.
static int CompileAndCopy(Compilation* compilation, const char* text, uint8_t* code, uint32_t* codeSizeOut) {
    *codeSizeOut = 0;
    if (!CompileFormula(compilation, text)) return 0;
    memcpy(code, compilation->codeScratchBuffer, compilation->codeSize);
    *codeSizeOut = compilation->codeSize;
    return 1;
}

// The tool says why a formula is refused in the library's words: its
// revcheck_error.message, after a lead that names the kind of refusal.
void DescribeRefusal(int status, const char* message, char* out, size_t size) {
    const char* lead = "";
    if (status == REVCHECK_NOT_COMPILED) lead = "the step formula did not compile: ";
    if (status == REVCHECK_UNCONFINED) lead = "it could touch memory other than the files' data: ";
    if (status == REVCHECK_NO_MEMORY) lead = "no memory: ";
    snprintf(out, size, "%s%s", lead, message);
}

// Why the library refuses formula, as revcheck_compile says it. 0 when it
// does not refuse it after all.
static int LibraryRefusal(const char* formula, StepAnalysis* out) {
    revcheck_formula* compiled = nullptr;
    revcheck_error error = {};
    if (revcheck_compile(formula, &compiled, &error)) {
        revcheck_free(compiled);
        return 0;
    }
    DescribeRefusal(error.status, error.message, out->reasonText, sizeof out->reasonText);
    out->reason = out->reasonText;
    return 1;
}

int AnalyseFormula(const char* formula, CompileTrace* trace, StepAnalysis* out) {
    memset(out, 0, sizeof *out);
    out->reason = "";
    strcpy(out->step, kDefaultStepFormula);
    if (formula && formula[0] && !ParseSeeds(formula, &out->seedA, &out->seedB, &out->seedC, out->step)) {
        out->tooLong = 1;
        out->refused = 1;
        if (!LibraryRefusal(formula, out)) out->reason = "the step formula is longer than 255 characters";
        return 0;
    }
    // The builder upper-cases a to z and nothing else before compiling.
    for (char* p = out->step; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');

    Compilation compilation = {};
    CompileAndCopy(&compilation, kInitFormula, out->initCode, &out->initCodeSize);

    if (trace) memset(trace, 0, sizeof *trace);
    compilation.trace = trace;
    out->compiled = CompileAndCopy(&compilation, out->step, out->code, &out->codeSize);
    out->failure = compilation.failure;
    out->reach = compilation.reach;
    ReleaseCompilation(&compilation);
    if (!out->compiled) {
        out->refused = 1;
        if (!LibraryRefusal(formula, out))
            DescribeRefusal(REVCHECK_NOT_COMPILED, out->failure.message, out->reasonText, sizeof out->reasonText);
        out->reason = out->reasonText;
        return 0;
    }
    if (!IsConfinedToView(out->step, out->reach)) {
        out->refused = 1;
        if (!LibraryRefusal(formula, out)) out->reason = "it could touch memory other than the files' data";
        return 0;
    }
    return 1;
}
