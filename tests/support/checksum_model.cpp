#include "support/checksum_model.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "compiler/compiler.h"
#include "entry/seeds.h"
#include "program/hash_program.h"
#include "support/record_interpreter.h"

ModelFile ModelFileFromPath(const std::string& path) {
    ModelFile file = {0, {}};
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG || info.st_size == 0) return file;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return file;
    file.bytes.resize(size_t(info.st_size));
    size_t got = fread(file.bytes.data(), 1, file.bytes.size(), f);
    fclose(f);
    file.present = got == file.bytes.size();
    return file;
}

namespace {

// Whether any record reaches memory other than reads through S without an
// index: a store, a read through D or T, or an index.
bool ReachesBeyondS(const OpRecord* records, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const OpRecord& r = records[i];
        if (r.dst.mem != 0 || r.dst.index != 0) return true;
        if ((r.src.mem != 0 || r.src.index != 0) && (r.src.var != kVarS || r.src.index != 0)) return true;
    }
    return false;
}

CompileTrace modelTrace;

}  // namespace

void ModelCheckRevision(const char* formula, const ModelFile& host, const ModelFile& file2,
                        const ModelFile& file3, ModelResult* out) {
    out->result = 0;
    out->checksum = 0;
    out->problem.clear();
    out->outcome = kRevisionNotCompiled;

    // The seeds and the step formula, as the entry splits them.
    uint32_t seeds[3] = {0, 0, 0};
    char step[kStepFormulaCapacity];
    memset(step, 0, sizeof step);
    strcpy(step, kDefaultStepFormula);
    int fits = 1;
    if (formula != nullptr && formula[0] != '\0') fits = ParseSeeds(formula, &seeds[0], &seeds[1], &seeds[2], step);
    out->a = seeds[0];
    out->b = seeds[1];
    out->c = seeds[2];
    if (!fits) {
        out->outcome = kRevisionTooLong;
        return;
    }

    // The step formula, upper-cased like the builder's working copy.
    char upper[kStepFormulaCapacity];
    for (uint32_t i = 0; i < kStepFormulaCapacity; i++) {
        char ch = step[i];
        upper[i] = ch >= 'a' && ch <= 'z' ? char(ch - 0x20) : ch;
    }
    memset(&modelTrace, 0, sizeof modelTrace);
    Compilation compilation = {};
    compilation.trace = &modelTrace;
    int compiled = CompileFormula(&compilation, upper);
    ReleaseCompilation(&compilation);
    if (!compiled || modelTrace.truncated) return;
    // Any use of D or T in the text is refused, even one that makes no code
    // ("2 D=" at the end of a formula opens a statement that makes no record).
    bool namesDOrT = strchr(upper, 'D') != nullptr || strchr(upper, 'T') != nullptr;
    if (namesDOrT || ReachesBeyondS(modelTrace.final, modelTrace.finalCount)) {
        out->outcome = kRevisionUnconfined;
        return;
    }

    // Each present file: its whole 1024-byte blocks, S at its first byte,
    // A, B and C carried over from the file before.
    RunParams params = {};
    params.paramsSize = 64;
    params.stepsPerBlock = 256;
    params.varA = seeds[0];
    params.varB = seeds[1];
    params.varC = seeds[2];
    const ModelFile* files[3] = {&host, &file2, &file3};
    for (const ModelFile* file : files) {
        if (!file->present) continue;
        std::vector<uint8_t> copy = file->bytes;  // the code could store; the view cannot be written
        InterpreterMemory memory = {0x10000000, copy.data(), uint32_t(copy.size())};
        params.blockCount = uint32_t(copy.size() >> 10);
        params.varS = memory.base;
        InterpreterFault fault = {};
        if (!InterpretRun(modelTrace.final, modelTrace.finalCount, 256, &params, &memory, &fault)) {
            out->problem = "the step code would leave the file's view";
            return;
        }
    }
    out->result = 1;
    out->checksum = params.varC;
    out->a = params.varA;
    out->b = params.varB;
    out->c = params.varC;
    out->outcome = kRevisionMeasured;
}
