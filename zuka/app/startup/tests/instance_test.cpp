// Single instance and the hand-over between instances. The records are checked as a table of bytes;
// the rest runs real instances: this test program's own application (started with "-mi", so that
// it is primary only when a test makes it so) and copies of the application started as processes by
// the driver beside this test, all sharing the test's configuration and runtime folders.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/instance.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/window.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/input/input_hold.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/deferred_paint.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/app/startup/handover_record.h"
#include "zuka/app/startup/instance.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

extern char** environ;

namespace {

using apptest::Pump;
using apptest::PumpUntil;

// ---- The records ------------------------------------------------------------------------------------

std::string Flags(DWORD flags) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((flags >> (8 * i)) & 0xFF);
    return out;
}

const std::string kCommand = "s/a/b/";

struct RecordCase {
    const char* name;
    std::string bytes;                  // as the writer makes it (or as a reader may meet it)
    std::string written;                // what a writer must make; empty: the bytes are only read
    std::vector<std::string> paths;
    bool hasCommand;
    std::string command;
};

std::vector<RecordCase> RecordCases() {
    const std::string hyo = "/tmp/\x95\x5c.txt";  // 表, trail byte 0x5C
    std::vector<RecordCase> cases = {
        {"start-up form with line 12, a command and one file",
         WriteStartupHandOver(0x40, {"/home/u/a.txt"}, 12, &kCommand),
         Flags(0x40) + "\"/home/u/a.txt\" +12L +s/a/b/" + std::string(1, '\0'), {"/home/u/a.txt"}, true,
         "12L +s/a/b/"},
        {"start-up form, no line and no command", WriteStartupHandOver(0x4, {"/a", "/b"}, 0, nullptr),
         Flags(0x4) + "\"/a\" \"/b\" " + std::string(1, '\0'), {"/a", "/b"}, false, ""},
        {"HandOverFile's form with a line", WriteFileHandOver("/x/y.c", 40),
         Flags(0) + "\"/x/y.c\" +40" + std::string(1, '\0'), {"/x/y.c"}, true, "40"},
        {"HandOverFile's form without a line", WriteFileHandOver("/x/y.c", 0),
         Flags(0) + "\"/x/y.c\"" + std::string(1, '\0'), {"/x/y.c"}, false, ""},
        {"several paths", WriteStartupHandOver(0, {"/1", "/2 two", "/3"}, 0, nullptr), "", {"/1", "/2 two", "/3"},
         false, ""},
        {"a missing closing quote ends the list", Flags(0) + "\"/a\" \"/b +5" + std::string(1, '\0'), "", {"/a"},
         false, ""},
        {"a quote, a plus, blanks and a command in a name",
         WriteStartupHandOver(0, {"/d/a\" +:!touch INJECTED \"b.txt"}, 0, nullptr),
         Flags(0) + "\"/d/a\"\" +:!touch INJECTED \"\"b.txt\" " + std::string(1, '\0'),
         {"/d/a\" +:!touch INJECTED \"b.txt"}, false, ""},
        {"names that look like options and commands", WriteStartupHandOver(0, {"/d/+5", "/d/-cmd=x"}, 3, nullptr),
         Flags(0) + "\"/d/+5\" \"/d/-cmd=x\" +3L " + std::string(1, '\0'), {"/d/+5", "/d/-cmd=x"}, true, "3L "},
        {"a Shift-JIS name with trail byte 0x5C, byte for byte", WriteFileHandOver(hyo, 0),
         Flags(0) + "\"" + hyo + "\"" + std::string(1, '\0'), {hyo}, false, ""},
        {"a name ending in a quote, then the line", WriteFileHandOver("/q\"", 2),
         Flags(0) + "\"/q\"\"\" +2" + std::string(1, '\0'), {"/q\""}, true, "2"},
    };
    // A record without its NUL, followed in memory by bytes that are not part of it.
    RecordCase noNul{"no NUL: bounded by the record's size", Flags(0) + "\"/a\" +x", "", {"/a"}, true, "x"};
    cases.push_back(noNul);
    return cases;
}

