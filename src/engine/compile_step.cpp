// The portable engine takes the step formula's records as the rewriting
// passes leave them: the compiler copies them into a trace, from which they
// are decoded. This is the engine's one contact with the compiler's state.
#include "compiler/compiler.h"
#include "engine/portable_step.h"
#include "platform/platform.h"

int CompilePortableStep(const char* text, PortableStep** stepOut) {
    // A trace that a caller has set (a test, the compile view) is filled as
    // it expects; otherwise one is borrowed for this compilation.
    CompileTrace* previous = compileTrace;
    CompileTrace* trace = previous;
    if (trace == nullptr) {
        trace = static_cast<CompileTrace*>(AllocatePages(sizeof(CompileTrace)));
        if (trace == nullptr) return 0;
        compileTrace = trace;
    }
    int compiled = CompileFormula(text);
    compileTrace = previous;
    int decoded = compiled && !trace->truncated && DecodePortableStep(trace->final, trace->finalCount, stepOut);
    if (previous == nullptr) ReleasePages(trace, sizeof(CompileTrace));
    return decoded;
}
