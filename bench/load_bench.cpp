// Loading a program in-process: LoadProgram of a file of numbered print lines, each with its own
// string literal and comment (so that every line interns new texts), at 25,000 to 200,000 lines, in
// increasing order as a saved program is written; and the same lines typed in decreasing order, the
// case where every line goes in front of the table. Each iteration loads the file into a workspace
// holding the previous load, so the time covers clearing those lines as well. Times are the thread's
// CPU time. Usage: bench_load [--write-program FILE LINES] [Google Benchmark options]; the first form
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

}  // namespace

BENCHMARK(BM_load)->ArgName("lines")->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_descending)->ArgName("lines")->Arg(12500)->Arg(25000)->Arg(50000)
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
