// The frame's own commands in the real application (offscreen): the clipboard history fed by texts put
// on the clipboard as another program puts them, the window list with two windows of one title, the
// open-in-another-instance command with a save that fails, the keys the frame sees first, two windows
// arranged, closing while a script loops, the notification area, switching to another real instance,
// the title, help and the IDE bridge's answers.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/bars/tray.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/input/placement.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/clipboard_history.h"
#include "zuka/app/commands/frame_ex.h"
#include "zuka/app/commands/window_list_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/line_list.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

constexpr DWORD kEditOptionClipHistory = 0x20;
constexpr UINT kIdClipboardHistory = 33225, kIdWindowList = 33170, kIdOpenElsewhere = 33108;
constexpr UINT kIdOpenInIde = 33109, kIdControlCode = 33068, kIdTrayNew = 33003;

// "ヘルプのページがありません: "
const std::string kNoHelpPage =
    "\x83\x77\x83\x8b\x83\x76\x82\xcc\x83\x79\x81\x5b\x83\x57\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1"
    ": ";

// The text put on the clipboard the way another program puts it: Unicode, through Qt alone.
void PutOnClipboard(const std::string& utf8) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(utf8));
    Pump();
}

std::vector<std::string> History() {
    return std::vector<std::string>(Frame()->m_clipHistory.begin(), Frame()->m_clipHistory.end());
}

void ClickButton(CDialog* dialog, int id) {
    static_cast<QAbstractButton*>(dialog->GetDlgItem(id)->GetInputWidget())->click();
}

bool IsEnabled(UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(Frame(), FALSE);
    return ui.m_bEnabled;
}

CZukaDoc* Open(const std::string& path) {
    CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
    Pump();
    return doc;
}

CChildFrame* FrameOf(CZukaDoc* doc) {
    auto* view = doc ? dynamic_cast<CZukaView*>(doc->GetFirstView()) : nullptr;
    return view ? view->GetChildFrame() : nullptr;
}

CZukaDoc* ActiveDoc() { return ActiveView() ? ActiveView()->GetDocument() : nullptr; }

// Asked by path, not by a document's address: a closed document's address may go to the next one made
// (the empty document that opens when the last window closes).
bool IsOpen(const std::string& path) { return theApp.FindDocument(path.c_str()) != nullptr; }

// Leaves no document behind, none asking.
void CloseAll() {
    for (CZukaDoc* doc : theApp.Documents()) doc->SetModifiedFlag(FALSE);
    if (theApp.m_pDocTemplate) theApp.m_pDocTemplate->CloseAllDocuments();
    Pump();
}

// Writes beyond `bytes` fail in this process while the object lives (EFBIG, the signal ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_handler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_handler = nullptr;
};

// A text larger than the limit above lets any file take.
std::string LargeText() { return std::string(64 * 1024, 'x') + "\r\n"; }

// Another copy of the built program on this test's folders, its window found in the document manager.
class OtherInstance {
public:
    explicit OtherInstance(std::vector<std::string> args) {
        std::vector<std::string> env = EnvironmentWithout({"QT_QPA_PLATFORM"});
        env.push_back("QT_QPA_PLATFORM=offscreen");
        args.insert(args.begin(), ProgramPath());
        m_thread = std::thread([this, args, env] { m_result = RunProcess(args, env); m_done = true; });
    }
    ~OtherInstance() {
        if (m_window && !m_done) ::PostMessage(m_window, WM_COMMAND, kIdAppExit, 0);
        Wait();
    }
    // The other instance's main window once it is listed; null when it never was.
    HWND WaitWindow() {
        PumpUntil([this] {
            std::vector<DWORD> windows;
            g_docManager.DocMgrListWindows(windows);
            for (DWORD w : windows)
                if (ULongToHandle(w) != Frame()->GetSafeHwnd()) m_window = ULongToHandle(w);
            return m_window != nullptr || m_done.load();
        });
        return m_window;
    }
    const ProcessResult& Wait() {
        PumpUntil([this] { return m_done.load(); });
        if (m_thread.joinable()) m_thread.join();
        return m_result;
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    ProcessResult m_result;
    HWND m_window = nullptr;
};

class FrameCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("framecmds");
        s_started = StartApp({});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        ASSERT_NE(Frame(), nullptr);
    }
    void TearDown() override {
        if (Frame()) CloseAll();
    }
    static std::string File(const std::string& name, const std::string& text) {
        const std::string path = s_folder + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, text);
        return path;
    }
    static inline std::string s_folder;
    static inline bool s_started = false;
};

// ---- Clipboard history ------------------------------------------------------------------------------

