// The crash guard of the real application. The test program runs its own child test again as a helper
// process: there the application gets its documents, then a window that exists only in this test takes
// a processor fault (or throws) in its handler while the application's own loop runs. The parent judges
// the crash file's bytes, its mode, the link planted at its name, the message and the exit. The backup
// of all documents runs in this process.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <thread>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/testhooks.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/window/wnd.h"
#include "zuka/app/app.h"
#include "zuka/app/dialogs/about_dialog.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/document/file_writer.h"

using namespace apptest;

namespace {

constexpr char kChildMode[] = "ZUKA_CRASH_CHILD";
constexpr char kChildHome[] = "ZUKA_CRASH_HOME";
constexpr char kChildRun[] = "ZUKA_CRASH_RUN";
constexpr char kChildFiles[] = "ZUKA_CRASH_FILES";
constexpr UINT kFaultMessage = WM_USER + 0x77;
constexpr UINT kFaultInDialogMessage = WM_USER + 0x78;

// 日本語
const std::string kNihongo = "\x93\xfa\x96\x7b\x8c\xea";
const std::string kSecretText = "plain secret\r\n";
const std::string kBrokenText = "first\r\nsecond\r\nthird";
const std::string kEarlierNotice = "the notice of an earlier crash";

// ---- The helper process -----------------------------------------------------------------------------

int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;
volatile int g_sink = 0;

// The faults themselves, unchecked by the sanitisers so that the processor raises them.
__attribute__((noinline, no_sanitize("undefined"))) void Fault(const std::string& kind, const std::string& files) {
    if (kind == "fpe") g_sink = 1 / g_zero;
    if (kind == "ill") __builtin_trap();
    if (kind == "throw") throw std::runtime_error("out of a handler");
    if (kind == "abort") std::abort();
    if (kind == "terminate") std::terminate();
    if (kind == "qfatal") qFatal("a fatal error of the test");
    if (kind == "bus") {
        // A page past the end of an empty file.
        const int fd = open((files + "/empty").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (page != MAP_FAILED) g_sink = page[0];
    }
    *g_nowhere = 1;
}

// The record's text address is the low 48 bits of its 8 bytes; pointing it elsewhere is what a stray
// write into the line list would do.
void PointRecordAt(CLineRecord* record, const char* text) {
    static_assert(sizeof(CLineRecord) == 8);
    std::memcpy(static_cast<void*>(record), &text, 6);
}

// Makes the documents of a run modified (unless the mode keeps them clean), then faults.
class CFaultWnd : public CWnd {
public:
    std::string mode, files;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kFaultInDialogMessage) Fault("segv", files);
        if (message != kFaultMessage) return CWnd::WindowProc(message, wParam, lParam);
        const std::vector<CDocument*> docs = theApp.m_pDocTemplate->GetDocuments();
        const bool sent = mode.rfind("sent-", 0) == 0;
        if (mode != "clean" && docs.size() == 4) {
            auto* untitled = static_cast<CZukaDoc*>(docs[0]);
            auto* secret = static_cast<CZukaDoc*>(docs[1]);
            auto* broken = static_cast<CZukaDoc*>(docs[3]);
            // Each line keeps its own line end; the last has none.
            untitled->m_lines.RemoveAll();
            for (const std::string& line : {std::string("abc\r\n"), kNihongo + "\n", std::string("cr\r"),
                                            std::string("crcrlf\r\r\n"), std::string("last")})
                untitled->m_lines.AppendLine(line);
            secret->m_bDeciphered = 1;
            // A signal sent from outside finds the lists whole.
            if (!sent)
                PointRecordAt(broken->m_lines.GetLineNode(1),
                              mode == "second" ? reinterpret_cast<const char*>(16) : nullptr);
            for (CZukaDoc* doc : {untitled, secret, broken}) doc->SetModifiedFlag(TRUE);
        }
        if (sent) {
            // Sent to the whole process, as `kill` sends it, while the loop goes on.
            const int sig = mode == "sent-segv" ? SIGSEGV : mode == "sent-bus" ? SIGBUS : SIGABRT;
            std::thread([sig] { kill(getpid(), sig); }).detach();
            return 0;
        }
        if (mode == "modal") {
            // The fault comes while a modal dialog runs its own loop.
            PostMessage(kFaultInDialogMessage);
            CAboutDlg dialog;
            dialog.DoModal();
            return 0;
        }
        Fault(mode == "clean" || mode == "nostrexc" || mode == "second" ? "segv" : mode, files);
        return 0;
    }
};

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Runs only as the helper process: the application with its documents runs into the fault; the
// messages it showed go to a file, and the process ends with the loop's code.
TEST(CrashChild, RunsTheApplicationIntoAFault) {
    const std::string mode = Env(kChildMode);
    if (mode.empty()) GTEST_SKIP() << "the helper process of the crash tests";
    // The run's own folders replace the test environment's, which the abrupt end would leave behind.
    const std::filesystem::path envRoot = std::filesystem::path(Env("ZUKA_HOME")).parent_path();
    std::error_code ec;
    std::filesystem::remove_all(envRoot, ec);
    setenv("ZUKA_HOME", Env(kChildHome).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Env(kChildRun).c_str(), 1);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const std::string files = Env(kChildFiles);

    CScriptedHooks hooks;  // every box answers with its default button
    if (mode.rfind("notice-", 0) == 0) {
        // The start shows the notice of an earlier crash; the document's edit and the fault come while
        // it is up.
        std::optional<MessageBoxScript> script;
        script.emplace([&](const std::string& text, UINT) {
            if (text.find(kEarlierNotice) == std::string::npos) return IDOK;
            for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(TRUE);
            Fault(mode.substr(7), files);
            return IDOK;
        });
        const bool started = StartApp({files + "/plain.txt"});
        const int code = theApp.ExitInstance();
        std::string boxes;
        for (const std::string& text : script->texts) boxes += text + "\n--\n";
        WriteFile(files + "/boxes.txt", boxes);
        _exit(started ? 0 : code);
    }
    if (mode == "restart") {
        // A start after a crash: what it tells.
        const bool started = StartApp({});
        std::string boxes;
        for (const CScriptedHooks::MessageBoxCall& box : hooks.MessageBoxes()) boxes += box.text + "\n--\n";
        WriteFile(files + "/boxes.txt", boxes);
        _exit(started ? 0 : 1);
    }
    // The crash's own message faults again, as it may after a jump out of a modal dialog's loop.
    std::optional<MessageBoxScript> faulting;
    if (mode == "modal")
        faulting.emplace([&files](const std::string& text, UINT) {
            if (text.find(Iconv("に保存しました。")) != std::string::npos) Fault("segv", files);
            return IDOK;
        });
    ASSERT_TRUE(StartApp(mode == "nostrexc" ? std::vector<std::string>{"-nostrexc"} : std::vector<std::string>{}));
    // The untitled document of the start stays beside the files opened after it.
    theApp.ClearOption(0x40000);
    for (const char* name : {"secret.txt", "plain.txt", "broken.txt"})
        ASSERT_NE(theApp.OpenDocumentFile((files + "/" + name).c_str()), nullptr) << name;
    ASSERT_EQ(theApp.m_pDocTemplate->GetDocuments().size(), 4u);

    CFaultWnd wnd;
    wnd.mode = mode;
    wnd.files = files;
    ASSERT_TRUE(wnd.Create("fault", RECT{0, 0, 50, 50}));
    wnd.PostMessage(kFaultMessage);
    const int code = theApp.Run();

    std::string boxes;
    for (const CScriptedHooks::MessageBoxCall& box : hooks.MessageBoxes()) boxes += box.text + "\n--\n";
    WriteFile(files + "/boxes.txt", boxes);
    _exit(code);
}

