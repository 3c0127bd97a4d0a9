// The encoder's reverse table is built at first use; threads that arrive together must all see it
// whole. Kept in an executable of its own so that this test is the first use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zkutil/zkutil.h"

TEST(Cp932Threads, FirstUseFromSeveralThreadsEncodesAlike) {
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (unsigned code = 0x8140; code < 0x9FFC; ++code) {
                int ch = zk::cp932ToUnicode(code);
                if (ch < 0) continue;
                int back = zk::unicodeToCp932(static_cast<char32_t>(ch));
                if (back < 0 || zk::cp932ToUnicode(static_cast<unsigned>(back)) != ch) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
