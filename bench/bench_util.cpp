// The helpers the benchmarks share (bench_util.h): a program run with its time and exit status, the
// best and median of repeated runs, a process's peak memory, the times at which a program prints given
// lines, and a file read whole.
#include "bench_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Both launchers build a null-terminated argument array, start the child with posix_spawnp and
// reap it with wait4, whose rusage gives the peak memory. Run only waits, so its output can go to
// a file, while TimeLines drains a pipe from the child's stderr until it closes and only then
// reaps. BestOf repeats Run and passes the collected wall times to Median. A child that cannot
// start ends the benchmark in Run, but in TimeLines gives a result whose status is still -1.
extern char** environ;

namespace bench {

RunResult Run(const std::vector<std::string>& argv, const char* outPath)
{
    // These pointers borrow the strings of argv, which must outlive the spawn and hold at least
    // the program's name, as args[0] is used below.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open of descriptor 1, so that stderr shares its file offset and the two
    // streams do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, hence strerror(rc) below.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "bench: cannot start %s: %s\n", args[0], std::strerror(rc));
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    // A signal can interrupt the wait; without the retry, status and usage would stay zero and
    // look like a success.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.seconds = Seconds(start);
    result.peakKiB = usage.ru_maxrss;
    // Seconds and microseconds are summed apart: 1 s 700000 us user and 0 s 600000 us system give
    // 1 + 1.3 = 2.3.
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

double Median(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    const std::size_t mid = times.size() / 2;
    // Sorted times 1, 2, 3, 10 have mid 2 and give (2 + 3) / 2 = 2.5; three times give times[1].
    return times.size() % 2 != 0 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
}

RunResult BestOf(int repeats, const std::vector<std::string>& argv, const char* outPath, int acceptedStatus)
{
    RunResult best;
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        RunResult r = Run(argv, outPath);
        // A child killed by a signal has status -1 and so fails here too, unless -1 is the
        // accepted status.
        if (r.status != 0 && r.status != acceptedStatus) {
            std::fprintf(stderr, "bench: %s failed (status %d)\n", argv[0].c_str(), r.status);
            std::exit(1);
        }
        if (i == 0 || r.seconds < best.seconds)
            best.seconds = r.seconds;
        times.push_back(r.seconds);
        best.peakKiB = r.peakKiB;
        best.status = r.status;
    }
    best.medianSeconds = Median(times);
    return best;
}

namespace {

// VmHWM of a running process in KiB; 0 when it is gone (an exited child that is not yet reaped no
// longer has one).
long PeakResidentKiB(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "re");
    if (!f)
        return 0;
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

}  // namespace

LineTimes TimeLines(const std::vector<std::string>& argv, const std::vector<std::string>& prefixes)
{
    LineTimes times;
    times.seconds.assign(prefixes.size(), 0.0);
    times.peakKiB.assign(prefixes.size(), 0);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return times;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The duplicate on descriptor 2 survives the exec, while the pipe's own two descriptors close
    // there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or the read loop would never see the end of the
    // pipe.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return times;
    }
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        // Taken once per read, before any parsing, so lines arriving in one piece share the same
        // time.
        const double now = Seconds(start);
        pending.append(buffer, static_cast<size_t>(n));
        // Takes off each complete line; an unfinished tail stays in pending until a later read
        // brings its newline.
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            // A time of 0 marks a prefix not yet seen, so later matches are ignored; one line may
            // satisfy several prefixes.
            for (size_t k = 0; k < prefixes.size(); ++k)
                if (times.seconds[k] == 0 && pending.compare(0, prefixes[k].size(), prefixes[k]) == 0) {
                    times.seconds[k] = now;
                    times.peakKiB[k] = PeakResidentKiB(pid);
                }
        }
    }
    close(out[0]);
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    times.lifePeakKiB = usage.ru_maxrss;
    times.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return times;
}

std::string ReadFile(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::fprintf(stderr, "bench: cannot read %s: %s\n", path, std::strerror(errno));
        std::exit(1);
    }
    std::string data(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    // A read may return less than asked, so done moves on until the size fstat gave is reached; a
    // file ending earlier counts as a failure.
    while (done < data.size()) {
        const ssize_t n = read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "bench: cannot read %s: %s\n", path, std::strerror(errno));
            std::exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return data;
}

}  // namespace bench
