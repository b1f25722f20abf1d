// A code image's protection as VirtualQuery reports it.
#include <windows.h>

#include "image_protection.h"

std::string PagesNotReadExecute(const uint8_t* image, uint32_t size) {
    // The extra 4095 adds a final probe, clamped to the last byte: size 5000 probes 0, 4096 and
    // 4999, covering an unaligned image's last page.
    for (uint32_t offset = 0; offset < size + 4095; offset += 4096) {
        uint32_t at = offset < size ? offset : size - 1;
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(image + at, &info, sizeof info) != sizeof info) {
            return "offset " + std::to_string(at) + ": no information";
        }
        // Exact match, so a modifier bit such as PAGE_GUARD fails too.
        if (info.Protect != PAGE_EXECUTE_READ) {
            return "offset " + std::to_string(at) + ": protection " + std::to_string(info.Protect);
        }
    }
    return "";
}
