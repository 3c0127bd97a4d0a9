// Cold start to the first paint of the sample: the editor program, started as a user starts it with the
// sample (fresh configuration and runtime folders, Qt's offscreen platform), reports its first paint of
// the document and ends (ZUKA_EXIT_AFTER_FIRST_PAINT); the peer is a bare Qt program showing a main
// window with a menu bar, a toolbar, a status bar and the same text, which reports and ends at its first
// paint too. Each run is timed from the start of the process to its report; the two programs take
// turns, so that a machine busy with other work weighs on both alike, and each side's median run is
// compared (its fastest and slowest are said beside it).
//   zuka_start_bench [CORPUS]   (bench/run.sh passes its corpus; this benchmark uses the sample)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    constexpr int kRuns = 15;
    // The first run of the editor writes the configuration a first start writes; the runs timed after
    // it start as a user's every later start does. Each run is timed from its start to the line that
    // reports its first paint, so what either program does on its way out does not count.
    bench::Run({ZUKA_PROGRAM, ZUKA_SAMPLE});
    struct Side {
        std::vector<std::string> argv;
        const char* line;
        std::vector<double> seconds;
    };
    Side sides[] = {{{ZUKA_PROGRAM, ZUKA_SAMPLE}, "zuka: first paint of", {}},
                    {{ZUKA_START_PEER, ZUKA_SAMPLE}, "peer: first paint", {}}};
    for (int i = 0; i < kRuns; ++i) {
        for (Side& side : sides) {
            const bench::LineTimes t = bench::TimeLines(side.argv, {side.line});
            if (t.status != 0 || t.seconds[0] == 0) {
                std::fprintf(stderr, "zuka_start_bench: %s did not report its first paint (%d)\n",
                             side.argv[0].c_str(), t.status);
                return 1;
            }
            side.seconds.push_back(t.seconds[0]);
        }
    }
    for (Side& side : sides) std::sort(side.seconds.begin(), side.seconds.end());
    const std::vector<double>& zuka = sides[0].seconds;
    const std::vector<double>& peer = sides[1].seconds;
    const double zukaMedian = zuka[kRuns / 2], peerMedian = peer[kRuns / 2];
    bench::PrintRatio("start to first paint (median)", zukaMedian * 1e3, peerMedian * 1e3, "bare Qt", "ms");
    std::printf("%-34s zuka %.1f-%.1f ms   bare Qt %.1f-%.1f ms   fastest's ratio %.2f   (%d runs each)\n",
                "  fastest to slowest", zuka.front() * 1e3, zuka.back() * 1e3, peer.front() * 1e3,
                peer.back() * 1e3, zuka.front() / peer.front(), kRuns);
    std::printf("%-34s %.2f (target at most 1.50)\n", "ratio to the bare Qt program", zukaMedian / peerMedian);
    return 0;
}
