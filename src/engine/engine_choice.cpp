#include "engine/engine_choice.h"

#include <stdlib.h>
#include <string.h>

// Set once by a program before it builds anything (the tool's --engine).
static EngineKind processChoice = kEngineBest;

int ParseEngineName(const char* name, EngineKind* out) {
    if (name == nullptr) return 0;
    if (strcmp(name, "jit") == 0) {
        *out = kEngineJit;
        return 1;
    }
    if (strcmp(name, "portable") == 0) {
        *out = kEnginePortable;
        return 1;
    }
    return 0;
}

const char* EngineName(EngineKind kind) {
    switch (kind) {
    case kEngineJit: return "jit";
    case kEnginePortable: return "portable";
    default: return "best";
    }
}

void ChooseEngine(EngineKind kind) { processChoice = kind; }

// REVCHECK_ENGINE, read once, at the first build of the process: the
// environment is not read again from every thread that builds (getenv races
// with a setenv of the host's), and a later change of the variable is not seen.
static EngineKind ReadEnvironmentChoice() {
    EngineKind kind = kEngineBest;
    if (!ParseEngineName(getenv("REVCHECK_ENGINE"), &kind)) kind = kEngineBest;
    return kind;
}

static EngineKind EnvironmentChoice() {
    static const EngineKind choice = ReadEnvironmentChoice();  // a thread-safe initialisation
    return choice;
}

EngineKind ChosenEngine() {
    EngineKind kind = processChoice;
    if (kind == kEngineBest) kind = EnvironmentChoice();
    if (kind == kEngineBest) kind = kHostRunsGeneratedCode ? kEngineJit : kEnginePortable;
    if (kind == kEngineJit && !kHostRunsGeneratedCode) kind = kEnginePortable;
    return kind;
}
