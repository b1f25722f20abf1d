// The portable engine takes the step formula's records as the rewriting
// passes leave them: the compiler copies them into the compilation's trace,
// from which they are decoded. This is the engine's one contact with the
// compiler's state.
#include "compiler/compiler.h"
#include "engine/portable_step.h"
#include "platform/platform.h"

static int FailForMemory(Compilation* c) {
    c->failure.outOfMemory = 1;
    return FailAt(&c->failure, -1, "no memory for the portable engine's step");
}

int CompilePortableStep(Compilation* c, const char* text, PortableStep** stepOut) {
    // A trace that the caller has given the compilation (a test, the compile
    // view) is filled as it expects; otherwise one is borrowed for this
    // compilation.
    CompileTrace* given = c->trace;
    CompileTrace* trace = given;
    if (trace == nullptr) {
        trace = static_cast<CompileTrace*>(AllocatePages(sizeof(CompileTrace)));
        if (trace == nullptr) return FailForMemory(c);
        c->trace = trace;
    }
    int compiled = CompileFormula(c, text);
    c->trace = given;
    int decoded = compiled && !trace->truncated && DecodePortableStep(trace->final, trace->finalCount, stepOut);
    if (given == nullptr) ReleasePages(trace, sizeof(CompileTrace));
    if (compiled && !decoded) return FailForMemory(c);
    return decoded;
}
