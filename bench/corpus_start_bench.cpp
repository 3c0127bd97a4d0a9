// Cold start of the editor program with the large corpus on its command line: the time until its
// first paint of the document and until the document holds the whole file, against Vim loading the
// same file in its silent batch mode. The program reports both moments on its error output when
// ZUKA_EXIT_AFTER_FIRST_PAINT=read; each is timed here from the start of the process to the arrival
// of its line, so the program's own start-up counts in full. Best of three runs.
//   zuka_corpus_start_bench CORPUS

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

struct StartTimes {
    double firstPaint = 0;  // seconds; 0 when the program never said so
    double fullyRead = 0;
    int status = -1;
};

StartTimes RunProgram(const std::string& corpus) {
    const bench::LineTimes lines = bench::TimeLines({ZUKA_PROGRAM, corpus}, {"zuka: first paint of", "zuka: fully read of"});
    return StartTimes{lines.seconds[0], lines.seconds[1], lines.status};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuka_corpus_start_bench CORPUS\n");
        return 2;
    }
    const std::string corpus = argv[1];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char home[] = "/tmp/zuka-corpus-bench-home-XXXXXX";
    char runtime[] = "/tmp/zuka-corpus-bench-run-XXXXXX";
    if (!mkdtemp(home) || !mkdtemp(runtime)) {
        std::fprintf(stderr, "zuka_corpus_start_bench: no temporary folder\n");
        return 1;
    }
    setenv("ZUKA_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("ZUKA_EXIT_AFTER_FIRST_PAINT", "read", 1);
    // The first run writes what a first start writes; the timed runs start as every later start does.
    RunProgram(corpus);
    StartTimes best;
    for (int i = 0; i < 3; ++i) {
        const StartTimes t = RunProgram(corpus);
        if (t.status != 0 || t.firstPaint == 0 || t.fullyRead == 0) {
            std::fprintf(stderr, "zuka_corpus_start_bench: the program did not report both moments (%d)\n", t.status);
            return 1;
        }
        if (best.firstPaint == 0 || t.firstPaint < best.firstPaint) best.firstPaint = t.firstPaint;
        if (best.fullyRead == 0 || t.fullyRead < best.fullyRead) best.fullyRead = t.fullyRead;
    }
    const bench::RunResult vim = bench::BestOf(
        3, {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "--cmd", "set enc=cp932 fencs=cp932", "-c", "q!", corpus});
    bench::PrintRatio("start to first paint of the corpus", best.firstPaint, vim.seconds, "vim", "s");
    std::printf("%-34s %.2f (target at most 0.50)\n", "first paint / vim's load", best.firstPaint / vim.seconds);
    bench::PrintRatio("start to the corpus fully read", best.fullyRead, vim.seconds, "vim", "s");
    std::printf("%-34s %.2f (target at most 1.00)\n", "fully read / vim's load", best.fullyRead / vim.seconds);
    return 0;
}
