// Window handles and queues within one process: sends between threads, posts, PeekMessage filters.
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/instance.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "test_support.h"

// Gives windows procedures that are lambdas over the test's locals, drives them with sends, posts
// and pumps, and checks what they recorded. A procedure runs on the thread that created its
// window; messages from other threads wait until that thread pumps, peeks or waits in a send of
// its own, so latches, joins and atomics decide when a queue is served. A send brings the
// procedure's result back, while a post just queues, and PumpMessages returns how many it handled.
// The last tests look at the numbers themselves: window handles, instance slots and message
// numbers.
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*) && sizeof(LRESULT) == sizeof(void*),
              "UM_ messages pass pointers in their parameters and results");

namespace {

constexpr UINT kMsg = WM_APP + 0x100;

using testsupport::WindowThread;

TEST(WindowMessages, CrossThreadSendsAreAnsweredInOrderWithTheirResults) {
    std::mutex m;
    std::vector<WPARAM> seen;
    // Declared after m and seen, so it is destroyed before them: its procedure, which runs on the
    // window's own thread, uses both by reference.
    WindowThread target([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg != kMsg) return 0;
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(w);
        // For w = 2005 and l = 7 the answer is 20057; an answer handed to the wrong sender would
        // not match that sender's own w.
        return static_cast<LRESULT>(w) * 10 + l;
    });
    constexpr int kSenders = 3, kEach = 200;
    std::vector<std::thread> senders;
    std::atomic<int> wrong{0};
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                // Sender 2's sixth message carries 2005. Numbers stay unique while kEach is at
                // most 1000, and dividing by 1000 later gives the sender back.
                WPARAM w = static_cast<WPARAM>(s * 1000 + i);
                if (SendMessage(target.hwnd(), kMsg, w, 7) != static_cast<LRESULT>(w) * 10 + 7) ++wrong;
            }
        });
    }
    for (auto& t : senders) t.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_EQ(seen.size(), size_t(kSenders * kEach));
    // Each sender's messages arrive in the order it sent them.
    std::vector<int> next(kSenders, 0);
    for (WPARAM w : seen) {
        int s = static_cast<int>(w / 1000);
        EXPECT_EQ(static_cast<int>(w % 1000), next[s]++);
    }
}

TEST(WindowMessages, TwoThreadsSendingToEachOtherBothFinish) {
    // Neither thread pumps a loop: each answers the other only while it waits in its own send.
    HWND windows[2] = {nullptr, nullptr};
    LRESULT results[2] = {0, 0};
    std::latch created(2);
    std::atomic<int> finished{0};
    auto body = [&](int me) {
        windows[me] = CreateWindowHandle([me](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            return msg == kMsg ? static_cast<LRESULT>(w) + 100 * (me + 1) : 0;
        });
        // Both handles must be stored before either thread reads the other's; the latch also makes
        // the two writes visible across the threads.
        created.arrive_and_wait();
        results[me] = SendMessage(windows[1 - me], kMsg, static_cast<WPARAM>(me + 1), 0);
        // The window stays until the other thread's send has been answered too.
        ++finished;
        // Wakes the other thread, which may be asleep in WaitMessage after seeing finished at 1.
        // The count goes up first, or that thread could wake, find nothing changed and sleep for
        // good. If its window is already gone, the post fails and nothing depends on it.
        PostMessage(windows[1 - me], WM_NULL, 0, 0);
        while (finished.load() < 2) {
            WaitMessage();
            PumpMessages();
        }
        DestroyWindowHandle(windows[me]);
    };
    std::thread a(body, 0), b(body, 1);
    a.join();
    b.join();
    // Thread 0 sends 1 to window 1, whose procedure adds 100 * 2; thread 1 sends 2 to window 0,
    // which adds 100 * 1.
    EXPECT_EQ(results[0], 1 + 200);
    EXPECT_EQ(results[1], 2 + 100);
}

TEST(WindowMessages, ASendToADestroyedHandleFails) {
    std::atomic<int> calls{0};
    HWND hwnd = CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessage(hwnd, kMsg, 0, 0), 1);
    ASSERT_TRUE(DestroyWindowHandle(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    DWORD_PTR result = 99;
    EXPECT_FALSE(SendMessageTimeout(hwnd, kMsg, 0, 0, SMTO_NORMAL, 1000, &result));
    // SendMessage has no separate failure value: 0 could be an answer too. Here the procedure
    // would have answered 2, so 0 shows that it did not run.
    EXPECT_EQ(SendMessage(hwnd, kMsg, 0, 0), 0);
    EXPECT_FALSE(PostMessage(hwnd, kMsg, 0, 0));

    // The window of a thread that ended died with it; a send from here fails instead of waiting.
    HWND orphan = nullptr;
    std::thread([&] { orphan = CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; }); })
        .join();
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_FALSE(SendMessageTimeout(orphan, kMsg, 0, 0, SMTO_NORMAL, INFINITE, &result));
    EXPECT_EQ(calls.load(), 1);
}

