// A delayed reader appends lines on its own thread under the list's lock while the user-interface
// thread reads the list under the same lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "text_doubles.h"

namespace {

std::string LineFor(int n)
{
    return "line " + std::to_string(n) + (n % 3 == 0 ? "\r\n" : "\n");
}

TEST(LineListThreads, ReaderSeesConsistentLinesWhileAWorkerAppends)
{
    constexpr int kLines = 20000;
    CLineList list;
    std::atomic<bool> done{false};

    std::thread worker([&] {
        for (int n = 0; n < kLines; ++n) {
            const std::string text = LineFor(n);
            std::lock_guard<CLineList::Lock> hold(list.GetLock());
            CLineRecord* record = list.InsertLineBeforeLast(text);
            record->SetMarkBits(static_cast<std::uint16_t>(n & 0xff));
            (void)list.GetLineText(n);
        }
        done.store(true);
    });

    // Another document painted meanwhile: its fetches and the worker's never meet in g_lastLineMarks.
    CLineList other;
    other.GetLineNode(0)->SetMarkBits(0x8034);

    int reads = 0;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        ASSERT_EQ(other.GetLineText(0), "");
        ASSERT_EQ(g_lastLineMarks, 0x8034);
        std::lock_guard<CLineList::Lock> hold(list.GetLock());
        const int count = list.GetLineCount();
        ASSERT_GE(count, 1);
        ASSERT_EQ(list.GetLineText(count - 1), "");  // the empty line the worker inserts before
        for (int n = std::max(0, count - 4); n < count - 1; ++n) {
            ASSERT_EQ(list.GetLineText(n), LineFor(n));
            ASSERT_EQ(g_lastLineMarks, n & 0xff);
        }
        ++reads;
    }
    worker.join();
    EXPECT_GT(reads, 0);
    ASSERT_EQ(list.GetLineCount(), kLines + 1);
    for (int n = 0; n < kLines; ++n)
        ASSERT_EQ(list.GetLineText(n), LineFor(n));
}

}  // namespace
