// The outline pane in the real application (offscreen): the tree of folders, documents and headings,
// the document order, the keys and commands, the script messages from another thread, section
// editing and renumbering, the control bar's sizing, and the drop copy.
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_services.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

using namespace apptest;

bool SafeCopyFile(const std::string& source, const std::string& destination, std::string* failedFile);

namespace {

COutlineBar* Bar() { return TheOutlineBar(); }
CTreeWnd& Tree() { return Bar()->m_tree; }

// The tree as indented text: two blanks a level, folded branches shown too.
std::string TreeText(HTREEITEM from = nullptr, int depth = 0) {
    std::string out;
    for (HTREEITEM n = from ? from : Tree().GetRootItem(); n; n = Tree().GetNextSiblingItem(n)) {
        out += std::string(depth * 2, ' ') + Tree().GetItemText(n) + "\n";
        if (HTREEITEM c = Tree().GetChildItem(n)) out += TreeText(c, depth + 1);
        if (from == nullptr && depth == 0) continue;
    }
    return out;
}

// The first node with the text, in the whole tree or below `under`.
HTREEITEM FindNode(const std::string& text, HTREEITEM under = nullptr) {
    std::vector<HTREEITEM> stack;
    for (HTREEITEM r = under ? Tree().GetChildItem(under) : Tree().GetRootItem(); r; r = Tree().GetNextSiblingItem(r))
        stack.push_back(r);
    while (!stack.empty()) {
        HTREEITEM n = stack.back();
        stack.pop_back();
        if (Tree().GetItemText(n) == text) return n;
        for (HTREEITEM c = Tree().GetChildItem(n); c; c = Tree().GetNextSiblingItem(c)) stack.push_back(c);
    }
    return nullptr;
}

std::string DocText(CZukaView* view) {
    std::string out;
    const CLineList& lines = view->GetDocument()->m_lines;
    for (int i = 0; i < lines.GetLineCount(); ++i) out += std::string(lines.GetLineText(i));
    return out;
}

// The document opened, its type analysing bullets and numbered headings.
CZukaView* OpenFile(const std::string& path) {
    theApp.OpenDocumentFile(path.c_str());
    Pump();
    CZukaView* view = ActiveView();
    if (view && view->GetDocument() && view->GetDocument()->GetTypeProp())
        view->GetDocument()->GetTypeProp()->olOption |= kOlBullet | kOlNumbered;
    return view;
}

void Keys(const std::string& keys) { Bar()->SendMessage(UM_OUTLINEKEYS, reinterpret_cast<WPARAM>(keys.c_str()), 0); }

class PaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = TestFolder("pane");
        ::mkdir((s_root + "/a").c_str(), 0755);
        ::mkdir((s_root + "/b").c_str(), 0755);
        WriteFile(s_root + "/a/a10.txt", "ten\r\n");
        WriteFile(s_root + "/a/a9.txt", "nine\r\n");
        WriteFile(s_root + "/a/a.txt", "plain\r\n");
        WriteFile(s_root + "/b/notes.txt", kNotes);
        // The program started with three files in two folders.
        ::mkdir((s_root + "/start1").c_str(), 0755);
        ::mkdir((s_root + "/start2").c_str(), 0755);
        WriteFile(s_root + "/start1/one.txt", "one\r\n");
        WriteFile(s_root + "/start1/two.md", "# two\r\n");
        WriteFile(s_root + "/start2/three.txt", "three\r\n");
        // Named as a user types them, from the folder the program starts in.
        char here[4096];
        const std::string cwd = ::getcwd(here, sizeof here) ? here : "";
        ::chdir(s_root.c_str());
        s_started = StartApp({"start1/one.txt", "start1/two.md", "start2/three.txt"});
        ::chdir(cwd.c_str());
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        ASSERT_NE(Bar(), nullptr);
    }
    static constexpr const char* kNotes =
        "1. Intro\r\ntext\r\n1.1 Aim\r\nmore\r\n2. Body\r\nbody\r\n3. End\r\nlast";
    static std::string s_root;
    static bool s_started;
};
std::string PaneTest::s_root;
bool PaneTest::s_started = false;