TEST_F(FrameCommandsTest, ClipboardHistoryIsOffUntilItsOptionAndKeepsSixteenDifferentTextsNewestFirst) {
    CMainFrame* frame = Frame();
    // Off at start-up: not in the chain, nothing kept, the command disabled.
    ASSERT_FALSE(theApp.m_pOptions->editOptions & kEditOptionClipHistory);
    EXPECT_NE(GetClipboardViewer(), frame->GetSafeHwnd());
    PutOnClipboard("ignored");
    EXPECT_TRUE(frame->m_clipHistory.empty());
    EXPECT_FALSE(IsEnabled(kIdClipboardHistory));

    theApp.m_pOptions->editOptions |= kEditOptionClipHistory;
    frame->JoinClipboardChain();
    EXPECT_EQ(GetClipboardViewer(), frame->GetSafeHwnd());
    EXPECT_TRUE(IsEnabled(kIdClipboardHistory));
    PutOnClipboard("one");
    PutOnClipboard("\xe3\x81\x82");  // あ, kept in Shift-JIS
    PutOnClipboard("one");            // the same text again: one entry, at the head
    EXPECT_EQ(History(), (std::vector<std::string>{"one", "\x82\xa0"}));
    PutOnClipboard("One");  // case counts
    EXPECT_EQ(History().size(), 3u);

    // The 17th different text drops the oldest.
    frame->m_clipHistory.clear();
    for (int i = 1; i <= 17; ++i) PutOnClipboard("t" + std::to_string(i));
    std::vector<std::string> expected;
    for (int i = 17; i >= 2; --i) expected.push_back("t" + std::to_string(i));
    EXPECT_EQ(History(), expected);

    // The program's own copy is recorded too, once its clipboard has closed.
    if (OpenClipboard(frame->GetSafeHwnd())) {
        EmptyClipboard();
        SetClipboardData(CF_TEXT, GlobalFromBytes("own", 4));
        CloseClipboard();
    }
    Pump();
    EXPECT_EQ(History().front(), "own");
    EXPECT_EQ(History().size(), 16u);

    // Off again: changes are not kept.
    theApp.m_pOptions->editOptions &= ~kEditOptionClipHistory;
    PutOnClipboard("not kept");
    EXPECT_EQ(History().front(), "own");
    theApp.m_pOptions->editOptions |= kEditOptionClipHistory;
    frame->LeaveClipboardChain();
    theApp.m_pOptions->editOptions &= ~kEditOptionClipHistory;
}

TEST_F(FrameCommandsTest, ChoosingAnEntryPutsItBackOnTheClipboardAndTheFirstChangesNothing) {
    CMainFrame* frame = Frame();
    theApp.m_pOptions->editOptions |= kEditOptionClipHistory;
    frame->JoinClipboardChain();
    frame->m_clipHistory.clear();
    for (const char* text : {"d", "c", "b", "a"}) PutOnClipboard(text);
    ASSERT_EQ(History(), (std::vector<std::string>{"a", "b", "c", "d"}));
    struct Case {
        int choose;
        bool ok;
        std::vector<std::string> history;
        const char* clipboard;
    } cases[] = {
        {3, true, {"d", "a", "b", "c"}, "d"},
        {0, true, {"d", "a", "b", "c"}, "d"},   // the first entry is what the clipboard holds
        {2, false, {"d", "a", "b", "c"}, "d"},  // Cancel
        {2, true, {"b", "d", "a", "c"}, "b"},
    };
    bool shot = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choose);
        std::vector<std::string> shown;
        WhenModal([&](CDialog* dialog) {
            auto* list = static_cast<CListBox*>(dialog->GetDlgItem(kClipboardHistoryList));
            for (int i = 0; i < list->GetCount(); ++i) {
                std::string text;
                list->GetText(i, text);
                shown.push_back(text);
            }
            EXPECT_EQ(list->GetCurSel(), 0);
            list->SetCurSel(c.choose);
            if (!shot) shot = Shot("framecmds_clipboard_history", dialog);
            ClickButton(dialog, c.ok ? IDOK : IDCANCEL);
        });
        const std::vector<std::string> before = History();
        Command(kIdClipboardHistory);
        EXPECT_EQ(shown, before);
        EXPECT_EQ(History(), c.history);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboard);
    }
    EXPECT_TRUE(shot);
    frame->LeaveClipboardChain();
    // The block the clipboard holds goes back.
    if (OpenClipboard(frame->GetSafeHwnd())) {
        EmptyClipboard();
        CloseClipboard();
    }
    theApp.m_pOptions->editOptions &= ~kEditOptionClipHistory;
}