TEST(HandOverRecords, WritersAndReaderAsATable) {
    for (const RecordCase& c : RecordCases()) {
        SCOPED_TRACE(c.name);
        if (!c.written.empty()) {
            EXPECT_EQ(c.bytes, c.written);
        }
        // Whatever follows the record in memory is never read.
        const std::string memory = c.bytes + "\"/beyond\" +beyond";
        HandOverRecord record;
        ASSERT_TRUE(ReadHandOverRecord(memory.data(), c.bytes.size(), record));
        EXPECT_EQ(record.paths, c.paths);
        EXPECT_EQ(record.hasCommand, c.hasCommand);
        EXPECT_EQ(record.command, c.command);
    }
    HandOverRecord record;
    EXPECT_FALSE(ReadHandOverRecord("\x40\0\0", 3, record)) << "no room for the flags word";
    std::string path;
    const std::string query = WriteFileOpenQuery("/p/q");
    EXPECT_EQ(query, std::string("/p/q", 5));
    EXPECT_TRUE(ReadFileOpenQuery((query + "zz").data(), query.size(), path));
    EXPECT_EQ(path, "/p/q");
    EXPECT_TRUE(ReadFileOpenQuery("/p/qzz", 4, path)) << "without its NUL, up to the size";
    EXPECT_EQ(path, "/p/q");
}

// ---- Processes ------------------------------------------------------------------------------------

// A copy of the application (or another driver mode) started as a process, its output in a file.
// Waiting for it pumps this test's own application, which other instances may be asking.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        static int serial = 0;
        m_folder = apptest::TestFolder("children");
        m_output = m_folder + "/out-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        m_report = m_output + ".report";
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ZUKA_DRIVER_", 12) != 0) all.push_back(*e);
        all.push_back("ZUKA_DRIVER_REPORT=" + m_report);
        all.push_back("QT_QPA_PLATFORM=offscreen");
        for (const std::string& e : env) all.push_back(e);
        std::vector<std::string> argv{INSTANCE_DRIVER};
        argv.insert(argv.end(), args.begin(), args.end());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> a, e;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const std::string& s : all) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        if (posix_spawn(&m_pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
        }
    }
    bool Done() {
        if (m_done || m_pid <= 0) return true;
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_done = true;
        return m_done;
    }
    bool WaitDone() { return PumpUntil([this] { return Done(); }); }
    // The exit code; -1 for one killed by a signal.
    int ExitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    std::string Output() const { return apptest::ReadFile(m_output); }
    bool Started() const { return Output().find("started\n") != std::string::npos; }
    bool WaitStarted() { return PumpUntil([this] { return Started() || Done(); }) && Started(); }
    void Signal(int signal) { kill(m_pid, signal); }
    // What the instance has, written when it is asked to end.
    std::map<std::string, std::string> Report();
    std::vector<std::string> DocLines();
    pid_t pid() const { return m_pid; }
    const std::string& ReportPath() const { return m_report; }

private:
    std::string m_folder, m_output, m_report;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_done = false;
    std::string m_reportText;
    bool m_reported = false;

    void Ended() {
        if (m_reported) return;
        m_reported = true;
        if (!Done()) Signal(SIGTERM);
        WaitDone();
        m_reportText = apptest::ReadFile(m_report);
    }
};

std::map<std::string, std::string> Child::Report() {
    Ended();
    std::map<std::string, std::string> values;
    std::istringstream in(m_reportText);
    for (std::string line; std::getline(in, line);) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos && line.compare(0, 4, "doc ") != 0) values[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return values;
}

// "<read-only> <cursor line> <path>" of each document.
std::vector<std::string> Child::DocLines() {
    Ended();
    std::vector<std::string> docs;
    std::istringstream in(m_reportText);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 4, "doc ") == 0) docs.push_back(line.substr(4));
    return docs;
}

std::string Hex(HWND hwnd) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", HandleToULong(hwnd));
    return text;
}