// Every document opened at the start has its node from the start, under its folder's node, whichever
// of them is active; the tree shows its first rows.
TEST_F(PaneTest, TheFilesOfTheStartHaveTheirNodesUnderTheirFolders) {
    Pump();
    const std::string tree = TreeText();
    EXPECT_NE(tree.find(s_root + "/start1/\n  one.txt\n  two.md\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find(s_root + "/start2/\n  three.txt\n"), std::string::npos) << tree;
    for (HTREEITEM r = Tree().GetRootItem(); r; r = Tree().GetNextSiblingItem(r))
        EXPECT_EQ(Bar()->m_tree.GetNodeKind(r), kNodeDirectory) << Tree().GetItemText(r);
    EXPECT_EQ(Tree().GetTopRow(), 0);
    ASSERT_TRUE(Shot("outline-start"));
}

// More rows than the pane holds: the bar shows, the wheel and the bar scroll the rows, and the first
// row can always be brought back.
TEST_F(PaneTest, ALongTreeScrollsByItsBarAndTheWheel) {
    std::string text;
    for (int i = 1; i <= 80; ++i) text += std::to_string(i) + ". Heading\r\n";
    WriteFile(s_root + "/a/scroll.txt", text);
    CZukaView* view = OpenFile(s_root + "/a/scroll.txt");
    ASSERT_NE(view, nullptr);
    view->AnalyzeOutline();
    Pump();
    const int rows = static_cast<int>(Tree().VisibleItems().size());
    const int fit = static_cast<int>(Tree().GetVisibleCount());
    ASSERT_GT(rows, fit + 10);
    ::UpdateWindow(Tree().GetSafeHwnd());
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(Tree().GetScrollInfo(SB_VERT, &info));
    EXPECT_EQ(info.nMax, rows - 1);
    EXPECT_EQ(static_cast<int>(info.nPage), fit);
    RECT client{}, window{};
    Tree().GetClientRect(&client);
    Tree().GetWindowRect(&window);
    EXPECT_LT(client.right - client.left, window.right - window.left) << "the bar takes its room";
    ASSERT_TRUE(Shot("outline-scroll-bar"));
    // The wheel, as the user turns it over the tree: three rows a notch, down and back up to the top.
    QWidget* widget = Tree().GetWidget();
    auto wheel = [&](int delta) {
        const QPointF at(20, 20);
        QWheelEvent e(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &e);
        Pump();
    };
    Tree().SendMessage(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(Tree().GetTopRow(), 0);
    wheel(-120);
    EXPECT_EQ(Tree().GetTopRow(), 3);
    wheel(-240);
    EXPECT_EQ(Tree().GetTopRow(), 9);
    wheel(120 * 10);
    EXPECT_EQ(Tree().GetTopRow(), 0);
    // The bar's own requests.
    Tree().SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(Tree().GetTopRow(), fit);
    Tree().SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Tree().GetTopRow(), rows - fit);
    Tree().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5), 0);
    EXPECT_EQ(Tree().GetTopRow(), 5);
    Tree().SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(Tree().GetTopRow(), 4);
    view->GetDocument()->OnCloseDocument();
    Pump();
}

// Ctrl+Down and Ctrl+Up in the pane go to the next and the previous branch: the sibling of the
// selected heading's parent.
TEST_F(PaneTest, CtrlDownAndCtrlUpStepThroughTheBranches) {
    WriteFile(s_root + "/b/branches.txt", "1. A\r\n1.1 a\r\n2. B\r\n2.1 b\r\n3. C\r\n");
    CZukaView* view = OpenFile(s_root + "/b/branches.txt");
    ASSERT_NE(view, nullptr);
    view->AnalyzeOutline();
    Pump();
    HTREEITEM doc = Bar()->FindDocumentItem(view->GetChildFrame());
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* from;
        bool down;
        const char* to;
    };
    const Case cases[] = {
        {"2.1 b", true, "3. C"},
        {"2.1 b", false, "1. A"},
        {"1.1 a", false, "1.1 a"},  // the first branch: nothing before it
        {"1.1 a", true, "2. B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.down ? " Ctrl+Down" : " Ctrl+Up"));
        Tree().SelectItem(FindNode(c.from, doc));
        Tree().SetFocus();
        Pump();
        Tree().SelectItem(FindNode(c.from, doc));
        Press(&Tree(), static_cast<WORD>(c.down ? VK_DOWN : VK_UP), Qt::ControlModifier);
        Pump();
        EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), c.to);
    }
    view->GetDocument()->OnCloseDocument();
    Pump();
}

TEST_F(PaneTest, FoldersDocumentsOrderAndUnsavedDocument) {
    OpenFile(s_root + "/a/a10.txt");
    OpenFile(s_root + "/a/a9.txt");
    OpenFile(s_root + "/a/a.txt");
    CZukaView* notes = OpenFile(s_root + "/b/notes.txt");
    ASSERT_NE(notes, nullptr);
    Command(57600);  // a new document
    Pump();
    const std::string a = s_root + "/a/", b = s_root + "/b/";
    std::string tree = TreeText();
    EXPECT_NE(tree.find(a + "\n  a9.txt\n  a10.txt\n  a.txt\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find(b + "\n  notes.txt\n"), std::string::npos) << tree;
    // The unsaved document is a root node of its own, of kind document.
    HTREEITEM last = Tree().GetRootItem();
    while (HTREEITEM n = Tree().GetNextSiblingItem(last)) last = n;
    EXPECT_EQ(Bar()->m_tree.GetNodeKind(last), kNodeDocument);
    // Activating a document selects its node.
    CChildFrame* frame = notes->GetChildFrame();
    Frame()->MDIActivate(frame);
    Pump();
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), "notes.txt");
}

