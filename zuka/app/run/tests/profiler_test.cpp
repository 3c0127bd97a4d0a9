// The sampling profiler: the report from given counters, and a run whose phases a test thread sets
// while the test drives the sampler's waits, one sample at a time.
#include "zuka/app/run/profiler.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/testhooks.h"

namespace {

TEST(ProfilerReport, ListsEachCountedPhaseWithItsShareUpToTheLast) {
    struct Case {
        std::vector<std::pair<int, unsigned>> counts;
        const char* report;
    };
    const Case cases[] = {
        {{}, ""},
        {{{0, 7}}, " 0: (100.0%) 7\n"},
        {{{42, 1}}, "42: (100.0%) 1\n"},
        // Phases without a count leave no line, whatever lies between.
        {{{1, 1}, {5, 2}, {99, 1}}, " 1: (25.0%) 1\n 5: (50.0%) 2\n99: (25.0%) 1\n"},
        {{{0, 1}, {2, 2}}, " 0: (33.3%) 1\n 2: (66.7%) 2\n"},
        {{{3, 1}, {4, 999}}, " 3: ( 0.1%) 1\n 4: (99.9%) 999\n"},
    };
    for (const Case& c : cases) {
        std::array<unsigned, kProfilerPhases> counters{};
        for (auto [phase, count] : c.counts) counters[phase] = count;
        EXPECT_EQ(FormatProfilerReport(counters), c.report);
    }
}

// The sampler's waits, handed out by the test: each wait tells it has begun (the sample before it is
// counted) and returns once the test grants a sample, or at once after the release.
struct SampleGate {
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    int granted = 0;
    bool released = false;

    void Wait() {
        std::unique_lock<std::mutex> hold(lock);
        ++entered;
        changed.notify_all();
        changed.wait(hold, [this] { return released || granted > 0; });
        if (granted > 0) --granted;
    }
    // Grants n samples and waits until the sampler has counted them and waits again.
    void Samples(int n) {
        std::unique_lock<std::mutex> hold(lock);
        const int target = entered + n;
        granted += n;
        changed.notify_all();
        changed.wait(hold, [&] { return entered >= target; });
    }
    void Release() {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        changed.notify_all();
    }
    void WaitStarted() {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [this] { return entered > 0; });
    }
};
SampleGate* g_gate = nullptr;

TEST(Profiler, CountsThePhasesAThreadSetsAndReportsThemWhenStopped) {
    SampleGate gate;
    g_gate = &gate;
    const ProfilerSleepFn saved = ProfilerSleep();
    ProfilerSleep() = [](int) { g_gate->Wait(); };
    CScriptedHooks hooks;

    ASSERT_FALSE(IsProfilerRunning());
    ToggleProfiler();
    EXPECT_TRUE(IsProfilerRunning());
    gate.WaitStarted();
    // The measured code runs on a thread of its own, setting its phases between the samples.
    std::thread worker([&] {
        SetProfilerPhase(3);
        gate.Samples(3);
        SetProfilerPhase(7);
        gate.Samples(1);
        EXPECT_EQ(ProfilerCount(7), 1u);
        SetProfilerPhase(100);  // outside the counters: never counted
        gate.Samples(2);
    });
    worker.join();
    EXPECT_EQ(ProfilerCount(3), 3u);
    EXPECT_EQ(ProfilerCount(100), 0u);
    gate.Release();
    ToggleProfiler();
    EXPECT_FALSE(IsProfilerRunning());
    const auto boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, " 3: (75.0%) 3\n 7: (25.0%) 1\n");

    // Started again, everything counts anew; stopped before the first sample, the box is empty.
    gate.released = false;
    gate.entered = 0;
    ToggleProfiler();
    gate.WaitStarted();
    EXPECT_EQ(ProfilerCount(3), 0u);
    SetProfilerPhase(100);
    gate.Release();
    ToggleProfiler();
    ASSERT_EQ(hooks.MessageBoxes().size(), 2u);
    EXPECT_EQ(hooks.MessageBoxes()[1].text, "");
    ProfilerSleep() = saved;
}

TEST(Profiler, AStartAndStopWithNothingSettingThePhaseCountsPhaseZeroOnly) {
    CScriptedHooks hooks;
    ToggleProfiler();
    // Some real samples: the 10 ms wait of the sampler itself.
    while (ProfilerCount(0) < 2) std::this_thread::yield();
    ToggleProfiler();
    const auto boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind(" 0: (100.0%) ", 0), 0u) << boxes[0].text;
}

}  // namespace
