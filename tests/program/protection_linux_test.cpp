// A code image's protection as /proc/self/maps shows it.
#include <stdio.h>

#include "image_protection.h"

// The permissions ("r-xp") of the mapping that holds address, or "" when no
// mapping does.
static std::string PermissionsAt(uintptr_t address) {
    FILE* maps = fopen("/proc/self/maps", "r");
    if (maps == nullptr) {
        return "";
    }
    char line[512];
    std::string found;
    while (fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long start = 0, end = 0;
        char permissions[8] = {};
        if (sscanf(line, "%llx-%llx %7s", &start, &end, permissions) == 3 && address >= start &&
            address < end) {
            found = permissions;
            break;
        }
    }
    fclose(maps);
    return found;
}

std::string PagesNotReadExecute(const uint8_t* image, uint32_t size) {
    for (uint32_t offset = 0; offset < size + 4095; offset += 4096) {
        uint32_t at = offset < size ? offset : size - 1;
        std::string permissions = PermissionsAt(reinterpret_cast<uintptr_t>(image + at));
        if (permissions.substr(0, 3) != "r-x") {
            return "offset " + std::to_string(at) + ": '" + permissions + "'";
        }
    }
    return "";
}