// Selecting a document in the pane checks the open files for changes on disk, as activating its
// window from the keyboard does: the changed file is read again.
TEST_F(PaneTest, SelectingADocumentChecksForFilesChangedOnDisk) {
    const std::string path = s_root + "/b/changed.txt";
    WriteFile(path, "old\r\n");
    CZukaView* changed = OpenFile(path);
    ASSERT_NE(changed, nullptr);
    ASSERT_NE(OpenFile(s_root + "/a/a9.txt"), changed);
    // Another program rewrites the file; its time is not the one the document read.
    WriteFile(path, "new text\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
    HTREEITEM node = FindNode("changed.txt");
    ASSERT_NE(node, nullptr);
    Tree().SelectItem(node);
    Pump();
    EXPECT_EQ(ActiveView(), changed);
    EXPECT_EQ(DocText(changed), "new text\r\n");
    EXPECT_FALSE(changed->GetDocument()->IsModified());
    changed->GetDocument()->OnCloseDocument();
    Pump();
}

TEST_F(PaneTest, ModifiedDocumentKeepsItsTextAndChangesItsIcon) {
    CZukaView* view = OpenFile(s_root + "/a/a.txt");
    HTREEITEM node = FindNode("a.txt");
    ASSERT_NE(node, nullptr);
    int before = 0, sel = 0, after = 0;
    Tree().GetItemImage(node, before, sel);
    view->InsertAtCursor("x", 1, 1, 0);
    Pump();
    Tree().GetItemImage(node, after, sel);
    EXPECT_EQ(Tree().GetItemText(node), "a.txt");
    EXPECT_NE(before, after);
    view->Undo();
    Pump();
}

TEST_F(PaneTest, AnalysisKeysJumpAndScriptMessages) {
    CZukaView* view = OpenFile(s_root + "/b/notes.txt");
    ASSERT_NE(view, nullptr);
    view->AnalyzeOutline();
    Pump();
    HTREEITEM doc = FindNode("notes.txt");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(TreeText(Tree().GetChildItem(doc), 0), "1. Intro\n  1.1 Aim\n2. Body\n3. End\n");
    Tree().SelectItem(doc);
    // Focusing the pane selects the heading of the caret (line 0).
    Bar()->m_tree.SetFocus();
    Pump();
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), "1. Intro");
    // "jjg": down two visible nodes ("1. Intro" is folded) and the caret to that heading's line.
    Keys("jjg");
    Pump();
    EXPECT_EQ(view->m_cursor.line, 6);
    // Counts: 3k from "3. End" goes up three nodes to the document; the count is back to 1.
    Tree().SelectItem(FindNode("3. End"));
    Keys("3k");
    EXPECT_EQ(Tree().GetSelectedItem(), doc);
    EXPECT_EQ(Bar()->m_nCount, 1);
    // "2e" on the document unfolds two levels.
    Keys("c2e");
    EXPECT_TRUE(Tree().IsExpanded(FindNode("1. Intro")));
    Keys("C");
    // c folds and keeps the node selected; E unfolds everything.
    EXPECT_FALSE(Tree().IsExpanded(doc));
    EXPECT_FALSE(Tree().IsExpanded(FindNode("1. Intro")));
    Keys("E");
    EXPECT_TRUE(Tree().IsExpanded(FindNode("1. Intro")));
    ASSERT_TRUE(Shot("outline-docked"));
    // A search line from the script form: "/" opens it, the rest goes into it; Enter searches.
    Keys("/Bo");
    EXPECT_EQ(theApp.GetPendingKeyString(), "/Bo");
    Bar()->SendMessage(WM_COMMAND, 32929, 0);
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), "2. Body");
    // n: the only match, so the search passes the end, wraps and finds nothing else.
    Keys("n");
    EXPECT_EQ(Frame()->m_lastStatusText, "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xcd\x94\xad\x8c\xa9"
                                         "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42")
        << "検索文字列は発見できませんでした。";
    // ? backwards from "2. Body" for "Intro": passes nothing, finds it above.
    Keys("?Intro");
    Bar()->SendMessage(WM_COMMAND, 32929, 0);
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), "1. Intro");
    // N repeats it forward: past the end of the tree, wrapping to the top, back to itself.
    Tree().SelectItem(FindNode("3. End"));
    Keys("n");
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), "1. Intro");
    Tree().SelectItem(FindNode("3. End"));
    Keys("N");
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelectedItem()), "1. Intro");
    EXPECT_EQ(Frame()->m_lastStatusText, Iconv("文書の最後・最初に到達しました。"));
    // A pattern that does not compile.
    Keys("/a(");
    Bar()->SendMessage(WM_COMMAND, 32929, 0);
    EXPECT_EQ(Frame()->m_lastStatusText, Iconv("検索パターンが不正です。"));
    // ":" with no document selected beeps and opens nothing.
    Keys("H");
    if (Bar()->m_tree.GetNodeKind(Tree().GetSelectedItem()) == kNodeDirectory) {
        Keys(":");
        EXPECT_EQ(theApp.GetCmdLinePrompt(), 0);
    }

    // The script's view of the tree, from a worker thread as the script library sends it.
    const HWND barWnd = Bar()->GetSafeHwnd();
    std::vector<std::string> texts;
    LRESULT rootKind = -1, bogusKind = -1, bogusNext = -1, bogusItem = -1;
    std::thread worker([&] {
        const HWND tree = reinterpret_cast<HWND>(::SendMessage(barWnd, UM_GETOUTLINETREE, 0, 0));
        const auto root = static_cast<unsigned>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        rootKind = ::SendMessage(barWnd, UM_GETOUTLINEITEMKIND, root, 0);
        for (unsigned n = root; n; n = static_cast<unsigned>(::SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, n))) {
            char buffer[64] = "?";
            TVITEM item;
            item.mask = TVIF_TEXT;
            item.hItem = n;
            item.pszText = buffer;
            item.cchTextMax = sizeof buffer;
            ::SendMessage(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            texts.push_back(buffer);
        }
        bogusKind = ::SendMessage(barWnd, UM_GETOUTLINEITEMKIND, 0x7FFFFFF0, 0);
        bogusNext = ::SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, 0x7FFFFFF0);
        char buffer[8] = "x";
        TVITEM item;
        item.mask = TVIF_TEXT;
        item.hItem = 0x7FFFFFF0;
        item.pszText = buffer;
        item.cchTextMax = sizeof buffer;
        bogusItem = ::SendMessage(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        if (buffer[0] != '\0') bogusItem = 99;
    });
    ASSERT_TRUE(PumpUntil([&] { return bogusItem != -1; }));
    worker.join();
    EXPECT_EQ(rootKind, 0);
    std::vector<std::string> roots;
    for (HTREEITEM r = Tree().GetRootItem(); r; r = Tree().GetNextSiblingItem(r)) roots.push_back(Tree().GetItemText(r));
    EXPECT_EQ(texts, roots);
    EXPECT_EQ(bogusKind, 0);
    EXPECT_EQ(bogusNext, 0);
    EXPECT_EQ(bogusItem, 0);
}

