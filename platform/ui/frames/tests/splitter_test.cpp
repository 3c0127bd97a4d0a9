// The splitter of a document window: splitting and joining, by call and by dragging, the active
// pane, row sizes and the scroll bars its panes share, made and destroyed as the scroll style changes.
#include <gtest/gtest.h>

#include "frame_support.h"
#include "platform/base/hooks.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/tests/wnd_support.h"

ZUKA_TEST_COMMAND_MAPS

namespace {

class SplitterTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        doc = tmpl->OpenDocumentFile(nullptr);
        ASSERT_NE(doc, nullptr);
        child = activeChild();
        child->MDIMaximize();
        splitter = &child->m_wndSplitter;
        ASSERT_EQ(splitter->GetRowCount(), 1);
    }
    void drag(POINT from, POINT to) {
        splitter->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        splitter->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        splitter->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    }
    CDocument* doc = nullptr;
    TestChildFrame* child = nullptr;
    CSplitterWnd* splitter = nullptr;
};

TEST_F(SplitterTest, SplitsIntoTwoViewsOfTheDocumentAndJoinsKeepingTheActivePane) {
    auto* upper = dynamic_cast<TestView*>(splitter->GetPane(0, 0));
    ASSERT_NE(upper, nullptr);
    int cur = 0, minimum = 0;
    splitter->GetRowInfo(0, cur, minimum);
    ASSERT_GT(cur, 100);

    // A row below its minimum is refused.
    EXPECT_FALSE(splitter->SplitRow(5));
    ASSERT_TRUE(splitter->SplitRow(80));
    EXPECT_FALSE(splitter->SplitRow(80));  // two rows at most
    auto* lower = dynamic_cast<TestView*>(splitter->GetPane(1, 0));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->GetDocument(), doc);
    EXPECT_EQ(doc->GetViews().size(), 2u);
    EXPECT_EQ(lower->initialUpdates, 1);
    splitter->GetRowInfo(0, cur, minimum);
    EXPECT_EQ(cur, 80);
    EXPECT_EQ(splitter->IdFromRowCol(1, 0), static_cast<int>(AFX_IDW_PANE_FIRST + 16));

    // Row sizes take effect with the next layout.
    splitter->SetRowInfo(0, 120, 10);
    splitter->RecalcLayout();
    splitter->GetRowInfo(0, cur, minimum);
    EXPECT_EQ(cur, 120);

    int row = -1;
    splitter->SetActivePane(1, 0);
    EXPECT_EQ(splitter->GetActivePane(&row), lower);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(child->GetActiveView(), lower);

    // Joining away the upper row leaves the active lower pane as the only one.
    splitter->DeleteRow(0);
    EXPECT_EQ(splitter->GetRowCount(), 1);
    EXPECT_EQ(splitter->GetPane(0, 0), lower);
    EXPECT_EQ(splitter->GetActivePane(&row), lower);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(doc->GetViews().size(), 1u);

    // Split again with the upper pane active: deleting it hands the role to the other.
    ASSERT_TRUE(splitter->SplitRow(60));
    splitter->SetActivePane(0, 0);
    CWnd* second = splitter->GetPane(1, 0);
    splitter->DeleteRow(0);
    EXPECT_EQ(child->GetActiveView(), second);
}

TEST_F(SplitterTest, DraggingTheSplitBoxSplitsAndDraggingTheBarToTheEdgeJoins) {
    const RECT box = splitter->GetSplitBoxRect();
    ASSERT_GT(box.bottom, box.top);
    // Dropped at the very top: no split.
    drag(POINT{box.left + 1, box.top + 1}, POINT{box.left + 1, 2});
    EXPECT_EQ(splitter->GetRowCount(), 1);

    drag(POINT{box.left + 1, box.top + 1}, POINT{box.left + 1, 90});
    ASSERT_EQ(splitter->GetRowCount(), 2);
    int cur = 0, minimum = 0;
    splitter->GetRowInfo(0, cur, minimum);
    EXPECT_EQ(cur, 90);
    // The box is gone once the window is split as far as it goes.
    EXPECT_EQ(splitter->GetSplitBoxRect().bottom, 0);

    // The bar moves the boundary...
    RECT bar = splitter->GetSplitBarRect();
    drag(POINT{20, bar.top + 2}, POINT{20, 150});
    ASSERT_EQ(splitter->GetRowCount(), 2);
    splitter->GetRowInfo(0, cur, minimum);
    EXPECT_EQ(cur, 150);

    // ...and dragged to the top it joins, keeping the lower pane.
    CWnd* lower = splitter->GetPane(1, 0);
    bar = splitter->GetSplitBarRect();
    drag(POINT{20, bar.top + 2}, POINT{20, 3});
    EXPECT_EQ(splitter->GetRowCount(), 1);
    EXPECT_EQ(splitter->GetPane(0, 0), lower);
}

