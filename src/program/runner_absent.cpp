// The runner's place on processors that cannot run the generated x86 code.
// Programs there are always built for the portable engine (engine_choice.h),
// so RunHashProgram never enters an image; these only satisfy the linker.
#include "program/runner.h"

extern "C" int EnterHashProgram(HashProgram*, RunParams*) { return 0; }

extern "C" void BlockStub() {}