TEST_F(PaneTest, SectionDeleteYankPutUndoAndRenumber) {
    const std::string path = s_root + "/b/sections.txt";
    const std::string original = "1. A\r\na\r\n3. B\r\nb\r\n3.1 x\r\nx\r\n3.5 y\r\ny";
    WriteFile(path, original);
    CZukaView* view = OpenFile(path);
    ASSERT_NE(view, nullptr);
    view->AnalyzeOutline();
    Pump();
    Tree().SelectItem(FindNode("3. B"));
    Keys("r");
    EXPECT_EQ(DocText(view), "1. A\r\na\r\n2. B\r\nb\r\n2.1 x\r\nx\r\n2.2 y\r\ny");
    EXPECT_NE(FindNode("2.2 y"), nullptr) << TreeText();
    ASSERT_TRUE(Shot("outline-renumbered"));
    Keys("u");
    EXPECT_EQ(DocText(view), original) << "a renumbering undoes as one step";
    Keys("U");
    EXPECT_EQ(DocText(view), "1. A\r\na\r\n2. B\r\nb\r\n2.1 x\r\nx\r\n2.2 y\r\ny");
    Keys("u");
    // d on "3.1 x" deletes its section; the next heading keeps its right line without a new analysis.
    Tree().SelectItem(FindNode("3.1 x"));
    Keys("d");
    EXPECT_EQ(DocText(view), "1. A\r\na\r\n3. B\r\nb\r\n3.5 y\r\ny");
    HTREEITEM y = FindNode("3.5 y");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(Tree().GetItemData(y), 4u);
    Keys("d");  // the second time the section of the heading selected after the first: to the end
    EXPECT_EQ(DocText(view), "1. A\r\na\r\n3. B\r\nb\r\n");
    // y then P on another heading copies the section before it.
    Tree().SelectItem(FindNode("1. A"));
    Keys("y");
    Tree().SelectItem(FindNode("3. B"));
    Keys("P");
    EXPECT_EQ(DocText(view), "1. A\r\na\r\n1. A\r\na\r\n3. B\r\nb\r\n");
    // Undo back to the start gives the original bytes.
    for (int i = 0; i < 10 && DocText(view) != original; ++i) Keys("u");
    EXPECT_EQ(DocText(view), original);
    view->GetDocument()->SetModifiedFlag(FALSE);
}

TEST_F(PaneTest, PutAfterTheLastSectionAddsTheMissingLineEndAndVSelects) {
    const std::string path = s_root + "/b/noeol.txt";
    WriteFile(path, "1. A\r\na\r\n2. B\r\nb");
    CZukaView* view = OpenFile(path);
    ASSERT_NE(view, nullptr);
    view->AnalyzeOutline();
    Pump();
    HTREEITEM doc = Bar()->FindDocumentItem(view->GetChildFrame());
    Tree().SelectItem(FindNode("1. A", doc));
    Keys("y");
    Tree().SelectItem(FindNode("2. B", doc));
    Keys("p");
    EXPECT_EQ(DocText(view), "1. A\r\na\r\n2. B\r\nb\r\n1. A\r\na\r\n");
    // v selects the section of the selected heading in the view.
    Tree().SelectItem(FindNode("2. B", doc));
    Keys("v");
    EXPECT_TRUE(view->HasSelection());
    EXPECT_EQ(view->m_cursor.line, 4);
    view->GetDocument()->SetModifiedFlag(FALSE);
}

