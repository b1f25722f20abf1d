// The explanations as the compile view and lint print them.
//
// JSON: an array of objects, one per warning:
//   {"kind":"departs","statement":"C=C+S","number":2,"cause":"reused load",
//    "message":"...","counterexample":{"steps":1,"start":{"a":"0x...","b":...,"c":...},
//    "data":["0x...",...],"plain":{...},"code":{...}}}
// ("counterexample" only where there is one; "more":N on the last warning of
// a kind when N more of that kind were left out).
//
// Text: one line per warning under the label "warning", and the
// counterexample, if any, on the lines below it; the last of a kind ends with
// "(N more of this kind left out)" when there were more.
#pragma once

#include <string>
#include <vector>

#include "explain.h"

std::string WarningsJson(const std::vector<FormulaWarning>& warnings);

// Lines of text, without the label column.
std::vector<std::string> WarningsText(const std::vector<FormulaWarning>& warnings);
