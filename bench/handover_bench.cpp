// Handing a file to the running primary instance against starting anew: the primary runs with "-si"
// and no document and reports its first paint of a document (ZUKA_EXIT_AFTER_FIRST_PAINT); a second
// copy started with "-si" and the sample hands it over, and the time runs from that copy's start to
// that paint. The peer is a fresh start of the same program with the sample, to its first paint.
// Each is the best of several runs; handing over should never cost more than starting anew.
//   zuka_handover_bench [CORPUS]   (bench/run.sh passes its corpus; this benchmark uses the sample)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/base/registry.h"
#include "platform/base/window.h"

extern char** environ;

namespace {

// Starts the program with its error output on a pipe, where it reports its first paint.
pid_t Spawn(const std::vector<std::string>& argv, bool reportFirstPaint, int* errorPipe) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ZUKA_EXIT_AFTER_FIRST_PAINT=", 0) != 0) env.push_back(*e);
    if (reportFirstPaint) env.push_back("ZUKA_EXIT_AFTER_FIRST_PAINT=1");
    std::vector<char*> a, e;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (errorPipe && pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errorPipe)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (errorPipe) {
        close(fds[1]);
        *errorPipe = fds[0];
    }
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

// Reads the program's error output until it reports a first paint; false when it ended first.
bool WaitFirstPaint(int fd) {
    std::string text;
    char buffer[512];
    while (text.find("first paint") == std::string::npos) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// The primary's window once it has published it and answers.
bool Published() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\ZukaWorks\\zuka12\\Data", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0, type = 0, size = sizeof value;
    const bool read = RegQueryValueEx(key, "mainFrameWndHandle", nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                                      &size) == ERROR_SUCCESS && type == REG_DWORD;
    RegCloseKey(key);
    return read && value != 0 && IsWindow(ULongToHandle(value));
}

void ClearPublished() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\ZukaWorks\\zuka12\\Data", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValue(key, "mainFrameWndHandle");
    RegCloseKey(key);
}

// One hand-over: seconds from the copy's start to the primary's first paint of the handed-over file
// (the primary starts without a document, "-tray" keeping it from making an empty one); negative when
// a run went wrong.
double HandOverOnce() {
    ClearPublished();
    int errors = -1;
    const pid_t primary = Spawn({ZUKA_PROGRAM, "-si", "-igrf", "-tray"}, true, &errors);
    if (primary < 0) return -1;
    // Ready once the window is published; a safety net of a minute.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = true;
    while (ready && !Published()) {
        ready = std::chrono::steady_clock::now() < limit;
        usleep(2000);
    }
    double seconds = -1;
    if (ready) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t copy = Spawn({ZUKA_PROGRAM, "-si", ZUKA_SAMPLE}, false, nullptr);
        const bool painted = WaitFirstPaint(errors);
        seconds = bench::Seconds(start);
        const int copyStatus = copy > 0 ? WaitExit(copy) : -1;
        if (!painted || !WIFEXITED(copyStatus) || WEXITSTATUS(copyStatus) != 0) seconds = -1;
    }
    kill(primary, SIGKILL);
    WaitExit(primary);
    close(errors);
    return seconds;
}

// A fresh start with the sample: seconds to its first paint.
double FreshStartOnce() {
    int errors = -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn({ZUKA_PROGRAM, ZUKA_SAMPLE}, true, &errors);
    if (pid < 0) return -1;
    const bool painted = WaitFirstPaint(errors);
    const double seconds = bench::Seconds(start);
    WaitExit(pid);
    close(errors);
    return painted ? seconds : -1;
}

double BestOf(int runs, double (*once)()) {
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const double s = once();
        if (s < 0) {
            std::fprintf(stderr, "zuka_handover_bench: run %d failed\n", i + 1);
            continue;
        }
        if (best < 0 || s < best) best = s;
    }
    return best;
}

}  // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char home[] = "/tmp/zuka-handover-bench-home-XXXXXX";
    char runtime[] = "/tmp/zuka-handover-bench-run-XXXXXX";
    if (!mkdtemp(home) || !mkdtemp(runtime)) {
        std::fprintf(stderr, "zuka_handover_bench: no temporary folder\n");
        return 1;
    }
    setenv("ZUKA_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    constexpr int kRuns = 10;
    // The first start writes what a first start writes; every timed run starts as a later start does.
    FreshStartOnce();
    const double handOver = BestOf(kRuns, HandOverOnce);
    const double fresh = BestOf(kRuns, FreshStartOnce);
    if (handOver < 0 || fresh < 0) {
        std::fprintf(stderr, "zuka_handover_bench: no run succeeded\n");
        return 1;
    }
    bench::PrintRatio("hand-over to first paint", handOver * 1e3, fresh * 1e3, "new start", "ms");
    std::printf("%-34s %.2f (target at most 1.00)\n", "ratio to a fresh start", handOver / fresh);
    return 0;
}
