// What the service API's functions share: the compiled formula behind the
// public handle (service_formula.h), and how errors and results are filled
// in.
#pragma once

#include <stdint.h>

#include "entry/entry.h"
#include "entry/measure.h"
#include "entry/service_formula.h"
#include "engine/run_params.h"
#include "revcheck.h"

// Fills error (which may be null) with status, position and a one-line
// message, the reserved words 0.
void FillError(revcheck_error* error, int status, int32_t position, const char* message);

// Starts a measurement's result: 0 when result is null, or (with the status
// bad-argument in it) when argumentsPresent is 0; else 1 with result zeroed.
int StartResult(revcheck_result* result, int argumentsPresent);

// Fills result from a measurement's outcome, the files measured, why each
// skipped one was skipped and the run parameters' final A, B and C: 1 when
// measured; 0 with the checksum, A, B and C left 0 when not, since values
// over part of the files would be wrong. result was zeroed by the caller.
int FinishResult(RevisionOutcome outcome, uint32_t filesMeasured, const FileSkip skipped[3],
                 const RunParams* params, revcheck_result* result);

// The bytes a loaded set holds, its record and alignment included: what
// measuring it reads, by which revcheck_measure_many shares out its work.
uint64_t LoadedSetSize(const revcheck_files* files);
