// A worker thread's SendMessage is answered while the user-interface thread sits in a nested Qt loop:
// the loop serves the queue through its wake-up descriptor.
#include <atomic>
#include <thread>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/tests/wnd_support.h"

namespace {

constexpr UINT UM_ASK = WM_USER + 10;

class AnsweringWnd : public RecordingWnd {
public:
    QEventLoop* loop = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == UM_ASK) {
            loop->exit(0);
            return static_cast<LRESULT>(wParam) * 2;
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(Send, WorkerSendIsAnsweredDuringANestedLoop) {
    AnsweringWnd wnd;
    ASSERT_TRUE(wnd.Create("send", RECT{0, 0, 50, 50}));
    QEventLoop loop;
    wnd.loop = &loop;
    std::atomic<LRESULT> answer{0};
    const HWND hwnd = wnd.GetSafeHwnd();
    std::thread worker([&] { answer = ::SendMessage(hwnd, UM_ASK, 21, 0); });
    QTimer::singleShot(30000, &loop, [&] { loop.exit(1); });  // a safety net only
    EXPECT_EQ(loop.exec(), 0);
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    wnd.DestroyWindow();
}

}  // namespace
