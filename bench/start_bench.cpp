// Cold start to the first paint of the sample: the editor program, started as a user starts it with the
// sample (fresh configuration and runtime folders, Qt's offscreen platform), ends once its document has
// been painted (ZUKA_EXIT_AFTER_FIRST_PAINT); the peer is a bare Qt program showing a main window with a
// menu bar, a toolbar, a status bar and the same text, which ends at its first paint too. Each is the
// best of several runs of the whole process.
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
    // it start as a user's every later start does.
    bench::Run({ZUKA_PROGRAM, ZUKA_SAMPLE});
    const bench::RunResult zuka = bench::BestOf(kRuns, {ZUKA_PROGRAM, ZUKA_SAMPLE});
    const bench::RunResult peer = bench::BestOf(kRuns, {ZUKA_START_PEER, ZUKA_SAMPLE});
    bench::PrintRatio("start to first paint of the sample", zuka.seconds * 1e3, peer.seconds * 1e3, "bare Qt", "ms");
    std::printf("%-34s %.2f (target at most 1.50)\n", "ratio to the bare Qt program", zuka.seconds / peer.seconds);
    return 0;
}
