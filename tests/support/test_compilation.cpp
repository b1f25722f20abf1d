/*
 * Defines the zero-initialised compilation state and registry that tests share.
 */
#include "support/test_compilation.h"

Compilation testCompilation = {};
ProgramRegistry testRegistry = {};
