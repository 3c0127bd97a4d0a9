// Keys the view looks at before the frame's key table, the keyboard split of its splitter and the
// view's paint after a resize, through the running application with keys as a user presses them.
#include <QImage>
#include <QList>
#include <QWidget>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/input/input.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/shell/vi_state.h"

using namespace apptest;

namespace {

constexpr UINT kIdSplit = 57653;
constexpr DWORD kViOptionCtrlAccel = 0x200;

std::string DocBytes(CZukaDoc* doc) {
    std::string out;
    doc->m_lines.GetText(TextPos{0, 0}, TextPos{INT_MAX, 0}, &out, true);
    return out;
}

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

struct UpdateState : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};
int SplitEnabled(CZukaView* view) {
    UpdateState state;
    state.m_nID = kIdSplit;
    view->OnCmdMsg(kIdSplit, CN_UPDATE_COMMAND_UI, &state, nullptr);
    return state.enabled;
}

class ViewKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("view-keys");
        const std::string path = s_folder + "/start.txt";
        WriteFile(path, "start\n");
        s_started = StartApp({path});
    }
    static void TearDownTestSuite() { StopApp(); }

    void SetUp() override {
        ASSERT_TRUE(s_started);
        m_viOptions = theApp.m_pOptions->viOptions;
    }
    void TearDown() override {
        theApp.m_pOptions->viOptions = m_viOptions;
        theApp.m_state &= ~(kViStateCommandMode | kAppStateCmdLine | kAppStateCountEntry);
        theApp.m_cmdLineCut.clear();
        m_docs.CloseAll();
    }

    CZukaView* Open(const std::string& name, const std::string& bytes) {
        CZukaView* view = m_docs.Open(s_folder, name, bytes);
        if (!view) return nullptr;
        // The window as large as the frame lets it be, so that its shots show it.
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) frame->MDIMaximize();
        Pump();
        return FocusView();
    }

    static inline std::string s_folder;
    static inline bool s_started = false;
    TestDocuments m_docs;
    DWORD m_viOptions = 0;
};

// In vi command mode the view takes Ctrl+U on the command line and, with viOptions 0x200, the fixed
// Ctrl keys, before the frame's key table (where Ctrl+U is the repeat count, 32998); other keys and
// other modes go on to that table.
TEST_F(ViewKeysTest, ViewTakesItsKeysBeforeTheFrameKeyTable) {
    CZukaView* view = Open("keys.txt", Lines(300));
    ASSERT_NE(view, nullptr);
    const std::string text = DocBytes(view->GetDocument());
    theApp.m_pOptions->viOptions = kViOptionAvailable | kViOptionCtrlAccel;
    theApp.m_state |= kViStateCommandMode;
    view->SetTopLine(100);

    // The fixed table: Ctrl+U is half a page up, and the pointer over the text hides.
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    SetCursorPos(centre.x, centre.y);
    Pump();
    POINT at{};
    GetCursorPos(&at);
    ASSERT_TRUE(at.x == centre.x && at.y == centre.y) << "the pointer stands over the text";
    theApp.SetMousePointerShown(true);
    Press(view, WORD('U'), Qt::ControlModifier);
    EXPECT_LT(view->m_topLine, 100) << "half a page up";
    EXPECT_FALSE(theApp.m_state & kAppStateCountEntry) << "the frame's table did not get the key";
    EXPECT_FALSE(theApp.IsMousePointerShown()) << "the pointer over the text is hidden";
    theApp.ShowMousePointer();
    theApp.SetMousePointerShown(true);

    // Keys the fixed table does not hold, the option off, or insert mode: the frame's table decides.
    struct Case {
        DWORD viOptions;
        bool commandMode;
        const char* what;
    };
    const Case cases[] = {
        {kViOptionAvailable, true, "without viOptions 0x200"},
        {kViOptionAvailable | kViOptionCtrlAccel, false, "outside vi command mode"},
    };
    for (const Case& c : cases) {
        theApp.m_pOptions->viOptions = c.viOptions;
        theApp.m_state = c.commandMode ? (theApp.m_state | kViStateCommandMode) : (theApp.m_state & ~kViStateCommandMode);
        const int top = view->m_topLine;
        Press(view, WORD('U'), Qt::ControlModifier);
        EXPECT_TRUE(theApp.m_state & kAppStateCountEntry) << c.what << ": the repeat count of the frame's table";
        EXPECT_EQ(view->m_topLine, top) << c.what;
        Press(view, WORD('U'), Qt::ControlModifier);
        EXPECT_FALSE(theApp.m_state & kAppStateCountEntry) << c.what;
    }

    // The command line: Ctrl+U takes the typed text off and puts it back, whatever the option says,
    // for ':' and '/' lines alike.
    theApp.m_pOptions->viOptions = kViOptionAvailable | kViOptionCtrlAccel;
    theApp.m_state |= kViStateCommandMode;
    for (const char* typed : {":w x", "/abc"}) {
        const std::string line = typed;
        const std::string prompt = line.substr(0, 1);
        Type(view, line);
        ASSERT_TRUE(theApp.m_state & kAppStateCmdLine) << line;
        ASSERT_EQ(theApp.GetPendingKeyString(), line);
        const int top = view->m_topLine;
        Press(view, WORD('U'), Qt::ControlModifier);
        EXPECT_EQ(theApp.GetPendingKeyString(), prompt) << line;
        Press(view, WORD('U'), Qt::ControlModifier);
        EXPECT_EQ(theApp.GetPendingKeyString(), line) << line << ": the erased text comes back";
        // Text typed after it is erased with it; the kept text is the newer one.
        Type(view, "y");
        Press(view, WORD('U'), Qt::ControlModifier);
        EXPECT_EQ(theApp.GetPendingKeyString(), prompt) << line;
        Press(view, WORD('U'), Qt::ControlModifier);
        EXPECT_EQ(theApp.GetPendingKeyString(), line + "y") << line;
        // Back to the prompt alone with nothing kept: it stays the prompt.
        Press(view, WORD('U'), Qt::ControlModifier);
        theApp.m_cmdLineCut.clear();
        Press(view, WORD('U'), Qt::ControlModifier);
        EXPECT_EQ(theApp.GetPendingKeyString(), prompt) << line;
        EXPECT_EQ(view->m_topLine, top) << line << ": no half page";
        EXPECT_FALSE(theApp.m_state & kAppStateCountEntry) << line;
        Press(view, VK_ESCAPE);
        EXPECT_FALSE(theApp.m_state & kAppStateCmdLine) << line;
    }
    EXPECT_EQ(DocBytes(view->GetDocument()), text);
}

