// Messages between instances: a second process started from a helper program.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/instance.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "test_support.h"

namespace {

using testsupport::Helper;
using testsupport::WindowThread;
using testsupport::Words;

// Exchanges window messages between this process and helper processes, and checks delivery,
// refusal and time limits. A helper run with "serve" owns a window for this side to address,
// "send" sends one message to a window here, and "raw" and "hold" work on the socket path itself;
// each reports in text lines that the tests compare. WindowThread supplies the window on this
// side, and its callback computes the answer. Handles travel on the helpers' command lines as
// hexadecimal text, which this function produces.
std::string hex(HWND h) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", HandleToULong(h));
    return buf;
}

// A helper instance serving one window; its handle is read from its first line.
struct Peer {
    Helper helper{PEER_HELPER, {"serve"}};
    HWND hwnd = nullptr;
    // Reading the line waits until the peer has announced its window. If the line has another form
    // the handle stays null, so each test checks it before use.
    Peer() {
        std::vector<std::string> w = Words(helper.ReadLine());
        if (w.size() == 2 && w[0] == "hwnd") hwnd = ULongToHandle(static_cast<DWORD>(std::stoul(w[1], nullptr, 16)));
    }
    // Also runs for a helper that a test has already killed or told to quit.
    ~Peer() { helper.WriteLine("quit"); }
};

class Instances : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test early, so a shortened limit does not carry over
    // into the next test.
    void TearDown() override {
        Timeouts().instanceReplyMs = 5000;
        Timeouts().instanceRequestMs = 5000;
    }
};

// Filled by the window's callback and read by the test, hence the mutex.
struct Received {
    std::mutex m;
    std::vector<std::pair<WPARAM, LPARAM>> params;
};

TEST_F(Instances, ASecondProcessSendsByHandleAndGetsTheAnswer) {
    // Declared before the window and so destroyed after it, because the callback refers to it.
    Received received;
    WindowThread window([&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // Other messages are not recorded, so the count checked at the end is that of the test's
        // own sends.
        if (msg != UM_HANDOVERFILES) return 0;
        std::lock_guard<std::mutex> lock(received.m);
        received.params.emplace_back(w, l);
        return static_cast<LRESULT>(w);  // the result path carries the value back unchanged
    });
    // Plain values arrive unchanged, the mapping number -1 among them.
    const long long kValues[] = {-1, 0, 3, 0x7FFFFFFF, 0xFFFFFFFFLL, -0x7FFFFFFFFFFFFFFFLL};
    for (long long v : kValues) {
        Helper sender(PEER_HELPER, {"send", hex(window.hwnd()), std::to_string(UM_HANDOVERFILES), std::to_string(v), "0"});
        EXPECT_EQ(sender.ReadLine(), "ok " + std::to_string(v)) << v;
    }
    std::lock_guard<std::mutex> lock(received.m);
    ASSERT_EQ(received.params.size(), std::size(kValues));
    for (size_t i = 0; i < std::size(kValues); ++i) {
        EXPECT_EQ(received.params[i].first, static_cast<WPARAM>(kValues[i]));
        EXPECT_EQ(received.params[i].second, 0);
    }
}

TEST_F(Instances, SendsPostsAndWindowChecksReachAnotherInstance) {
    Peer peer;
    ASSERT_NE(peer.hwnd, nullptr);
    EXPECT_NE(SlotOfWindow(peer.hwnd), 0u);
    EXPECT_TRUE(IsWindow(peer.hwnd));
    // The peer answers with the sum of both parameters: -1 + 5 = 4.
    EXPECT_EQ(SendMessage(peer.hwnd, UM_CURSORDOWN, static_cast<WPARAM>(-1), 5), 4);
    EXPECT_EQ(peer.helper.ReadLine(), "got " + std::to_string(UM_CURSORDOWN) + " -1 5");
    EXPECT_TRUE(PostMessage(peer.hwnd, UM_RELOADAPPSETTINGS, 0, 0));
    // A post brings no answer back, so its arrival shows only in the peer's output.
    EXPECT_EQ(peer.helper.ReadLine(), "got " + std::to_string(UM_RELOADAPPSETTINGS) + " 0 0");

    // A pointer means nothing over there: such a message is not sent at all.
    char text[] = "status";
    EXPECT_EQ(SendMessage(peer.hwnd, UM_SETSTATUSTEXT, reinterpret_cast<WPARAM>(text), 0), 0);
    EXPECT_FALSE(PostMessage(peer.hwnd, UM_INSERTTEXT, reinterpret_cast<WPARAM>(text), 0));
    // An ordinary message follows the two refused ones. Since the peer reports messages in order,
    // its next line would name one of those had it got through.
    EXPECT_EQ(SendMessage(peer.hwnd, UM_CURSORUP, 1, 1), 2);
    EXPECT_EQ(peer.helper.ReadLine(), "got " + std::to_string(UM_CURSORUP) + " 1 1") << "nothing arrived before it";

    // A handle of that instance that is not a window.
    HWND dead = ULongToHandle(HandleToULong(peer.hwnd) + 1);
    EXPECT_FALSE(IsWindow(dead));
    DWORD_PTR result = 0;
    // Unlike SendMessage, this tells a failed send from an answer of 0.
    EXPECT_FALSE(SendMessageTimeout(dead, UM_CURSORUP, 1, 1, SMTO_NORMAL, 5000, &result));
}

TEST_F(Instances, ASendToAKilledOrHungInstanceFails) {
    // Kept short, since the hung peer below makes calls wait for the full limit.
    Timeouts().instanceReplyMs = 200;
    {
        Peer hung;
        ASSERT_NE(hung.hwnd, nullptr);
        // A stopped process still exists but answers nothing, which is a different case from the
        // killed one below.
        hung.helper.Kill(SIGSTOP);
        DWORD_PTR result = 0;
        // The caller allows INFINITE, yet the call is expected to end with ERROR_TIMEOUT: the
        // reply limit between instances still applies.
        EXPECT_FALSE(SendMessageTimeout(hung.hwnd, UM_CURSORDOWN, 1, 0, SMTO_NORMAL, INFINITE, &result));
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
        EXPECT_FALSE(IsWindow(hung.hwnd));
        // A stopped process cannot act on the "quit" line from ~Peer, but SIGKILL ends it all the
        // same.
        hung.helper.Kill(SIGKILL);
    }
    Peer killed;
    ASSERT_NE(killed.hwnd, nullptr);
    killed.helper.Kill(SIGKILL);
    // Waits for the process to be gone, so the checks do not race with its end.
    killed.helper.Wait();
    EXPECT_FALSE(IsWindow(killed.hwnd));
    EXPECT_EQ(SendMessage(killed.hwnd, UM_CURSORDOWN, 1, 0), 0);
    EXPECT_FALSE(PostMessage(killed.hwnd, UM_RELOADAPPSETTINGS, 0, 0));
}

TEST_F(Instances, AHandleOfAnEndedInstanceIsNotHandedOutAgain) {
    HWND first;
    {
        Peer a;
        first = a.hwnd;
        ASSERT_NE(first, nullptr);
        a.helper.WriteLine("quit");
        // The slot must be free before the next peer starts, or that one would take another slot.
        a.helper.Wait();
    }
    Peer b;
    ASSERT_NE(b.hwnd, nullptr);
    // With equal slots, the handles can differ only in their remaining bits; that difference keeps
    // an old handle from reaching the new window.
    EXPECT_EQ(SlotOfWindow(b.hwnd), SlotOfWindow(first)) << "the next instance takes the freed slot";
    EXPECT_NE(b.hwnd, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(IsWindow(b.hwnd));
}

TEST_F(Instances, MalformedAndPointerRequestsAreIgnored) {
    WindowThread window([](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT { return static_cast<LRESULT>(w + l); });
    std::string path = InstanceSocketPath(SlotOfWindow(window.hwnd()));
    ASSERT_FALSE(path.empty());
    Helper plain(PEER_HELPER, {"raw", path, hex(window.hwnd()), std::to_string(UM_CURSORDOWN)});
    // The 42 is the sum of the two parameters, computed by the callback, so this request went all
    // the way to the window and back.
    EXPECT_EQ(plain.ReadLine(), "answer 1 42");
    Helper pointer(PEER_HELPER, {"raw", path, hex(window.hwnd()), std::to_string(UM_INSERTTEXT)});
    EXPECT_EQ(pointer.ReadLine(), "refused");
    // A message number the receiver does not accept is refused like the pointer message above.
    Helper unknown(PEER_HELPER, {"raw", path, hex(window.hwnd()), std::to_string(WM_APP + 0x300)});
    EXPECT_EQ(unknown.ReadLine(), "refused");
    // After all that the window still answers.
    Helper after(PEER_HELPER, {"send", hex(window.hwnd()), std::to_string(UM_CURSORDOWN), "1", "2"});
    EXPECT_EQ(after.ReadLine(), "ok 3");
}

// Lets the test set a limit that lies a known distance above what is in use. Gives 0 if the
// directory cannot be opened.
int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
        count -= 3;  // ".", ".." and the listing's own
    }
    return count;
}

// Processor time of all threads in this process, so a listener spinning in the background is
// counted while the helpers are not.
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The monotonic clock does not jump when the system time is set, so differences are true
// durations.
double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A peer holds far more connections open, writing nothing, than the receiver has descriptors for:
// with room left above what one peer may hold, another process's send is answered meanwhile; with
// less room than that the listener runs out, and takes and drops the rest. Either way it waits idle
// (a listener that stays readable with nothing to accept would burn the processor) and answers once
// the held connections have timed out.
TEST_F(Instances, ConnectionsHeldPastTheDescriptorLimitNeitherSpinNorStopTheAnswers) {
    // Governs how long the silent connections are held, and with it how long each round measures.
    Timeouts().instanceRequestMs = 1500;
    WindowThread window([](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT { return static_cast<LRESULT>(w + l); });
    const std::string path = InstanceSocketPath(SlotOfWindow(window.hwnd()));
    ASSERT_FALSE(path.empty());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct Case {
        int room;             // descriptors left free in this process
        bool answeredWhileHeld;
    };
    for (const Case c : {Case{48, true}, Case{6, false}}) {
        SCOPED_TRACE(c.room);
        rlimit low = saved;
        // Only the soft limit is lowered; the hard limit stays, so the process may raise it again.
        // With 20 descriptors open and a room of 6 the limit becomes 26.
        low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + c.room);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        Helper holder(PEER_HELPER, {"hold", path, "300"});
        const std::vector<std::string> held = Words(holder.ReadLine());
        ASSERT_EQ(held.size(), 2u);
        EXPECT_GT(std::stoi(held[1]), c.room) << "more connections than the receiver has descriptors";
        // Both clocks start once the connections are in place, so the cost of setting them up is
        // left out.
        const double cpu = ProcessSeconds();
        const double wall = WallSeconds();
        // In the case with little room no answer is expected while the connections are held, so
        // none is asked for.
        if (c.answeredWhileHeld) {
            Helper sender(PEER_HELPER, {"send", hex(window.hwnd()), std::to_string(UM_CURSORDOWN), "1", "2"});
            EXPECT_EQ(sender.ReadLine(), "ok 3");
        }
        // Blocks until the holder reports its connections gone, so the measured span covers the
        // whole wait.
        EXPECT_EQ(holder.ReadLine(), "dropped");
        const double busy = ProcessSeconds() - cpu;
        const double span = WallSeconds() - wall;
        // Over a span of 1.5 s this allows 0.425 s of processor time; a thread spinning throughout
        // would use about 1.5 s.
        EXPECT_LT(busy, 0.25 * span + 0.05) << busy << " s of processor time in " << span << " s";
        Helper after(PEER_HELPER, {"send", hex(window.hwnd()), std::to_string(UM_CURSORDOWN), "1", "2"});
        EXPECT_EQ(after.ReadLine(), "ok 3");
        // Restored in each round, before the next one counts descriptors and sets its own limit.
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
}

TEST_F(Instances, AProcessOfAnotherUserIsRefusedByThePeerCheck) {
    // Only root can start a helper under another user id, so other users skip the test.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a helper as another user (nobody, 65534); running as uid " << geteuid();
    }
    WindowThread window([](HWND, UINT, WPARAM w, LPARAM l) -> LRESULT { return static_cast<LRESULT>(w + l); });
    std::string path = InstanceSocketPath(SlotOfWindow(window.hwnd()));
    ASSERT_FALSE(path.empty());
    // Open the way to the socket, so that only the receiver's own check stands between.
    std::string runtime = testsupport::RuntimeBase();
    // Mode 0711 lets others pass through a directory without listing it. Each directory changed
    // here lies on the way to the socket, and connecting also needs write permission on the socket
    // itself.
    ASSERT_EQ(chmod(testsupport::TestRoot().c_str(), 0711), 0);
    ASSERT_EQ(chmod(runtime.c_str(), 0711), 0);
    ASSERT_EQ(chmod((runtime + "/zuka").c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    Helper stranger(PEER_HELPER, {"raw", path, hex(window.hwnd()), std::to_string(UM_CURSORDOWN), "drop"});
    std::string answer = stranger.ReadLine();
    // The control: the same request under the same modes, but from this user. Its answer shows
    // that the refusal above depends on who asks.
    Helper same(PEER_HELPER, {"raw", path, hex(window.hwnd()), std::to_string(UM_CURSORDOWN)});
    std::string sameAnswer = same.ReadLine();
    // The modes go back before the results are checked; both answers are already stored in
    // variables.
    chmod(path.c_str(), 0700);
    chmod((runtime + "/zuka").c_str(), 0700);
    chmod(runtime.c_str(), 0700);
    chmod(testsupport::TestRoot().c_str(), 0700);
    EXPECT_EQ(answer, "refused") << "the stranger reached the socket but got no answer";
    EXPECT_EQ(sameAnswer, "answer 1 42");
}

}  // namespace
