// The main frame's private messages in the real application: what a script thread asks of the frame
// with document and view pointers (and the same pointers once their document has closed), the
// delayed-read worker's notice, the wheel message of older mouse drivers and the idle prompt.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/bars/toolbar.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc.h"
#include "zuka/view/view.h"
#include "zuka/view/view_messages.h"
#include "zuka/view/view_services.h"

using namespace apptest;

namespace {

// 日本語 abc / second / third: every line but the last ends in CR CR LF.
const std::string kFileText = "\x93\xfa\x96\x7b\x8c\xea abc\r\r\nsecond\r\r\nthird";
constexpr const char* kDelayedReadDone =
    "\x92\x78\x89\x84\x83\x8a\x81\x5b\x83\x68\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    /* 遅延リードを終了しました。 */;

template <class T>
WPARAM W(T* pointer) {
    return reinterpret_cast<WPARAM>(pointer);
}
template <class T>
LPARAM L(T* pointer) {
    return reinterpret_cast<LPARAM>(pointer);
}

LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return Frame()->SendMessage(message, wParam, lParam);
}

std::string CurrentFolderPrompt() {
    char* cwd = getcwd(nullptr, 0);
    std::string folder;
    EXPECT_TRUE(cwd && OsToSjis(cwd, folder));
    std::free(cwd);
    return "[" + folder + "]";
}

class MessagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("messages-files");
        s_path = s_folder + "/start.txt";
        WriteFile(s_path, kFileText);
        s_started = StartApp({s_path});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        m_doc = FindStart();
        ASSERT_NE(m_doc, nullptr);
    }
    void TearDown() override {
        // Whatever a test opened goes; the start document stays.
        if (!s_started || !theApp.m_pDocTemplate) return;
        for (CDocument* doc : std::vector<CDocument*>(theApp.m_pDocTemplate->GetDocuments()))
            if (doc != m_doc) {
                doc->SetModifiedFlag(FALSE);
                theApp.m_pDocTemplate->CloseDocument(doc);
            }
        Pump();
    }
    static CZukaDoc* FindStart() {
        for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments())
            if (doc->GetPathName() == s_path) return dynamic_cast<CZukaDoc*>(doc);
        return nullptr;
    }
    static CZukaDoc* Open(const std::string& name, const std::string& bytes) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, bytes);
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        Pump();
        return doc;
    }
    // A large document read whole, or only its first lines with the rest waiting for the worker.
    static CZukaView* OpenLarge(const std::string& name, const std::string& text, bool whole) {
        const int limit = theApp.m_pOptions->delayedRdLimit;
        if (whole) theApp.m_pOptions->delayedRdLimit = 100000;
        CZukaDoc* doc = Open(name, text);
        theApp.m_pOptions->delayedRdLimit = limit;
        if (!doc) return nullptr;
        EXPECT_EQ(doc->GetDelayState() == kDelayNone, whole) << name;
        return ViewOf(doc);
    }
    static CZukaView* ViewOf(CZukaDoc* doc) {
        return doc ? dynamic_cast<CZukaView*>(doc->GetFirstView()) : nullptr;
    }

    static inline std::string s_folder, s_path;
    static inline bool s_started = false;
    CZukaDoc* m_doc = nullptr;
};

