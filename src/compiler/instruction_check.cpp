// The check that every final record has an instruction (HasInstruction),
// made by the front for both back ends and by the encoder for lists that
// reach it from elsewhere.
#include "compiler/compiler.h"
#include "compiler/describe.h"

int RequireInstructions(const RecordList* list, CompileFailure* failure) {
    for (const OpRecord* r = list->head; r != nullptr; r = r->next) {
        if (!HasInstruction(r)) {
            char line[96];
            DescribeOpRecord(r, line, sizeof line);
            return FailAt(failure, -1, "the operation %s has no x86 instruction", line);
        }
    }
    return 1;
}