TEST_F(FrameCommandsTest, TheChainStaysWholeWhenAViewerBeforeOrAfterTheFrameLeaves) {
    CMainFrame* frame = Frame();
    theApp.m_pOptions->editOptions |= kEditOptionClipHistory;
    // Viewer `after` joined before the frame: the frame passes changes on to it.
    RecordingWnd after, before;
    ASSERT_TRUE(after.Create("after", RECT{0, 0, 10, 10}));
    ASSERT_TRUE(before.Create("before", RECT{0, 0, 10, 10}));
    const HWND head = SetClipboardViewer(after.GetSafeHwnd());
    frame->JoinClipboardChain();
    EXPECT_EQ(frame->m_hNextClipViewer, after.GetSafeHwnd());
    // Viewer `before` joined later, passing changes on to the frame.
    HWND beforeNext = SetClipboardViewer(before.GetSafeHwnd());
    EXPECT_EQ(beforeNext, frame->GetSafeHwnd());
    before.onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        // A viewer as a well-behaved program keeps it.
        if (message == WM_CHANGECBCHAIN && reinterpret_cast<HWND>(wParam) == beforeNext)
            beforeNext = reinterpret_cast<HWND>(lParam);
        else if ((message == WM_DRAWCLIPBOARD || message == WM_CHANGECBCHAIN) && beforeNext)
            ::SendMessage(beforeNext, message, wParam, lParam);
        return false;
    };
    frame->m_clipHistory.clear();
    PutOnClipboard("x1");
    const std::size_t told = after.only({WM_DRAWCLIPBOARD}).size();
    EXPECT_GE(told, 1u);
    EXPECT_EQ(History(), (std::vector<std::string>{"x1"}));

    // `after` leaves: the frame is told through `before` and passes nothing to it any more.
    ChangeClipboardChain(after.GetSafeHwnd(), head);
    EXPECT_EQ(frame->m_hNextClipViewer, head);
    PutOnClipboard("x2");
    EXPECT_EQ(after.only({WM_DRAWCLIPBOARD}).size(), told);
    // `before` leaves: the frame is the head again and still hears of changes.
    ChangeClipboardChain(before.GetSafeHwnd(), beforeNext);
    EXPECT_EQ(GetClipboardViewer(), frame->GetSafeHwnd());
    PutOnClipboard("x3");
    EXPECT_EQ(History(), (std::vector<std::string>{"x3", "x2", "x1"}));

    frame->LeaveClipboardChain();
    EXPECT_EQ(GetClipboardViewer(), head);
    theApp.m_pOptions->editOptions &= ~kEditOptionClipHistory;
    after.DestroyWindow();
    before.DestroyWindow();
}

// ---- Window list -----------------------------------------------------------------------------------

// The items of the list as the dialog shows them.
std::vector<HTREEITEM> Items(CDialog* dialog) {
    auto* tree = static_cast<CTreeCtrl*>(dialog->GetDlgItem(kWindowListTree));
    std::vector<HTREEITEM> items;
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i)) items.push_back(i);
    return items;
}

// Runs the window list; `step` acts on the dialog.
void RunWindowList(std::function<void(CDialog*, CTreeCtrl*)> step) {
    WhenModal([step](CDialog* dialog) {
        step(dialog, static_cast<CTreeCtrl*>(dialog->GetDlgItem(kWindowListTree)));
    });
    Command(kIdWindowList);
}

TEST_F(FrameCommandsTest, WindowListTellsTwoWindowsOfOneTitleApartToShowAndToClose) {
    const std::string firstPath = File("one/same.txt", "first\r\n"), secondPath = File("two/same.txt", "second\r\n");
    CZukaDoc* first = Open(firstPath);
    CZukaDoc* second = Open(secondPath);
    CZukaDoc* other = Open(File("other.txt", "other\r\n"));
    ASSERT_TRUE(first && second && other);
    ASSERT_EQ(FrameOf(first)->GetWindowText(), FrameOf(second)->GetWindowText());

    // 表示 on each item of that title brings its own window forward.
    for (int index : {1, 0}) {
        std::vector<std::string> titles;
        bool shot = false;
        RunWindowList([&](CDialog* dialog, CTreeCtrl* tree) {
            for (HTREEITEM item : Items(dialog)) titles.push_back(tree->GetItemText(item));
            if (index == 1) shot = Shot("framecmds_window_list", dialog);
            tree->SelectItem(Items(dialog)[index]);
            ClickButton(dialog, IDOK);
        });
        EXPECT_EQ(titles.size(), 3u);
        EXPECT_EQ(titles[0], titles[1]);
        EXPECT_EQ(ActiveDoc(), index == 0 ? first : second);
        if (index == 1) {
            EXPECT_TRUE(shot);
        }
    }

    // 文書を閉じる on the second item closes that window only, asking nothing of an unmodified one;
    // then Cancel at the question and a save that fails (the file size limited) keep a modified one.
    first->SetModifiedFlag(TRUE);
    ASSERT_TRUE(Frame()->MDIGetActive());
    MessageBoxScript boxes([](const std::string&, UINT) { return IDCANCEL; });
    std::size_t left = 0, afterCancel = 0;
    RunWindowList([&](CDialog* dialog, CTreeCtrl* tree) {
        tree->SelectItem(Items(dialog)[1]);
        ClickButton(dialog, kWindowListCloseButton);
        left = Items(dialog).size();
        tree->SelectItem(Items(dialog)[0]);
        ClickButton(dialog, kWindowListCloseButton);  // Cancel
        afterCancel = Items(dialog).size();
        ClickButton(dialog, IDCANCEL);
    });
    EXPECT_FALSE(IsOpen(secondPath));
    EXPECT_EQ(left, 2u);
    EXPECT_EQ(afterCancel, 2u);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(IsOpen(firstPath));
    EXPECT_TRUE(first->IsModified());

    const std::string big = File("one/big.txt", LargeText());
    CZukaDoc* large = Open(big);
    ASSERT_NE(large, nullptr);
    large->SetModifiedFlag(TRUE);
    MessageBoxScript yes([](const std::string&, UINT type) { return (type & MB_YESNOCANCEL) ? IDYES : IDOK; });
    std::size_t afterFailedSave = 0;
    {
        FileSizeLimit limit(4096);
        RunWindowList([&](CDialog* dialog, CTreeCtrl* tree) {
            for (HTREEITEM item : Items(dialog))
                if (tree->GetItemText(item).find("big.txt") != std::string::npos) tree->SelectItem(item);
            ClickButton(dialog, kWindowListCloseButton);
            afterFailedSave = Items(dialog).size();
            ClickButton(dialog, IDCANCEL);
        });
    }
    EXPECT_TRUE(IsOpen(big));
    EXPECT_TRUE(large->IsModified());
    EXPECT_EQ(afterFailedSave, 3u);
    EXPECT_EQ(ReadFile(big), LargeText());
}

