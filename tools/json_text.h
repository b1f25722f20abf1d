// The tool's JSON: read and written with nlohmann/json, objects keeping the
// order in which their fields are set ("result" first, as the README shows).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// The object on one line. Bytes that are not UTF-8 (file names are bytes)
// are written as U+FFFD, so that the line stays valid JSON.
std::string DumpJsonLine(const Json& value);