TEST_F(MessagesTest, PointersOfAClosedDocumentAndItsViewAnswerZero) {
    CZukaDoc* closed = Open("closed.txt", "one\r\ntwo\r\n");
    ASSERT_NE(closed, nullptr);
    CZukaView* closedView = ViewOf(closed);
    ASSERT_NE(closedView, nullptr);
    ASSERT_EQ(Send(UM_ISDOCUMENT, W(closed)), 1);
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(closed));
    Pump();  // the document is freed at once, its window and view once the loop runs
    ASSERT_FALSE(theApp.m_pDocTemplate->HasDocument(closed));

    // The sender's records: untouched by a message that does nothing.
    LineTextRequest request;
    request.line = 0;
    request.text = "kept";
    MessageString text = "kept";
    int notADocument = 0;
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } rows[] = {
        {"UM_ISDOCUMENT", UM_ISDOCUMENT, W(closed), 0},
        {"UM_GETDOCTITLE", UM_GETDOCTITLE, W(closed), L(&text)},
        {"UM_GETDOCPATH", UM_GETDOCPATH, W(closed), L(&text)},
        {"UM_GETDOCLINE", UM_GETDOCLINE, W(closed), L(&request)},
        {"UM_GETLINECOUNT", UM_GETLINECOUNT, W(closed), 0},
        {"UM_GETDOCVIEW", UM_GETDOCVIEW, W(closed), 0},
        {"UM_ISDOCMODIFIED", UM_ISDOCMODIFIED, W(closed), 0},
        {"UM_CLOSEDOCUMENT", UM_CLOSEDOCUMENT, W(closed), 0},
        {"UM_GETVIEWLINE", UM_GETVIEWLINE, W(closedView), L(&request)},
        {"UM_EXECVIKEYS", UM_EXECVIKEYS, W(closedView), L("dd")},
        // A view pointer where a document goes, and an address that never was either.
        {"UM_GETDOCLINE view", UM_GETDOCLINE, W(ViewOf(m_doc)), L(&request)},
        {"UM_GETDOCTITLE stray", UM_GETDOCTITLE, W(&notADocument), L(&text)},
        {"UM_GETVIEWLINE document", UM_GETVIEWLINE, W(m_doc), L(&request)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Send(row.message, row.wParam, row.lParam), 0) << row.name;
        EXPECT_EQ(request.text, "kept") << row.name;
        EXPECT_EQ(text, "kept") << row.name;
    }
    // The open document stayed as it was.
    EXPECT_TRUE(theApp.m_pDocTemplate->HasDocument(m_doc));
    EXPECT_EQ(m_doc->m_lines.GetLineCount(), 3);
}

