// Files of random bytes for the tests that measure the same files in several
// ways: sizes under one block, of whole blocks, a byte short of and past a
// block, a block and a part, and a path that names no file.
#pragma once

#include <string>
#include <vector>

#include "support/formula_generator.h"

// Writes the files into a fresh scratch directory named name and returns
// their paths, the missing one last.
std::vector<std::string> WriteRandomFiles(TestRandom* random, const std::string& name);

// The same files, then the reference host and file3 (References()): files
// of the sample among them, one with a version resource.
std::vector<std::string> WriteRandomFilesAndReferences(TestRandom* random, const std::string& name);

// The bytes of the file at path, and whether it could be read at all.
std::vector<unsigned char> ReadTestFile(const std::string& path, int* present);