TEST_F(FrameCommandsTest, OpeningInAnotherInstanceStopsWhenTheSaveFails) {
    // The program a new instance would be: a script that writes down its arguments.
    const std::string marker = s_folder + "/started";
    const std::string program = File("fake-instance", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + "'\n");
    ::chmod(program.c_str(), 0755);
    theApp.m_newInstanceProgram = program;
    std::filesystem::remove(marker);

    const std::string path = File("elsewhere.txt", LargeText());
    CZukaDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(IsEnabled(kIdOpenElsewhere));
    doc->SetModifiedFlag(TRUE);
    {
        MessageBoxScript yes([](const std::string&, UINT type) { return (type & MB_YESNOCANCEL) ? IDYES : IDOK; });
        FileSizeLimit limit(4096);
        Command(kIdOpenElsewhere);
    }
    EXPECT_TRUE(IsOpen(path));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(ReadFile(path), LargeText());
    // Nothing started: the same command with nothing to save starts the program at once.
    EXPECT_FALSE(std::filesystem::exists(marker));
    doc->SetModifiedFlag(FALSE);
    Command(kIdOpenElsewhere);
    EXPECT_FALSE(IsOpen(path));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(marker) && !ReadFile(marker).empty(); }));
    EXPECT_EQ(ReadFile(marker), "-mi\n-igrf\n-line=1\n--\n" + path + "\n");
    theApp.m_newInstanceProgram.clear();

    // A document without a path has nothing to open elsewhere.
    Command(kIdFileNew);
    EXPECT_FALSE(IsEnabled(kIdOpenElsewhere));
    EXPECT_FALSE(IsEnabled(kIdOpenInIde));
}

// ---- Keys the frame sees first ----------------------------------------------------------------------

TEST_F(FrameCommandsTest, ControlCodeInputTurnsTheNextKeyIntoOneCharacter) {
    Command(kIdFileNew);
    struct Case {
        WORD key;
        Qt::KeyboardModifiers mods;
        char character;
    } cases[] = {
        {VK_BACK, Qt::NoModifier, '\x0b'},
        {'A', Qt::ControlModifier, '\x01'},
        {'Z', Qt::ControlModifier, '\x1a'},
        {VK_ESCAPE, Qt::NoModifier, '\x1b'},
    };
    std::string expected;
    for (const Case& c : cases) {
        CZukaView* view = FocusView();
        ASSERT_NE(view, nullptr);
        Command(kIdControlCode);
        ASSERT_TRUE(theApp.m_state & kAppStateNextCharAsIs);
        Press(view, c.key, c.mods);
        EXPECT_FALSE(theApp.m_state & kAppStateNextCharAsIs);
        expected += c.character;
    }
    EXPECT_EQ(std::string(ActiveDoc()->m_lines.GetLineText(0)), expected);
}

// A lone Alt in a document's view selects the main menu bar: no menu opens and the view keeps the
// focus, the keys typed meanwhile are the bar's and never reach the text; Esc leaves the bar, and the
// keys go into the text again.
TEST_F(FrameCommandsTest, ALoneAltInTheViewSelectsTheMenuBarAndEscGivesTheKeysBack) {
    Command(kIdFileNew);
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    QWidget* w = view->GetWidget();
    QMenuBar* bar = MenuBarWidgetOf(Frame());
    ASSERT_NE(bar, nullptr);
    sendKey(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, QString());
    sendKey(w, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, QString());
    EXPECT_TRUE(PumpUntil([] { return GetMenuBarSelection(Frame()) == 0; }));
    for (QAction* title : bar->actions()) {
        if (title->menu()) {
            EXPECT_FALSE(title->menu()->isVisible()) << title->text().toStdString();
        }
    }
    EXPECT_EQ(QApplication::focusWidget(), w);
    Type(view, "q");  // no access key of the bar
    EXPECT_EQ(std::string(ActiveDoc()->m_lines.GetLineText(0)), "");
    EXPECT_EQ(GetMenuBarSelection(Frame()), 0);
    Press(view, VK_ESCAPE);
    EXPECT_EQ(GetMenuBarSelection(Frame()), -1);
    Type(view, "q");
    EXPECT_EQ(std::string(ActiveDoc()->m_lines.GetLineText(0)), "q");
}

