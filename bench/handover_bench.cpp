// Handing a file to the running primary instance against starting anew: the primary runs with "-si"
// and no document and reports its first paint of a document (ZUKA_EXIT_AFTER_FIRST_PAINT); a second
// copy started with "-si" and the sample hands it over, and the time runs from that copy's start to
// that paint. The peer is a fresh start of the same program with the sample, to its first paint.
// Each is the best of several runs; handing over should never cost more than starting anew.
//
// Then many small files at once, 100, 300 and 1,000: handed by a copy to a running primary (from the copy's
// start until the primary answers that it has the last of them open), and given on the command line of
// a start with "-mi" (to its first paint). The peer is Vim opening the same files as buffers, each one
// read. Memory is the growth per document: the primary's resident size after the files against before,
// and for a start its peak against that of a start with one file.
// Before them, a copy with "-si" and three files behind a stopped primary, to its own first paint of
// them: the probe and the hand-over it cannot answer are waited out once each, and no more.
//   zuka_handover_bench [CORPUS | --stopped | --many]   (bench/run.sh passes its corpus; this benchmark
//   makes its own files; --stopped: that row alone; --many: the many files alone)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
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

// The window the primary published; null when there is none.
HWND PublishedWindow() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\ZukaWorks\\zuka12\\Data", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return nullptr;
    DWORD value = 0, type = 0, size = sizeof value;
    const bool read = RegQueryValueEx(key, "mainFrameWndHandle", nullptr, &type, reinterpret_cast<LPBYTE>(&value),
                                      &size) == ERROR_SUCCESS && type == REG_DWORD;
    RegCloseKey(key);
    return read ? ULongToHandle(value) : nullptr;
}

// The primary's window once it has published it and answers.
bool Published() {
    const HWND window = PublishedWindow();
    return window && IsWindow(window);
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

// The window listed in the document manager, as a primary lists it once it is idle.
bool Listed(HWND window) {
    char name[128];
    std::snprintf(name, sizeof name, "Software\\ZukaWorks\\zuka12\\DocumentManager\\%08x", HandleToULong(window));
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A copy with "-si" and three files behind a stopped primary (SIGSTOP): seconds from its start to its own
// first paint of them, after its probe and the hand-over the primary cannot answer; negative when a
// run went wrong.
double StoppedPrimaryOnce(const std::vector<std::string>& files) {
    ClearPublished();
    const pid_t primary = Spawn({ZUKA_PROGRAM, "-si", "-igrf", "-tray"}, false, nullptr);
    if (primary < 0) return -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = true;
    // Stopped once it has settled: its window listed for the questions who owns a file, then answering
    // (from its loop: the listing done, the document manager's lock free again).
    while (ready && !(PublishedWindow() && Listed(PublishedWindow()) && Published())) {
        ready = std::chrono::steady_clock::now() < limit;
        usleep(2000);
    }
    double seconds = -1;
    if (ready) {
        kill(primary, SIGSTOP);
        int errors = -1;
        std::vector<std::string> argv = {ZUKA_PROGRAM, "-si"};
        argv.insert(argv.end(), files.begin(), files.end());
        const auto start = std::chrono::steady_clock::now();
        const pid_t copy = Spawn(argv, true, &errors);
        if (copy > 0 && WaitFirstPaint(errors)) seconds = bench::Seconds(start);
        if (copy > 0) {
            kill(copy, SIGKILL);
            WaitExit(copy);
        }
        close(errors);
        kill(primary, SIGCONT);
    }
    kill(primary, SIGKILL);
    WaitExit(primary);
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

// ---- Many files at once ---------------------------------------------------------------------------

// The name another instance asks UM_QUERYFILEOPEN through: the program's own.
constexpr char kQueryMappingName[] = "zukaMemMappedFile";

std::vector<std::string> SmallFiles(const std::string& folder, int n) {
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/small-%04d.c", i);
        files.push_back(folder + name);
        std::ofstream out(files.back(), std::ios::binary);
        out << "/* small file " << i << " */\nint f" << i << "(int x)\n{\n    return x + " << i << ";\n}\n";
    }
    return files;
}

// 1 when the window's instance has the file open, 0 when not, -1 when it did not answer.
int QueryOpen(HWND window, const std::string& path) {
    const std::string record = path + std::string(1, '\0');
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(record.size()), kQueryMappingName);
    if (!mapping) return -1;
    if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) {
        std::memcpy(view, record.data(), record.size());
        UnmapViewOfFile(view);
    }
    DWORD_PTR result = 0;
    const bool answered = SendMessageTimeout(window, UM_QUERYFILEOPEN, 0, 0, SMTO_NORMAL, 5000, &result) != FALSE;
    CloseHandle(mapping);
    return answered ? static_cast<int>(result) : -1;
}

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
long StatusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return 0;
}