TEST_F(MessagesTest, DocumentRequestsAnswerWhatTheDocumentHolds) {
    CZukaView* view = ViewOf(m_doc);
    ASSERT_NE(view, nullptr);
    const struct {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"UM_GETDOCLINE strips CR CR LF",
         [&] {
             const struct {
                 int line;
                 const char* text;
             } lines[] = {{0, "\x93\xfa\x96\x7b\x8c\xea abc"}, {1, "second"}, {2, "third"}, {3, ""}, {-1, ""}};
             for (const auto& l : lines) {
                 LineTextRequest request;
                 request.line = l.line;
                 request.text = "x";
                 EXPECT_EQ(Send(UM_GETDOCLINE, W(m_doc), L(&request)), 0);
                 EXPECT_EQ(request.text, l.text) << "line " << l.line;
             }
         }},
        {"UM_GETLINECOUNT", [&] { EXPECT_EQ(Send(UM_GETLINECOUNT, W(m_doc)), 3); }},
        {"UM_GETDOCPATH",
         [&] {
             MessageString path;
             Send(UM_GETDOCPATH, W(m_doc), L(&path));
             EXPECT_EQ(path, s_path);
         }},
        {"UM_GETDOCTITLE copies the title",
         [&] {
             MessageString title;
             EXPECT_EQ(Send(UM_GETDOCTITLE, W(m_doc), L(&title)), 1);
             EXPECT_EQ(title, "start.txt");
             // The copy is the sender's: a later change of the title leaves it.
             m_doc->SetTitle("renamed");
             EXPECT_EQ(title, "start.txt");
             m_doc->SetTitle("start.txt");
             EXPECT_EQ(Send(UM_GETDOCTITLE, W(m_doc), 0), 0);  // nowhere to copy to
         }},
        {"UM_ISDOCMODIFIED",
         [&] {
             EXPECT_EQ(Send(UM_ISDOCMODIFIED, W(m_doc)), 0);
             m_doc->SetModifiedFlag(TRUE);
             EXPECT_EQ(Send(UM_ISDOCMODIFIED, W(m_doc)), 1);
             m_doc->SetModifiedFlag(FALSE);
         }},
        {"UM_ISDOCUMENT", [&] { EXPECT_EQ(Send(UM_ISDOCUMENT, W(m_doc)), 1); }},
        {"UM_GETDOCVIEW",
         [&] { EXPECT_EQ(Send(UM_GETDOCVIEW, W(m_doc)), reinterpret_cast<LRESULT>(view->GetSafeHwnd())); }},
        {"UM_GETVIEWLINE",
         [&] {
             LineTextRequest request;
             request.line = 1;
             Send(UM_GETVIEWLINE, W(view), L(&request));
             EXPECT_EQ(request.text, "second\r\r\n");
         }},
        {"UM_GETOPENDOCPATHS appends the named documents in order",
         [&] {
             CZukaDoc* other = Open("other.txt", "x\r\n");
             ASSERT_NE(other, nullptr);
             ASSERT_NE(Send(UM_NEWDOCUMENT), 0);  // untitled: no path to give
             MessageStringList paths{"sender's"};
             EXPECT_EQ(Send(UM_GETOPENDOCPATHS, W(&paths)), 0);
             EXPECT_EQ(paths, (MessageStringList{"sender's", s_path, other->GetPathName()}));
         }},
        {"UM_ISBOXSELECTMODE",
         [&] {
             theApp.m_state |= kAppStateBoxSelect;
             EXPECT_EQ(Send(UM_ISBOXSELECTMODE), 1);
             theApp.m_state &= ~kAppStateBoxSelect;
             EXPECT_EQ(Send(UM_ISBOXSELECTMODE), 0);
         }},
        {"UM_OPENDOCUMENT with a path",
         [&] {
             const std::string path = s_folder + "/opened.txt";
             WriteFile(path, "opened\r\n");
             auto* doc = reinterpret_cast<CZukaDoc*>(Send(UM_OPENDOCUMENT, W(path.c_str())));
             ASSERT_NE(doc, nullptr);
             EXPECT_EQ(doc->GetPathName(), path);
             EXPECT_EQ(Send(UM_ISDOCUMENT, W(doc)), 1);
         }},
        {"UM_CLOSEDOCUMENT",
         [&] {
             CZukaDoc* doc = Open("toclose.txt", "bye\r\n");
             ASSERT_NE(doc, nullptr);
             EXPECT_EQ(Send(UM_CLOSEDOCUMENT, W(doc)), 0);
             EXPECT_FALSE(theApp.m_pDocTemplate->HasDocument(doc));
             Pump();
             EXPECT_EQ(Send(UM_ISDOCUMENT, W(doc)), 0);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

TEST_F(MessagesTest, NewDocumentWithAndWithoutAName) {
    const struct {
        const char* name;  // null: untitled
        const char* path;
        const char* title;
    } rows[] = {
        {nullptr, "", nullptr},
        {"/tmp/folder/named.txt", "/tmp/folder/named.txt", "named.txt"},
    };
    for (const auto& row : rows) {
        const std::size_t before = theApp.m_pDocTemplate->GetDocuments().size();
        auto* doc = reinterpret_cast<CZukaDoc*>(Send(UM_NEWDOCUMENT, W(row.name)));
        ASSERT_NE(doc, nullptr);
        Pump();
        EXPECT_EQ(theApp.m_pDocTemplate->GetDocuments().size(), before + 1);
        EXPECT_EQ(Send(UM_ISDOCUMENT, W(doc)), 1);
        EXPECT_EQ(doc->GetPathName(), row.path);
        if (row.title) EXPECT_EQ(doc->GetTitle(), row.title);
        else EXPECT_FALSE(doc->GetTitle().empty());
        EXPECT_EQ(doc->m_lines.GetLineCount(), 1);  // empty
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(MessagesTest, SettingsComeAsLinesUpToAnEmptyOne) {
    std::string dump;
    theApp.m_pOptions->DumpText(dump);
    MessageStringList lines{"sender's"};
    EXPECT_EQ(Send(UM_GETSETTINGS, W(&lines)), 0);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "sender's");
    std::string joined;
    for (std::size_t i = 1; i < lines.size(); ++i) joined += lines[i] + "\n";
    EXPECT_EQ(joined, dump);

    // A value holding an empty line ends the list there.
    const std::string home = theApp.m_pOptions->homeDir;
    theApp.m_pOptions->homeDir = "a\n\nb";
    MessageStringList cut;
    Send(UM_GETSETTINGS, W(&cut));
    theApp.m_pOptions->homeDir = home;
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), "homeDir = a");
    EXPECT_LT(cut.size(), lines.size() - 1);
}

TEST_F(MessagesTest, AScriptThreadSendsAndTheFrameAnswersWhileTheTestPumps) {
    const HWND frame = Frame()->GetSafeHwnd();
    CZukaDoc* doc = m_doc;
    std::atomic<bool> done{false};
    LRESULT statusResult = -1, lineResult = -1, count = -1;
    LineTextRequest request;
    request.line = 1;
    std::thread script([&] {
        // The text is the frame's once sent; ASan sees it freed with the matching delete[].
        const char kText[] = "from the script";
        char* text = new char[sizeof kText];
        std::memcpy(text, kText, sizeof kText);
        statusResult = ::SendMessage(frame, UM_SETSTATUSTEXT, W(text), 0);
        lineResult = ::SendMessage(frame, UM_GETDOCLINE, W(doc), L(&request));
        count = ::SendMessage(frame, UM_GETLINECOUNT, W(doc), 0);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    script.join();
    EXPECT_EQ(statusResult, 0);
    EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneText(0), "from the script");
    EXPECT_EQ(Frame()->m_lastStatusText, "from the script");
    EXPECT_EQ(lineResult, 0);
    EXPECT_EQ(request.text, "second");
    EXPECT_EQ(count, 3);
}

TEST_F(MessagesTest, TheWheelMessageScrollsTheActiveView) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r\n";
    CZukaDoc* doc = Open("wheel.txt", text);
    ASSERT_NE(doc, nullptr);
    CZukaView* view = FocusView();
    ASSERT_EQ(view, ViewOf(doc));
    ASSERT_NE(g_wheelMessage, 0u);
    ASSERT_EQ(view->m_topLine, 0);
    // The driver's wheel distance in wParam; one notch towards the user scrolls down.
    const struct {
        WPARAM delta;
        int top;
    } rows[] = {{static_cast<WPARAM>(-WHEEL_DELTA), 5}, {static_cast<WPARAM>(-WHEEL_DELTA), 10}, {WHEEL_DELTA, 5}};
    for (const auto& row : rows) {
        EXPECT_EQ(Send(g_wheelMessage, row.delta, 0), 0);
        EXPECT_EQ(view->m_topLine, row.top) << "delta " << static_cast<int>(row.delta);
    }
    // No active view: nothing to scroll.
    CZukaView* active = ZukaViewApp().activeView;
    ZukaViewApp().activeView = nullptr;
    EXPECT_EQ(Send(g_wheelMessage, static_cast<WPARAM>(-WHEEL_DELTA), 0), 0);
    ZukaViewApp().activeView = active;
    EXPECT_EQ(view->m_topLine, 5);
}

TEST_F(MessagesTest, IdlePromptPrefersTheLastStatusMessageToTheFolder) {
    CMainFrame* frame = Frame();
    const std::string saved = frame->m_lastStatusText;
    const struct {
        const char* lastStatus;
        DWORD state;  // kAppStateCmdLine with no text typed yet does not count
        std::string shown;
    } rows[] = {
        {"", 0, CurrentFolderPrompt()},
        {"", kAppStateCmdLine, CurrentFolderPrompt()},
        {"last message", 0, "last message"},
        {"last message", kAppStateCmdLine, "last message"},
    };
    for (const auto& row : rows) {
        frame->m_lastStatusText = row.lastStatus;
        theApp.m_state |= row.state;
        // Another message was showing.
        frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_HELPMODEMESSAGE, 0);
        EXPECT_TRUE(theApp.m_state & 0x20000);
        EXPECT_EQ(frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0),
                  static_cast<LRESULT>(AFX_IDS_HELPMODEMESSAGE));
        EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), row.shown) << row.lastStatus << " " << row.state;
        // The frame clears the mark; the bar sets it again for any text but the command line's.
        EXPECT_EQ((theApp.m_state & 0x20000) != 0, row.shown != theApp.m_cmdLineShown);
        theApp.m_state &= ~row.state;
    }
    // The class library asks for the idle prompt itself: the pointer leaves a toolbar button.
    frame->m_lastStatusText.clear();
    CToolBar& bar = frame->m_wndToolBar1;
    RECT first{}, last{};
    bar.GetItemRect(0, &first);
    bar.GetItemRect(bar.GetCount() - 1, &last);
    sendMouse(bar.GetWidget(), QEvent::MouseMove, QPoint(first.left + 3, first.top + 3), Qt::NoButton, Qt::NoButton);
    EXPECT_NE(frame->m_wndStatusBar.GetPaneText(0), CurrentFolderPrompt());  // the button's prompt
    sendMouse(bar.GetWidget(), QEvent::MouseMove, QPoint(last.right + 5, 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CurrentFolderPrompt());
    frame->m_lastStatusText = saved;
}

