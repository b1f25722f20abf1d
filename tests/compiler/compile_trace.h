// Compiling a formula with the trace on, and reading its records as text
// (the formatter of describe.h), for the compiler's table tests.
#pragma once

#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "compiler/describe.h"
#include "support/test_compilation.h"

inline std::vector<std::string> DescribeRecords(const OpRecord* records, uint32_t count) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < count; i++) {
        char line[64];
        DescribeOpRecord(&records[i], line, sizeof line);
        lines.push_back(line);
    }
    return lines;
}

// Every record of the list, head first.
inline std::vector<std::string> DescribeOpList() {
    std::vector<OpRecord> records;
    for (const OpRecord* r = testCompilation.records.head; r != nullptr; r = r->next) {
        records.push_back(*r);
    }
    return DescribeRecords(records.data(), static_cast<uint32_t>(records.size()));
}

// The result of one compilation and the records after the parse loop and
// after the rewriting passes.
struct TracedCompilation {
    int result;
    std::vector<std::string> parsed;
    std::vector<std::string> final;
};

inline TracedCompilation CompileTraced(const char* formula) {
    static CompileTrace trace;
    testCompilation.trace = &trace;
    TracedCompilation out;
    out.result = CompileFormula(&testCompilation, formula);
    out.parsed = DescribeRecords(trace.parsed, trace.parsedCount);
    out.final = DescribeRecords(trace.final, trace.finalCount);
    testCompilation.trace = nullptr;
    return out;
}
