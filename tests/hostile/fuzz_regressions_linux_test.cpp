// The kept inputs of the PE fuzz target (the reader is the Linux build's).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fuzz_bodies.h"

TEST(FuzzRegressions, PeInputs) {
    const char* source = getenv("REVCHECK_SOURCE_DIR");
    std::filesystem::path dir = std::filesystem::path(source ? source : ".") / "fuzz" / "regressions" / "pe";
    uint32_t replayed = 0;
    std::error_code error;
    // With an error_code, a directory that can't be opened gives an end iterator instead of an
    // exception: the loop runs zero times and the count below fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        // Names starting with a dot are not inputs, so a directory holding nothing else counts as
        // empty too.
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string problem;
        EXPECT_EQ(FuzzPeInput(bytes.data(), bytes.size(), &problem), 1) << entry.path().string() << ": " << problem;
        replayed++;
    }
    EXPECT_GT(replayed, 0u);
}