TEST(WindowMessages, ASendThatTimesOutIsWithdrawnAndNeverRuns) {
    std::atomic<int> calls{0};
    // created publishes hwnd to the sender; go keeps the owner blocked, so the 20 ms below are
    // certain to run out.
    std::latch created(1), go(1);
    HWND hwnd = nullptr;
    std::thread owner([&] {
        hwnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == kMsg ? ++calls : 0; });
        created.count_down();
        go.wait();  // not serving its queue until the sender has given up
        // A send left in the queue would run here and raise calls, so the zero checked at the end
        // depends on this pump.
        PumpMessages();
        DestroyWindowHandle(hwnd);
    });
    created.wait();
    DWORD_PTR result = 0;
    EXPECT_FALSE(SendMessageTimeout(hwnd, kMsg, 0, 0, SMTO_NORMAL, 20, &result));
    go.count_down();
    owner.join();
    EXPECT_EQ(calls.load(), 0);
}

TEST(WindowMessages, PostsDrainInOrderAndWakeTheQueueDescriptor) {
    std::vector<LPARAM> seen;
    HWND hwnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == kMsg) seen.push_back(l);
        return 0;
    });
    int fd = GetQueueWakeupFd();
    PumpMessages();  // nothing waiting: the descriptor is quiet afterwards
    pollfd quiet{fd, POLLIN, 0};
    EXPECT_EQ(poll(&quiet, 1, 0), 0);

    std::thread poster([hwnd] {
        for (LPARAM i = 0; i < 500; ++i) PostMessage(hwnd, kMsg, 0, i);
    });
    // Joined before the pump because a pump takes only what is queued when it starts; otherwise
    // the count of 500 would depend on timing.
    poster.join();
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    EXPECT_EQ(PumpMessages(), 500);
    ASSERT_EQ(seen.size(), 500u);
    for (LPARAM i = 0; i < 500; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    DestroyWindowHandle(hwnd);
}

TEST(WindowMessages, APumpHandlesOnlyWhatWasQueuedWhenItStarted) {
    int handled = 0;
    HWND hwnd = nullptr;
    hwnd = CreateWindowHandle([&](HWND self, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == kMsg) {
            ++handled;
            PostMessage(self, kMsg, 0, 0);  // a handler that posts again must not starve the loop
        }
        return 0;
    });
    PostMessage(hwnd, kMsg, 0, 0);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(handled, 1);
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, hwnd, 0, 0, PM_NOREMOVE));
    DestroyWindowHandle(hwnd);
    EXPECT_FALSE(PeekMessage(&msg, hwnd, 0, 0, PM_NOREMOVE)) << "posts to a destroyed window are dropped";
}

TEST(WindowMessages, PeekMessageFiltersByWindowAndRangeAndRemovesAsAsked) {
    auto proc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    HWND w1 = CreateWindowHandle(proc), w2 = CreateWindowHandle(proc);
    // As in Win32, the handle -1 asks for messages posted to no window, while nullptr takes those
    // and the messages of the thread's windows.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    PostMessage(w1, 100, 1, 0);
    PostMessage(w2, 200, 2, 0);
    PostMessage(nullptr, 150, 3, 0);  // a thread message
    PostMessage(w1, 300, 4, 0);

    struct Case {
        HWND hwnd;
        UINT first, last;
        WPARAM expected;  // 0: nothing found
    };
    // Bounds are inclusive, and 0, 0 means no range. The oldest match wins, not the lowest number:
    // for nullptr with 150 to 250, message 200 (wParam 2) was posted before 150 (wParam 3), so 2
    // is expected.
    const Case kCases[] = {
        {nullptr, 0, 0, 1},    {w1, 0, 0, 1},           {w2, 0, 0, 2},     {threadOnly, 0, 0, 3},
        {nullptr, 150, 250, 2}, {threadOnly, 150, 250, 3}, {w1, 101, 400, 4},      {w2, 300, 400, 0}, {nullptr, 400, 500, 0},
    };
    for (const Case& c : kCases) {
        MSG msg{};
        // Nothing is removed, so each row looks at the same four messages.
        BOOL found = PeekMessage(&msg, c.hwnd, c.first, c.last, PM_NOREMOVE);
        EXPECT_EQ(found != FALSE, c.expected != 0) << c.first << "-" << c.last;
        if (found) {
            EXPECT_EQ(msg.wParam, c.expected);
        }
    }
    // Removing takes exactly the message found; the rest keep their order.
    MSG msg{};
    ASSERT_TRUE(PeekMessage(&msg, w1, 300, 300, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, w1, 300, 300, PM_REMOVE));
    std::vector<WPARAM> rest;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) rest.push_back(msg.wParam);
    EXPECT_EQ(rest, (std::vector<WPARAM>{1, 2, 3}));
    DestroyWindowHandle(w1);
    DestroyWindowHandle(w2);
}

