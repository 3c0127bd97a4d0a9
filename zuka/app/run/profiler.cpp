// The sampling profiler (profiler.h): the thread that counts the phase every 10 ms, and the report of the
// counts when it is toggled off.
#include "zuka/app/run/profiler.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/base/hooks.h"

namespace {

// The sampler's state. The counters and the phase are atomics: the sampler writes them while the
// measured code and the stop read them, and relaxed order is all a count needs.
struct ProfilerState {
    std::mutex lock;  // start and stop
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> phase{0};
    std::array<std::atomic<unsigned>, kProfilerPhases> counters{};

    // A sampler still running when the program ends is stopped and waited for.
    ~ProfilerState() {
        stop.store(true);
        if (thread.joinable()) thread.join();
    }
};

ProfilerState& Profiler() {
    static ProfilerState state;
    return state;
}

void SleepFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void ProfilerThreadProc() {
    ProfilerState& s = Profiler();
    while (!s.stop.load()) {
        ProfilerSleep()(10);
        const unsigned phase = s.phase.load(std::memory_order_relaxed);
        if (phase < kProfilerPhases) s.counters[phase].fetch_add(1, std::memory_order_relaxed);
    }
    s.running.store(false);
}

}  // namespace

ProfilerSleepFn& ProfilerSleep() {
    static ProfilerSleepFn fn = SleepFor;
    return fn;
}

bool IsProfilerRunning() { return Profiler().running.load(); }

void SetProfilerPhase(unsigned phase) { Profiler().phase.store(phase, std::memory_order_relaxed); }

unsigned ProfilerCount(unsigned phase) {
    return phase < kProfilerPhases ? Profiler().counters[phase].load(std::memory_order_relaxed) : 0;
}

std::string FormatProfilerReport(const std::array<unsigned, kProfilerPhases>& counters) {
    unsigned long long total = 0;
    int last = 0;
    for (int i = 0; i < kProfilerPhases; ++i) {
        total += counters[i];
        if (counters[i] != 0) last = i;
    }
    std::string text;
    if (total == 0) return text;
    for (int i = 0; i <= last; ++i) {
        const unsigned c = counters[i];
        if (c == 0) continue;
        char line[64];
        std::snprintf(line, sizeof line, "%2d: (%4.1f%%) %u\n", i, c * 100.0 / static_cast<double>(total), c);
        text += line;
    }
    return text;
}

void ToggleProfiler() {
    ProfilerState& s = Profiler();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.thread.joinable()) {
        s.phase.store(0);
        for (auto& c : s.counters) c.store(0);
        s.stop.store(false);
        s.running.store(true);
        s.thread = std::thread(ProfilerThreadProc);
        return;
    }
    s.stop.store(true);
    s.thread.join();
    std::array<unsigned, kProfilerPhases> counts{};
    for (int i = 0; i < kProfilerPhases; ++i) counts[i] = s.counters[i].load();
    AfxMessageBox(FormatProfilerReport(counts).c_str(), MB_OK);
}