// ---- The parent ---------------------------------------------------------------------------------

enum class Content { Full, Empty, None, Any };

struct CrashRow {
    const char* mode;
    int status;   // the exit code, -1 for an end by a signal
    int signal;
    Content content;
    bool earlier = false;  // an earlier crash file with text is there, instead of a planted link
};

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// The helper process's environment: the run's folders, the mode, and the faults left to the program.
std::vector<std::string> ChildEnvironment(ProgramRun& run, const std::string& mode, const std::string& files) {
    std::vector<std::string> env = run.Environment(true);
    std::erase_if(env, [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
    // The sanitiser leaves the processor faults to the program.
    const std::string asan = Env("ASAN_OPTIONS");
    env.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") +
                  "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
    env.push_back(std::string(kChildMode) + "=" + mode);
    env.push_back(std::string(kChildHome) + "=" + run.Home());
    env.push_back(std::string(kChildRun) + "=" + run.Root() + "/run");
    env.push_back(std::string(kChildFiles) + "=" + files);
    return env;
}

ProcessResult RunChild(const std::vector<std::string>& env) {
    return RunProcess({SelfPath(), "--gtest_filter=CrashChild.RunsTheApplicationIntoAFault"}, env);
}

class CrashFileTest : public ::testing::TestWithParam<CrashRow> {};

TEST_P(CrashFileTest, FaultInAHandlerWritesTheModifiedDocumentsAndEndsTheLoop) {
    const CrashRow& row = GetParam();
    ProgramRun run;
    ASSERT_FALSE(run.Root().empty());
    const std::string files = run.Root() + "/files";
    const std::string tempFolder = run.Home() + "/tmp";
    std::filesystem::create_directories(files);
    std::filesystem::create_directories(tempFolder);
    std::filesystem::permissions(tempFolder, std::filesystem::perms::owner_all);
    WriteFile(files + "/secret.txt", kSecretText);
    WriteFile(files + "/plain.txt", "unchanged\r\n");
    WriteFile(files + "/broken.txt", kBrokenText);
    // A link planted at the crash file's name, to a file of the test.
    const std::string crashFile = tempFolder + "/zukacrsh.out";
    const std::string target = files + "/target.txt";
    WriteFile(target, "keep me");
    const std::string earlierText = "zuka crashed file\nthe text of an earlier crash\r\n";
    if (row.earlier) WriteFile(crashFile, earlierText);
    else ASSERT_EQ(symlink(target.c_str(), crashFile.c_str()), 0);

    std::vector<std::string> env = ChildEnvironment(run, row.mode, files);
    const ProcessResult result = RunChild(env);
    EXPECT_EQ(result.status, row.status) << result.output;
    EXPECT_EQ(result.signal, row.signal) << result.output;
    const std::string mode = row.mode;
    if (row.earlier) {
        // Kept whole under a dated name beside the new one.
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::directory_iterator(tempFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("zukacrsh-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".out")
                kept.push_back(entry.path().string());
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(kept[0]), earlierText);
    }
    std::string restartBoxes;
    if (mode == "modal") {
        // The crash could not say where the text is; the next start does, once.
        for (int i = 0; i < 2; ++i) {
            std::vector<std::string> again = env;
            std::erase_if(again, [](const std::string& e) { return e.rfind("ZUKA_CRASH_CHILD=", 0) == 0; });
            again.push_back(std::string(kChildMode) + "=restart");
            const ProcessResult next = RunChild(again);
            EXPECT_EQ(next.status, 0) << next.output;
            if (i == 0) restartBoxes = ReadFile(files + "/boxes.txt");
            else EXPECT_EQ(ReadFile(files + "/boxes.txt"), "") << "told once";
        }
    }

    // What the link pointed to is never written through it.
    EXPECT_EQ(ReadFile(target), "keep me");
    const bool sent = mode.rfind("sent-", 0) == 0;
    struct stat st{};
    ASSERT_EQ(lstat(crashFile.c_str(), &st), 0);
    if (row.content == Content::None) {
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        return;
    }
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (row.content == Content::Any) return;
    const std::string bytes = ReadFile(crashFile);
    const std::string boxes = mode == "modal" ? restartBoxes : ReadFile(files + "/boxes.txt");
    if (row.content == Content::Empty) {
        EXPECT_EQ(bytes, "");
        EXPECT_EQ(boxes, "");
        return;
    }
    const std::string header = "zuka crashed file\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    const std::size_t timeEnd = bytes.find("\r\n", header.size());
    ASSERT_NE(timeEnd, std::string::npos);
    const std::string timeLine = bytes.substr(header.size(), timeEnd + 2 - header.size());
    // "yy/mm/dd HH:MM:SS" and CR LF: digits where the pattern has 9.
    const std::string pattern = "99/99/99 99:99:99\r\n";
    bool matches = timeLine.size() == pattern.size();
    for (std::size_t i = 0; matches && i < pattern.size(); ++i)
        matches = pattern[i] == '9' ? std::isdigit(static_cast<unsigned char>(timeLine[i])) != 0 : pattern[i] == timeLine[i];
    EXPECT_TRUE(matches) << timeLine;
    const std::string square = "\x81\xa1 ";  // ■ and a blank
    const std::string expected =
        "\r\n" + square + "\r\n" +  // the untitled document has no path
        " abc\r\n" + " " + kNihongo + "\n" + " cr\r" + " crcrlf\r\r\n" + " last" +
        "\r\n" + square + files + "/secret.txt\r\n" +
        "*** this document was deciphered; its text is not written here ***\r\n" +
        "\r\n" + square + files + "/broken.txt\r\n" + " first\r\n" +
        (sent ? " second\r\n third" : "*** this document contains bad CStringList entries ***\r\n");
    EXPECT_EQ(bytes.substr(timeEnd + 2), expected);
    EXPECT_EQ(bytes.find("plain secret"), std::string::npos);
    EXPECT_EQ(boxes, Iconv("未保存のドキュメントを") + "\n\n" + crashFile + "\n\n" + Iconv("に保存しました。") + "\n--\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CrashFileTest,
    ::testing::Values(CrashRow{"segv", 3, 0, Content::Full}, CrashRow{"bus", 3, 0, Content::Full},
                      CrashRow{"fpe", 3, 0, Content::Full}, CrashRow{"ill", 3, 0, Content::Full},
                      CrashRow{"throw", 3, 0, Content::Full},
                      // Aborts: std::terminate, Qt's fatal errors and the assertions all end in abort.
                      CrashRow{"abort", 3, 0, Content::Full}, CrashRow{"terminate", 3, 0, Content::Full},
                      CrashRow{"qfatal", 3, 0, Content::Full},
                      // Sent to the process from outside, whichever thread it reaches.
                      CrashRow{"sent-segv", 3, 0, Content::Full}, CrashRow{"sent-bus", 3, 0, Content::Full},
                      CrashRow{"sent-abrt", 3, 0, Content::Full},
                      // A fault inside a modal dialog, whose message then faults again: the next start
                      // tells where the text is.
                      CrashRow{"modal", 4, 0, Content::Full},
                      // Nothing modified: the file is made and stays empty, and nothing is said.
                      CrashRow{"clean", 3, 0, Content::Empty},
                      // An earlier crash's file is kept, not emptied, by a later crash.
                      CrashRow{"clean", 3, 0, Content::Empty, true}, CrashRow{"segv", 3, 0, Content::Full, true},
                      // Crash saving off: the fault takes its own course.
                      CrashRow{"nostrexc", -1, SIGSEGV, Content::None},
                      // A fault while the file is written ends the process at once.
                      CrashRow{"second", 4, 0, Content::Any}),
    [](const ::testing::TestParamInfo<CrashRow>& info) {
        std::string name = std::string(info.param.mode) + (info.param.earlier ? "_after_an_earlier_crash" : "");
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

// The start's notice of an earlier crash runs a box, whose loop the guard covers as well: a fault or an
// abort while it is up saves the documents and ends the start.
TEST(CrashNotice, ACrashWhileTheNoticeOfAnEarlierCrashIsUpWritesTheCrashFile) {
    for (const char* mode : {"notice-segv", "notice-abort"}) {
        SCOPED_TRACE(mode);
        ProgramRun run;
        ASSERT_FALSE(run.Root().empty());
        const std::string files = run.Root() + "/files";
        const std::string tempFolder = run.Home() + "/tmp";
        std::filesystem::create_directories(files);
        std::filesystem::create_directories(tempFolder);
        std::filesystem::permissions(tempFolder, std::filesystem::perms::owner_all);
        WriteFile(files + "/plain.txt", "unchanged\r\n");
        WriteFile(tempFolder + "/zukacrsh.notice", kEarlierNotice);
        const ProcessResult result = RunChild(ChildEnvironment(run, mode, files));
        EXPECT_EQ(result.signal, 0) << result.output;
        EXPECT_EQ(result.status, 3) << result.output;
        const std::string bytes = ReadFile(tempFolder + "/zukacrsh.out");
        EXPECT_EQ(bytes.rfind("zuka crashed file\n", 0), 0u) << bytes;
        EXPECT_NE(bytes.find("\r\n\x81\xa1 " + files + "/plain.txt\r\n unchanged\r\n"), std::string::npos) << bytes;
        const std::string boxes = ReadFile(files + "/boxes.txt");
        EXPECT_EQ(boxes, kEarlierNotice + "\n--\n" + Iconv("未保存のドキュメントを") + "\n\n" + tempFolder +
                             "/zukacrsh.out\n\n" + Iconv("に保存しました。") + "\n--\n");
    }
}

// ---- Backup of all documents ---------------------------------------------------------------------

class BackupAllTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_started = StartApp({}); }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override { ASSERT_TRUE(s_started); }
    static inline bool s_started = false;
};

TEST_F(BackupAllTest, WritesTheModifiedDocumentsWithAFileOnlyWhileTheOptionIsOn) {
    const std::string folder = TestFolder("backup-all");
    const std::string changed = folder + "/changed.txt", kept = folder + "/kept.txt";
    WriteFile(changed, "one " + kNihongo + "\r\ntwo\r\n");
    WriteFile(kept, "kept\r\n");
    CZukaDoc* changedDoc = theApp.OpenDocumentFile(changed.c_str());
    ASSERT_NE(changedDoc, nullptr);
    ASSERT_NE(theApp.OpenDocumentFile(kept.c_str()), nullptr);
    CZukaDoc* untitled = theApp.CreateNewDocument();
    ASSERT_NE(untitled, nullptr);
    TextPos at{0, 0};
    ASSERT_TRUE(changedDoc->m_lines.InsertText(&at, "X"));
    changedDoc->SetModifiedFlag(TRUE);
    untitled->SetModifiedFlag(TRUE);

    const BYTE before = theApp.m_pOptions->backup;
    for (const BYTE option : {BYTE{1}, BYTE{2}, BYTE{0}}) {
        SCOPED_TRACE(static_cast<int>(option));
        theApp.m_pOptions->backup = option;
        std::string changedBackup, keptBackup;
        GetBackupPath(changedBackup, changed.c_str(), *theApp.m_pOptions);
        GetBackupPath(keptBackup, kept.c_str(), *theApp.m_pOptions);
        Command(CZukaApp::kIdBackupAll);
        EXPECT_EQ(std::filesystem::exists(changedBackup), option != 0);
        if (option) {
            EXPECT_EQ(ReadFile(changedBackup), Iconv("Xone 日本語\r\ntwo\r\n"));
        }
        EXPECT_FALSE(std::filesystem::exists(keptBackup));
        std::error_code ec;
        std::filesystem::remove(changedBackup, ec);
    }
    theApp.m_pOptions->backup = before;
    for (CDocument* doc : std::vector<CDocument*>(theApp.m_pDocTemplate->GetDocuments())) doc->SetModifiedFlag(FALSE);
}

// A deciphered text reaches the disk only when the user saves it: backup and the automatic Save All
// leave it alone, and the automatic Save All leaves untitled documents alone (it never asks a name).
TEST_F(BackupAllTest, BackupAndTheTimersSaveAllLeaveDecipheredAndUntitledDocumentsAlone) {
    const std::string folder = TestFolder("backup-deciphered");
    const std::string secret = folder + "/secret.txt", plain = folder + "/plain.txt";
    WriteFile(secret, "cipher text\r\n");
    WriteFile(plain, "plain\r\n");
    CZukaDoc* secretDoc = theApp.OpenDocumentFile(secret.c_str());
    CZukaDoc* plainDoc = theApp.OpenDocumentFile(plain.c_str());
    CZukaDoc* untitled = theApp.CreateNewDocument();
    ASSERT_TRUE(secretDoc && plainDoc && untitled);
    for (CZukaDoc* doc : {secretDoc, plainDoc}) {
        TextPos at{0, 0};
        ASSERT_TRUE(doc->m_lines.InsertText(&at, "X"));
        doc->SetModifiedFlag(TRUE);
    }
    untitled->SetModifiedFlag(TRUE);
    secretDoc->m_bDeciphered = 1;

    const BYTE before = theApp.m_pOptions->backup;
    theApp.m_pOptions->backup = 1;
    std::string secretBackup, plainBackup;
    GetBackupPath(secretBackup, secret.c_str(), *theApp.m_pOptions);
    GetBackupPath(plainBackup, plain.c_str(), *theApp.m_pOptions);
    Command(CZukaApp::kIdBackupAll);
    EXPECT_FALSE(std::filesystem::exists(secretBackup));
    EXPECT_TRUE(std::filesystem::exists(plainBackup));
    theApp.m_pOptions->backup = before;

    // As the automatic-save timer saves: no file dialog (any box would fail the hooks' script).
    MessageBoxScript boxes([](const std::string&, UINT) { return IDCANCEL; });
    theApp.m_bInteractiveSave = 0;
    theApp.OnFileSaveAll();
    theApp.m_bInteractiveSave = 1;
    EXPECT_EQ(ReadFile(secret), "cipher text\r\n");
    EXPECT_EQ(ReadFile(plain), "Xplain\r\n");
    EXPECT_TRUE(secretDoc->IsModified());
    EXPECT_TRUE(untitled->IsModified());
    EXPECT_TRUE(boxes.texts.empty());
    for (CDocument* doc : std::vector<CDocument*>(theApp.m_pDocTemplate->GetDocuments())) doc->SetModifiedFlag(FALSE);
}

}  // namespace
