// Paths that Linux refuses to measure in ways of its own, which root meets
// too, for the tests of the platform's file views and of the library's skip
// reasons: each with what OpenFileView says of it and the skip reason the
// service API gives for it.
#pragma once

#include <errno.h>
#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "revcheck.h"

struct LinuxRefusal {
    std::string path;
    FileViewFailure view;  // what OpenFileView says
    uint32_t skip;         // the REVCHECK_SKIP_* reason
    uint32_t systemError;  // the errno behind a refused open; 0 for the others
};

// A link to itself and a name longer than a directory entry holds, both in
// dir, fail the open with the system's error number; a device is not a
// regular file; a /proc file reports a size of 0, so it is empty. The link
// is made in dir afresh; empty when it cannot be.
inline std::vector<LinuxRefusal> MakeLinuxRefusals(const std::string& dir) {
    const std::string loop = dir + "/loop";
    unlink(loop.c_str());  // left by an earlier repetition
    if (symlink("loop", loop.c_str()) != 0) return {};
    return {
        {loop, kViewNotOpened, REVCHECK_SKIP_UNREADABLE, ELOOP},
        {dir + "/" + std::string(300, 'n'), kViewNotOpened, REVCHECK_SKIP_UNREADABLE, ENAMETOOLONG},
        {"/dev/null", kViewNotRegular, REVCHECK_SKIP_NOT_REGULAR, 0},
        {"/proc/self/maps", kViewEmpty, REVCHECK_SKIP_EMPTY, 0},
    };
}
