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

EngineKind ChosenEngine() {
    EngineKind kind = processChoice;
    if (kind == kEngineBest && !ParseEngineName(getenv("REVCHECK_ENGINE"), &kind)) kind = kEngineBest;
    if (kind == kEngineBest) kind = kHostRunsGeneratedCode ? kEngineJit : kEnginePortable;
    if (kind == kEngineJit && !kHostRunsGeneratedCode) kind = kEnginePortable;
    return kind;
}
