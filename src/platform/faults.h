// Fault injection and resource counting for the platform layer. Tests make the
// k-th call of one operation fail (k counted from 1) and check that every
// page and every mapping is released again. Nothing outside the tests sets a
// fault, and counting costs one increment per call.
#pragma once

#include <stdint.h>

#include <atomic>

enum PlatformOperation {
    kAllocatePages = 0,
    kProtectPages,
    kOpenFile,
    kReadFile,  // reading a piece of a measured file (on Windows: mapping its view)
    kStartThread,
    kPlatformOperationCount
};

// Calls come from any thread: every count is atomic, so that the counts stay
// exact while compilations and measurements run in parallel.
struct PlatformFaults {
    std::atomic<uint32_t> failAt[kPlatformOperationCount];  // 0: never fail
    std::atomic<uint32_t> calls[kPlatformOperationCount];   // calls since the last reset
    std::atomic<uint32_t> failures;                         // faults injected since the last reset
    std::atomic<int32_t> livePages;                         // allocations not yet released
    std::atomic<int32_t> liveViews;                         // file views not yet closed
    // 1: every change of pages to executable is refused for lack of
    // permission, as by a system whose policy forbids code made at run time.
    // Not cleared by ResetFaults.
    std::atomic<int> refuseExecution;
};

extern PlatformFaults platformFaults;

// Counts a call of operation; 1 when this call is the one that must fail.
int InjectFault(PlatformOperation operation);
// Counts a change to executable as a failure when refuseExecution is set;
// 1 when the change must be refused.
int InjectExecutionRefusal();
// Clears the fault plan and the call counts (the live counts stay).
void ResetFaults();