// UM_QUERYFILEOPEN from this process, as another instance asks.
int QueryOpen(HWND window, const std::string& path) {
    const std::string record = WriteFileOpenQuery(path);
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(record.size()), kHandOverMappingName);
    if (!mapping) return -1;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    std::memcpy(view, record.data(), record.size());
    UnmapViewOfFile(view);
    DWORD_PTR result = 0;
    const BOOL sent = SendMessageTimeout(window, UM_QUERYFILEOPEN, 0, 0, SMTO_NORMAL, 5000, &result);
    CloseHandle(mapping);
    return sent ? static_cast<int>(result) : -1;
}

HWND OwnFrame() { return apptest::Frame()->GetSafeHwnd(); }

class Instances : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(apptest::StartApp({"-mi"})); }
    static void TearDownTestSuite() { apptest::StopApp(); }
    void SetUp() override {
        // Every test starts with no primary: nothing published, this application not holding the role.
        theApp.ClearOption(kAppOptionSingleInstance);
        theApp.UpdateInstanceMutex();
        WriteMainFrameHandle(nullptr);
        m_folder = apptest::TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        Timeouts().instanceReplyMs = 5000;
        theApp.m_newInstanceProgram.clear();
        unsetenv("ZUKA_DRIVER_REPORT");
    }
    // A file of the test's folder with a few lines.
    std::string File(const std::string& name) {
        const std::string path = m_folder + "/" + name;
        apptest::WriteFile(path, "one\ntwo\nthree\nfour\nfive\nsix\n");
        return path;
    }
    // Waits until a primary has published its window; the handle.
    static HWND WaitPublished(HWND other = nullptr) {
        HWND published = nullptr;
        PumpUntil([&] {
            published = ReadMainFrameHandle();
            return published && published != other;
        });
        return published;
    }
    bool OpenHere(const std::string& path) { return theApp.FindDocument(path.c_str()) != nullptr; }
    std::string m_folder;
};

// ---- The tests --------------------------------------------------------------------------------------

TEST_F(Instances, ASecondCopyHandsItsFilesLineAndCommandToThePrimaryAndEnds) {
    const std::string x = File("x.txt"), y = File("y.txt"), other = File("other.txt");
    Child first({"-si", "-igrf"});
    ASSERT_TRUE(first.WaitStarted()) << first.Output();
    const HWND primary = WaitPublished();
    ASSERT_NE(primary, nullptr);
    Child second({"-si", "-ro", "-line=12", x, y, "-cmd=s/one/1/"});
    ASSERT_TRUE(second.WaitDone());
    EXPECT_EQ(second.ExitCode(), 0) << second.Output();
    EXPECT_FALSE(second.Started()) << "the second copy made no window";
    // A third process asks as another instance asks.
    for (const std::string& path : {x, y}) {
        Child query({"query", Hex(primary), path});
        ASSERT_TRUE(query.WaitDone());
        EXPECT_EQ(query.Output(), "answer 1\n") << path;
    }
    Child query({"query", Hex(primary), other});
    ASSERT_TRUE(query.WaitDone());
    EXPECT_EQ(query.Output(), "answer 0\n");
    const std::vector<std::string> docs = first.DocLines();
    EXPECT_EQ(first.Report()["command"], "12L +s/one/1/");
    EXPECT_EQ(first.Report()["primary"], "1");
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].substr(0, 2), "1 ") << "read-only: " << docs[0];
    EXPECT_EQ(docs[1].substr(0, 2), "1 ") << "read-only: " << docs[1];
    EXPECT_NE(docs[0].find(x), std::string::npos);
    EXPECT_NE(docs[1].find(y), std::string::npos);
}