TEST_F(SplitterTest, PanesShareTheFlatScrollBarAndEachHasItsOwnUprightBar) {
    ASSERT_TRUE(splitter->SplitRow(100));
    auto* upper = static_cast<TestView*>(splitter->GetPane(0, 0));
    auto* lower = static_cast<TestView*>(splitter->GetPane(1, 0));
    CScrollBar* hbar = upper->GetScrollBarCtrl(SB_HORZ);
    ASSERT_NE(hbar, nullptr);
    EXPECT_EQ(lower->GetScrollBarCtrl(SB_HORZ), hbar);
    ASSERT_NE(upper->GetScrollBarCtrl(SB_VERT), nullptr);
    ASSERT_NE(lower->GetScrollBarCtrl(SB_VERT), nullptr);
    EXPECT_NE(upper->GetScrollBarCtrl(SB_VERT), lower->GetScrollBarCtrl(SB_VERT));

    // Each pane's vertical position is its own.
    upper->SetScrollPos(SB_VERT, 30);
    lower->SetScrollPos(SB_VERT, 7);
    EXPECT_EQ(upper->GetScrollPos(SB_VERT), 30);
    EXPECT_EQ(lower->GetScrollPos(SB_VERT), 7);

    // One step on the flat bar reaches both panes and moves the bar by one step, not two.
    splitter->SendMessage(WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(hbar->m_hWnd));
    EXPECT_EQ(upper->hscrolls, 1);
    EXPECT_EQ(lower->hscrolls, 1);
    EXPECT_EQ(hbar->GetScrollPos(), 1);

    // An upright bar reaches only its own pane; joining keeps the lower pane's position.
    splitter->DeleteRow(0);
    EXPECT_EQ(lower->GetScrollPos(SB_VERT), 7);
}