TEST_F(MessagesTest, DelayedReadDoneFinishesTheWaitingDocumentFirst) {
    // Over the option's limit (megabytes), so that only the first lines are read at once.
    const int limit = theApp.m_pOptions->delayedRdLimit;
    ASSERT_GT(limit, 0);
    const int lineCount = (limit * 1024 * 1024) / 32 + 2000;
    std::string text;
    text.reserve(static_cast<std::size_t>(lineCount) * 34);
    char line[40];
    for (int i = 0; i < lineCount; ++i) {
        std::snprintf(line, sizeof line, "%08d delayed line of the text\r\n", i);
        text += line;
    }
    CZukaDoc* doc = Open("large.txt", text);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetDelayState(), kDelayWaiting);
    EXPECT_LT(doc->m_lines.GetLineCount(), lineCount);
    Frame()->SetStatusMessage("");
    // What the idle time does once it has counted to 100.
    theApp.m_delayedReads.StartPending(Frame()->GetSafeHwnd());
    EXPECT_TRUE(PumpUntil([&] { return Frame()->m_wndStatusBar.GetPaneText(0) == kDelayedReadDone; }));
    // Only the frame's handling of the notice takes a finished read over.
    EXPECT_EQ(doc->GetDelayState(), kDelayNone);
    EXPECT_EQ(doc->m_lines.GetLineCount(), lineCount + 1);  // the empty line after the last line end
    LineTextRequest last;
    last.line = lineCount - 1;
    Send(UM_GETDOCLINE, W(doc), L(&last));
    std::snprintf(line, sizeof line, "%08d delayed line of the text", lineCount - 1);
    EXPECT_EQ(last.text, line);
    EXPECT_EQ(Frame()->m_lastStatusText, kDelayedReadDone);
}