TEST_F(Instances, WithTheSettingOnThisInstanceTakesTheRoleAndACopyWithoutFilesAsksForANewDocument) {
    theApp.SetOption(kAppOptionSingleInstance);
    theApp.UpdateInstanceMutex();
    ASSERT_NE(theApp.m_hInstanceMutex, nullptr);
    EXPECT_EQ(ReadMainFrameHandle(), OwnFrame()) << "the handle is rewritten";
    const std::size_t before = theApp.Documents().size();
    Child copy({"-si", "-grep"});
    // This test is the loop: the commands that reach the frame are seen before they run. The hold
    // keeps the message loop from dispatching them first; PeekMessage still serves the copy's sends.
    bool grep = false;
    {
        CInputHold hold;
        PumpUntil([&] {
            MSG msg;
            while (PeekMessage(&msg, OwnFrame(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
                if (msg.wParam == kIdGrepDialog)
                    grep = true;
                else
                    DispatchMessage(&msg);
            }
            WaitMessageTimeout(50);
            return copy.Done() && grep;
        });
    }
    EXPECT_TRUE(grep) << "33005 posted for -grep";
    EXPECT_EQ(copy.ExitCode(), 0) << copy.Output();
    EXPECT_EQ(theApp.Documents().size(), before + 1) << "57600 made a new document here";
    // The setting turned off: the next copy becomes primary.
    theApp.ClearOption(kAppOptionSingleInstance);
    theApp.UpdateInstanceMutex();
    EXPECT_EQ(theApp.m_hInstanceMutex, nullptr);
    Child next({"-si", "-igrf"});
    ASSERT_TRUE(next.WaitStarted()) << next.Output();
    EXPECT_NE(WaitPublished(OwnFrame()), OwnFrame());
    EXPECT_EQ(next.Report()["primary"], "1");
}

TEST_F(Instances, FourCopiesStartedTogetherMakeOnePrimaryWithAllFourFiles) {
    std::vector<std::string> files;
    std::vector<std::unique_ptr<Child>> copies;
    for (int i = 0; i < 4; ++i) files.push_back(File("four" + std::to_string(i) + ".txt"));
    // The pause lets every copy wait for however long the primary's start takes.
    for (const std::string& file : files)
        copies.push_back(std::make_unique<Child>(std::vector<std::string>{"-si", "-igrf", file},
                                                 std::vector<std::string>{"ZUKA_DRIVER_PAUSE_MS=3000"}));
    auto ended = [&] {
        int n = 0;
        for (auto& c : copies) n += c->Done() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return ended() == 3; }));
    Child* primary = nullptr;
    for (auto& c : copies) {
        if (!c->Done())
            primary = c.get();
        else
            EXPECT_EQ(c->ExitCode(), 0) << c->Output();
    }
    ASSERT_NE(primary, nullptr);
    const HWND window = WaitPublished();
    for (const std::string& file : files) EXPECT_TRUE(PumpUntil([&] { return QueryOpen(window, file) == 1; })) << file;
    EXPECT_EQ(primary->Report()["primary"], "1");
    EXPECT_EQ(primary->DocLines().size(), 4u);
}

TEST_F(Instances, APrimaryKilledLeavesTheRoleToTheNextCopy) {
    Child first({"-si", "-igrf"});
    ASSERT_TRUE(first.WaitStarted()) << first.Output();
    const HWND old = WaitPublished();
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitDone());
    Child next({"-si", "-igrf"});
    ASSERT_TRUE(next.WaitStarted()) << next.Output();
    const HWND now = WaitPublished(old);
    EXPECT_NE(now, old) << "mainFrameWndHandle rewritten";
    EXPECT_EQ(next.Report()["frame"], Hex(now));
    EXPECT_EQ(next.Report()["primary"], "1");
}

TEST_F(Instances, AStaleHandleBehindAHeldMutexIsReadTenTimesThenTheCopyRunsAlone) {
    const HWND deadHere = ULongToHandle(InstanceSlot() << 24 | 0xFFFFF0);  // this instance has no such window
    const HWND garbage = ULongToHandle(0xDEADBEEF);                        // no instance behind it
    for (HWND stale : {deadHere, garbage}) {
        SCOPED_TRACE(Hex(stale));
        Child holder({"hold-mutex"});
        ASSERT_TRUE(PumpUntil([&] { return holder.Output() == "held\n"; })) << holder.Output();
        WriteMainFrameHandle(stale);
        Child copy({"-si", "-igrf"}, {"ZUKA_DRIVER_PAUSE_MS=1"});
        ASSERT_TRUE(copy.WaitStarted()) << copy.Output();
        EXPECT_EQ(copy.Report()["reads"], "10");
        EXPECT_EQ(copy.Report()["primary"], "0");
        EXPECT_EQ(copy.Report()["noanswer"], "0");
        holder.Signal(SIGKILL);
    }
}

