// Requests are answered as a stream: each answer is written and flushed as
// soon as it and the answers of every earlier line are done, so that a
// program that sends one request and waits gets its answer at once.
//
// With --jobs 1 one thread reads a line, answers it and writes the answer.
// With --jobs N this thread reads lines, and N workers parse and measure
// them: the lines read but not yet written stand in a window of bounded
// size, in input order, and whichever worker finds answers ready at the
// window's front writes them. Each distinct formula is compiled once: a
// cache carries it from line to line, emptied when it grows past its bound
// (a formula that a line still uses lives until that line is answered).
// The files are loaded once too and kept, each set checked against its
// files at every request (loaded_set_cache.h); a worker measures the loaded
// lines it took with one revcheck_measure_many call.
#include "batch_command.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

#include "batch_request.h"
#include "json_text.h"
#include "loaded_set_cache.h"
#include "measure_request.h"
#include "text_line.h"

namespace {

constexpr size_t kCachedFormulasMost = 4096;
// The window: lines enough to keep every worker busy while the reading
// thread waits for input, and a bound on the bytes they hold (lines may be
// 64 KiB each).
constexpr size_t kWindowLinesPerJob = 64;
constexpr size_t kWindowBytesMost = size_t(4) << 20;
// The most lines a worker takes at once.
constexpr size_t kGroupLinesMost = 16;

struct CompiledFormula {
    revcheck_formula* formula;  // null when it was refused
    revcheck_error error;
};

using SharedFormula = std::shared_ptr<const CompiledFormula>;

struct FormulaCache {
    std::mutex lock;  // the workers share it
    std::unordered_map<std::string, SharedFormula> formulas;
};

// One line read and, once measured, its answer.
struct BatchItem {
    TextLine line;
    std::string answer;  // the JSON line with its line end
    bool answered;
};

SharedFormula CompileOnce(FormulaCache* cache, const BatchRequest& request) {
    // A null formula and the empty one mean the same: seeds 0, the default step.
    const std::string& key = request.has[kFieldFormula] ? request.fields[kFieldFormula] : std::string();
    std::lock_guard<std::mutex> hold(cache->lock);
    auto found = cache->formulas.find(key);
    if (found != cache->formulas.end()) return found->second;
    if (cache->formulas.size() >= kCachedFormulasMost) cache->formulas.clear();
    CompiledFormula* compiled = new CompiledFormula{nullptr, {}};
    revcheck_compile(key.c_str(), &compiled->formula, &compiled->error);
    SharedFormula shared(compiled, [](const CompiledFormula* done) {
        revcheck_free(done->formula);
        delete done;
    });
    cache->formulas.emplace(key, shared);
    return shared;
}

const char* FieldOrNull(const BatchRequest& request, BatchField field) {
    return request.has[field] ? request.fields[field].c_str() : nullptr;
}

// What every thread of the batch shares: the compiled formulas and the
// loaded sets, each behind its own short lock.
struct BatchCaches {
    FormulaCache formulas;
    LoadedSetCache sets;
};

// One line on its way to its answer.
struct LineInProgress {
    BatchRequest request;
    SharedFormula formula;
    MeasureRequest measure;  // points into request
    MeasureOutcome outcome;
    CachedSet* set;  // the files loaded, while they are measured; null: measured as files
};

void ReadLineRequest(const TextLine& line, BatchRequest* request) {
    if (line.tooLong) {
        *request = BatchRequest{};
        request->problem = DescribeLongLine(line);
    } else {
        ReadBatchRequest(line.text, request);
    }
}

// Reads a valid request's formula and files, and measures it at once unless
// its files are loaded (1: line->set holds them, to be measured with the
// other lines').
int StartMeasuring(LineInProgress* line, BatchCaches* caches) {
    const BatchRequest& request = line->request;
    line->formula = CompileOnce(&caches->formulas, request);
    MeasureRequest& measure = line->measure;
    measure = MeasureRequest{};
    measure.formula = FieldOrNull(request, kFieldFormula);
    measure.versionFile = FieldOrNull(request, kFieldVersion);
    measure.files[0] = FieldOrNull(request, kFieldHost);
    measure.files[1] = FieldOrNull(request, kFieldFile2);
    measure.files[2] = FieldOrNull(request, kFieldFile3);
    for (uint32_t i = 0; i < 3; i++) {
        if (request.requireAll && measure.files[i] != nullptr) measure.required |= 1u << i;
    }
    const CompiledFormula* compiled = line->formula.get();
    if (!StartMeasureOutcome(compiled->formula, &compiled->error, &measure, &line->outcome)) return 0;
    if (TakeLoadedSet(&caches->sets, measure.files, &line->set)) return 1;
    // No set: caching is off, or the files could not be loaded, which
    // measuring them as files reports as it always does.
    revcheck_result measured;
    int result = revcheck_measure(compiled->formula, measure.files[0], measure.files[1], measure.files[2], &measured);
    FinishMeasureOutcome(&measure, result, &measured, &line->outcome);
    return 0;
}

std::string AnswerOf(const LineInProgress& line) {
    Json json;
    if (line.request.hasId) json["id"] = line.request.id;
    if (line.request.valid) {
        AddMeasureOutcomeJson(&line.measure, &line.outcome, &json);
    } else {
        json["result"] = 0;
        json["status"] = "bad-input";
        json["message"] = line.request.problem;
    }
    return DumpJsonLine(json) + "\n";
}

// Answers count items. The lines whose files are loaded are measured
// together, with one revcheck_measure_many call on this thread: the workers
// are the batch's threads already.
void AnswerItems(BatchItem* const* items, size_t count, BatchCaches* caches) {
    std::vector<LineInProgress> lines(count);
    std::vector<revcheck_job> jobs;
    std::vector<size_t> jobLines;
    jobs.reserve(count);
    jobLines.reserve(count);
    for (size_t i = 0; i < count; i++) {
        LineInProgress& line = lines[i];
        line.set = nullptr;
        ReadLineRequest(items[i]->line, &line.request);
        if (!line.request.valid || !StartMeasuring(&line, caches)) continue;
        jobs.push_back(revcheck_job{line.formula->formula, line.set->files, {}});
        jobLines.push_back(i);
    }
    revcheck_measure_many(jobs.data(), jobs.size(), 1);
    for (size_t j = 0; j < jobs.size(); j++) {
        LineInProgress& line = lines[jobLines[j]];
        FinishMeasureOutcome(&line.measure, jobs[j].result.status == REVCHECK_OK, &jobs[j].result, &line.outcome);
        GiveBackLoadedSet(&caches->sets, line.set);
    }
    for (size_t i = 0; i < count; i++) items[i]->answer = AnswerOf(lines[i]);
}

// Writes answers and flushes them. The first write that fails ends the
// batch there, with one line: whoever reads the answers has gone, so
// measuring the rest of the input would be for nothing, and the thread
// that reads may be waiting for input that never comes.
void WriteAnswers(const std::string& text) {
    errno = 0;
    if (fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0) return;
    int error = errno;
    fprintf(stderr, "revcheck: cannot write the answers%s%s\n", error ? ": " : "", error ? strerror(error) : "");
    _Exit(1);
}

// The lines read and not yet written, shared by the reading thread and the
// workers under lock.
struct BatchWindow {
    std::mutex lock;
    std::condition_variable workReady;  // a line to measure, or the end of the input
    std::condition_variable roomReady;  // room for more lines
    std::deque<BatchItem> items;        // in input order, from the oldest one not written
    size_t taken;                       // items[0, taken) are being measured or answered
    size_t bytes;                       // the bytes of the items' lines
    size_t most;                        // the most items the window holds
    bool writing;                       // one worker at a time writes, so that answers keep their order
    bool inputEnded;
    BatchCaches* caches;
};

bool WindowFull(const BatchWindow* window) {
    return window->items.size() >= window->most || window->bytes >= kWindowBytesMost;
}

// The reading thread, once it found the window full, waits until it is half
// empty, so that it is not woken for every answer written.
bool WindowHalfEmpty(const BatchWindow* window) {
    return window->items.size() <= window->most / 2 && window->bytes <= kWindowBytesMost / 2;
}

// Writes the answered items at the window's front, unless another worker is
// writing: that one writes them after its own.
void WriteReadyAnswers(BatchWindow* window, std::unique_lock<std::mutex>* hold) {
    while (!window->writing && !window->items.empty() && window->items.front().answered) {
        std::string text;
        while (!window->items.empty() && window->items.front().answered) {
            text += window->items.front().answer;
            window->bytes -= window->items.front().line.text.size();
            window->items.pop_front();
            window->taken--;
        }
        if (WindowHalfEmpty(window)) window->roomReady.notify_one();
        window->writing = true;
        hold->unlock();
        WriteAnswers(text);
        hold->lock();
        window->writing = false;
    }
}

void MeasureInWindow(BatchWindow* window, int jobs) {
    std::unique_lock<std::mutex> hold(window->lock);
    std::vector<BatchItem*> group;
    for (;;) {
        window->workReady.wait(hold, [window] { return window->taken < window->items.size() || window->inputEnded; });
        size_t waiting = window->items.size() - window->taken;
        if (waiting == 0) return;  // the input ended and every line is taken
        // One line when lines come one at a time, so that each is answered
        // at once; a share of the waiting ones when they come faster than
        // they are measured, so that the workers take the lock less often.
        size_t share = waiting / size_t(jobs);
        size_t count = share < 1 ? 1 : share > kGroupLinesMost ? kGroupLinesMost : share;
        group.clear();
        // A deque keeps its items in place as it grows and as its front goes.
        for (size_t i = 0; i < count; i++) group.push_back(&window->items[window->taken++]);
        hold.unlock();
        AnswerItems(group.data(), group.size(), window->caches);
        hold.lock();
        for (BatchItem* item : group) item->answered = true;
        WriteReadyAnswers(window, &hold);
    }
}

// Starts up to jobs workers; fewer when the system cannot make more threads
// (a limit on processes, or address space for their stacks), which is said
// on standard error. The number started.
int StartWorkers(BatchWindow* window, int jobs, std::vector<std::thread>* workers) {
    for (int j = 0; j < jobs; j++) {
        // std::thread reports a thread it cannot make only by throwing.
        try {
            workers->emplace_back(MeasureInWindow, window, jobs);
        } catch (const std::system_error& failure) {
            fprintf(stderr, "revcheck: batch: %d of %d threads could be made (%s); measuring with %s\n", j, jobs,
                    failure.what(), j > 0 ? "those" : "this one alone");
            break;
        }
    }
    return int(workers->size());
}

// Reads the lines of standard input and hands each to handOver(). 1 when
// the input ended as lines do; 0 after a line that had no end (said on
// standard error).
template <typename HandOver>
int ReadRequests(HandOver handOver) {
    TextLine line;
    for (uint64_t number = 1; ReadTextLine(stdin, &line); number++) {
        // A blank line asks nothing: it is passed over, without an answer.
        if (!line.tooLong && line.text.find_first_not_of(" \t\r") == std::string::npos) continue;
        handOver(&line);
        if (line.endless) {
            fprintf(stderr, "revcheck: cannot read the requests: %s\n", DescribeEndlessLine(number).c_str());
            return 0;
        }
    }
    return 1;
}

int RunInWindow(BatchWindow* window) {
    int whole = ReadRequests([window](TextLine* line) {
        std::unique_lock<std::mutex> hold(window->lock);
        if (WindowFull(window)) window->roomReady.wait(hold, [window] { return WindowHalfEmpty(window); });
        window->bytes += line->text.size();
        window->items.push_back(BatchItem{std::move(*line), std::string(), false});
        window->workReady.notify_one();
    });
    std::lock_guard<std::mutex> hold(window->lock);
    window->inputEnded = true;
    window->workReady.notify_all();
    return whole;
}

int RunAlone(BatchCaches* caches) {
    BatchItem item = {};
    BatchItem* items[1] = {&item};
    return ReadRequests([&item, &items, caches](TextLine* line) {
        item.line = *line;
        AnswerItems(items, 1, caches);
        WriteAnswers(item.answer);
    });
}

}  // namespace

int RunBatchCommand(const ToolOptions* options) {
#ifdef SIGPIPE
    // A reader that has gone is a failed write, reported as any other, not
    // a signal that ends the process without a word.
    signal(SIGPIPE, SIG_IGN);
#endif
    BatchCaches caches;
    StartLoadedSetCache(&caches.sets, options->cacheBytes);
    int whole;
    if (options->jobs == 1) {
        whole = RunAlone(&caches);
    } else {
        BatchWindow window;
        window.taken = 0;
        window.bytes = 0;
        window.most = kWindowLinesPerJob * size_t(options->jobs);
        window.writing = false;
        window.inputEnded = false;
        window.caches = &caches;
        std::vector<std::thread> workers;
        if (StartWorkers(&window, options->jobs, &workers) > 0) {
            whole = RunInWindow(&window);
        } else {
            whole = RunAlone(&caches);
        }
        for (std::thread& worker : workers) worker.join();
    }
    EndLoadedSetCache(&caches.sets);
    if (ferror(stdin)) {
        fprintf(stderr, "revcheck: cannot read the requests\n");
        return 1;
    }
    return whole ? 0 : 1;
}
