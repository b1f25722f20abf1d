#include "support/fuzz_bodies.h"

#include <string.h>
#include <vector>

#include "compiler/compiler.h"
#include "entry/seeds.h"
#include "platform/faults.h"
#include "program/hash_program.h"
#include "program/step_cache.h"
#include "support/differential_case.h"
#include "support/revision_check.h"

namespace {

// FNV-1a of the input: the data seed of its run, so that an input always
// runs over the same memory.
uint64_t HashBytes(const uint8_t* data, size_t size) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 0x100000001B3ull;
    return h;
}

bool IsFault(DifferentialVerdict verdict) {
    return verdict == kDifferentialDiverged || verdict == kDifferentialBadRecord ||
           verdict == kDifferentialUnconfined || verdict == kDifferentialEnginesDiffer;
}

}  // namespace

int FuzzFormulaInput(const uint8_t* data, size_t size, std::string* problem) {
    size_t length = 0;
    while (length < size && length < 4096 && data[length] != 0) length++;
    std::string text(reinterpret_cast<const char*>(data), length);
    // The step-image cache keeps what CheckRevision builds below; it starts
    // and ends each input empty of unused images, so that the pages are
    // counted on the same footing.
    FlushStepCache();
    int32_t pagesBefore = platformFaults.livePages;

    Compilation compilation = {};
    int compiled = CompileFormula(&compilation, text.c_str());
    int recordsLeft = compilation.records.head != nullptr;
    ReleaseCompilation(&compilation);
    if (compiled != 0 && compiled != 1) {
        *problem = "CompileFormula returned neither 0 nor 1";
        return 0;
    }
    if (recordsLeft) {
        *problem = "CompileFormula left records in the list";
        return 0;
    }

    uint32_t a = 0, b = 0, c = 0;
    char step[kStepFormulaCapacity];
    strcpy(step, kDefaultStepFormula);
    if (!ParseSeeds(text.c_str(), &a, &b, &c, step)) return 1;  // too long: refused, nothing to run
    if (strlen(step) > 255) {
        *problem = "ParseSeeds wrote a step formula longer than its buffer holds";
        return 0;
    }

    uint64_t seed = HashBytes(data, length);
    DifferentialResult result;
    RunDifferentialCase(step, seed, 1, &result);
    if (IsFault(result.verdict)) {
        *problem = result.detail;
        return 0;
    }
    // Code that only reads through S without an index is what CheckRevision
    // runs on a file's view: with D and T at 0 and no strides it must stay
    // inside the memory, whatever the formula.
    if (result.verdict != kDifferentialNotBuilt && (result.stepReach & ~uint32_t(kReachReadsS)) == 0) {
        RunDifferentialCase(step, seed + 1, 0, &result);
        if (result.verdict != kDifferentialAgreed) {
            *problem = "confined code: " + (result.verdict == kDifferentialOutOfBounds
                                                ? std::string("an access outside the memory\n")
                                                : result.detail);
            return 0;
        }
    }
    if (platformFaults.livePages != pagesBefore) {
        *problem = "pages left allocated";
        return 0;
    }

    // The whole entry over the reference files, against the checksum model.
    const ReferenceSet& ref = References();
    RevisionCall call = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                          text.c_str());
    ModelResult model;
    ModelCheckRevision(text.c_str(), ref.host, ref.file2, ref.file3, &model);
    std::string difference = CompareWithModel(call, model);
    if (!difference.empty() || call.version != kReferenceVersion || call.stamp != kReferenceStamp) {
        *problem = "CheckRevision: " + difference + " version and stamp \"" + call.stamp + "\"";
        return 0;
    }
    FlushStepCache();
    if (platformFaults.livePages != pagesBefore || platformFaults.liveViews != 0) {
        *problem = "CheckRevision left pages or views behind";
        return 0;
    }
    return 1;
}

#if !defined(_WIN32)
#include "platform/pe_version.h"

int FuzzPeInput(const uint8_t* data, size_t size, std::string* problem) {
    // An allocation of exactly the input's size, so that the address
    // sanitizer catches a read one byte past the end.
    std::vector<uint8_t> bytes(data, data + size);
    FixedVersionInfo first = {}, second = {};
    int found = ReadPeFixedVersionInfo(bytes.data(), bytes.size(), &first);
    int again = ReadPeFixedVersionInfo(bytes.data(), bytes.size(), &second);
    if (found != 0 && found != 1) {
        *problem = "ReadPeFixedVersionInfo returned neither 0 nor 1";
        return 0;
    }
    if (found != again || (found && memcmp(&first, &second, sizeof first) != 0)) {
        *problem = "the same bytes read twice gave two answers";
        return 0;
    }
    return 1;
}
#endif
