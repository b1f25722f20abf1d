// TEMPORARY, written by "parser" so that CompileFormula links before the
// encoder and the rewriting passes land. Not an implementation: the passes do
// nothing and EncodeOpList always fails, so no compilation succeeds yet.
// "codegen": delete this file in the commit that adds the real functions.
#include "compiler/compiler.h"

uint8_t* codeScratchBuffer = nullptr;
uint32_t codeSize = 0;
uint8_t* tailScratchBuffer = nullptr;
uint32_t tailSize = 0;

int32_t MaxAccessSize(uint8_t) { return 0; }
int AddPointerAdvances() { return 1; }
int RewriteUpperBytes() { return 1; }
void CancelRotations() {}
void FoldConstants() {}
void ReorderDependentRecords() {}
uint8_t* EncodeOp(uint8_t* out, const OpRecord*) { return out; }
uint8_t* EncodeJumpTail(uint8_t* out) { return out; }
int EncodeOpList() { return 0; }
