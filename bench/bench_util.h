// Small helpers the benchmarks share: running a peer program, timing, reading a file.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct RunResult {
    double seconds = 0;
    double medianSeconds = 0;  // of BestOf's runs; `seconds` is their best
    long peakKiB = 0;  // peak resident size of the child
    double cpuSeconds = 0;  // user and system time of the child (Run's only)
    double systemSeconds = 0;  // the system's part of it: page faults, the zeroing of fresh memory
    int status = -1;   // exit status, -1 when it did not exit normally
};

// Runs argv with stdin from /dev/null and stdout, stderr to `outPath` (default /dev/null), without a
// shell, and reports its wall time and peak resident size.
RunResult Run(const std::vector<std::string>& argv, const char* outPath = "/dev/null");

// The best (smallest) time of `repeats` runs and their median; the peak memory of the last.
// acceptedStatus: an exit status that is an answer rather than a failure (grep's 1, nothing found).
RunResult BestOf(int repeats, const std::vector<std::string>& argv, const char* outPath = "/dev/null",
                 int acceptedStatus = 0);

// Runs argv as Run does, its error output read line by line: for each prefix, the seconds from the
// start until the first line beginning with it arrived (0 when none did), and the exit status. The
// child's peak resident size (VmHWM) is read as each first line arrives, so that it covers the child up
// to what the line tells; a child already gone by then gives 0 there. lifePeakKiB is the peak of its
// whole run, as wait4 says.
struct LineTimes {
    std::vector<double> seconds;
    std::vector<long> peakKiB;
    long lifePeakKiB = 0;
    int status = -1;
};
LineTimes TimeLines(const std::vector<std::string>& argv, const std::vector<std::string>& prefixes);

// Reads a whole file; exits with a message when it cannot.
std::string ReadFile(const char* path);

// The middle one of the times (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> times);

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline void PrintRatio(const char* what, double zuka, double peer, const char* peerName, const char* unit)
{
    std::printf("%-34s zuka %10.3f %s   %-8s %10.3f %s   ratio %.2f\n", what, zuka, unit, peerName, peer, unit,
                peer > 0 ? zuka / peer : 0.0);
}

}  // namespace bench
