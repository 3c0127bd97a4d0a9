// Window rectangles, coordinate conversions and top-level placement on the offscreen platform's
// virtual screen, and the placement of another instance's main window through its socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "platform/ui/input/placement.h"
#include "platform/ui/tests/wnd_support.h"

// Checks window placement by changing it and reading it back as rectangles, points and show
// states. The fixture builds a visible parent and child for each test, and settle() runs the event
// queue after a change so that the geometry read next is the new one. The last test starts a
// separate program, takes its window handle from the first line it prints, and acts on that window
// from this process. Lines printed by that program confirm that the change took effect on its
// side.
extern char** environ;

namespace {

// Lets the platform's answers (new geometry, window states) arrive.
void settle() {
    QCoreApplication::processEvents();
    // Delivers whatever handlers posted while the first call ran.
    QCoreApplication::sendPostedEvents();
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(top.Create("top", RECT{40, 50, 340, 250}));
        ASSERT_TRUE(child.Create("child", RECT{5, 6, 25, 36}, &top));
        child.ShowWindow(SW_SHOW);
        top.ShowWindow(SW_SHOW);
        settle();
    }
    void TearDown() override { top.DestroyWindow(); }
    RecordingWnd top, child;
};

TEST_F(PlacementTest, RectanglesAndCoordinatesRoundTrip) {
    // The size is passed here, but a RECT holds edges: 60 + 300 gives right 360 and 70 + 200 gives
    // bottom 270.
    ASSERT_TRUE(MoveWindow(top.GetSafeHwnd(), 60, 70, 300, 200, TRUE));
    settle();
    RECT r{};
    top.GetWindowRect(&r);
    EXPECT_TRUE(sameRect(r, RECT{60, 70, 360, 270})) << show(r);

    // A child is placed in its parent's client area and reported on the screen.
    POINT origin{0, 0};
    // Asking for the client corner keeps the expected values below independent of any frame around
    // the client area.
    top.ClientToScreen(&origin);
    ASSERT_TRUE(child.MoveWindow(8, 9, 20, 30));
    child.GetWindowRect(&r);
    EXPECT_TRUE(sameRect(r, RECT{origin.x + 8, origin.y + 9, origin.x + 28, origin.y + 39})) << show(r);

    POINT p{3, 4};
    // The child sits at (8, 9) in the parent, so its point (3, 4) lies at (11, 13) from the
    // parent's client corner.
    ASSERT_TRUE(ClientToScreen(child.GetSafeHwnd(), &p));
    EXPECT_EQ(p.x, origin.x + 11);
    EXPECT_EQ(p.y, origin.y + 13);
    ASSERT_TRUE(ScreenToClient(child.GetSafeHwnd(), &p));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);

    POINT pts[2] = {{0, 0}, {10, 10}};
    // The result packs the shift applied to the points, x in the low word and y in the high word;
    // (10, 10) moves by (8, 9) to (18, 19).
    const int offset = MapWindowPoints(child.GetSafeHwnd(), top.GetSafeHwnd(), pts, 2);
    EXPECT_EQ(LOWORD(offset), 8);
    EXPECT_EQ(HIWORD(offset), 9);
    EXPECT_EQ(pts[1].x, 18);
    EXPECT_EQ(pts[1].y, 19);
    RECT cr{1, 2, 3, 4};
    child.ClientToScreen(&cr);
    child.ScreenToClient(&cr);
    EXPECT_TRUE(sameRect(cr, RECT{1, 2, 3, 4}));
    // Zero could also be the answer for two windows with the same origin, so the last error is
    // what marks this as a failure.
    EXPECT_EQ(MapWindowPoints(ULongToHandle(0x7F000001), nullptr, pts, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(GetWindowRect(ULongToHandle(0x7F000001), &r));

    // SetWindowPos leaves alone what its flags say.
    ASSERT_TRUE(top.SetWindowPos(nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER));
    settle();
    top.GetWindowRect(&r);
    // The zeros passed as position are ignored: the corner stays at (60, 70), and the new size
    // puts the edges at 60 + 250 and 70 + 150.
    EXPECT_TRUE(sameRect(r, RECT{60, 70, 310, 220})) << show(r);
    ASSERT_TRUE(top.SetWindowPos(nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    settle();
    top.GetWindowRect(&r);
    EXPECT_TRUE(sameRect(r, RECT{10, 20, 260, 170})) << show(r);
}

TEST_F(PlacementTest, ShowCommandsMaximiseMinimiseAndRestore) {
    const HWND h = top.GetSafeHwnd();
    RECT normal{};
    GetWindowRect(h, &normal);
    // ShowWindow returns whether the window was visible before the call, not whether the call
    // succeeded.
    EXPECT_TRUE(ShowWindow(h, SW_MAXIMIZE));  // it was visible
    settle();
    EXPECT_TRUE(IsZoomed(h));
    EXPECT_FALSE(IsIconic(h));
    RECT big{};
    GetWindowRect(h, &big);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right() and bottom() are one less than left + width and top + height, so the
    // exclusive edges of a RECT are computed from the size.
    EXPECT_TRUE(sameRect(big, RECT{screen.left(), screen.top(), screen.left() + screen.width(),
                                   screen.top() + screen.height()}))
        << show(big);
    auto sizes = top.only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_MAXIMIZED);

    // Minimised from maximised, a restore brings the maximised window back.
    ShowWindow(h, SW_MINIMIZE);
    settle();
    EXPECT_TRUE(IsIconic(h));
    ShowWindow(h, SW_RESTORE);
    settle();
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(IsZoomed(h));
    // The first restore undid only the minimising; this second one leaves the maximised state and
    // must bring back the original rectangle.
    ShowWindow(h, SW_RESTORE);
    settle();
    EXPECT_FALSE(IsZoomed(h));
    RECT back{};
    GetWindowRect(h, &back);
    EXPECT_TRUE(sameRect(back, normal)) << show(back) << " vs " << show(normal);

    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(h));
    // False because the window was hidden before the call, although the call does show it.
    EXPECT_FALSE(ShowWindow(h, SW_SHOWNOACTIVATE));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_FALSE(IsIconic(child.GetSafeHwnd()));
}

TEST_F(PlacementTest, TopmostComesAndGoesWithTheWindowInPlace) {
    RECT before{};
    top.GetWindowRect(&before);
    ASSERT_TRUE(top.SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    settle();
    // Changing window flags on a Qt widget hides it and may recreate its native window, hence the
    // checks on visibility, handle and rectangle that follow.
    EXPECT_TRUE(top.GetWidget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(top.IsWindowVisible());
    EXPECT_NE(top.GetSafeHwnd(), nullptr);
    RECT after{};
    top.GetWindowRect(&after);
    EXPECT_TRUE(sameRect(before, after)) << show(after);
    ASSERT_TRUE(top.SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    settle();
    EXPECT_FALSE(top.GetWidget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(top.IsWindowVisible());
}

// ---- Another instance ----------------------------------------------------------------------------

// The helper program, talked to over pipes line by line.
class Helper {
public:
    // Any failure leaves m_pid at -1, which started() reports and the destructor respects.
    explicit Helper(const char* program) {
        int toChild[2], fromChild[2];
        // Close-on-exec keeps the original pipe ends out of the child; only the copies on 0 and 1
        // survive. Otherwise the child would hold the write end of its own input and never see it
        // end.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        char* argv[] = {const_cast<char*>(program), nullptr};
        if (posix_spawn(&m_pid, program, &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends are closed here so that reading its output reaches the end once the
        // child exits.
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ~Helper() {
        // Closing its input ends it; its output then ends too. One that hangs is killed after the bound.
        if (m_in >= 0) close(m_in);
        if (m_pid > 0) {
            // Drains remaining lines until ReadLine returns empty, at the end of output or after
            // its time limit.
            while (!ReadLine().empty()) {
            }
            // A child that has already exited stays a zombie until waitpid, so its process id
            // cannot have been reused and the signal does nothing.
            kill(m_pid, SIGKILL);
            int status;
            waitpid(m_pid, &status, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    // The next line; empty at its end or after a safety bound of many seconds.
    std::string ReadLine() {
        for (;;) {
            // One read may bring several lines, so buffered ones are handed out before waiting for
            // more.
            if (size_t nl = m_buffer.find('\n'); nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            pollfd p{m_out, POLLIN, 0};
            // The limit of 60 seconds applies to each wait, not to the line as a whole.
            if (poll(&p, 1, 60000) <= 0) return {};
            char buf[512];
            const ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) return {};
            m_buffer.append(buf, static_cast<size_t>(n));
        }
    }
    void WriteLine(const std::string& line) {
        const std::string l = line + "\n";
        const ssize_t n = write(m_in, l.data(), l.size());
        (void)n;
    }
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

TEST(OtherInstanceTest, ItsMainWindowIsMinimisedRestoredAndRaisedThroughItsSocket) {
    Helper helper(PLACEMENT_HELPER);
    ASSERT_TRUE(helper.started());
    const std::string first = helper.ReadLine();
    ASSERT_EQ(first.rfind("hwnd ", 0), 0u) << first;
    // Skips the five characters of "hwnd " and parses the rest as hexadecimal.
    const HWND other = ULongToHandle(static_cast<DWORD>(std::strtoul(first.c_str() + 5, nullptr, 16)));
    ASSERT_TRUE(IsWindow(other));
    EXPECT_FALSE(IsWindowOfThisThread(other));

    EXPECT_TRUE(IsWindowVisible(other));
    EXPECT_FALSE(IsIconic(other));
    EXPECT_TRUE(ShowWindow(other, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(other));
    helper.WriteLine("state");
    // A minimised window still counts as visible: visible 1, iconic 1, zoomed 0.
    EXPECT_EQ(helper.ReadLine(), "state 1 1 0");
    // A command outside the show commands changes nothing there.
    EXPECT_FALSE(ShowWindow(other, 77));
    EXPECT_TRUE(ShowWindow(other, SW_RESTORE));
    EXPECT_FALSE(IsIconic(other));
    EXPECT_FALSE(IsZoomed(other));

    // Raised, it becomes the active window of its instance.
    EXPECT_TRUE(SetForegroundWindow(other));
    // The helper activated its second window before printing the handle, so raising the main one
    // is a real change of activation.
    EXPECT_EQ(helper.ReadLine(), "activated");
    helper.WriteLine("quit");
}

}  // namespace