TEST_F(FrameCommandsTest, CtrlTabCyclesOverThePanesDocumentNodesFromAHeading) {
    COutlineBar* bar = TheOutlineBar();
    ASSERT_NE(bar, nullptr);
    CZukaDoc* a1 = Open(File("cycle/a1.txt", "one\r\n"));
    CZukaDoc* a2 = Open(File("cycle/a2.txt", "1. Intro\r\ntext\r\n2. Body\r\nbody\r\n"));
    CZukaDoc* a3 = Open(File("cycle/a3.txt", "three\r\n"));
    ASSERT_TRUE(a1 && a2 && a3);
    auto* view2 = dynamic_cast<CZukaView*>(a2->GetFirstView());
    a2->GetTypeProp()->olOption |= kOlBullet | kOlNumbered;
    view2->AnalyzeOutline();
    Pump();
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        Frame()->MDIActivate(FrameOf(a2));
        Pump();
        // The selection on the second document's heading "2. Body".
        HTREEITEM doc = bar->FindDocumentItem(FrameOf(a2));
        ASSERT_NE(doc, nullptr);
        HTREEITEM heading = bar->m_tree.GetChildItem(doc);
        ASSERT_NE(heading, nullptr);
        heading = bar->m_tree.GetNextSiblingItem(heading);
        ASSERT_NE(heading, nullptr);
        bar->m_tree.SelectItem(heading);
        Pump();
        ASSERT_EQ(bar->m_tree.GetNodeKind(bar->m_tree.GetSelectedItem()), kNodeHeading);
        CZukaView* view = FocusView();
        Press(view, static_cast<WORD>(VK_TAB), forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(ActiveDoc(), forward ? a3 : a1);
        EXPECT_EQ(bar->m_tree.GetSelectedItem(), bar->FindDocumentItem(FrameOf(forward ? a3 : a1)));
    }
    // Without a selection nothing moves and the key is not taken.
    bar->m_tree.SelectItem(nullptr);
    EXPECT_FALSE(Frame()->CycleDocumentNodes(TRUE));
}

TEST_F(FrameCommandsTest, DroppedFileNamesGoInALineEachFromTheLineStartUndoneInOneStep) {
    Command(kIdFileNew);
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    view->InsertAtCursor("text", 4, 1, 0);
    CMainFrame* frame = Frame();
    frame->m_droppedFiles = {"/a/one.txt", "/b/c/two.txt", "/three.txt"};
    frame->m_pDropView = view;
    Command(33213);  // ﾌｧｲﾙ名挿入
    const CLineList& lines = view->GetDocument()->m_lines;
    std::vector<std::string> text;
    for (int i = 0; i < lines.GetLineCount(); ++i) {
        std::string line(lines.GetLineText(i));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        text.push_back(line);
    }
    EXPECT_EQ(text, (std::vector<std::string>{"one.txt", "two.txt", "three.txt", "text"}));
    EXPECT_TRUE(frame->m_droppedFiles.empty());
    view->Undo();
    Pump();
    EXPECT_EQ(lines.GetLineCount(), 1);
    EXPECT_EQ(std::string(lines.GetLineText(0)), "text");
}

// ---- Two windows -----------------------------------------------------------------------------------

TEST_F(FrameCommandsTest, ArrangeTwoWindowsSideBySideOrOneAboveTheOther) {
    CZukaDoc* a = Open(File("arrange/a.txt", "a\r\n"));
    ASSERT_NE(a, nullptr);
    // One window and no name: nothing to arrange.
    EXPECT_FALSE(Frame()->ArrangeTwoWindows(nullptr, FALSE));
    EXPECT_EQ(ActiveDoc(), a);
    const std::string bPath = File("arrange/b.txt", "b\r\n");
    RECT client{};
    ::GetClientRect(Frame()->m_hWndMDIClient, &client);
    const int w = client.right, h = client.bottom;
    const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    auto rectOf = [](CZukaDoc* doc) {
        RECT r{};
        ::GetWindowRect(FrameOf(doc)->GetSafeHwnd(), &r);
        POINT lt{r.left, r.top}, rb{r.right, r.bottom};
        ::ScreenToClient(Frame()->m_hWndMDIClient, &lt);
        ::ScreenToClient(Frame()->m_hWndMDIClient, &rb);
        return RECT{lt.x, lt.y, rb.x, rb.y};
    };
    auto same = [](RECT x, RECT y) { return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom; };
    // The named file opens as the second window.
    ASSERT_TRUE(Frame()->ArrangeTwoWindows(bPath.c_str(), FALSE));
    Pump();
    CZukaDoc* b = theApp.FindDocument(bPath.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ActiveDoc(), a);
    EXPECT_TRUE(same(rectOf(a), RECT{0, 0, w / 2, h - fy}));
    EXPECT_TRUE(same(rectOf(b), RECT{w / 2, 0, w - fx, h - fy}));
    // ex's "vtile" with two windows: one above the other.
    int result = 0;
    theApp.ExecuteExCommand(ActiveView(), "vtile", result);
    Pump();
    EXPECT_TRUE(same(rectOf(a), RECT{0, 0, w - fx, h / 2}));
    EXPECT_TRUE(same(rectOf(b), RECT{0, h / 2, w - fx, h}));
    EXPECT_TRUE(IsEnabled(33134));
}

