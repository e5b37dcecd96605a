// Loading and editing a program in-process. LoadProgram of a file of numbered print lines, each with
// its own string literal and comment (so that every line interns new texts), at 25,000 to 200,000
// lines, in increasing order as a saved program is written, and the same lines in decreasing order,
// where every line goes in front of the table; each iteration loads the file into a workspace
// holding the previous load (an untimed load comes first), so the time covers clearing those lines
// as well. Then the edits that
// must not cost in proportion to the program: 10,000 lines deleted one at a time (typed line numbers,
// scattered over the program) from programs of 50,000 to 200,000 lines, and a run of 20,000
// restore + read with 10,000 to 40,000 lines before the first DATA line. Times are the thread's CPU
// time. Usage: bench_load [--write-program FILE LINES] [Google Benchmark options]; the first form
// only writes the program file (bench/run_load.sh hands it to the other interpreters' runs).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "basic/bic.h"
#include "basic/line_entry.h"
#include "basic/run.h"
#include "basic/symbol.h"
#include "basic/workspace.h"
#include "bench/bench_clock.h"
#include "core/serial_port.h"

namespace {

// Line k of the program (k from 0), without its number.
std::string line_text(long k)
{
    return "print \"line " + std::to_string(k) + " of the program\"; " + std::to_string(k) + " ! note " +
           std::to_string(k) + "\n";
}

bool write_program(const std::string &path, long lines, bool descending)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    for (long i = 0; i < lines; ++i) {
        const long k = descending ? lines - 1 - i : i;
        std::fprintf(f, "%ld %s", 10 * (k + 1), line_text(k).c_str());
    }
    return std::fclose(f) == 0;
}

// A console context of its own, with its output in a temporary file.
class Workspace {
public:
    Workspace()
    {
        context_ = std::make_unique<BIC>();
        previous_ = bic;
        bic = context_.get();
        bic->out.stream = std::tmpfile();
        bic->in.port = bic->out.port = bic->printer.port = bic->log.port = CHANNEL_NO_PORT;
        bic->lineCapacity = 128;
        AllocFastTab();
    }
    ~Workspace()
    {
        ClearWorkspace();
        FreeFastTab();
        FreeLoadsubFiles();
        FreeStringTable();
        if (bic->out.stream != nullptr)
            std::fclose(bic->out.stream);
        bic = previous_;
    }
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

private:
    std::unique_ptr<BIC> context_;
    BIC *previous_ = nullptr;
};

