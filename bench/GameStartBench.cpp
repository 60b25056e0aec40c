// Start-up of the game, each run in a fresh process (vesk-game-driver over
// the fixture title, offscreen Qt, the hand-advanced clock):
//   (a) from the entry to the first presented frame;
//   (b) from the entry to the title waiting for input, every wait costing
//       only the frames drawn in it.
// Prints the medians of both and b/a, in real milliseconds and in the
// driver's own CPU milliseconds (user and system: the work, which a loaded
// machine does not lengthen); the goal for b is under 200 ms of work.
// VESK_GAMESTART_DRIVER names another build's driver to measure it beside
// this one over the same fixture.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#ifndef VESK_GAME_DRIVER
#error "VESK_GAME_DRIVER names the driver program"
#endif
#ifndef VESK_FIXTURE_TITLE
#error "VESK_FIXTURE_TITLE names the fixture writer"
#endif

namespace {

std::string g_work;

double ChildrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

const char* Driver()
{
    const char* other = std::getenv("VESK_GAMESTART_DRIVER");
    return other && *other ? other : VESK_GAME_DRIVER;
}

// One run of the driver; the real milliseconds it reports, or -1. The CPU
// milliseconds of the run (from the entry to the end, start-up of the
// process included) go to *cpuMs.
double RunOnce(const char* ready, double* cpuMs = nullptr)
{
    const std::string out = g_work + "/out";
    std::system(("rm -rf '" + out + "'").c_str());
    const std::string command = "exec env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy '" + std::string(Driver()) +
                                "' --ready " + ready + " '" + g_work + "/title' '" + g_work + "/empty.txt' '" + out +
                                "' 2>/dev/null";
    const double before = ChildrenCpuMs();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char line[256];
    double ms = -1;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        double value = 0;
        if (std::sscanf(line, "ready\t%lf", &value) == 1)
            ms = value;
    }
    pclose(pipe);
    if (cpuMs)
        *cpuMs = ChildrenCpuMs() - before;
    return ms;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Measure(benchmark::State& state, const char* ready)
{
    for (auto _ : state) {
        const double ms = RunOnce(ready);
        if (ms < 0) {
            state.SkipWithError("the driver reported nothing");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_EntryToFirstFrame(benchmark::State& state)
{
    Measure(state, "first-frame");
}
BENCHMARK(BM_EntryToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_EntryToTitleWait(benchmark::State& state)
{
    Measure(state, "title");
}
BENCHMARK(BM_EntryToTitleWait)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/vesk-gamestart-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
        return 1;
    g_work = made;
    const std::string fixture = std::string("'") + VESK_FIXTURE_TITLE + "' '" + g_work + "/title' && : > '" +
                                g_work + "/empty.txt'";
    if (std::system(fixture.c_str()) != 0)
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The medians of fresh runs, side by side.
    std::vector<double> a, b, ca, cb;
    for (int i = 0; i < 7; ++i) {
        double cpu = 0;
        a.push_back(RunOnce("first-frame", &cpu));
        ca.push_back(cpu);
        b.push_back(RunOnce("title", &cpu));
        cb.push_back(cpu);
    }
    const double ma = Median(a), mb = Median(b);
    std::printf("median entry -> first frame: %.1f ms real, %.1f ms CPU\n", ma, Median(ca));
    std::printf("median entry -> title input wait: %.1f ms real, %.1f ms CPU (goal: under 200 ms of work)\n", mb,
                Median(cb));
    std::printf("b/a: %.2f real, %.2f CPU\n", ma > 0 ? mb / ma : 0.0, Median(ca) > 0 ? Median(cb) / Median(ca) : 0.0);
    std::system(("rm -rf '" + g_work + "'").c_str());
    return 0;
}