TEST_F(Instances, NamesThatLookLikeQuotesOptionsOrCommandsOpenUnderTheirOwnNames) {
    const std::vector<std::string> names = {File("a\" +:!touch INJECTED \"b.txt"), File("+5"), File("-cmd=x"),
                                            File("with blank.txt")};
    Child first({"-si", "-igrf"});
    ASSERT_TRUE(first.WaitStarted()) << first.Output();
    ASSERT_NE(WaitPublished(), nullptr);
    std::vector<std::string> args{"-si"};
    args.insert(args.end(), names.begin(), names.end());
    args.push_back("-cmd=s/one/1/");
    Child second(args);
    ASSERT_TRUE(second.WaitDone());
    EXPECT_EQ(second.ExitCode(), 0) << second.Output();
    const std::vector<std::string> docs = first.DocLines();
    ASSERT_EQ(docs.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(docs[i].substr(docs[i].find('/')), names[i]);
    EXPECT_EQ(first.Report()["command"], "s/one/1/") << "exactly the user's command";
    // Given to a new copy of their own, started from a program path with blanks, at line 3.
    const std::string folder = m_folder + "/program with blanks";
    std::filesystem::create_directories(folder);
    theApp.m_newInstanceProgram = folder + "/zuka driver";
    std::filesystem::remove(theApp.m_newInstanceProgram);
    std::filesystem::create_symlink(INSTANCE_DRIVER, theApp.m_newInstanceProgram);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string report = m_folder + "/copy.report";
        std::filesystem::remove(report);
        std::filesystem::remove(report + ".pid");
        setenv("ZUKA_DRIVER_REPORT", report.c_str(), 1);
        ASSERT_TRUE(theApp.OpenInNewInstance(name.c_str(), 3));
        ASSERT_TRUE(PumpUntil([&] { return !apptest::ReadFile(report + ".pid").empty(); }));
        const pid_t pid = static_cast<pid_t>(std::stol(apptest::ReadFile(report + ".pid")));
        kill(pid, SIGTERM);
        ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(report); }));
        // The copy is collected when it ends: no zombie stays behind.
        EXPECT_TRUE(PumpUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
        const std::string text = apptest::ReadFile(report);
        EXPECT_NE(text.find("\ndoc 0 2 " + name + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\ncommand \n"), std::string::npos) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/INJECTED"));
    EXPECT_FALSE(std::filesystem::exists("INJECTED"));
}

TEST_F(Instances, AProcessOfAnotherUserCannotHandOverEvenWithTheRuntimeFolderOpen) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a helper as another user";
    const std::string file = File("stranger.txt");
    const std::string socket = InstanceSocketPath(SlotOfWindow(OwnFrame()));
    Child closed({"stranger", socket, Hex(OwnFrame()), file});
    ASSERT_TRUE(closed.WaitDone());
    EXPECT_EQ(closed.Output(), "api fail\nraw unreachable\n");
    // The way opened to the socket: only the peer check stands between.
    const std::string run = std::getenv("XDG_RUNTIME_DIR");
    const std::string root = std::filesystem::path(run).parent_path();
    for (const std::string& folder : {root, run, run + "/zuka"}) chmod(folder.c_str(), 0711);
    chmod(socket.c_str(), 0777);
    Child open({"stranger", socket, Hex(OwnFrame()), file});
    ASSERT_TRUE(open.WaitDone());
    chmod(socket.c_str(), 0755);
    for (const std::string& folder : {run + "/zuka", run, root}) chmod(folder.c_str(), 0700);
    EXPECT_EQ(open.Output(), "api fail\nraw refused\n");
    Pump();
    EXPECT_FALSE(OpenHere(file));
}