TEST(WindowMessages, PeekMessageServesSendsWaitingForTheThread) {
    std::atomic<bool> served{false};
    HWND hwnd = CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        served = true;
        return 5;
    });
    LRESULT result = 0;
    std::thread sender([&] { result = SendMessage(hwnd, kMsg, 0, 0); });
    while (!served.load()) {
        WaitMessageTimeout(INFINITE);
        MSG msg;
        // The peek finds no posted message; its use here is that it runs the send waiting for this
        // thread, without which the sender would not be answered.
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    sender.join();
    EXPECT_EQ(result, 5);
    DestroyWindowHandle(hwnd);
}

TEST(WindowMessages, HandlesNameTheirInstanceAndAreNotReused) {
    auto proc = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    HWND first = CreateWindowHandle(proc);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(InstanceSlot(), 0u) << "the instance claims a slot with its first window";
    EXPECT_EQ(SlotOfWindow(first), InstanceSlot());
    DestroyWindowHandle(first);
    // Created right after a window was destroyed, when its number would be free to take again; a
    // stale handle must not come to name a new window.
    HWND second = CreateWindowHandle(proc);
    EXPECT_NE(second, first);
    EXPECT_EQ(SlotOfWindow(second), InstanceSlot());
    DestroyWindowHandle(second);
}

TEST(WindowMessages, OnlyPlainValueMessagesCrossInstances) {
    EXPECT_TRUE(CrossesInstances(UM_HANDOVERFILES));
    EXPECT_TRUE(CrossesInstances(UM_QUERYFILEOPEN));
    EXPECT_TRUE(CrossesInstances(UM_RELOADAPPSETTINGS));
    EXPECT_TRUE(CrossesInstances(WM_COMMAND));
    EXPECT_FALSE(CrossesInstances(UM_SETSTATUSTEXT));
    EXPECT_FALSE(CrossesInstances(UM_GETLINESTRING));
    EXPECT_FALSE(CrossesInstances(0x8026)) << "the unused number";
    EXPECT_FALSE(CrossesInstances(WM_APP + 0x100));
    // The table is sorted and every number appears once.
    for (size_t i = 1; i < std::size(kUserMessages); ++i) EXPECT_LT(kUserMessages[i - 1].number, kUserMessages[i].number);
}

TEST(WindowMessages, ARegisteredNameKeepsItsNumberAndStaysInThisInstance) {
    const UINT wheel = RegisterWindowMessage("MSWHEEL_ROLLMSG");
    // Registered names get numbers from 0xC000 to 0xFFFF, the range Win32 keeps for them, so they
    // stay clear of the WM_APP numbers.
    EXPECT_GE(wheel, 0xC000u);
    EXPECT_LE(wheel, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage("MSWHEEL_ROLLMSG"), wheel);
    EXPECT_EQ(RegisterWindowMessage("mswheel_rollmsg"), wheel) << "names compare without case";
    // Threads registering at once agree on one number per name.
    std::vector<UINT> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = RegisterWindowMessage("zuka-test-message"); });
    for (std::thread& t : threads) t.join();
    for (UINT n : seen) EXPECT_EQ(n, seen[0]);
    // Rules out that the threads agreed on 0, the answer for a name that cannot be registered.
    EXPECT_GE(seen[0], 0xC000u);
    EXPECT_NE(seen[0], wheel);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
    // Another instance numbers its names on its own, so the number means nothing there.
    EXPECT_FALSE(CrossesInstances(wheel));
}

}  // namespace