// 57653: the bar of the splitter follows Up and Down (16 pixels, 1 with Ctrl) until Enter places it
// as a drop would or Escape leaves the window as it was; the keys go nowhere else meanwhile.
TEST_F(ViewKeysTest, KeyboardSplitMovesTheBarUntilEnterOrEscape) {
    CZukaView* view = Open("split.txt", Lines(200));
    ASSERT_NE(view, nullptr);
    theApp.m_pOptions->viOptions = 0;
    // The first pane goes when the rows join: the document stays.
    CZukaDoc* doc = view->GetDocument();
    const std::string text = DocBytes(doc);
    const DisplayPos cursor = view->m_cursor;
    CChildSplitterWnd* splitter = view->GetSplitter();
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->GetRowCount(), 1);
    RECT client;
    splitter->GetClientRect(&client);
    const int area = client.bottom - ((splitter->GetScrollStyle() & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    EXPECT_EQ(SplitEnabled(view), 1);

    // A new bar starts in the middle.
    Command(kIdSplit);
    ASSERT_TRUE(splitter->IsTracking());
    EXPECT_EQ(CWnd::GetFocus(), splitter);
    EXPECT_EQ(SplitEnabled(view), 0) << "not again while the bar is being placed";
    Press(splitter, VK_DOWN);
    Press(splitter, VK_DOWN);
    EXPECT_TRUE(Shot("keyboard-split-tracking", view->GetParentFrame()));
    {
        // The bar's outline shows where it would go, above the panes (the last child is the top one).
        const QList<QWidget*> stack = splitter->GetWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(stack.isEmpty());
        const QWidget* top = stack.back();
        EXPECT_TRUE(top->isVisible());
        EXPECT_EQ(top->y(), area / 2 + 32);
        EXPECT_EQ(top->height(), CSplitterWnd::kSplitBarHeight);
        EXPECT_EQ(top->width(), client.right);
    }
    Press(splitter, VK_UP);
    Press(splitter, VK_DOWN, Qt::ControlModifier);
    Press(splitter, VK_RETURN);
    EXPECT_FALSE(splitter->IsTracking());
    ASSERT_EQ(splitter->GetRowCount(), 2);
    int height = 0, minimum = 0;
    splitter->GetRowInfo(0, height, minimum);
    EXPECT_EQ(height, area / 2 + 16 + 1);
    EXPECT_TRUE(splitter->IsChildPane(CWnd::GetFocus(), nullptr, nullptr)) << "the keyboard is back in a pane";
    EXPECT_EQ(DocBytes(doc), text) << "Enter made no line end";
    EXPECT_EQ(view->m_cursor.line, cursor.line) << "the arrows moved no cursor";

    struct Case {
        const char* what;
        std::vector<WORD> keys;  // after 57653; the last one ends it
        int rows;
        int shift;  // of the upper row's height, with two rows left
    };
    const Case cases[] = {
        {"Escape", {VK_DOWN, VK_DOWN, VK_DOWN, VK_ESCAPE}, 2, 0},
        {"Enter after Up twice", {VK_UP, VK_UP, VK_RETURN}, 2, -32},
        {"Down twice and Up", {VK_DOWN, VK_DOWN, VK_UP, VK_RETURN}, 2, 16},
        {"up to the top: the rows join", std::vector<WORD>(40, VK_UP), 1, 0},
    };
    for (const Case& c : cases) {
        CWnd* focus = CWnd::GetFocus();
        splitter->GetRowInfo(0, height, minimum);
        Command(kIdSplit);
        ASSERT_TRUE(splitter->IsTracking()) << c.what;
        for (WORD key : c.keys) Press(splitter, key);
        if (c.rows == 1) Press(splitter, VK_RETURN);
        EXPECT_FALSE(splitter->IsTracking()) << c.what;
        ASSERT_EQ(splitter->GetRowCount(), c.rows) << c.what;
        if (c.rows == 2) {
            int now = 0;
            splitter->GetRowInfo(0, now, minimum);
            EXPECT_EQ(now, height + c.shift) << c.what;
            EXPECT_EQ(CWnd::GetFocus(), focus) << c.what << ": the keyboard goes back where it was";
        }
        EXPECT_EQ(DocBytes(doc), text) << c.what;
    }

    // The keyboard taken elsewhere ends it, the window as it was.
    auto* pane = dynamic_cast<CZukaView*>(splitter->GetPane(0, 0));
    ASSERT_NE(pane, nullptr);
    Command(kIdSplit);
    ASSERT_TRUE(splitter->IsTracking());
    Press(splitter, VK_DOWN);
    pane->SetFocus();
    Pump();
    EXPECT_FALSE(splitter->IsTracking());
    EXPECT_EQ(splitter->GetRowCount(), 1);
    EXPECT_EQ(SplitEnabled(pane), 1);
}

// The view paints the whole of its client area itself, so no background erase is needed: after the
// window grows, every pixel of the uncovered part is the view's, in the type's background colour.
TEST_F(ViewKeysTest, GrownViewIsPaintedToItsEdges) {
    CZukaView* view = Open("paint.txt", "abc\n");
    ASSERT_NE(view, nullptr);
    CTypeProp* type = view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    const COLORREF saved = type->colors[2];
    const COLORREF background = RGB(0x20, 0x40, 0x60);
    type->colors[2] = background;
    ::InvalidateRect(view->m_hWnd, nullptr, FALSE);
    auto* frame = dynamic_cast<CChildFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    RECT full;
    frame->m_wndSplitter.GetClientRect(&full);
    frame->m_wndSplitter.MoveWindow(0, 0, full.right / 2, full.bottom / 2);
    Pump();
    frame->m_wndSplitter.MoveWindow(0, 0, full.right, full.bottom);

    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    const QRgb back = qRgb(GetRValue(background), GetGValue(background), GetBValue(background));
    const auto painted = [&] {
        const QImage* image = BackingImageOf(view);
        RECT rc;
        view->GetClientRect(&rc);
        if (!image || image->width() != rc.right || image->height() != rc.bottom) return false;
        const int top = view->LineToY(view->m_topLine);
        for (int y = top; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                if (image->pixel(x, y) == white) return false;
        // The far corner, grown last, is the type's background.
        return image->pixel(image->width() - 1, image->height() - 1) == back;
    };
    EXPECT_TRUE(PumpUntil(painted));
    EXPECT_TRUE(Shot("view-grown", frame));
    type->colors[2] = saved;
}

}  // namespace