struct RenumberCase {
    const char* text;
    const char* expected;
};

TEST_F(PaneTest, RenumberingRules) {
    const RenumberCase cases[] = {
        {"1.\r\n1.\r\n1.\r\n", "1.\r\n2.\r\n3.\r\n"},
        {"0. a\r\n5. b\r\n", "0. a\r\n1. b\r\n"},
        // Full-width digits keep their style.
        {"\x82\x50\x81\x44 a\r\n\x82\x52\x81\x44 b\r\n", "\x82\x50\x81\x44 a\r\n\x82\x51\x81\x44 b\r\n"},
        // Roman and letter numbers are left as they are; the decimal ones around them count on.
        {"1. a\r\nii. b\r\nB. c\r\n7. d\r\n", "1. a\r\nii. b\r\nB. c\r\n2. d\r\n"},
        // A sibling of another number style than the first keeps its number.
        {"1. a\r\n\x82\x54\x81\x44 b\r\n4. c\r\n", "1. a\r\n\x82\x54\x81\x44 b\r\n2. c\r\n"},
    };
    int n = 0;
    for (const RenumberCase& c : cases) {
        const std::string path = s_root + "/b/renumber" + std::to_string(n++) + ".txt";
        WriteFile(path, c.text);
        CZukaView* view = OpenFile(path);
        ASSERT_NE(view, nullptr);
        view->AnalyzeOutline();
        Pump();
        HTREEITEM doc = Bar()->FindDocumentItem(view->GetChildFrame());
        ASSERT_NE(Tree().GetChildItem(doc), nullptr) << c.text;
        Tree().SelectItem(Tree().GetChildItem(doc));
        Keys("r");
        EXPECT_EQ(DocText(view), c.expected) << c.text;
        view->GetDocument()->SetModifiedFlag(FALSE);
    }
}

TEST_F(PaneTest, ControlBarResizeClampsAndFloating) {
    COutlineBar* bar = Bar();
    ASSERT_EQ(bar->m_nDockBarID, AFX_IDW_DOCKBAR_LEFT);
    RECT edge = bar->GetEdgeRect();
    RECT client{};
    bar->GetClientRect(&client);
    EXPECT_EQ(edge.right, client.right - 1) << "the edge faces the client area";
    const int old = bar->m_sizeVert.cx;
    RECT frameClient{};
    Frame()->GetClientRect(&frameClient);
    // Past the frame's right edge: the largest width.
    bar->BeginTrack(POINT{edge.left + 2, 50});
    bar->TrackTo(POINT{edge.left + 2 + 5000, 50});
    bar->EndTrack(true);
    EXPECT_EQ(bar->m_sizeVert.cx, frameClient.right + old);
    // Far to the left: the smallest.
    bar->BeginTrack(POINT{edge.left + 2, 50});
    bar->TrackTo(POINT{-5000, 50});
    bar->EndTrack(true);
    EXPECT_EQ(bar->m_sizeVert.cx, 32);
    bar->m_sizeVert.cx = old;
    Frame()->RecalcLayout();
    Pump();
    // The dynamic layout while floating.
    EXPECT_EQ(bar->CalcDynamicLayout(150, LM_COMMIT).cx, 150);
    EXPECT_EQ(bar->CalcDynamicLayout(10, 0).cx, 32);
    EXPECT_EQ(bar->CalcDynamicLayout(10, LM_LENGTHY).cy, 32);
    // Floating hides the buttons; docking again shows them with the toggle icon of the side.
    bar->m_sizeFloat = SIZE{240, 320};
    bar->ToggleDocking();
    Pump();
    EXPECT_TRUE(bar->IsFloating());
    EXPECT_FALSE(bar->m_btnHide.IsWindowVisible());
    ASSERT_TRUE(Shot("outline-floating", bar));
    bar->ToggleDocking();
    Pump();
    EXPECT_FALSE(bar->IsFloating());
    EXPECT_TRUE(bar->m_btnHide.IsWindowVisible());
    EXPECT_EQ(bar->m_btnToggle.GetIcon(), 1);
    // The hide button hides the pane.
    bar->SendMessage(WM_COMMAND, kBarButtonHide, 0);
    Pump();
    EXPECT_FALSE(Frame()->IsOutlineBarVisible());
    Frame()->ShowOutlineBar();
    Pump();
    EXPECT_TRUE(Frame()->IsOutlineBarVisible());
}

TEST_F(PaneTest, DropCopyIsWholeOrNothing) {
    const std::string src = s_root + "/a/big.bin", dst = s_root + "/b/big.bin";
    std::string bytes(10 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 13));
    WriteFile(src, bytes);
    WriteFile(dst, "old contents");
    std::string failed;
    // A copy that fails midway (a file-size limit in a helper that ignores SIGXFSZ) leaves the old file.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{1024 * 1024, 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string f;
        ::_exit(SafeCopyFile(src, dst, &f) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(dst), "old contents");
    ASSERT_TRUE(SafeCopyFile(src, dst, &failed)) << failed;
    EXPECT_EQ(ReadFile(dst), bytes);
    struct stat a{}, b{};
    ::stat(src.c_str(), &a);
    ::stat(dst.c_str(), &b);
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
}

