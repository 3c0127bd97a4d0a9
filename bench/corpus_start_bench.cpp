// Cold start of the editor program with the large corpus on its command line: the time until its
// first paint of the document and until the document holds the whole file, against Vim loading the
// same file in its silent batch mode. The program reports both moments on its error output when
// ZUKA_EXIT_AFTER_FIRST_PAINT=read; each is timed here from the start of the process to the arrival
// of its line, so the program's own start-up counts in full. Best of three runs.
//   zuka_corpus_start_bench CORPUS
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"

extern char** environ;

namespace {

struct StartTimes {
    double firstPaint = 0;  // seconds; 0 when the program never said so
    double fullyRead = 0;
    int status = -1;
};

StartTimes RunProgram(const std::string& corpus) {
    StartTimes times;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return times;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<std::string> argv = {ZUKA_PROGRAM, corpus};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, ZUKA_PROGRAM, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return times;
    }
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        const double now = bench::Seconds(start);
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = pending.substr(0, end);
            if (line.find("zuka: first paint of") == 0) times.firstPaint = now;
            if (line.find("zuka: fully read of") == 0) times.fullyRead = now;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    times.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return times;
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