void run_load(benchmark::State &state, bool descending)
{
    const long lines = state.range(0);
    char dir_pattern[] = "/tmp/bench_load_XXXXXX";
    if (mkdtemp(dir_pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string dir = dir_pattern;
    const std::string path = dir + "/program.bas";
    if (!write_program(path, lines, descending)) {
        state.SkipWithError("cannot write the program file");
        return;
    }
    {
        Workspace workspace;
        // One load untimed: the first one in a process also pays for the pages the heap grows into,
        // which would fall on whichever order and size ran first.
        LoadProgram(path.c_str(), 0, 0);
        for (auto _ : state) {
            const double start = bench_thread_seconds();
            const int loaded = LoadProgram(path.c_str(), 0, 0);
            state.SetIterationTime(bench_thread_seconds() - start);
            if (loaded != 1 || WorkspaceLines() != lines) {
                state.SkipWithError("the program did not load whole");
                break;
            }
        }
    }
    std::remove(path.c_str());
    rmdir(dir.c_str());
    state.counters["us_per_line"] =
        benchmark::Counter(static_cast<double>(lines) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_load(benchmark::State &state)
{
    run_load(state, false);
}

void BM_load_descending(benchmark::State &state)
{
    run_load(state, true);
}

// A file of its own in a temporary folder, removed with it.
class ScratchFile {
public:
    explicit ScratchFile(const std::string &text)
    {
        char pattern[] = "/tmp/bench_load_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        dir_ = pattern;
        path_ = dir_ + "/lines.bas";
        FILE *f = std::fopen(path_.c_str(), "w");
        if (f == nullptr)
            return;
        ok_ = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok_ = std::fclose(f) == 0 && ok_;
    }
    ~ScratchFile()
    {
        if (!path_.empty())
            std::remove(path_.c_str());
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    bool ok() const { return ok_; }
    const char *path() const { return path_.c_str(); }

private:
    std::string dir_, path_;
    bool ok_ = false;
};

// Typed lines: the file read by the read-eval loop as the console reads its input, as the session's
// own input (what the loop does only for the user's lines, it does for these).
bool type_file(const char *path)
{
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    FILE *input = bic->in.stream;
    bic->in.stream = f;
    const int errors = ReadEvalLoop(f, ORIGIN_TYPED, 0);
    bic->in.stream = input;
    std::fclose(f);
    return errors == 0;
}

constexpr long kDeletes = 10000;

// 10,000 typed line numbers, each deleting its line: every fifth line of the first 50,000, in an
// order scattered over them (position k * 7,919 modulo 10,000; 7,919 is prime to 10,000).
void BM_delete(benchmark::State &state)
{
    const long lines = state.range(0);
    std::string program;
    for (long k = 0; k < lines; ++k)
        program += std::to_string(10 * (k + 1)) + " " + line_text(k);
    std::string deletes;
    for (long k = 0; k < kDeletes; ++k)
        deletes += std::to_string(10 * (5 * ((k * 7919) % kDeletes) + 1)) + "\n";
    ScratchFile program_file(program), delete_file(deletes);
    if (!program_file.ok() || !delete_file.ok()) {
        state.SkipWithError("cannot write the files");
        return;
    }
    Workspace workspace;
    for (auto _ : state) {
        if (LoadProgram(program_file.path(), 0, 0) != 1) {
            state.SkipWithError("the program did not load");
            break;
        }
        const double start = bench_thread_seconds();
        const bool typed = type_file(delete_file.path());
        state.SetIterationTime(bench_thread_seconds() - start);
        if (!typed || WorkspaceLines() != lines - kDeletes) {
            state.SkipWithError("the lines were not deleted");
            break;
        }
    }
    state.counters["us_per_delete"] =
        benchmark::Counter(static_cast<double>(kDeletes) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr long kRestores = 20000;

// A run of 20,000 restore + read, the DATA line after the given number of lines (never run).
void BM_restore(benchmark::State &state)
{
    const long before = state.range(0);
    std::string program = "10 for i = 1 to " + std::to_string(kRestores) +
                          "\n20 restore\n30 read a\n40 s = s + a\n50 next i\n60 end\n";
    for (long k = 0; k < before; ++k)
        program += std::to_string(100 + k) + " x = " + std::to_string(k) + "\n";
    program += std::to_string(100 + before) + " data 2\n";
    ScratchFile program_file(program);
    if (!program_file.ok()) {
        state.SkipWithError("cannot write the program");
        return;
    }
    Workspace workspace;
    if (LoadProgram(program_file.path(), 0, 0) != 1) {
        state.SkipWithError("the program did not load");
        return;
    }
    for (auto _ : state) {
        const double start = bench_thread_seconds();
        const int failed = RunCommand();
        state.SetIterationTime(bench_thread_seconds() - start);
        const Symbol *sum = FindSymbol("s");
        if (failed != 0 || sum == nullptr || sum->value.v.real != 2.0 * kRestores) {
            state.SkipWithError("the run did not read its data");
            break;
        }
    }
    state.counters["us_per_restore"] =
        benchmark::Counter(static_cast<double>(kRestores) * 1e-6,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_load)->ArgName("lines")->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_descending)->ArgName("lines")->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_delete)->ArgName("lines")->Arg(50000)->Arg(100000)->Arg(200000)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_restore)->ArgName("lines")->Arg(10000)->Arg(20000)->Arg(40000)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-program") == 0)
        return write_program(argv[2], std::atol(argv[3]), false) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