// ---- Start-up commands on a document still being read ------------------------------------------------

constexpr const char* kReadStopped =
    "\x92\x78\x89\x84\x83\x8a\x81\x5b\x83\x68\x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    /* 遅延リードを中断しました。 */;
// 遅延リード実行中です
constexpr const char* kReading = "\x92x\x89\x84\x83\x8a\x81[\x83h\x8e\xc0\x8ds\x92\x86\x82\xc5\x82\xb7";

// The worker stops at its first progress report until the test lets it go on (or the read is
// stopped), so that what the test does meanwhile happens while the read is under way.
std::atomic<bool> g_workerHeld{false}, g_workerReleased{false};
void HoldWorker(CZukaDoc* doc, int) {
    if (g_workerReleased.load()) return;
    g_workerHeld = true;
    while (!g_workerReleased.load() && !doc->m_bCancelDelayed.load()) std::this_thread::yield();
}

// For one test: the smallest limit of the delayed read (the files stay small) and the worker held at
// its first progress report.
class StartupWait {
public:
    StartupWait() {
        g_workerHeld = false;
        g_workerReleased = false;
        SetDelayedReadProgressHook(HoldWorker);
        theApp.m_pOptions->delayedRdLimit = kLimit;
    }
    ~StartupWait() {
        g_workerReleased = true;
        SetDelayedReadProgressHook(nullptr);
        theApp.m_pOptions->delayedRdLimit = m_savedLimit;
    }
    StartupWait(const StartupWait&) = delete;
    StartupWait& operator=(const StartupWait&) = delete;
    // Short words with "a" and "x" among them, LF line ends, over the delayed read's limit.
    static std::string Text() { return WordText(std::size_t{kLimit} * 1024 * 1024 * 5 / 4, 11); }
    static constexpr int kLimit = 1;

private:
    const int m_savedLimit = theApp.m_pOptions->delayedRdLimit;
};

