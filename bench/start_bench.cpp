// Cold start to the first paint of the sample: the editor program, started as a user starts it with the
// sample (fresh configuration and runtime folders, Qt's offscreen platform), reports its first paint of
// the document and ends (ZUKA_EXIT_AFTER_FIRST_PAINT); the peer is a bare Qt program showing a main
// window with a menu bar, a toolbar, a status bar and the same text, which reports and ends at its first
// paint too. Each is the best of several runs, timed from the start of the process to its report.
//   zuka_start_bench [CORPUS]   (bench/run.sh passes its corpus; this benchmark uses the sample)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_util.h"

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char home[] = "/tmp/zuka-start-bench-home-XXXXXX";
    char runtime[] = "/tmp/zuka-start-bench-run-XXXXXX";
    if (!mkdtemp(home) || !mkdtemp(runtime)) {
        std::fprintf(stderr, "zuka_start_bench: no temporary folder\n");
        return 1;
    }
    setenv("ZUKA_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("ZUKA_EXIT_AFTER_FIRST_PAINT", "1", 1);
    constexpr int kRuns = 10;
    // The first run of the editor writes the configuration a first start writes; the runs timed after
    // it start as a user's every later start does. Each run is timed from its start to the line that
    // reports its first paint, so what either program does on its way out does not count.
    bench::Run({ZUKA_PROGRAM, ZUKA_SAMPLE});
    auto best = [](const std::vector<std::string>& argv, const char* line) {
        double seconds = 0;
        for (int i = 0; i < kRuns; ++i) {
            const bench::LineTimes t = bench::TimeLines(argv, {line});
            if (t.status != 0 || t.seconds[0] == 0) {
                std::fprintf(stderr, "zuka_start_bench: %s did not report its first paint (%d)\n", argv[0].c_str(),
                             t.status);
                std::exit(1);
            }
            if (seconds == 0 || t.seconds[0] < seconds) seconds = t.seconds[0];
        }
        return seconds;
    };
    const double zuka = best({ZUKA_PROGRAM, ZUKA_SAMPLE}, "zuka: first paint of");
    const double peer = best({ZUKA_START_PEER, ZUKA_SAMPLE}, "peer: first paint");
    bench::PrintRatio("start to first paint of the sample", zuka * 1e3, peer * 1e3, "bare Qt", "ms");
    std::printf("%-34s %.2f (target at most 1.50)\n", "ratio to the bare Qt program", zuka / peer);
    return 0;
}