struct ManyResult {
    double seconds = -1;
    double kibPerDocument = 0;
};

// The files handed by a second copy to a running primary.
ManyResult HandOverMany(const std::vector<std::string>& files) {
    ManyResult result;
    ClearPublished();
    const pid_t primary = Spawn({ZUKA_PROGRAM, "-si", "-igrf", "-tray"}, false, nullptr);
    if (primary < 0) return result;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = true;
    while (ready && !Published()) {
        ready = std::chrono::steady_clock::now() < limit;
        usleep(2000);
    }
    const HWND window = PublishedWindow();
    const int before = ready ? QueryOpen(window, files.back()) : -1;
    if (before != 0) std::fprintf(stderr, "zuka_handover_bench: the primary did not answer before the hand-over\n");
    if (before == 0) {
        const long residentBefore = StatusKiB(primary, "VmRSS");
        std::vector<std::string> argv{ZUKA_PROGRAM, "-si"};
        argv.insert(argv.end(), files.begin(), files.end());
        const auto start = std::chrono::steady_clock::now();
        const pid_t copy = Spawn(argv, false, nullptr);
        const int copyStatus = copy > 0 ? WaitExit(copy) : -1;
        const auto bound = limit + std::chrono::seconds(300);
        // Opened in the order given: the last one open means all are.
        int last = 0;
        while (last != 1 && std::chrono::steady_clock::now() < bound) {
            last = QueryOpen(window, files.back());
            if (last != 1) usleep(5000);
        }
        // And answering again once whatever the opening left queued has run (-1: busy past the time-out).
        int first = -1;
        while (last == 1 && first == -1 && std::chrono::steady_clock::now() < bound) first = QueryOpen(window, files.front());
        const double seconds = bench::Seconds(start);
        if (first == 1 && WIFEXITED(copyStatus) && WEXITSTATUS(copyStatus) == 0) {
            result.seconds = seconds;
            result.kibPerDocument = static_cast<double>(StatusKiB(primary, "VmRSS") - residentBefore) / files.size();
        } else {
            std::fprintf(stderr, "zuka_handover_bench: the hand-over of %zu files did not complete\n", files.size());
        }
    }
    kill(primary, SIGKILL);
    WaitExit(primary);
    return result;
}

// A start with "-mi" and the files, to its first paint; its peak less that of a start with one file.
ManyResult StartWithMany(const std::vector<std::string>& files) {
    ManyResult result;
    setenv("ZUKA_EXIT_AFTER_FIRST_PAINT", "1", 1);
    const auto start = [](const std::vector<std::string>& names) {
        std::vector<std::string> argv{ZUKA_PROGRAM, "-mi"};
        argv.insert(argv.end(), names.begin(), names.end());
        return bench::TimeLines(argv, {"zuka: first paint"});
    };
    const bench::LineTimes one = start({files.front()});
    const bench::LineTimes all = start(files);
    unsetenv("ZUKA_EXIT_AFTER_FIRST_PAINT");
    if (all.seconds[0] <= 0 || one.seconds[0] <= 0) return result;
    result.seconds = all.seconds[0];
    result.kibPerDocument = static_cast<double>(all.lifePeakKiB - one.lifePeakKiB) / (files.size() - 1);
    return result;
}

// Vim with the files as buffers, each one read.
ManyResult VimWithMany(const std::vector<std::string>& files) {
    ManyResult result;
    const auto run = [](const std::vector<std::string>& names) {
        std::vector<std::string> argv{"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es",
                                      "--cmd", "set enc=cp932 fencs=cp932 hidden", "-c", "silent bufdo echo",
                                      "-c", "qa!"};
        argv.insert(argv.end(), names.begin(), names.end());
        return bench::Run(argv);
    };
    const bench::RunResult one = run({files.front()});
    const bench::RunResult all = run(files);
    if (one.status != 0 || all.status != 0) return result;
    result.seconds = all.seconds;
    result.kibPerDocument = static_cast<double>(all.peakKiB - one.peakKiB) / (files.size() - 1);
    return result;
}

