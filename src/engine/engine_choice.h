// Which engine runs a step: the generated x86 code (the jit) or the portable
// engine. x86 hosts, 32- and 64-bit, run the generated code; every other
// processor runs the portable engine. The choice can be made for a whole
// process with the environment variable REVCHECK_ENGINE ("jit" or
// "portable"; unset or empty: the best the host can run), or by the program
// itself (the tool's --engine), which takes precedence.
#pragma once

#include <stdint.h>

enum EngineKind : uint32_t {
    kEngineBest = 0,  // no choice made: the generated code where the host runs it
    kEngineJit = 1,
    kEnginePortable = 2,
};

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
constexpr bool kHostRunsGeneratedCode = true;
#else
constexpr bool kHostRunsGeneratedCode = false;
#endif

// "jit" or "portable"; 0 for anything else.
int ParseEngineName(const char* name, EngineKind* out);
const char* EngineName(EngineKind kind);

// The process's choice; kEngineBest leaves it to the environment again.
void ChooseEngine(EngineKind kind);

// The engine that a program built now runs with: the process's choice, else
// REVCHECK_ENGINE as it was at the first call, else the best; never kEngineBest. An unknown name in the
// environment counts as unset, and the jit where the host cannot run
// generated code as the portable engine.
EngineKind ChosenEngine();