// The hand-over records made so far: each attempt takes the next number.
DWORD HandOverNumber() {
    HKEY key = nullptr;
    DWORD n = 0, type = 0, size = sizeof n;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, (GetProfileKey() + "\\Data").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    if (RegQueryValueEx(key, "mmfID", nullptr, &type, reinterpret_cast<LPBYTE>(&n), &size) != ERROR_SUCCESS) n = 0;
    RegCloseKey(key);
    return n;
}

// The first read that the stopped primary does not answer ends the reads (the full ten of them each
// waited out the reply time-out): one hand-over attempt, then the files open here.
TEST_F(Instances, AStoppedPrimaryLetsTheCopyOpenItsFilesItselfAndSaySo) {
    const std::string x = File("stop-x.txt"), y = File("stop-y.txt");
    Child first({"-si", "-igrf"});
    ASSERT_TRUE(first.WaitStarted()) << first.Output();
    const HWND primary = WaitPublished();
    // Stopped once it is listed for the questions who owns a file, as a primary that ran a while is.
    const std::string listed = std::string(CDocumentManagerDb::kKeyName) + "\\" + DocMgrSubkeyName(primary);
    EXPECT_TRUE(PumpUntil([&] {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, listed.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }));
    // An answer comes from its loop: the listing is done and the document manager's lock free.
    EXPECT_TRUE(PumpUntil([&] { return QueryOpen(primary, x) == 0; }));
    first.Signal(SIGSTOP);
    const DWORD handOvers = HandOverNumber();
    Child second({"-si", x, y}, {"ZUKA_DRIVER_REPLY_MS=300", "ZUKA_DRIVER_PROBE_MS=100", "ZUKA_DRIVER_PAUSE_MS=1"});
    ASSERT_TRUE(second.WaitStarted()) << second.Output();
    EXPECT_EQ(second.Report()["reads"], "1");
    EXPECT_EQ(HandOverNumber(), handOvers + 1) << "one hand-over attempt";
    first.Signal(SIGCONT);
    EXPECT_TRUE(PumpUntil([&] { return QueryOpen(primary, x) == 0; })) << "the primary runs again";
    std::vector<std::string> docs = second.DocLines();
    std::sort(docs.begin(), docs.end());
    EXPECT_EQ(docs, (std::vector<std::string>{"0 0 " + x, "0 0 " + y}));
    EXPECT_EQ(second.Report()["noanswer"], "1");
    // The window that failed the hand-over is not asked who owns each file.
    EXPECT_EQ(second.Report()["unanswered"], "0");
    EXPECT_EQ(second.Report()["status"],
              "\x8b\x4e\x93\xae\x92\x86\x82\xcc" "Zuka" "\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81"
              "\x42\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x82\xb1\x82\xcc" "Zuka" "\x82\xc5\x8a\x4a\x82\xab\x82\xdc"
              "\x82\xb7\x81\x42" /* 起動中のZukaが応答しません。ファイルはこのZukaで開きます。 */);
}

// This instance as the primary, its window thread busy (the test does not pump): the copy's window
// check is answered, the hand-over is not, and the copy keeps its file; the late hand-over finds its
// record gone and opens nothing here.
TEST_F(Instances, APrimaryThatDoesNotAnswerTheHandOverLeavesTheFileWithTheCopy) {
    const std::string x = File("busy.txt");
    theApp.SetOption(kAppOptionSingleInstance);
    theApp.UpdateInstanceMutex();
    Child copy({"-si", "-line=2", x}, {"ZUKA_DRIVER_REPLY_MS=300"});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!copy.Started() && !copy.Done() && std::chrono::steady_clock::now() < limit) usleep(10000);
    ASSERT_TRUE(copy.Started()) << copy.Output();
    Pump();
    EXPECT_FALSE(OpenHere(x));
    EXPECT_EQ(copy.DocLines(), std::vector<std::string>{"0 1 " + x});
    EXPECT_EQ(copy.Report()["noanswer"], "1");
}

