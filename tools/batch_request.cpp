#include "batch_request.h"

namespace {

struct FieldName {
    const char* name;
    const char* bytesName;
    bool required;
};

const FieldName kFieldNames[kBatchFieldCount] = {
    {"formula", "formula_bytes", true}, {"host", "host_bytes", true},         {"file2", "file2_bytes", true},
    {"file3", "file3_bytes", true},     {"version", "version_bytes", false},
};

int Refuse(BatchRequest* out, const std::string& problem) {
    out->problem = problem;
    return 0;
}

// A field in its text or its byte form, or null: 1 with out->has and
// out->fields set, 0 when it is missing (and required), given in both forms,
// of another type, or holds a NUL byte (the library would read the text
// only up to it: another file, another formula).
int ReadField(const Json& request, BatchField field, BatchRequest* out) {
    const FieldName& names = kFieldNames[field];
    auto text = request.find(names.name);
    auto bytes = request.find(names.bytesName);
    out->has[field] = false;
    if (text != request.end() && bytes != request.end())
        return Refuse(out, std::string("the request gives both \"") + names.name + "\" and \"" + names.bytesName + "\"");
    if (text == request.end() && bytes == request.end()) {
        if (!names.required) return 1;
        return Refuse(out, std::string("the request has no \"") + names.name + "\" (or \"" + names.bytesName + "\")");
    }
    bool asBytes = bytes != request.end();
    const Json& value = asBytes ? *bytes : *text;
    const char* name = asBytes ? names.bytesName : names.name;
    if (value.is_null()) return 1;
    if (!value.is_string()) return Refuse(out, std::string("\"") + name + "\" is not a string or null");
    const std::string& given = value.get_ref<const std::string&>();
    if (!asBytes)
        out->fields[field] = given;
    else if (!BytesFromJsonText(given, &out->fields[field]))
        return Refuse(out, std::string("\"") + name + "\" holds a character above U+00FF, which stands for no byte");
    if (out->fields[field].find('\0') != std::string::npos)
        return Refuse(out, std::string("\"") + name + "\" holds a NUL character");
    out->has[field] = true;
    return 1;
}

// An id is echoed exactly: a string as it is, an integer digit for digit.
// Other numbers would come back rounded, and arrays and objects are no ids.
int ReadId(const Json& request, BatchRequest* out) {
    auto id = request.find("id");
    if (id == request.end()) return 1;
    if (!id->is_string() && !id->is_number_integer())
        return Refuse(out, "\"id\" is not a string or an integer of at most 64 bits");
    out->id = *id;
    out->hasId = true;
    return 1;
}

int ReadRequireAll(const Json& request, BatchRequest* out) {
    auto requireAll = request.find("require_all");
    if (requireAll == request.end()) return 1;
    if (!requireAll->is_boolean()) return Refuse(out, "\"require_all\" is not true or false");
    out->requireAll = requireAll->get<bool>();
    return 1;
}

int ReadRequest(const std::string& line, BatchRequest* out) {
    if (JsonNestsDeeperThan(line, kRequestNestingMost))
        return Refuse(out, "the line nests arrays or objects more than " + std::to_string(kRequestNestingMost) +
                               " deep");
    Json request;
    if (!ParseJsonWithoutDuplicateKeys(line, &request, &out->problem)) return 0;
    if (!request.is_object()) return Refuse(out, "the line is not a JSON object");
    if (!ReadId(request, out)) return 0;
    if (!ReadRequireAll(request, out)) return 0;
    for (int field = 0; field < kBatchFieldCount; field++) {
        if (!ReadField(request, BatchField(field), out)) return 0;
    }
    return 1;
}

}  // namespace

void ReadBatchRequest(const std::string& line, BatchRequest* out) {
    out->hasId = false;
    out->id = nullptr;
    out->requireAll = false;
    out->problem.clear();
    out->valid = ReadRequest(line, out) != 0;
}