void ManyFiles(const std::string& folder) {
    double first[2] = {};  // 100 files handed over, on the command line
    for (const int n : {100, 300, 1000}) {
        const std::string dir = folder + "/many-" + std::to_string(n);
        mkdir(dir.c_str(), 0700);
        const std::vector<std::string> files = SmallFiles(dir, n);
        const ManyResult handed = HandOverMany(files);
        const ManyResult started = StartWithMany(files);
        const ManyResult vim = VimWithMany(files);
        if (handed.seconds < 0 || started.seconds < 0 || vim.seconds < 0) {
            std::fprintf(stderr, "zuka_handover_bench: a run with %d files failed (%.3f %.3f %.3f)\n", n,
                         handed.seconds, started.seconds, vim.seconds);
            continue;
        }
        const std::string what = std::to_string(n) + " files";
        bench::PrintRatio((what + " handed over").c_str(), handed.seconds * 1e3, vim.seconds * 1e3, "vim", "ms");
        bench::PrintRatio((what + " on -mi command line").c_str(), started.seconds * 1e3, vim.seconds * 1e3, "vim",
                          "ms");
        bench::PrintRatio((what + " handed, KiB per doc").c_str(), handed.kibPerDocument, vim.kibPerDocument, "vim",
                          "KiB");
        bench::PrintRatio((what + " -mi, KiB per doc").c_str(), started.kibPerDocument, vim.kibPerDocument, "vim",
                          "KiB");
        std::printf("%-34s %.2f s, %.2f s (target at most 5 s, 512 KiB per document)\n", (what + " targets").c_str(),
                    handed.seconds, started.seconds);
        if (n == 100) {
            first[0] = handed.seconds;
            first[1] = started.seconds;
        } else if (n == 1000 && first[0] > 0 && first[1] > 0) {
            std::printf("%-34s handed over %.1f, command line %.1f (target: 1,000 files at most 0.5 s, "
                        "growth within 12)\n",
                        "growth from 100 to 1000 files", handed.seconds / first[0], started.seconds / first[1]);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bool stoppedOnly = argc > 1 && std::string(argv[1]) == "--stopped";
    const bool manyOnly = argc > 1 && std::string(argv[1]) == "--many";
    char home[] = "/tmp/zuka-handover-bench-home-XXXXXX";
    char runtime[] = "/tmp/zuka-handover-bench-run-XXXXXX";
    if (!mkdtemp(home) || !mkdtemp(runtime)) {
        std::fprintf(stderr, "zuka_handover_bench: no temporary folder\n");
        return 1;
    }
    // The settings, the thousand files and the runtime folder go with the run, whatever way it ends.
    struct RemovedAtEnd {
        const char* folders[2];
        ~RemovedAtEnd() {
            std::error_code ignored;
            for (const char* folder : folders) std::filesystem::remove_all(folder, ignored);
        }
    } removedAtEnd{{home, runtime}};
    setenv("ZUKA_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    constexpr int kRuns = 10;
    // The first start writes what a first start writes; every timed run starts as a later start does.
    FreshStartOnce();
    if (manyOnly) {
        ManyFiles(home);
        return 0;
    }
    {
        std::vector<std::string> files;
        for (const char* name : {"/stopped-1.txt", "/stopped-2.txt", "/stopped-3.txt"}) {
            files.push_back(home + std::string(name));
            std::ofstream(files.back()) << "text\n";
        }
        const double stopped = StoppedPrimaryOnce(files);
        std::printf("%-34s zuka %10.3f s   (target at most 6.5)\n", "-si, 3 files, primary stopped", stopped);
        if (stoppedOnly) return stopped < 0 ? 1 : 0;
    }
    const double handOver = BestOf(kRuns, HandOverOnce);
    const double fresh = BestOf(kRuns, FreshStartOnce);
    if (handOver < 0 || fresh < 0) {
        std::fprintf(stderr, "zuka_handover_bench: no run succeeded\n");
        return 1;
    }
    bench::PrintRatio("hand-over to first paint", handOver * 1e3, fresh * 1e3, "new start", "ms");
    std::printf("%-34s %.2f (target at most 1.00)\n", "ratio to a fresh start", handOver / fresh);
    ManyFiles(home);
    return 0;
}
