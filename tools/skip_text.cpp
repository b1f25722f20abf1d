#include "skip_text.h"

#include "platform/platform.h"

const char* const kFileLabels[3] = {"host", "file2", "file3"};

std::string SkipReasonText(uint32_t reason, uint32_t systemError) {
    std::string text = revcheck_skip_name(int(reason));
    if (reason == REVCHECK_SKIP_UNREADABLE) {
        char detail[256];
        DescribeSystemError(systemError, detail, sizeof detail);
        text += std::string(": ") + detail;
    }
    return text;
}