// ---- The Window menu and the bar commands -----------------------------------------------------------

// Enabled as a menu item shows it: a command that nothing handles is greyed.
bool IsEnabledInMenu(UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(Frame(), TRUE);
    return ui.m_bEnabled;
}

// The popup of the menu bar that holds the command; null when none does.
CMenu* PopupHolding(UINT id) {
    CMenu* bar = Frame()->GetMenu();
    for (int i = 0; bar && i < bar->GetMenuItemCount(); ++i) {
        CMenu* popup = bar->GetSubMenu(i);
        if (popup && popup->GetMenuState(id, MF_BYCOMMAND) != static_cast<UINT>(-1)) return popup;
    }
    return nullptr;
}

TEST_F(FrameCommandsTest, WindowMenuListsTheDocumentWindowsAndItsCommandsAct) {
    CZukaDoc* a = Open(File("winmenu/a.txt", "a\r\n"));
    CZukaDoc* b = Open(File("winmenu/b.txt", "b\r\n"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(ActiveDoc(), b);
    CMenu* window = PopupHolding(57650);
    ASSERT_NE(window, nullptr) << "the menu bar has its Window menu";
    // Each time it opens its foot lists the windows in the order they opened, the active one checked.
    for (int round = 0; round < 2; ++round) {
        Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(window->GetSafeHmenu()), 0);
        const int n = window->GetMenuItemCount();
        ASSERT_GE(n, 3);
        EXPECT_EQ(window->GetMenuItemID(n - 3), 0u) << "a separator before the list";
        EXPECT_EQ(window->GetMenuItemID(n - 2), 0xFF00u);
        EXPECT_EQ(window->GetMenuItemID(n - 1), 0xFF01u);
        std::string text;
        window->GetMenuString(0xFF00, text, MF_BYCOMMAND);
        EXPECT_EQ(text, "&1 a.txt");
        EXPECT_FALSE(window->GetMenuState(0xFF00, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_TRUE(window->GetMenuState(0xFF01, MF_BYCOMMAND) & MF_CHECKED);
    }
    Command(0xFF00);
    Pump();
    EXPECT_EQ(ActiveDoc(), a) << "choosing an entry activates its window";

    // The arrangements are there to choose and lay the windows out.
    for (UINT id : {57648u, 57649u, 57650u, 57651u, 57652u, 32814u}) EXPECT_TRUE(IsEnabledInMenu(id)) << id;
    RECT client{};
    ::GetClientRect(Frame()->m_hWndMDIClient, &client);
    auto rectOf = [](CZukaDoc* doc) {
        RECT r{};
        ::GetWindowRect(FrameOf(doc)->GetSafeHwnd(), &r);
        POINT lt{r.left, r.top};
        ::ScreenToClient(Frame()->m_hWndMDIClient, &lt);
        return RECT{lt.x, lt.y, lt.x + r.right - r.left, lt.y + r.bottom - r.top};
    };
    Command(57651);  // one above the other
    Pump();
    EXPECT_EQ(rectOf(a).top, 0);
    EXPECT_NEAR(rectOf(b).top, client.bottom / 2, 2);
    EXPECT_EQ(rectOf(a).left, rectOf(b).left);
    Command(57652);  // side by side
    Pump();
    EXPECT_EQ(rectOf(a).left, 0);
    EXPECT_NEAR(rectOf(b).left, client.right / 2, 2);
    EXPECT_EQ(rectOf(a).top, rectOf(b).top);
    Command(57650);  // cascaded: each a step below and right of the one before
    Pump();
    EXPECT_NE(rectOf(a).top, rectOf(b).top);

    // すべて閉じる closes every window, without a question for unmodified documents.
    Command(32814);
    Pump();
    EXPECT_FALSE(IsOpen(s_folder + "/winmenu/a.txt"));
    EXPECT_FALSE(IsOpen(s_folder + "/winmenu/b.txt"));

    // A new window on the active document: its second frame.
    CZukaDoc* again = Open(File("winmenu/a.txt", "a\r\n"));
    ASSERT_NE(again, nullptr);
    Command(57648);
    Pump();
    EXPECT_EQ(CDocTemplate::FramesOf(again).size(), 2u);
    EXPECT_EQ(ActiveDoc(), again);
}

TEST_F(FrameCommandsTest, ToolbarAndStatusBarCommandsShowAndHideTheirBarsWithACheck) {
    ASSERT_NE(Open(File("bars.txt", "b\r\n")), nullptr);
    for (UINT id : {59392u, 59393u}) {
        SCOPED_TRACE(id);
        CControlBar* bar = Frame()->GetControlBar(id);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->IsVisible());
        CTestCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(Frame(), TRUE);
        EXPECT_TRUE(ui.m_bEnabled);
        EXPECT_EQ(ui.m_nCheck, 1);
        Command(id);
        Pump();
        EXPECT_FALSE(bar->IsVisible());
        CTestCmdUI after;
        after.m_nID = id;
        after.DoUpdate(Frame(), FALSE);
        EXPECT_EQ(after.m_nCheck, 0);
        Command(id);
        Pump();
        EXPECT_TRUE(bar->IsVisible());
    }
}

// ---- Painting ---------------------------------------------------------------------------------------

// What the window shows now, and what it shows once the whole of it is painted again; both pictures are
// kept in the build folder's screenshots as <name>-partial.png and <name>-full.png.
void ExpectPaintedAsAFullRepaint(CWnd* wnd, const std::string& name) {
    Pump();
    ::UpdateWindow(wnd->GetSafeHwnd());
    const QImage* image = BackingImageOf(wnd);
    ASSERT_NE(image, nullptr);
    const QImage partial = image->copy();
    ::InvalidateRect(wnd->GetSafeHwnd(), nullptr, TRUE);
    ::UpdateWindow(wnd->GetSafeHwnd());
    const QImage full = BackingImageOf(wnd)->copy();
    const std::string dir = ShotFolder();
    partial.save(QString::fromStdString(dir + "/" + name + "-partial.png"));
    full.save(QString::fromStdString(dir + "/" + name + "-full.png"));
    ASSERT_EQ(partial.size(), full.size());
    int first = -1, count = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (partial.pixel(x, y) != full.pixel(x, y)) {
                if (first < 0) first = y;
                ++count;
            }
    EXPECT_EQ(count, 0) << name << ": " << count << " pixels differ from row " << first;
}

std::string ManyLines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + " of the sample text to paint\r\n";
    return text;
}

TEST_F(FrameCommandsTest, EachPaintLeavesWhatAFullRepaintWould) {
    CZukaDoc* doc = Open(File("paint/sample.txt", ManyLines(120)));
    ASSERT_NE(doc, nullptr);
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    QWidget* top = Frame()->GetWidget();
    const QSize saved = top->size();
    // Enlarged from a size whose last text row was cut off by the window's edge.
    top->resize(900, 613);
    ExpectPaintedAsAFullRepaint(view, "paint-before-enlarging");
    top->resize(1580, 960);
    ExpectPaintedAsAFullRepaint(view, "paint-enlarged");
    // Split (Alt+F5), then Ctrl+End in the lower pane: the upper pane is painted whole.
    Press(view, VK_F5, Qt::AltModifier);
    Pump();
    CZukaView* lower = ActiveView();
    ASSERT_NE(lower, nullptr);
    Press(lower, VK_END, Qt::ControlModifier);
    Pump();
    CChildSplitterWnd* splitter = lower->GetSplitter();
    ASSERT_NE(splitter, nullptr);
    for (int row = 0; row < splitter->GetRowCount(); ++row)
        if (auto* pane = dynamic_cast<CZukaView*>(splitter->GetPane(row, 0)))
            ExpectPaintedAsAFullRepaint(pane, "paint-split-pane" + std::to_string(row));
    // A dialog over the view, closed: what lay under it is painted.
    WhenModal([](CDialog* dialog) { dialog->EndDialog(IDCANCEL); });
    Command(kIdWindowList);
    ExpectPaintedAsAFullRepaint(ActiveView(), "paint-after-dialog");
    top->resize(saved);
    Pump();
}

// ---- Closing ---------------------------------------------------------------------------------------

// The close comes while the long script is still being compiled: its one stop request counts.
TEST_F(FrameCommandsTest, CloseWhileAScriptLoopsStopsItAndClosesOnceItEnded) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "var v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const std::string script = File("loop.zks", text + "while (1) {}\n");
    const std::string kept = File("kept.txt", "kept\r\n");
    CZukaDoc* doc = Open(kept);
    ASSERT_NE(doc, nullptr);
    ActiveView()->RunScriptFile(script, FALSE);
    ASSERT_EQ(theApp.m_runningScripts.load(), 1);
    // The close retried after the script's end asks about the modified document; Cancel keeps the
    // frame for the tests that follow.
    doc->SetModifiedFlag(TRUE);
    MessageBoxScript cancel([](const std::string&, UINT) { return IDCANCEL; });
    Frame()->SendMessage(WM_CLOSE);
    EXPECT_TRUE(cancel.texts.empty());
    ASSERT_TRUE(PumpUntil([] { return theApp.m_runningScripts.load() == 0; }));
    ASSERT_TRUE(PumpUntil([&] { return !cancel.texts.empty(); }));
    Pump();
    EXPECT_EQ(cancel.texts.size(), 1u);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->IsWindowVisible());
    EXPECT_TRUE(IsOpen(kept));
}