TEST_F(Instances, TheReceiverReadsNumberedAndUnnumberedMappingsAndNothingItCannotRead) {
    const std::string a = File("numbered.txt"), b = File("unnumbered.txt"), c = File("short.txt");
    struct Case {
        long long n;
        std::string record;
        std::string path;
        bool opens;
    };
    const std::vector<Case> cases = {
        {3, WriteFileHandOver(a, 0), a, true},
        {-1, WriteFileHandOver(b, 0), b, true},
        {4, std::string("\0\0\0", 3), c, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           static_cast<DWORD>(k.record.size()), HandOverMappingName(k.n).c_str());
        ASSERT_NE(mapping, nullptr);
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        std::memcpy(view, k.record.data(), k.record.size());
        UnmapViewOfFile(view);
        EXPECT_EQ(SendMessage(OwnFrame(), UM_HANDOVERFILES, static_cast<WPARAM>(k.n), 0), 0);
        CloseHandle(mapping);
        Pump();
        EXPECT_EQ(OpenHere(k.path), k.opens);
    }
    EXPECT_EQ(QueryOpen(OwnFrame(), a), 1);
    EXPECT_EQ(QueryOpen(OwnFrame(), c), 0);
}

// The owner check of the start-up files asks the document manager, which lists every running
// instance's window; without it no owner is found and the test cannot run.
TEST_F(Instances, ACopyWithoutSiOrMiHandsTheOwnedFileToItsOwnerAndOpensTheOther) {
    const std::string x = File("owned-x.txt"), y = File("owned-y.txt");
    ASSERT_NE(theApp.OpenDocumentFile(x.c_str()), nullptr);
    const bool listed = theApp.DocMgrFindOwner(x.c_str()) == OwnFrame();
    if (CZukaDoc* doc = theApp.FindDocument(x.c_str())) doc->OnCloseDocument();
    if (!listed) GTEST_SKIP() << "no document manager lists the instances";
    Child a({"-igrf", x});
    ASSERT_TRUE(a.WaitStarted()) << a.Output();
    Child b({"-igrf", x, y});
    ASSERT_TRUE(b.WaitStarted()) << b.Output();
    const std::vector<std::string> docsOfB = b.DocLines();
    ASSERT_EQ(docsOfB.size(), 1u);
    EXPECT_NE(docsOfB[0].find(y), std::string::npos);
    Child c({"-igrf", x});
    ASSERT_TRUE(c.WaitDone());
    EXPECT_EQ(c.ExitCode(), 0);
    EXPECT_FALSE(c.Started()) << "every file went to the instance that had it";
    EXPECT_EQ(a.DocLines().size(), 1u);
}

// Counts the times a view of the program takes the keyboard.
class ViewFocusCounter : public QObject {
public:
    ViewFocusCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~ViewFocusCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            for (CZukaDoc* doc : theApp.Documents())
                for (CFrameWnd* frame : CDocTemplate::FramesOf(doc))
                    if (frame->GetActiveView() && frame->GetActiveView()->GetWidget() == watched) ++views;
        return false;
    }
    int views = 0;
};

CZukaView* ViewOf(CZukaDoc* doc) {
    const std::vector<CFrameWnd*> frames = CDocTemplate::FramesOf(doc);
    return frames.empty() ? nullptr : dynamic_cast<CZukaView*>(frames.front()->GetActiveView());
}

