// REVCHECK_ENGINE is read once in a process: a host that changes its
// environment after the first compilation changes no engine, and no later
// build reads the environment while another thread of the host may set it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "engine/engine_choice.h"

namespace {

TEST(EngineChoice, TheEnvironmentIsReadOnceAtTheFirstChoice) {
    if (!kHostRunsGeneratedCode) GTEST_SKIP() << "only the portable engine runs here, whatever the variable says";
    ChooseEngine(kEngineBest);  // the environment decides, not an earlier test
    EngineKind first = ChosenEngine();
    const char* before = getenv("REVCHECK_ENGINE");
    std::string saved = before != nullptr ? before : "";
    // The engine that the first choice did not give, which would be chosen
    // if the variable were read again.
    ASSERT_EQ(setenv("REVCHECK_ENGINE", first == kEngineJit ? "portable" : "jit", 1), 0);
    EngineKind later = ChosenEngine();
    if (before != nullptr)
        setenv("REVCHECK_ENGINE", saved.c_str(), 1);
    else
        unsetenv("REVCHECK_ENGINE");
    EXPECT_EQ(later, first);
}

}  // namespace
