// The explanations as the compile view and lint print them.
//
// JSON: an array of objects, one per warning:
//   {"kind":"departs","statement":"C=C+S","number":2,"cause":"reused load",
//    "message":"...","counterexample":{"steps":1,"start":{"a":"0x...","b":...,"c":...},
//    "data":["0x...",...],"plain":{...},"code":{...}}}
// ("counterexample" only where there is one).
//
// Text: one line per warning under the label "warning", and the
// counterexample, if any, on the lines below it.
#pragma once

#include <string>
#include <vector>

#include "explain.h"

std::string WarningsJson(const std::vector<FormulaWarning>& warnings);

// Lines of text, without the label column.
std::vector<std::string> WarningsText(const std::vector<FormulaWarning>& warnings);
