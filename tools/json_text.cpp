#include "json_text.h"

std::string DumpJsonLine(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }
