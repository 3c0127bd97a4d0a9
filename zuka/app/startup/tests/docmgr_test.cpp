// The document manager against real processes: the frame registered at start and its subkey's name,
// a killed instance's subkey dropped while a later live one stays listed, the owner of a file found
// in this instance and in another one past an instance that is stopped, the lock held by a helper past
// the wait, an instance waiting for the lock answering a send, and the end of every instance.
//
// The helpers are this test program run again in a mode of its own (DocMgrChild), in the folders the
// parent names. A helper reports "<pid> <window>" on a pipe and ends when its window gets WM_CLOSE.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "platform/base/window.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"

using namespace apptest;

namespace {

constexpr const char* kChildMode = "DOCMGR_CHILD";    // window, stopped, lock, send, app
constexpr const char* kChildHome = "DOCMGR_HOME";     // the configuration folder to use
constexpr const char* kChildRun = "DOCMGR_RUN";       // XDG_RUNTIME_DIR to use
constexpr const char* kChildReport = "DOCMGR_REPORT"; // the pipe of the "<pid> <window>" line
constexpr const char* kChildOwns = "DOCMGR_OWNS";     // the path the helper's window has open
constexpr const char* kChildTarget = "DOCMGR_TARGET"; // the window the sender asks
constexpr const char* kChildFile = "DOCMGR_FILE";     // the application's document
constexpr const char* kChildExpect = "DOCMGR_EXPECT"; // windows listed before 33098 is given

constexpr const char* kLockFailed =
    "\x95\xb6\x8f\x91\x8a\xc7\x97\x9d\x82\x63\x82\x61\x82\xcc\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e\xb8\x94\x73"
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* 文書管理ＤＢのロックに失敗しました。 */;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string Hex(HWND window) { return DocMgrSubkeyName(window); }

// What the receiving frame does with a query, as a stand-in: the record is read within the mapping's
// size, and it must be exactly the full path and its NUL.
LRESULT AnswerQuery(const std::string& owns) {
    HANDLE mapping = OpenFileMapping(FILE_MAP_READ, FALSE, CDocumentManagerDb::kQueryMappingName);
    if (!mapping) return 0;
    const SIZE_T size = GetMappingSize(mapping);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    const bool same = view && size == owns.size() + 1 && std::memcmp(view, owns.c_str(), size) == 0;
    if (view) UnmapViewOfFile(view);
    CloseHandle(mapping);
    return same ? 1 : 0;
}

// The subkey names of the list, in key order.
std::vector<std::string> Subkeys() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, CDocumentManagerDb::kKeyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    char name[64];
    for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
    RegCloseKey(key);
    return names;
}

bool Listed(const std::vector<std::string>& names, HWND window) {
    return std::find(names.begin(), names.end(), Hex(window)) != names.end();
}

std::vector<DWORD> ListWindows() {
    std::vector<DWORD> windows;
    g_docManager.DocMgrListWindows(windows);
    return windows;
}

bool Contains(const std::vector<DWORD>& windows, HWND window) {
    return std::find(windows.begin(), windows.end(), HandleToULong(window)) != windows.end();
}

// ---- Helper processes ------------------------------------------------------------------------------

// A helper run on a thread of its own; its report line is read from a pipe that the test made.
class HelperRun {
public:
    HelperRun(const std::string& mode, const std::vector<std::string>& more, const std::string& home,
              const std::string& run, std::vector<std::string> env = EnvironmentWithout({})) {
        static int serial = 0;
        m_report = TestFolder("reports") + "/report-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        mkfifo(m_report.c_str(), 0600);
        // Open before the helper starts, so that its open for writing never waits.
        m_fd = open(m_report.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        env.push_back(std::string(kChildMode) + "=" + mode);
        env.push_back(std::string(kChildHome) + "=" + home);
        env.push_back(std::string(kChildRun) + "=" + run);
        env.push_back(std::string(kChildReport) + "=" + m_report);
        for (const std::string& e : more) env.push_back(e);
        m_result = std::async(std::launch::async, [env] {
            return RunProcess({SelfPath(), "--gtest_filter=DocMgrChild.RunsAsAHelper"}, env);
        });
    }
    ~HelperRun() {
        if (m_result.valid()) {
            if (pid > 0) kill(pid, SIGKILL);
            m_result.wait();
        }
        if (m_fd >= 0) close(m_fd);
        unlink(m_report.c_str());
    }
    // The helper's report; false when it ended or did not report within the safety net.
    bool ReadReport() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            if (m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) break;
            pollfd fd{m_fd, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n > 0) line.append(buffer, static_cast<size_t>(n));
        }
        unsigned long w = 0;
        long p = 0;
        if (std::sscanf(line.c_str(), "%ld %lx", &p, &w) != 2) return false;
        pid = static_cast<pid_t>(p);
        window = ULongToHandle(static_cast<DWORD>(w));
        return true;
    }
    ProcessResult Wait() {
        ProcessResult r = m_result.get();
        pid = 0;
        return r;
    }

    pid_t pid = 0;
    HWND window = nullptr;

private:
    std::string m_report;
    int m_fd = -1;
    std::future<ProcessResult> m_result;
};

void Report(HWND window) {
    const int fd = open(Env(kChildReport).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string line = std::to_string(getpid()) + " " + Hex(window) + "\n";
    if (write(fd, line.data(), line.size()) < 0) {
    }
    close(fd);
}

// A window that answers queries for its path and ends the helper on WM_CLOSE.
int RunWindowHelper(const std::string& mode) {
    const std::string owns = Env(kChildOwns);
    bool done = false;
    HWND window = CreateWindowHandle([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == UM_QUERYFILEOPEN) return AnswerQuery(owns);
        if (message == WM_CLOSE) done = true;
        return 0;
    });
    if (!window) return 3;
    HANDLE held = nullptr;
    if (mode == "lock") {
        held = CreateMutex(nullptr, FALSE, CDocumentManagerDb::kMutexName);
        if (!held || WaitForSingleObject(held, INFINITE) == WAIT_FAILED) return 4;
    } else {
        g_docManager.DocMgrRegister(window);
    }
    Report(window);
    if (mode == "stopped") raise(SIGSTOP);
    while (!done) {
        WaitMessage();
        PumpMessages();
    }
    if (held) {
        ReleaseMutex(held);
        CloseHandle(held);
    } else {
        g_docManager.DocMgrUnregister(window);
    }
    DestroyWindowHandle(window);
    return 0;
}

// What the parent reads of an application helper: its message boxes and documents, a line each.
void PrintRun(const CScriptedHooks& hooks) {
    for (const CScriptedHooks::MessageBoxCall& box : hooks.MessageBoxes()) std::printf("BOX:%s\n", box.text.c_str());
    for (CZukaDoc* doc : theApp.Documents()) std::printf("doc: %s\n", doc->GetPathName().c_str());
    std::fflush(stdout);
}

// The application with one modified document; with an expected count it gives 33098 once that many
// windows are listed. Every message box is answered No and printed.
int RunAppHelper() {
    CScriptedHooks hooks;
    for (int i = 0; i < 8; ++i) hooks.AnswerMessageBox(IDNO);
    const std::string file = Env(kChildFile);
    if (!StartApp({file})) return 5;
    CZukaDoc* doc = theApp.FindDocument(file.c_str());
    if (!doc) {
        PrintRun(hooks);
        return 6;
    }
    doc->SetModifiedFlag(TRUE);
    Report(Frame()->GetSafeHwnd());
    if (const int expect = std::atoi(Env(kChildExpect).c_str()); expect > 0) {
        // The others may still be starting (a sanitised build starts slowly): a long safety net.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (ListWindows().size() != static_cast<size_t>(expect)) {
            if (std::chrono::steady_clock::now() > deadline) return 7;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        PostMessage(Frame()->GetSafeHwnd(), WM_COMMAND, CZukaApp::kIdExitAllInstances, 0);
    }
    const int code = theApp.Run();
    PrintRun(hooks);
    return code;
}

}  // namespace

// Runs only as a helper process of the tests below.
TEST(DocMgrChild, RunsAsAHelper) {
    const std::string mode = Env(kChildMode);
    if (mode.empty()) GTEST_SKIP() << "the helper process of the document-manager tests";
    // The parent's folders replace the test environment's, which the helper's end leaves behind.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(Env("ZUKA_HOME")).parent_path(), ec);
    setenv("ZUKA_HOME", Env(kChildHome).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Env(kChildRun).c_str(), 1);
    int code = 2;
    if (mode == "window" || mode == "stopped" || mode == "lock") {
        code = RunWindowHelper(mode);
    } else if (mode == "send") {
        DWORD_PTR answer = 0;
        const HWND target = ULongToHandle(static_cast<DWORD>(std::strtoul(Env(kChildTarget).c_str(), nullptr, 16)));
        code = SendMessageTimeout(target, UM_QUERYFILEOPEN, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) ? 0 : 1;
    } else if (mode == "app") {
        code = RunAppHelper();
    }
    _exit(code);
}

// ---- The tests, beside a running application -----------------------------------------------------

class DocMgrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartApp({})); }
    static void TearDownTestSuite() { StopApp(); }

    void TearDown() override {
        g_docManager.m_lockWaitMs = CDocumentManagerDb::kLockWaitMs;
        Timeouts().instanceReplyMs = 5000;
    }

    static HWND FrameWindow() { return Frame()->GetSafeHwnd(); }
    // A helper beside this application: its folders are this test program's.
    static std::unique_ptr<HelperRun> Helper(const std::string& mode, const std::vector<std::string>& more = {}) {
        return std::make_unique<HelperRun>(mode, more, Env("ZUKA_HOME"), Env("XDG_RUNTIME_DIR"));
    }
};

TEST_F(DocMgrTest, SubkeysAreNamedByTheHandleInEightLowerCaseHexDigits) {
    // The frame joins the list at the first listing, if the first idle has not listed it already.
    ASSERT_TRUE(Contains(ListWindows(), FrameWindow()));
    ASSERT_TRUE(Listed(Subkeys(), FrameWindow())) << Hex(FrameWindow());
    const struct {
        DWORD handle;
        const char* name;
    } cases[] = {{0x1, "00000001"}, {0x0100000a, "0100000a"}, {0xabcdef12, "abcdef12"}, {0x00ffffff, "00ffffff"}};
    for (const auto& c : cases) {
        g_docManager.DocMgrRegister(ULongToHandle(c.handle));
        const std::vector<std::string> names = Subkeys();
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
        g_docManager.DocMgrUnregister(ULongToHandle(c.handle));
        EXPECT_FALSE(Listed(Subkeys(), ULongToHandle(c.handle))) << c.name;
    }
    EXPECT_TRUE(Listed(Subkeys(), FrameWindow()));
}

// The start lists its window only after its first paint: until then no subkey is written, its own
// queries ask it all the same, and leaving unlisted writes nothing.
TEST_F(DocMgrTest, AWindowListedLaterIsAskedMeanwhileAndListedByTheFirstListing) {
    ASSERT_TRUE(Contains(ListWindows(), FrameWindow()));
    const std::string here = TestFolder("later") + "/here.txt";
    HWND mine = CreateWindowHandle([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        return message == UM_QUERYFILEOPEN ? AnswerQuery(here) : 0;
    });
    ASSERT_NE(mine, nullptr);
    g_docManager.DocMgrRegisterLater(mine);
    EXPECT_FALSE(Listed(Subkeys(), mine));
    g_docManager.DocMgrUnregister(mine);
    EXPECT_FALSE(Contains(ListWindows(), mine)) << "a window that left is not listed later";

    g_docManager.DocMgrRegisterLater(mine);
    EXPECT_EQ(g_docManager.DocMgrFindOwner(here.c_str()), mine);
    EXPECT_FALSE(Listed(Subkeys(), mine));
    const std::vector<DWORD> windows = ListWindows();
    EXPECT_TRUE(Contains(windows, mine));
    EXPECT_TRUE(Contains(windows, FrameWindow()));
    EXPECT_TRUE(Listed(Subkeys(), mine));
    g_docManager.DocMgrUnregister(mine);
    EXPECT_FALSE(Listed(Subkeys(), mine));
    DestroyWindowHandle(mine);
}

TEST_F(DocMgrTest, AKilledInstancesSubkeyGoesAtTheNextListingAndALaterLiveOneStays) {
    auto killed = Helper("window");
    ASSERT_TRUE(killed->ReadReport());
    auto live = Helper("window");
    ASSERT_TRUE(live->ReadReport());
    // The dead subkeys come before the live one in key order: two made-up handles side by side, then
    // the killed instance's.
    ASSERT_LT(HandleToULong(killed->window), HandleToULong(live->window));
    for (DWORD fake : {0x00000001u, 0x00000002u}) g_docManager.DocMgrRegister(ULongToHandle(fake));
    kill(killed->pid, SIGKILL);
    EXPECT_EQ(killed->Wait().signal, SIGKILL);
    ASSERT_TRUE(Listed(Subkeys(), killed->window));

    const std::vector<DWORD> windows = ListWindows();
    EXPECT_TRUE(Contains(windows, FrameWindow()));
    EXPECT_TRUE(Contains(windows, live->window));
    EXPECT_FALSE(Contains(windows, killed->window));
    const std::vector<std::string> names = Subkeys();
    EXPECT_FALSE(Listed(names, killed->window));
    EXPECT_FALSE(Listed(names, ULongToHandle(1)));
    EXPECT_FALSE(Listed(names, ULongToHandle(2)));
    EXPECT_TRUE(Listed(names, live->window));
    EXPECT_TRUE(Listed(names, FrameWindow()));

    // The live helper leaves the list itself when it ends.
    ASSERT_TRUE(PostMessage(live->window, WM_CLOSE, 0, 0));
    EXPECT_EQ(live->Wait().status, 0);
    EXPECT_FALSE(Listed(Subkeys(), live->window));
}

TEST_F(DocMgrTest, TheOwnerIsFoundHereOrPastAStoppedInstanceWhichKeepsItsSubkey) {
    const std::string folder = TestFolder("owner");
    const std::string there = folder + "/there.txt";
    const std::string here = folder + "/here.txt";
    Timeouts().instanceReplyMs = 300;
    // This instance's own window says it has `here` open.
    HWND mine = CreateWindowHandle([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        return message == UM_QUERYFILEOPEN ? AnswerQuery(here) : 0;
    });
    ASSERT_NE(mine, nullptr);
    g_docManager.DocMgrRegister(mine);
    auto stopped = Helper("stopped", {std::string(kChildOwns) + "=" + there});
    ASSERT_TRUE(stopped->ReadReport());
    auto owner = Helper("window", {std::string(kChildOwns) + "=" + there});
    ASSERT_TRUE(owner->ReadReport());
    ASSERT_LT(HandleToULong(stopped->window), HandleToULong(owner->window));

    EXPECT_EQ(g_docManager.DocMgrFindOwner(here.c_str()), mine);
    // The frame itself answers for what this application has open.
    const std::string opened = folder + "/opened here.txt";
    WriteFile(opened, "x\r\n");
    CZukaDoc* doc = theApp.OpenDocumentFile(opened.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(g_docManager.DocMgrFindOwner(opened.c_str()), FrameWindow());
    doc->OnCloseDocument();
    EXPECT_EQ(theApp.DocMgrFindOwner(there.c_str()), owner->window);
    EXPECT_EQ(g_docManager.DocMgrFindOwner((folder + "/nobody.txt").c_str()), nullptr);
    // A relative name is asked for by its full path.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    EXPECT_EQ(g_docManager.DocMgrFindOwner("there.txt"), owner->window);
    std::filesystem::current_path(previous);
    // The query's mapping is gone afterwards.
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, FALSE, CDocumentManagerDb::kQueryMappingName), nullptr);

    // The stopped instance answers nothing: it is neither the owner nor listed, and keeps its subkey.
    EXPECT_FALSE(Contains(ListWindows(), stopped->window));
    EXPECT_TRUE(Listed(Subkeys(), stopped->window));
    // Once it is gone for good, its subkey goes too.
    kill(stopped->pid, SIGKILL);
    stopped->Wait();
    EXPECT_EQ(g_docManager.DocMgrFindOwner((folder + "/nobody.txt").c_str()), nullptr);
    EXPECT_FALSE(Listed(Subkeys(), stopped->window));

    ASSERT_TRUE(PostMessage(owner->window, WM_CLOSE, 0, 0));
    EXPECT_EQ(owner->Wait().status, 0);
    g_docManager.DocMgrUnregister(mine);
    DestroyWindowHandle(mine);
}

TEST_F(DocMgrTest, ALockHeldPastTheWaitGivesTheMessageAndTheOperationDoesNothing) {
    auto holder = Helper("lock");
    ASSERT_TRUE(holder->ReadReport());
    g_docManager.m_lockWaitMs = 200;
    const HWND fake = ULongToHandle(0x00000003);
    {
        CScriptedHooks hooks;
        g_docManager.DocMgrRegister(fake);
        EXPECT_TRUE(ListWindows().empty());
        EXPECT_EQ(g_docManager.DocMgrFindOwner("/tmp/any.txt"), nullptr);
        g_docManager.DocMgrUnregister(FrameWindow());
        const std::vector<CScriptedHooks::MessageBoxCall> boxes = hooks.MessageBoxes();
        ASSERT_EQ(boxes.size(), 4u);
        for (const CScriptedHooks::MessageBoxCall& box : boxes) {
            EXPECT_EQ(box.text, kLockFailed);
            EXPECT_EQ(box.type & 0xF, static_cast<UINT>(MB_OK));
        }
    }
    const std::vector<std::string> names = Subkeys();
    EXPECT_FALSE(Listed(names, fake));
    EXPECT_TRUE(Listed(names, FrameWindow()));
    ASSERT_TRUE(PostMessage(holder->window, WM_CLOSE, 0, 0));
    EXPECT_EQ(holder->Wait().status, 0);
    // Free again: the list works as before.
    CScriptedHooks hooks;
    EXPECT_TRUE(Contains(ListWindows(), FrameWindow()));
    EXPECT_TRUE(hooks.MessageBoxes().empty());
}

TEST_F(DocMgrTest, AnInstanceWaitingForTheLockAnswersTheSendsAddressedToIt) {
    auto holder = Helper("lock");
    ASSERT_TRUE(holder->ReadReport());
    // While this instance waits, another asks it; the lock is let go only after that answer came (an
    // unanswered send fails after its five seconds, and the sender says so).
    std::vector<std::string> env = EnvironmentWithout({});
    env.push_back(std::string(kChildMode) + "=send");
    env.push_back(std::string(kChildHome) + "=" + Env("ZUKA_HOME"));
    env.push_back(std::string(kChildRun) + "=" + Env("XDG_RUNTIME_DIR"));
    env.push_back(std::string(kChildTarget) + "=" + Hex(FrameWindow()));
    const HWND holderWindow = holder->window;
    auto asker = std::async(std::launch::async, [env, holderWindow] {
        const ProcessResult r = RunProcess({SelfPath(), "--gtest_filter=DocMgrChild.RunsAsAHelper"}, env);
        PostMessage(holderWindow, WM_CLOSE, 0, 0);
        return r;
    });
    CScriptedHooks hooks;
    g_docManager.m_lockWaitMs = 60000;  // only a safety net: the asker's start takes a while
    const std::vector<DWORD> windows = ListWindows();
    EXPECT_EQ(asker.get().status, 0);
    EXPECT_TRUE(Contains(windows, FrameWindow()));
    EXPECT_TRUE(hooks.MessageBoxes().empty());
    EXPECT_EQ(holder->Wait().status, 0);
}

// ---- The end of every instance, in folders of its own ---------------------------------------------

TEST(DocMgrExitAll, EveryInstanceEndsWithItsOwnSavePrompt) {
    ProgramRun run;
    ASSERT_FALSE(run.Root().empty());
    const std::string files = run.Root() + "/files";
    std::filesystem::create_directories(files);
    const char* names[] = {"first.txt", "second.txt", "third.txt"};
    for (const char* name : names) WriteFile(files + "/" + name, std::string(name) + "\n");
    // The first two have their documents modified before the third starts; the third gives the
    // command once all three are listed.
    std::vector<std::unique_ptr<HelperRun>> apps;
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> more{std::string(kChildFile) + "=" + files + "/" + names[i]};
        if (i == 2) more.push_back(std::string(kChildExpect) + "=3");
        apps.push_back(std::make_unique<HelperRun>("app", more, run.Home(), run.Root() + "/run", run.Environment(true)));
        if (i < 2) {
            ASSERT_TRUE(apps.back()->ReadReport()) << names[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        const ProcessResult r = apps[i]->Wait();
        EXPECT_EQ(r.status, 0) << names[i] << "\n" << r.output;
        std::vector<std::string> boxes;
        for (std::size_t at = 0; (at = r.output.find("BOX:", at)) != std::string::npos; at += 4)
            boxes.push_back(r.output.substr(at + 4, r.output.find('\n', at) - at - 4));
        // One question, about its own document (answered No, so the file stays as it was).
        ASSERT_EQ(boxes.size(), 1u) << names[i] << "\n" << r.output;
        EXPECT_EQ(boxes[0].rfind(names[i], 0), 0u) << boxes[0];
        EXPECT_EQ(ReadFile(files + "/" + names[i]), std::string(names[i]) + "\n");
    }
}
