// One revision check over the benchmark's files, prepared and verified once:
// the file of hostSize bytes as the host module file, a small version file and
// two small files, with kBenchFormula.
#pragma once

#include <stdint.h>

#include <string>

namespace benchmark {
class State;
}

struct RevisionCheck {
    std::string host, version, file2, file3;
    uint32_t hostSize;
    uint32_t expected;  // the checksum the C loop computes over the three files
};

// 1 when the files exist and one call measures all three and gives the
// expected checksum; 0 with the reason in why otherwise.
int PrepareRevisionCheck(uint32_t hostSize, RevisionCheck* check, std::string* why);

// One call of the internal entry; returns the checksum.
uint32_t RunRevisionCheck(const RevisionCheck& check);

// The benchmark loop of check_revision_file, check_revision_size and
// check_revision_call: one call per iteration, the data of all three files
// counted as processed.
void RunCheckRevision(benchmark::State& state, uint32_t hostSize);
