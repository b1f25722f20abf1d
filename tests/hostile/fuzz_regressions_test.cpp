// Every input that a fuzz target once failed on, kept in fuzz/regressions/,
// replayed through the same body as the target (tests/support/fuzz_bodies).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fuzz_bodies.h"

namespace {

// Collects the regular files directly in one target's directory, in whatever order the iterator
// gives them. A directory that can't be opened yields an empty list, not an exception, so the
// caller has to check for it.
std::vector<std::filesystem::path> Inputs(const char* target) {
    const char* source = getenv("REVCHECK_SOURCE_DIR");
    std::filesystem::path dir = std::filesystem::path(source ? source : ".") / "fuzz" / "regressions" / target;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    }
    return files;
}

// Binary mode keeps each byte as stored. A file that can't be opened reads as an empty input.
std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FuzzRegressions, FormulaInputs) {
    std::vector<std::filesystem::path> files = Inputs("formula");
    // Without this check a wrong REVCHECK_SOURCE_DIR would replay nothing and still pass.
    EXPECT_FALSE(files.empty());
    for (const auto& path : files) {
        std::vector<uint8_t> bytes = Bytes(path);
        std::string problem;
        EXPECT_EQ(FuzzFormulaInput(bytes.data(), bytes.size(), &problem), 1) << path.string() << ": " << problem;
    }
}
