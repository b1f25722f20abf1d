// Fault injection and resource counting for the platform layer, in the
// tests' builds alone (REVCHECK_TEST_HOOKS, which CMake sets for
// revcheck_test_core and nothing else). Tests make the k-th call of one
// operation fail (k counted from 1) and check that every page and every
// mapping is released again.
//
// The shipped library, the tool and the language packages are built without
// the switch: there the hooks below are constants and empty statements, so
// no call counts itself in a shared atomic (which threads on many cores
// would bounce between them) and none branches on a fault plan, at any
// optimisation level. Only the operating system's file (posix.cpp,
// win32.cpp) uses them: it is the one file of the library that the tests'
// build compiles a second time, with the switch.
#pragma once

#include <stdint.h>

enum PlatformOperation {
    kAllocatePages = 0,
    kProtectPages,
    kOpenFile,
    kReadFile,  // reading a piece of a measured file (on Windows: mapping its view)
    kStartThread,
    kPlatformOperationCount
};

#ifdef REVCHECK_TEST_HOOKS

#include <atomic>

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

// An allocation made (+1) or released (-1); a file view opened or closed.
inline void CountLivePages(int32_t change) { platformFaults.livePages += change; }
inline void CountLiveViews(int32_t change) { platformFaults.liveViews += change; }

#else

// Macros rather than inline functions: an unoptimised build (the sanitizer
// presets') would still call a function and branch on its result.
#define InjectFault(operation) 0
#define InjectExecutionRefusal() 0
#define CountLivePages(change) ((void)0)
#define CountLiveViews(change) ((void)0)

#endif