TEST_F(SplitterTest, ScrollStyleShowsAndHidesTheBarsAndLaysThePanesOutAgain) {
    ASSERT_TRUE(splitter->SplitRow(100));
    EXPECT_EQ(splitter->GetScrollStyle(), WS_VSCROLL | WS_HSCROLL);
    auto* upper = static_cast<TestView*>(splitter->GetPane(0, 0));
    auto* lower = static_cast<TestView*>(splitter->GetPane(1, 0));
    const int cxBar = GetSystemMetrics(SM_CXVSCROLL), cyBar = GetSystemMetrics(SM_CYHSCROLL);
    auto shown = [](CScrollBar* bar) { return bar && bar->IsWindowVisible(); };
    // Styles other than the two bars are not the scroll style's to change.
    constexpr DWORD kStyles[] = {WS_VSCROLL, 0, WS_HSCROLL, WS_VSCROLL | WS_HSCROLL, WS_VSCROLL | WS_CHILD, WS_HSCROLL};
    for (const DWORD given : kStyles) {
        SCOPED_TRACE(given);
        splitter->SetScrollStyle(given);
        const DWORD style = given & (WS_VSCROLL | WS_HSCROLL);
        const bool vert = style & WS_VSCROLL, horz = style & WS_HSCROLL;
        EXPECT_EQ(splitter->GetScrollStyle(), style);
        RECT area;
        splitter->GetClientRect(&area);
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 4, 0};
        for (TestView* pane : {upper, lower}) {
            EXPECT_EQ(shown(pane->GetScrollBarCtrl(SB_VERT)), vert);
            EXPECT_EQ(shown(pane->GetScrollBarCtrl(SB_HORZ)), horz);
            // Settings go to the splitter's bar, shown or not: the pane never grows bars of its own.
            pane->SetScrollInfo(SB_VERT, &si);
            pane->SetScrollInfo(SB_HORZ, &si);
            EXPECT_EQ(pane->GetScrollPos(SB_VERT), 4);
            RECT rc;
            pane->GetClientRect(&rc);
            EXPECT_EQ(rc.right, area.right - (vert ? cxBar : 0));
        }
        // The rows and the bar between them fill what the flat bar leaves.
        int cy0 = 0, cy1 = 0, minimum = 0;
        splitter->GetRowInfo(0, cy0, minimum);
        splitter->GetRowInfo(1, cy1, minimum);
        EXPECT_EQ(cy0, 100);
        EXPECT_EQ(cy0 + CSplitterWnd::kSplitBarHeight + cy1, area.bottom - (horz ? cyBar : 0));
        RECT rc;
        lower->GetClientRect(&rc);
        EXPECT_EQ(rc.bottom, cy1);
        // The flat bar moves every pane by one step.
        CScrollBar* flat = upper->GetScrollBarCtrl(SB_HORZ);
        const int before = upper->hscrolls + lower->hscrolls;
        splitter->SendMessage(WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(flat->m_hWnd));
        EXPECT_EQ(upper->hscrolls + lower->hscrolls, before + 2);
        EXPECT_EQ(flat->GetScrollPos(), 5);
    }
    // Joined and split again, the new row's upright bar shows only while the style has one.
    splitter->DeleteRow(1);
    ASSERT_TRUE(splitter->SplitRow(80));
    auto* added = static_cast<CView*>(splitter->GetPane(1, 0));
    EXPECT_FALSE(shown(added->GetScrollBarCtrl(SB_VERT)));
    splitter->SetScrollStyle(WS_VSCROLL);
    EXPECT_TRUE(shown(added->GetScrollBarCtrl(SB_VERT)));
    EXPECT_FALSE(shown(added->GetScrollBarCtrl(SB_HORZ)));
}

// ID_WINDOW_SPLIT through the view: the bar follows the arrow keys sent to the splitter as the window
// layer sends them, Enter places it, Escape leaves the window as it was.
TEST_F(SplitterTest, KeyboardSplitPlacesTheBarFromTheKeyboard) {
    auto* view = static_cast<CView*>(splitter->GetPane(0, 0));
    const auto enabled = [&](CView* v) {
        CTestCmdUI ui;
        ui.m_nID = ID_WINDOW_SPLIT;
        EXPECT_TRUE(v->OnCmdMsg(ID_WINDOW_SPLIT, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        return ui.m_bEnabled != FALSE;
    };
    const auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        sendKey(splitter->GetWidget(), QEvent::KeyPress, key, mods, QString());
        sendKey(splitter->GetWidget(), QEvent::KeyRelease, key, mods, QString());
    };
    RECT client;
    splitter->GetClientRect(&client);
    const int area = client.bottom - ((splitter->GetScrollStyle() & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    EXPECT_TRUE(enabled(view));
    ASSERT_TRUE(view->OnCmdMsg(ID_WINDOW_SPLIT, CN_COMMAND, nullptr, nullptr));
    ASSERT_TRUE(splitter->IsTracking());
    EXPECT_FALSE(enabled(view));
    press(Qt::Key_Down);
    press(Qt::Key_Down, Qt::ControlModifier);
    press(Qt::Key_Return);
    EXPECT_FALSE(splitter->IsTracking());
    ASSERT_EQ(splitter->GetRowCount(), 2);
    int cur = 0, minimum = 0;
    splitter->GetRowInfo(0, cur, minimum);
    EXPECT_EQ(cur, area / 2 + CSplitterWnd::kKeyboardStep + 1);

    ASSERT_TRUE(splitter->DoKeyboardSplit());
    press(Qt::Key_Up);
    press(Qt::Key_Escape);
    EXPECT_FALSE(splitter->IsTracking());
    int now = 0;
    splitter->GetRowInfo(0, now, minimum);
    EXPECT_EQ(now, cur);
    EXPECT_EQ(splitter->GetRowCount(), 2);
}

}  // namespace