TEST_F(FrameCommandsTest, AResidentFrameHidesInTheNotificationAreaAndComesBack) {
    CMainFrame* frame = Frame();
    SetNotificationAreaStandIn(true);
    theApp.m_state |= kAppStateTrayResident;
    ASSERT_TRUE(frame->m_trayIcon.Create(frame, UM_TRAYNOTIFY, "Zuka 1.1.21", nullptr, kTrayMenuResource));
    ASSERT_TRUE(frame->m_trayIcon.IsIconShown());
    CZukaDoc* plain = Open(File("tray/plain.txt", "plain\r\n"));
    const std::string changedPath = File("tray/changed.txt", "changed\r\n");
    CZukaDoc* changed = Open(changedPath);
    ASSERT_TRUE(plain && changed);
    changed->SetModifiedFlag(TRUE);
    {
        // Cancel at the save question: that document stays and the frame stays shown.
        MessageBoxScript cancel([](const std::string&, UINT) { return IDCANCEL; });
        frame->SendMessage(WM_CLOSE);
        EXPECT_EQ(cancel.texts.size(), 1u);
    }
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_TRUE(IsOpen(changedPath));
    {
        MessageBoxScript no([](const std::string&, UINT) { return IDNO; });
        frame->SendMessage(WM_CLOSE);
    }
    Pump();
    ASSERT_EQ(Frame(), frame);
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_EQ(frame->m_bHiddenToTray, 1);
    EXPECT_TRUE(theApp.Documents().empty());
    // 33003 brings it back with a new document.
    Command(kIdTrayNew);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->m_bHiddenToTray, 0);
    EXPECT_EQ(theApp.Documents().size(), 1u);

    frame->m_trayIcon.RemoveIcon();
    theApp.m_state &= ~kAppStateTrayResident;
    SetNotificationAreaStandIn(false);
}

