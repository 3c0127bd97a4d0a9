// The sampling profiler, a development aid toggled by the ex command "prof": the first use starts a
// thread that counts, every 10 ms, which numbered phase (0 to 99) the program is in; the second use
// stops it and shows the distribution in a message box. Code that wants to be measured sets its phase
// number. Free of the window system: the box goes through platform/base's message-box hook.
#pragma once

#include <array>
#include <string>

inline constexpr int kProfilerPhases = 100;

// Starts the sampler when it is not running, else stops it (joining its thread) and shows the report.
void ToggleProfiler();
bool IsProfilerRunning();
// The phase the program is in now; a number outside 0 to 99 is not counted. Any thread.
void SetProfilerPhase(unsigned phase);
// The counter of a phase (0 for one outside 0 to 99); any thread, while sampling or after.
unsigned ProfilerCount(unsigned phase);

// The report of the counters: for each phase with a count, up to the last such one, the line
// "%2d: (%4.1f%%) %d\n" with its share of the total; empty when nothing was counted.
std::string FormatProfilerReport(const std::array<unsigned, kProfilerPhases>& counters);

// How the sampler waits between samples (10 ms); tests put a wait of their own that they drive.
using ProfilerSleepFn = void (*)(int milliseconds);
ProfilerSleepFn& ProfilerSleep();
