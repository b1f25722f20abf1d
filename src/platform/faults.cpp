#include "platform/faults.h"

PlatformFaults platformFaults;

int InjectFault(PlatformOperation operation) {
    uint32_t call = ++platformFaults.calls[operation];
    if (platformFaults.failAt[operation] != 0 && call == platformFaults.failAt[operation]) {
        platformFaults.failures++;
        return 1;
    }
    return 0;
}

void ResetFaults() {
    for (uint32_t i = 0; i < kPlatformOperationCount; i++) {
        platformFaults.failAt[i] = 0;
        platformFaults.calls[i] = 0;
    }
    platformFaults.failures = 0;
}

int InjectExecutionRefusal() {
    if (!platformFaults.refuseExecution) return 0;
    platformFaults.failures++;
    return 1;
}