// Fifty files in one hand-over open without a storm: each in a window of its own, all listed in the
// outline pane, the last one active. No window is activated but that one, once (by the frame or by
// Qt, which activates each sub-window it shows), and no view but its takes the keyboard; with the
// windows maximised only its view paints of the fifty, and with them side by side the windows that
// paint stay behind it. A window left behind shows its text once it is brought to the front, as a full
// repaint of it draws it.
TEST_F(Instances, FiftyFilesHandedOverOpenWithOneActivationAndOnlyWindowsInSightPaint) {
    constexpr int kFiles = 50;
    QMdiArea* area = apptest::Frame()->GetWidget()->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized ? "maximised" : "side by side");
        std::vector<std::string> files;
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = m_folder + "/many-" + std::to_string(maximized) + "-" + std::to_string(i) + ".txt";
            apptest::WriteFile(path, "file " + std::to_string(i) + "\n");
            files.push_back(path);
        }
        CMDIChildWnd* before = apptest::Frame()->MDIGetActive();
        ASSERT_NE(before, nullptr);
        if (maximized) before->MDIMaximize();
        else before->MDIRestore();
        ASSERT_TRUE(PumpUntil([&] { return PaintCountOf(before->GetActiveView()) > 0; }));
        Pump();
        int activations = 0;
        const QMetaObject::Connection counting = QObject::connect(
            area, &QMdiArea::subWindowActivated, [&](QMdiSubWindow* sub) { activations += sub ? 1 : 0; });
        ViewFocusCounter focus;

        const std::string record = WriteStartupHandOver(0, files, 0, nullptr);
        HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           static_cast<DWORD>(record.size()), HandOverMappingName(57).c_str());
        ASSERT_NE(mapping, nullptr);
        void* bytes = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        std::memcpy(bytes, record.data(), record.size());
        UnmapViewOfFile(bytes);
        EXPECT_EQ(SendMessage(OwnFrame(), UM_HANDOVERFILES, 57, 0), 0);
        CloseHandle(mapping);
        ASSERT_TRUE(PumpUntil([&] { return OpenHere(files.back()); }));
        CZukaDoc* last = theApp.FindDocument(files.back().c_str());
        ASSERT_TRUE(PumpUntil([&] { return ViewOf(last) && PaintCountOf(ViewOf(last)) > 0; }));
        Pump();
        QObject::disconnect(counting);

        EXPECT_EQ(apptest::ActiveView(), ViewOf(last));
        EXPECT_EQ(activations, 1);
        EXPECT_EQ(focus.views, 1);
        std::vector<CZukaDoc*> docs;
        std::vector<CFrameWnd*> windows;
        int painted = 0;
        for (const std::string& file : files) {
            CZukaDoc* doc = theApp.FindDocument(file.c_str());
            ASSERT_NE(doc, nullptr) << file;
            docs.push_back(doc);
            const std::vector<CFrameWnd*> frames = CDocTemplate::FramesOf(doc);
            ASSERT_EQ(frames.size(), 1u) << file;
            EXPECT_EQ(std::count(windows.begin(), windows.end(), frames[0]), 0) << "a window of its own: " << file;
            windows.push_back(frames[0]);
            if (COutlineBar* bar = TheOutlineBar())
                EXPECT_NE(bar->FindDocumentNode(dynamic_cast<CChildFrame*>(frames[0])), 0u) << "listed: " << file;
            painted += PaintCountOf(ViewOf(doc)) > 0 ? 1 : 0;
        }
        if (maximized) EXPECT_EQ(painted, 1) << "only the window in front paints";
        else EXPECT_LT(painted, kFiles) << "windows wholly covered do not paint";

        CZukaView* behind = nullptr;
        for (CZukaDoc* doc : docs)
            if (!behind && PaintCountOf(ViewOf(doc)) == 0) behind = ViewOf(doc);
        ASSERT_NE(behind, nullptr);
        dynamic_cast<CMDIChildWnd*>(behind->GetParentFrame())->MDIActivate();
        ASSERT_TRUE(PumpUntil([&] { return PaintCountOf(behind) > 0; }));
        Pump();
        const QImage shown = behind->GetWidget()->grab().toImage();
        InvalidateRect(behind->GetSafeHwnd(), nullptr, FALSE);
        UpdateWindow(behind->GetSafeHwnd());
        const QImage repainted = behind->GetWidget()->grab().toImage();
        EXPECT_EQ(shown, repainted);
        bool text = false;
        for (int y = 0; y < shown.height() && !text; ++y)
            for (int x = 1; x < shown.width() && !text; ++x) text = shown.pixel(x, y) != shown.pixel(0, y);
        EXPECT_TRUE(text) << "the window shows more than its background";
        apptest::Shot(maximized ? "handover-uncovered-maximised" : "handover-uncovered-side-by-side");
        for (CZukaDoc* doc : docs) doc->OnCloseDocument();
        Pump();
    }
    if (CMDIChildWnd* active = apptest::Frame()->MDIGetActive()) active->MDIMaximize();
}

}  // namespace