// A drag in the tree by mouse messages: press on one node, move past the drag distance, move over
// the target, release there.
void DragNode(HTREEITEM from, HTREEITEM to) {
    RECT a{}, b{};
    ASSERT_TRUE(Tree().GetItemRect(from, &a, TRUE));
    const int ax = (a.left + a.right) / 2, ay = (a.top + a.bottom) / 2;
    Tree().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ax, ay));
    Tree().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ax + 8, ay + 8));
    // The target where it shows now (the press may have scrolled the tree).
    ASSERT_TRUE(Tree().GetItemRect(to, &b, TRUE));
    const int bx = (b.left + b.right) / 2, by = (b.top + b.bottom) / 2;
    Tree().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bx, by));
    Tree().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(bx, by));
    Pump();
}

std::time_t MTime(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

TEST_F(PaneTest, DragAndDropCopiesTheFileOnDisk) {
    const std::string src = s_root + "/a/big.txt", dst = s_root + "/b/big.txt";
    std::string bytes;
    for (int i = 0; bytes.size() < 10u * 1024 * 1024; ++i) bytes += "line " + std::to_string(i) + " of the big text\r\n";
    WriteFile(src, bytes);
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, src.c_str(), old, 0);
    ::unlink(dst.c_str());
    OpenFile(s_root + "/b/notes.txt");
    CZukaView* view = OpenFile(src);
    ASSERT_NE(view, nullptr);
    view->InsertAtCursor("unsaved", 7, 1, 0);  // not copied: the file is copied as it is on disk
    Pump();
    HTREEITEM node = FindNode("big.txt");
    HTREEITEM folderB = FindNode(s_root + "/b/");
    HTREEITEM folderA = FindNode(s_root + "/a/");
    ASSERT_TRUE(node && folderA && folderB);
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
        DragNode(node, folderB);
        EXPECT_TRUE(boxes.texts.empty());
    }
    EXPECT_TRUE(ReadFile(dst) == bytes);
    EXPECT_EQ(MTime(dst), 1000000000);
    // An existing destination: No and Cancel leave it as it is, Yes replaces it.
    for (int answer : {IDNO, IDCANCEL, IDYES}) {
        WriteFile(dst, "other");
        MessageBoxScript boxes([answer](const std::string&, UINT) { return answer; });
        DragNode(FindNode("big.txt"), FindNode(s_root + "/b/"));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], Iconv("ファイルは既に存在します。\r\n上書きしますか？"));
        EXPECT_TRUE(ReadFile(dst) == (answer == IDYES ? bytes : std::string("other"))) << answer;
    }
    // Its own folder, a document, a heading, empty space: nothing copied, nothing said.
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
        WriteFile(dst, "other");
        DragNode(FindNode("big.txt"), FindNode(s_root + "/a/"));
        DragNode(FindNode("big.txt"), FindNode("notes.txt"));
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(ReadFile(dst), "other");
    }
    // A link that makes a second folder node name the same directory: refused, the source intact.
    const std::string link = s_root + "/link";
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink((s_root + "/a").c_str(), link.c_str()), 0);
    WriteFile(s_root + "/a/other.txt", "x\r\n");
    OpenFile(link + "/other.txt");
    ASSERT_NE(FindNode(link + "/"), nullptr) << TreeText();
    // The other folder folded, so that both nodes show in the pane at once.
    Tree().Expand(FindNode(s_root + "/b/"), TVE_COLLAPSE);
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
        DragNode(FindNode("big.txt"), FindNode(link + "/"));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], Iconv("コピー元とコピー先が同じファイルです。"));
    }
    EXPECT_TRUE(ReadFile(src) == bytes);
    // An untitled document's destination is the folder itself.
    Command(57600);
    Pump();
    HTREEITEM untitled = nullptr;
    for (HTREEITEM r = Tree().GetRootItem(); r; r = Tree().GetNextSiblingItem(r))
        if (Bar()->m_tree.GetNodeKind(r) == kNodeDocument) untitled = r;
    ASSERT_NE(untitled, nullptr);
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
        DragNode(untitled, FindNode(s_root + "/b/"));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(Iconv("はディレクトリです。")), std::string::npos);
    }
    view->GetDocument()->SetModifiedFlag(FALSE);
}

