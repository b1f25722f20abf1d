// The path of the running test program's own executable file, as the
// operating system reports it; empty when it cannot be found.
#pragma once

#include <string>

std::string OwnExecutablePath();
