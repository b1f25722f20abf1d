// Where the tests find the source tree and scratch space.
#pragma once

#include <string>

// A fresh directory for one test's files, removed by nothing: each run of a
// test program gets its own under the build tree's test scratch folder.
std::string TestScratchDirectory(const std::string& name);
