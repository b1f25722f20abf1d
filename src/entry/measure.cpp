#include "entry/measure.h"

#include <string.h>

#include "compiler/compiler.h"
#include "platform/platform.h"

int IsConfinedToView(const char* stepFormula, uint32_t stepReach) {
    for (const char* at = stepFormula; *at != '\0'; at++) {
        char upper = (*at >= 'a' && *at <= 'z') ? static_cast<char>(*at - 0x20) : *at;
        if (upper == 'D' || upper == 'T') return 0;
    }
    return (stepReach & (kReachReadsOther | kReachIndexed | kReachStores)) == 0;
}

// A block is 1024 bytes: 256 steps of at most four bytes read through S.
constexpr uint32_t kBlockShift = 10;

int MeasureFile(HashProgram* program, const char* path, RunParams* params, int* mapped) {
    *mapped = 0;
    if (path == nullptr) return 1;
    FileView view;
    if (!MapFileView(path, &view)) return 1;
    *mapped = 1;

    // The runner runs a first block before it counts, so a count of 0 would
    // run past the view: such a file is not run at all.
    int ran = 1;
    params->blockCount = view.sizeLow >> kBlockShift;
    params->varS = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view.data));
    if (params->blockCount != 0) ran = RunHashProgram(program, params);
    UnmapFileView(&view);
    return ran;
}

void PrepareRunParams(const RevisionFormula* formula, RunParams* params) {
    memset(params, 0, sizeof *params);
    params->paramsSize = sizeof *params;
    params->stepsPerBlock = kStepsPerBlock;
    params->varA = formula->seedA;
    params->varB = formula->seedB;
    params->varC = formula->seedC;
}

RevisionOutcome MeasureFiles(HashProgram* program, const char* const paths[3], RunParams* params,
                             uint32_t* filesMeasured) {
    *filesMeasured = 0;
    for (uint32_t i = 0; i < 3; i++) {
        int mapped = 0;
        if (!MeasureFile(program, paths[i], params, &mapped)) return kRevisionNotRun;
        if (mapped) *filesMeasured |= 1u << i;
    }
    return kRevisionMeasured;
}