TEST_F(FrameCommandsTest, ShowWindowBringsTheFrameBackFromTheNotificationAreaAndFromAnIcon) {
    // 33171 ウィンドウ表示: the main window shown and in front, however it was put away.
    CMainFrame* frame = Frame();
    Open(File("show/a.txt", "a\r\n"));
    frame->ShowWindow(SW_HIDE);
    frame->m_bHiddenToTray = 1;
    Pump();
    ASSERT_FALSE(frame->IsWindowVisible());
    Command(33171);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(frame->m_bHiddenToTray, 0);
    EXPECT_FALSE(frame->IsIconic());
    frame->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsIconic() != FALSE; }));
    Command(33171);
    EXPECT_TRUE(PumpUntil([&] { return frame->IsIconic() == FALSE; }));
    EXPECT_TRUE(frame->IsWindowVisible());
    // Shown already: it stays as it is.
    Command(33171);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_FALSE(frame->IsIconic());
}

TEST_F(FrameCommandsTest, RealInstancesWithoutANotificationAreaCloseForRealAndLeaveByTheTrayCommand) {
    if (ProgramPath().empty()) GTEST_SKIP() << "the program is not built";
    // Resident, but with no area to come back from: the close ends the instance.
    struct Case {
        UINT message;
        WPARAM wParam;
    } cases[] = {{WM_CLOSE, 0}, {WM_COMMAND, 33001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        OtherInstance other({"-tray", "-mi"});
        const HWND window = other.WaitWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(::PostMessage(window, c.message, c.wParam, 0));
        const ProcessResult& result = other.Wait();
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_FALSE(::IsWindow(window));
    }
}

TEST_F(FrameCommandsTest, NextInstanceBringsTheOtherRealInstanceForward) {
    if (ProgramPath().empty()) GTEST_SKIP() << "the program is not built";
    OtherInstance other({"-mi"});
    const HWND window = other.WaitWindow();
    ASSERT_NE(window, nullptr);
    ::ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return ::IsIconic(window) != FALSE; }));
    Command(33148);
    EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(window) == FALSE; }));
    ::ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return ::IsIconic(window) != FALSE; }));
    Command(33149);  // two instances: the previous one is the same other one
    EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(window) == FALSE; }));
}

// ---- Title, help, the IDE --------------------------------------------------------------------------

TEST_F(FrameCommandsTest, TitleHelpAndIdeAnswers) {
    CMainFrame* frame = Frame();
    CZukaDoc* doc = Open(File("title.txt", "t\r\n"));
    ASSERT_NE(doc, nullptr);
    const DWORD saved = theApp.m_pOptions->runFlags;
    struct Case {
        DWORD runFlags;
        std::string title;
    } titles[] = {{0x1, "Zuka 1.1.21"}, {0x1 | 0x2, "title.txt - Zuka 1.1.21"}};
    for (const Case& c : titles) {
        theApp.m_pOptions->runFlags = c.runFlags;
        frame->OnUpdateFrameTitle(TRUE);
        EXPECT_EQ(frame->GetWindowText(), c.title);
    }
    theApp.m_pOptions->runFlags = saved;

    // This test program has no help pages beside it: each help command says where it looked.
    for (UINT id : {33155u, 57667u, 57670u, 57669u}) {
        SCOPED_TRACE(id);
        frame->ShowStatusText("");
        Command(id);
        EXPECT_EQ(frame->m_lastStatusText, kNoHelpPage + theApp.m_programDir + "help/index.html");
    }

    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    ASSERT_TRUE(IsEnabled(kIdOpenInIde));
    Command(kIdOpenInIde);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{kNoIdeRunningMessage});
    int result = 0;
    theApp.ExecuteExCommand(ActiveView(), "build", result);
    EXPECT_EQ(frame->m_lastStatusText, kNoIdeRunningMessage);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

}  // namespace