TEST_F(PaneTest, SavingAndClosingMoveAndRemoveNodes) {
    Command(57600);
    Pump();
    CZukaView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    view->InsertAtCursor("1. Saved\r\n", 10, 1, 0);
    view->GetDocument()->GetTypeProp()->olOption |= kOlNumbered;
    view->AnalyzeOutline();
    Pump();
    HTREEITEM node = Bar()->FindDocumentItem(view->GetChildFrame());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Tree().GetParentItem(node), nullptr);
    ::mkdir((s_root + "/c").c_str(), 0755);
    const std::string path = s_root + "/c/saved.txt";
    ASSERT_TRUE(view->GetDocument()->DoSave(path.c_str()));
    Pump();
    node = Bar()->FindDocumentItem(view->GetChildFrame());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Tree().GetItemText(Tree().GetParentItem(node)), s_root + "/c/");
    EXPECT_EQ(TreeText(Tree().GetChildItem(node), 0), "1. Saved\n") << "the headings move with the node";
    // Closing the folder's last document removes the folder.
    view->GetChildFrame()->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(FindNode(s_root + "/c/"), nullptr) << TreeText();
}

TEST_F(PaneTest, FileManagerGetsTheFolderAsOneArgument) {
    const std::string folder = s_root + "/with space; $(x)";
    ::mkdir(folder.c_str(), 0755);
    WriteFile(folder + "/f.txt", "f\r\n");
    OpenFile(folder + "/f.txt");
    HTREEITEM node = FindNode(folder + "/");
    ASSERT_NE(node, nullptr) << TreeText();
    Tree().SelectItem(node);
    const std::string bin = TestFolder("pane-bin"), empty = TestFolder("pane-empty");
    const std::string record = bin + "/args";
    ::unlink(record.c_str());
    WriteFile(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    Bar()->SendMessage(WM_COMMAND, 33218, 0);
    EXPECT_TRUE(PumpUntil([&] { return ReadFile(record).size() > 0; }));
    EXPECT_EQ(ReadFile(record), folder + "/\n");
    ::setenv("PATH", empty.c_str(), 1);
    Bar()->SendMessage(WM_COMMAND, 33218, 0);
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(Frame()->m_lastStatusText, Iconv("ファイルマネージャを起動できませんでした。"));
}

TEST_F(PaneTest, RightClickOpensTheMenuOnceAtTheClickedNodeAndDoubleClickJumps) {
    CZukaView* view = OpenFile(s_root + "/b/notes.txt");
    ASSERT_NE(view, nullptr);
    view->AnalyzeOutline();
    Pump();
    HTREEITEM body = FindNode("2. Body");
    ASSERT_NE(body, nullptr);
    RECT rc{};
    ASSERT_TRUE(Tree().GetItemRect(body, &rc, TRUE));
    const QPoint at((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    // Every popup that opens is counted and closed.
    std::vector<QWidget*> popups;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popups.push_back(popup);
            popup->close();
        }
    });
    closer.start(0);
    QWidget* widget = Tree().GetWidget();
    const QPoint global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, global);
    QCoreApplication::sendEvent(widget, &context);
    Pump();
    closer.stop();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(Tree().GetSelectedItem(), body);
    // A double click on a heading puts the caret on its line.
    view->GotoLine(0, 0, 0, false);
    Tree().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x(), at.y()));
    Pump();
    EXPECT_EQ(view->m_cursor.line, 4);
}

}  // namespace

