// Requests are read a chunk at a time. The distinct formulas of a chunk are
// compiled first (once per text: a cache carries them from chunk to chunk,
// emptied between chunks when it grows past its bound), then the chunk's
// lines are measured by --jobs threads that share the compiled formulas, and
// the answers are written in input order.
#include "batch_command.h"

#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "json_text.h"
#include "measure_request.h"
#include "text_line.h"

namespace {

constexpr size_t kChunkLines = 1024;
constexpr size_t kCachedFormulasMost = 4096;

struct CompiledFormula {
    revcheck_formula* formula;  // null when it was refused
    revcheck_error error;
};

using FormulaCache = std::unordered_map<std::string, CompiledFormula>;

// One line of input and, once handled, its answer.
struct BatchLine {
    std::string text;
    bool tooLong;  // longer than kTextLineBytesMost: text holds nothing
    Json id;  // null when the line had none
    bool hasId;
    bool valid;
    std::string problem;  // why the line is not a request
    bool hasFormula;      // false: seeds 0 and the default step
    std::string formula;
    bool hasVersion;
    std::string version;
    bool hasFile[3];
    std::string files[3];
    const CompiledFormula* compiled;
    std::string answer;
};

// A field that is a string or null: 1 with *present telling which, 0 when it
// is missing or of another type, or holds a NUL byte (the library would read
// the text only up to it: another file, another formula).
int ReadPathField(const Json& request, const char* name, bool required, bool* present, std::string* value,
                  std::string* problem) {
    auto field = request.find(name);
    if (field == request.end()) {
        *present = false;
        if (required) *problem = std::string("the request has no \"") + name + "\"";
        return !required;
    }
    if (field->is_null()) {
        *present = false;
        return 1;
    }
    if (!field->is_string()) {
        *problem = std::string("\"") + name + "\" is not a string or null";
        return 0;
    }
    *present = true;
    *value = field->get<std::string>();
    if (value->find('\0') != std::string::npos) {
        *problem = std::string("\"") + name + "\" holds a NUL character";
        return 0;
    }
    return 1;
}

void ParseLine(BatchLine* line) {
    line->valid = false;
    line->hasId = false;
    if (line->tooLong) {
        line->problem = "the line is longer than " + std::to_string(kTextLineBytesMost) + " bytes";
        return;
    }
    Json request = Json::parse(line->text, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
        line->problem = request.is_discarded() ? "the line is not JSON" : "the line is not a JSON object";
        return;
    }
    auto id = request.find("id");
    if (id != request.end()) {
        line->id = *id;
        line->hasId = true;
    }
    static const char* const kFileFields[3] = {"host", "file2", "file3"};
    if (!ReadPathField(request, "formula", true, &line->hasFormula, &line->formula, &line->problem)) return;
    for (int i = 0; i < 3; i++) {
        if (!ReadPathField(request, kFileFields[i], true, &line->hasFile[i], &line->files[i], &line->problem))
            return;
    }
    if (!ReadPathField(request, "version", false, &line->hasVersion, &line->version, &line->problem)) return;
    line->valid = true;
}

const CompiledFormula* CompileOnce(FormulaCache* cache, const BatchLine& line) {
    // A null formula and the empty one mean the same: seeds 0, the default step.
    const std::string& key = line.hasFormula ? line.formula : std::string();
    auto found = cache->find(key);
    if (found != cache->end()) return &found->second;
    CompiledFormula compiled = {nullptr, {}};
    revcheck_compile(key.c_str(), &compiled.formula, &compiled.error);
    return &cache->emplace(key, compiled).first->second;
}

void EmptyCache(FormulaCache* cache) {
    for (auto& entry : *cache) revcheck_free(entry.second.formula);
    cache->clear();
}

void Answer(BatchLine* line) {
    Json json;
    if (line->hasId) json["id"] = line->id;
    if (!line->valid) {
        json["result"] = 0;
        json["status"] = "bad-input";
        json["message"] = line->problem;
        line->answer = DumpJsonLine(json);
        return;
    }
    MeasureRequest request = {};
    request.formula = line->hasFormula ? line->formula.c_str() : nullptr;
    request.versionFile = line->hasVersion ? line->version.c_str() : nullptr;
    for (int i = 0; i < 3; i++) request.files[i] = line->hasFile[i] ? line->files[i].c_str() : nullptr;
    MeasureOutcome outcome;
    MeasureRequestWith(line->compiled->formula, &line->compiled->error, &request, &outcome);
    AddMeasureOutcomeJson(&request, &outcome, &json);
    line->answer = DumpJsonLine(json);
}

// Answers every line of the chunk with `jobs` threads, this one included.
void AnswerChunk(std::vector<BatchLine>* chunk, int jobs) {
    std::atomic<size_t> next{0};
    auto work = [chunk, &next] {
        for (size_t i = next.fetch_add(1); i < chunk->size(); i = next.fetch_add(1)) Answer(&(*chunk)[i]);
    };
    std::vector<std::thread> helpers;
    for (int j = 1; j < jobs && size_t(j) < chunk->size(); j++) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

int RunBatchCommand(const ToolOptions* options) {
    FormulaCache cache;
    std::vector<BatchLine> chunk;
    bool more = true;
    bool endless = false;
    uint64_t lines = 0;
    while (more) {
        chunk.clear();
        TextLine text;
        while (chunk.size() < kChunkLines && (more = ReadTextLine(stdin, &text) != 0)) {
            lines++;
            chunk.emplace_back();
            chunk.back().text = text.text;
            chunk.back().tooLong = text.tooLong;
            // Input without line ends is not lines of text: no more is read.
            if (text.endless) {
                endless = true;
                more = false;
                break;
            }
        }
        for (BatchLine& line : chunk) {
            ParseLine(&line);
            if (line.valid) line.compiled = CompileOnce(&cache, line);
        }
        AnswerChunk(&chunk, options->jobs);
        for (const BatchLine& line : chunk) {
            fputs(line.answer.c_str(), stdout);
            fputc('\n', stdout);
        }
        if (cache.size() > kCachedFormulasMost) EmptyCache(&cache);
    }
    EmptyCache(&cache);
    if (ferror(stdin)) {
        fprintf(stderr, "revcheck: cannot read the requests\n");
        return 1;
    }
    if (endless) {
        fprintf(stderr, "revcheck: cannot read the requests: %s\n", DescribeEndlessLine(lines).c_str());
        return 1;
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "revcheck: cannot write the answers\n");
        return 1;
    }
    return 0;
}