// Each command and then "w! out", given while the rest of the file is still being read, run once the
// read has ended, in that order: the file written equals what the same commands write on the whole
// file read at once, and what Vim writes. A key typed while the read is held up is handled then.
TEST_F(MessagesTest, StartUpCommandsWaitForTheReadAndRunInOrder) {
    StartupWait wait;
    const std::string text = StartupWait::Text();
    const std::string source = s_folder + "/words.txt";
    WriteFile(source, text);
    for (const char* command : {"%s/a/b/g", "g/x/d", ""}) {
        SCOPED_TRACE(command);
        const std::string whole = s_folder + "/whole.out", delayed = s_folder + "/delayed.out";
        std::filesystem::remove(whole);
        std::filesystem::remove(delayed);
        CZukaView* view = OpenLarge("whole.txt", text, true);
        ASSERT_NE(view, nullptr);
        if (*command) EXPECT_TRUE(view->RunStartupCommand(command));
        EXPECT_TRUE(view->RunStartupCommand("w! " + whole));
        view->GetDocument()->SetModifiedFlag(FALSE);
        view->GetDocument()->OnCloseDocument();

        g_workerHeld = false;
        g_workerReleased = false;
        view = OpenLarge("delayed.txt", text, false);
        ASSERT_NE(view, nullptr);
        CZukaDoc* doc = view->GetDocument();
        if (*command) EXPECT_FALSE(view->RunStartupCommand(command));
        EXPECT_FALSE(view->RunStartupCommand("w! " + delayed));
        ASSERT_TRUE(PumpUntil([] { return g_workerHeld.load(); }));
        EXPECT_NE(doc->GetDelayState(), kDelayNone);
        EXPECT_TRUE(PumpUntil([] { return Frame()->m_wndStatusBar.GetPaneText(0).rfind(kReading, 0) == 0; }))
            << Frame()->m_wndStatusBar.GetPaneText(0);
        // The user moves about meanwhile.
        view = FocusView();
        ASSERT_EQ(view->GetDocument(), doc);
        const int line = view->m_cursor.line;
        Press(view, static_cast<WORD>(VK_DOWN));
        EXPECT_EQ(view->m_cursor.line, line + 1);
        EXPECT_FALSE(std::filesystem::exists(delayed));
        g_workerReleased = true;
        ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(delayed) && ZukaViewApp().waitingStartup.empty(); }));
        EXPECT_EQ(doc->GetDelayState(), kDelayNone);
        EXPECT_TRUE(ReadFile(delayed) == ReadFile(whole)) << "what the commands wrote differs from the whole read's";
        if (*command) {
            const std::string vim = s_folder + "/vim.out";
            std::filesystem::remove(vim);
            const ProcessResult r = RunProcess({"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "-c", command,
                                                "-c", "w! " + vim, "-c", "q!", source},
                                               EnvironmentWithout({}));
            EXPECT_TRUE(ReadFile(vim) == ReadFile(delayed)) << "what the commands wrote differs from Vim's" << r.output;
        } else {
            EXPECT_TRUE(ReadFile(delayed) == text);
        }
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
        Pump();
    }
}

// Esc while start-up commands wait stops the read and drops the commands, with a message; the lines
// read so far stay, and the document no longer overwrites its file, whose end it lacks.
TEST_F(MessagesTest, EscStopsTheReadAndTheWaitingStartUpCommands) {
    StartupWait wait;
    const std::string text = StartupWait::Text();
    const std::string out = s_folder + "/stopped.out";
    std::filesystem::remove(out);
    CZukaView* view = OpenLarge("stopped.txt", text, false);
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    EXPECT_FALSE(view->RunStartupCommand("w! " + out));
    ASSERT_TRUE(PumpUntil([] { return g_workerHeld.load(); }));
    view = FocusView();
    ASSERT_EQ(view->GetDocument(), doc);
    Press(view, static_cast<WORD>(VK_ESCAPE));
    EXPECT_TRUE(ZukaViewApp().waitingStartup.empty());
    EXPECT_EQ(doc->GetDelayState(), kDelayNone);
    EXPECT_EQ(Frame()->m_lastStatusText, kReadStopped);
    EXPECT_NE(doc->m_file.m_protect & kProtectNotWritable, 0);
    EXPECT_LT(DocumentText(doc).size(), text.size());
    EXPECT_EQ(text.compare(0, DocumentText(doc).size(), DocumentText(doc)), 0) << "the lines read so far stay";
    Pump();
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(ReadFile(s_folder + "/stopped.txt"), text);
    // Esc with nothing waiting is the view's own again.
    EXPECT_FALSE(CZukaView::StopWaitingStartupWork());
}

// A start-up command's report that would show a box goes to the status bar instead (and to the
// error output); a box asked for afterwards shows again.
TEST_F(MessagesTest, ReportsOfAStartUpCommandGoToTheStatusBar) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    CZukaView* view = ViewOf(m_doc);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->RunStartupCommand("run " + s_folder + "/no-such-script.zks"));
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    EXPECT_NE(Frame()->m_lastStatusText.find("no-such-script.zks"), std::string::npos) << Frame()->m_lastStatusText;
    AfxMessageBox("after", MB_OK);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "after");
}

}  // namespace
