#include "step_analysis.h"

#include <stdio.h>
#include <string.h>

#include "entry/measure.h"
#include "entry/seeds.h"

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

// The step code may read the data word at S and nothing else: D and T are 0
// while files are measured, an index reaches past the view, and the view is
// read-only. CheckRevision decides with IsConfinedToView; this says which
// rule the step breaks.
static const char* DescribeConfinementFault(const char* step, uint32_t reach) {
    if (strchr(step, 'D') || strchr(step, 'T') || (reach & kReachReadsOther))
        return "it could touch memory other than the files' data: it uses D or T";
    if (reach & kReachIndexed)
        return "it could touch memory other than the files' data: an operand has an index";
    if (reach & kReachStores) return "it could touch memory other than the files' data: it stores to memory";
    return "it could touch memory other than the files' data";
}

int AnalyseFormula(const char* formula, CompileTrace* trace, StepAnalysis* out) {
    memset(out, 0, sizeof *out);
    out->reason = "";
    strcpy(out->step, kDefaultStepFormula);
    if (formula && formula[0] && !ParseSeeds(formula, &out->seedA, &out->seedB, &out->seedC, out->step)) {
        out->tooLong = 1;
        out->refused = 1;
        out->reason = "the step formula is longer than 255 characters";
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
        snprintf(out->reasonText, sizeof out->reasonText, "the step formula did not compile: %s",
                 out->failure.message);
        out->reason = out->reasonText;
        return 0;
    }
    if (!IsConfinedToView(out->step, out->reach)) {
        out->refused = 1;
        out->reason = DescribeConfinementFault(out->step, out->reach);
        return 0;
    }
    return 1;
}