namespace {

// The pane takes the focus: the text's open input method is closed and remembered in the view, and
// the view opens it again when it gets the focus back.
TEST_F(PaneTest, FocusClosesTheTextsInputMethodAndTheViewReopensIt) {
    CZukaView* view = OpenFile(s_root + "/b/notes.txt");
    ASSERT_NE(view, nullptr);
    const DWORD state = ZukaApp().state;
    ZukaApp().state &= ~kAppStateViCommand;  // vi's command mode keeps the input method closed itself
    view->SetFocus();
    Pump();
    ASSERT_NE(view->m_hIMC, nullptr);
    ImmSetOpenStatus(view->m_hIMC, TRUE);
    ASSERT_TRUE(ImmGetOpenStatus(view->m_hIMC));
    Bar()->SelectDocumentNode(view->GetChildFrame());
    Tree().SetFocus();
    Pump();
    EXPECT_FALSE(ImmGetOpenStatus(view->m_hIMC));
    EXPECT_EQ(view->m_bReopenIme, 1);
    view->SetFocus();
    Pump();
    EXPECT_TRUE(ImmGetOpenStatus(view->m_hIMC));
    EXPECT_EQ(view->m_bReopenIme, 0);
    // A closed input method stays closed after a visit to the pane.
    ImmSetOpenStatus(view->m_hIMC, FALSE);
    Tree().SetFocus();
    Pump();
    EXPECT_EQ(view->m_bReopenIme, 0);
    view->SetFocus();
    Pump();
    EXPECT_FALSE(ImmGetOpenStatus(view->m_hIMC));
    ZukaApp().state = state;
}

// Opening the pane's own input method puts its composition window back at the default place;
// closing it leaves the place alone.
TEST_F(PaneTest, OpeningThePanesInputMethodResetsTheCompositionWindow) {
    const HIMC himc = ImmGetContext(Bar()->GetSafeHwnd());
    ASSERT_NE(himc, nullptr);
    COMPOSITIONFORM at{};
    at.dwStyle = CFS_POINT;
    at.ptCurrentPos = POINT{40, 7};
    ImmSetOpenStatus(himc, FALSE);
    ImmSetCompositionWindow(himc, &at);
    ImmSetOpenStatus(himc, TRUE);
    COMPOSITIONFORM form{};
    ASSERT_TRUE(ImmGetCompositionWindow(himc, &form));
    EXPECT_EQ(form.dwStyle, CFS_DEFAULT);
    ImmSetCompositionWindow(himc, &at);
    ImmSetOpenStatus(himc, FALSE);
    ASSERT_TRUE(ImmGetCompositionWindow(himc, &form));
    EXPECT_EQ(form.dwStyle, CFS_POINT);
    EXPECT_EQ(form.ptCurrentPos.x, 40);
    ImmReleaseContext(Bar()->GetSafeHwnd(), himc);
}

// While many documents open at once the tree does not repaint; the last unlock repaints it once.
// Locks nest, and an unlock without its lock changes nothing.
TEST_F(PaneTest, LockedOutlineUpdatesRepaintOnceAtTheEnd) {
    OpenFile(s_root + "/b/notes.txt");
    CDocServices& services = theApp;
    const HWND tree = Tree().GetSafeHwnd();
    Pump();
    RECT rect{};
    ASSERT_FALSE(GetUpdateRect(tree, &rect, FALSE));
    services.LockOutlineUpdates(true);
    services.LockOutlineUpdates(true);
    EXPECT_TRUE(Tree().IsRedrawLocked());
    OpenFile(s_root + "/a/a.txt");
    Tree().Expand(Tree().GetRootItem(), TVE_TOGGLE);
    Tree().Expand(Tree().GetRootItem(), TVE_TOGGLE);
    EXPECT_FALSE(GetUpdateRect(tree, &rect, FALSE));
    services.LockOutlineUpdates(false);
    EXPECT_TRUE(Tree().IsRedrawLocked());
    EXPECT_FALSE(GetUpdateRect(tree, &rect, FALSE));
    services.LockOutlineUpdates(false);
    EXPECT_FALSE(Tree().IsRedrawLocked());
    EXPECT_TRUE(GetUpdateRect(tree, &rect, FALSE));
    services.LockOutlineUpdates(false);
    EXPECT_FALSE(Tree().IsRedrawLocked());
    Pump();
}

// Settings stored by another instance: the tree takes the outline colours again.
TEST_F(PaneTest, ReloadedSettingsApplyTheOutlineColours) {
    Tree().SetTextColor(RGB(1, 2, 3));
    Tree().SetBkColor(RGB(4, 5, 6));
    Frame()->SendMessage(UM_RELOADAPPSETTINGS, 0, 0);
    ASSERT_NE(theApp.m_pOptions, nullptr);
    EXPECT_EQ(Tree().GetTextColor(), theApp.m_pOptions->olTextColor);
    EXPECT_EQ(Tree().GetBkColor(), theApp.m_pOptions->olBgColor);
}

// A dragged document shows its row beside the pointer; the drop ends it.
TEST_F(PaneTest, DragImageFollowsThePointerAndTheDropEndsIt) {
    std::string text;
    for (int i = 1; i <= 120; ++i) text += std::to_string(i) + ". Heading\r\n";
    WriteFile(s_root + "/a/long.txt", text);
    CZukaView* view = OpenFile(s_root + "/a/long.txt");
    ASSERT_NE(view, nullptr);
    view->AnalyzeOutline();
    Pump();
    HTREEITEM node = FindNode("long.txt");
    ASSERT_NE(node, nullptr);
    Tree().EnsureVisible(node);
    RECT a{}, client{};
    ASSERT_TRUE(Tree().GetItemRect(node, &a, TRUE));
    Tree().GetClientRect(&client);
    const int ax = (a.left + a.right) / 2, ay = (a.top + a.bottom) / 2;
    Tree().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(ax, ay));
    Tree().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ax + 8, ay + 8));
    ASSERT_TRUE(Bar()->m_tree.m_bDragging);
    EXPECT_TRUE(Tree().IsDragImageShown());
    Tree().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ax, 5));
    // Dropped on a heading in sight: nothing copied, nothing said, the drag over.
    HTREEITEM heading = nullptr;
    const std::vector<HTREEITEM> rows = Tree().VisibleItems();
    for (int r = Tree().GetTopRow(); r < static_cast<int>(rows.size()) && !heading; ++r)
        if (Bar()->m_tree.GetNodeKind(rows[r]) == kNodeHeading) heading = rows[r];
    ASSERT_NE(heading, nullptr);
    RECT h{};
    ASSERT_TRUE(Tree().GetItemRect(heading, &h, TRUE));
    const int hx = (h.left + h.right) / 2, hy = (h.top + h.bottom) / 2;
    MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
    Tree().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(hx, hy));
    EXPECT_EQ(Tree().GetDropHilightItem(), heading);
    Tree().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(hx, hy));
    Pump();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(Bar()->m_tree.m_bDragging);
    EXPECT_FALSE(Tree().IsDragImageShown());
    view->GetDocument()->OnCloseDocument();
    Pump();
}

}  // namespace
