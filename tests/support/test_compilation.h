// The compilation and the program registry that single-threaded tests share:
// one formula at a time, its scratch buffers kept from one compilation to the
// next, as a long-lived caller keeps them. Tests that run compilations in
// parallel give each thread a Compilation of its own instead.
#pragma once

#include "compiler/compiler.h"
#include "program/hash_program.h"

extern Compilation testCompilation;
extern ProgramRegistry testRegistry;
