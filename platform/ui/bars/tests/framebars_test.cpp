// The multiple-document main frame with its menu bar, a toolbar and the status bar, made the way the
// program makes them: the layout around the MDI client, toolbar commands through the frame's routing,
// panes and prompts in the status bar, and the bars' placement kept across a restart.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/base/document.h"
#include "platform/base/registry.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/bars/toolbar.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/frames/view.h"
#include "platform/ui/tests/wnd_support.h"
#include "platform/ui/window/winapp.h"

namespace {

constexpr UINT kSave = 57603, kFind = 57636, kClose = 57602, kPosition = 61450, kMode = 59140;

const char kReady[] = "\x83\x8c\x83\x66\x83\x42" /* レディ */;
const char kSavePrompt[] = "\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7" /* 保存します */;

std::vector<std::string>& ranBy() {
    static std::vector<std::string> log;
    return log;
}

class BarsDoc : public CDocument {};

class BarsView : public CView {
public:
    void OnDraw(CDC*) override {}
    void OnSave() { ranBy().push_back("view"); }
    void OnUpdatePosition(CCmdUI* ui) { ui->SetText("   3,   7"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BarsView, CView)
    ON_COMMAND(kSave, &BarsView::OnSave)
    ON_UPDATE_COMMAND_UI(kPosition, &BarsView::OnUpdatePosition)
END_MESSAGE_MAP()

// The main frame makes its bars in OnCreate, after the base, as the program's frame does.
class BarsMainFrame : public CMDIFrameWnd {
public:
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    void OnSave() { ranBy().push_back("main frame"); }
    void OnCloseFrame() { SendMessage(WM_CLOSE); }

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
        if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY)) return -1;
        CBitmap strip;
        if (!strip.CreateCompatibleBitmap(nullptr, 48, 15)) return -1;
        strip.image()->fill(qRgb(0, 0, 255));
        const UINT buttons[] = {kSave, ID_SEPARATOR, kFind, kClose};
        if (!m_wndToolBar.SetBitmap(&strip) || !m_wndToolBar.SetButtons(buttons, 4)) return -1;
        const UINT indicators[] = {ID_SEPARATOR, kPosition, kMode};
        if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 3)) return -1;
        m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
        EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&m_wndToolBar);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BarsMainFrame, CMDIFrameWnd)
    ON_COMMAND(kSave, &BarsMainFrame::OnSave)
    ON_COMMAND(kClose, &BarsMainFrame::OnCloseFrame)
END_MESSAGE_MAP()

class FrameBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxSetMessageStringSource([](UINT id, std::string& text) {
            static const std::map<UINT, std::string> strings = {
                {kPosition, "            "},
                {kMode, "\x8f\xe3\x8f\x91" /* 上書 */},
                {kSave, std::string(kSavePrompt) + "\n\x95\xdb\x91\xb6" /* 保存 */},
            };
            auto it = strings.find(id);
            if (it == strings.end()) return false;
            text = it->second;
            return true;
        });
        ASSERT_TRUE(menu.CreateFromEntries(
            {{MF_POPUP, 0, "&File", -1, {{MF_STRING, kSave, "&Save\tCtrl+S", -1, {}}}}}, true));
        ASSERT_NO_FATAL_FAILURE(OpenFrame());
        tmpl = std::make_unique<CMultiDocTemplate>(
            "\nTest\nTest", [] { return new BarsDoc; }, [] { return new CMDIChildWnd; },
            [] { return new BarsView; });
        ranBy().clear();
    }
    void TearDown() override {
        tmpl.reset();
        CloseFrame();
        AfxSetMessageStringSource(nullptr);
    }
    void OpenFrame() {
        frame = new BarsMainFrame;
        frame->SetTitle("zuka");
        ASSERT_TRUE(frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, nullptr));
        app.m_pMainWnd = frame;
        frame->SetDefaultMenu(&menu);
        frame->MoveWindow(0, 0, 800, 600);
        frame->ShowWindow(SW_SHOW);
    }
    void CloseFrame() {
        // Not the program's end: the loop of later tests must not see a quit.
        app.m_pMainWnd = nullptr;
        if (frame) frame->DestroyWindow();
        frame = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A window's rectangle in the frame's client coordinates.
    QRect placeOf(const CWnd* wnd) const {
        QWidget* w = wnd->GetWidget();
        return QRect(w->mapTo(frame->GetWidget(), QPoint(0, 0)), w->size());
    }
    void click(UINT command) {
        CToolBar& bar = frame->m_wndToolBar;
        RECT rc;
        bar.GetItemRect(bar.CommandToIndex(command), &rc);
        const QPoint at((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        sendMouse(bar.GetWidget(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar.GetWidget(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    std::string message() const { return frame->m_wndStatusBar.GetPaneText(0); }

    CWinApp app;
    CMenu menu;
    BarsMainFrame* frame = nullptr;  // deletes itself
    std::unique_ptr<CMultiDocTemplate> tmpl;
};

TEST_F(FrameBarsTest, TheClientSitsBelowTheMenuBarAndToolbarAndAboveTheStatusBar) {
    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    const struct {
        int width, height;
        bool menuBar;
    } cases[] = {{800, 600, true}, {520, 360, true}, {640, 480, false}};
    for (const auto& c : cases) {
        if (!c.menuBar) frame->SetMenu(nullptr);
        frame->MoveWindow(0, 0, c.width, c.height);
        RECT frameClient;
        frame->GetClientRect(&frameClient);
        const int menuHeight = GetMenuBarHeight(frame);
        EXPECT_EQ(menuHeight > 0, c.menuBar);

        const QRect tool = placeOf(&frame->m_wndToolBar), status = placeOf(&frame->m_wndStatusBar);
        const QRect client = placeOf(frame->GetMDIClient());
        EXPECT_EQ(frame->m_wndToolBar.GetDockBarID(), AFX_IDW_DOCKBAR_TOP);
        EXPECT_GE(tool.top(), menuHeight) << c.width;
        EXPECT_LE(tool.top(), menuHeight + 8) << c.width;  // right under the menu bar
        EXPECT_GT(tool.height(), 0);
        EXPECT_GT(client.top(), tool.bottom()) << c.width;
        EXPECT_LT(client.bottom(), status.top()) << c.width;
        EXPECT_EQ(status.bottom() + 1, frameClient.bottom) << c.width;  // the status bar ends the frame
        EXPECT_EQ(status.height(), frame->m_wndStatusBar.CalcFixedLayout(TRUE, TRUE).cy);
        EXPECT_GT(client.width(), c.width - 20) << c.width;
        EXPECT_GT(client.height(), c.height / 2) << c.width;
    }
}

TEST_F(FrameBarsTest, AToolbarButtonRunsItsCommandThroughTheFrameToTheActiveView) {
    // No document: the main frame is the first in line that has the command.
    click(kSave);
    EXPECT_EQ(ranBy(), std::vector<std::string>{"main frame"});

    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    ranBy().clear();
    click(kSave);
    EXPECT_EQ(ranBy(), std::vector<std::string>{"view"});

    // At idle the buttons follow the update-UI handlers along the same route: a command nobody has
    // is disabled, and its button runs nothing.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    CToolBar& bar = frame->m_wndToolBar;
    EXPECT_FALSE(bar.GetButtonStyle(bar.CommandToIndex(kSave)) & TBBS_DISABLED);
    EXPECT_TRUE(bar.GetButtonStyle(bar.CommandToIndex(kFind)) & TBBS_DISABLED);
    ranBy().clear();
    click(kFind);
    EXPECT_TRUE(ranBy().empty());

    // A button may close the frame it sits in: the documents, the bars and the frame go from inside
    // its click.
    app.m_pMainWnd = nullptr;  // not the program's end
    const HWND closed = frame->GetSafeHwnd();
    click(kClose);
    EXPECT_EQ(CWnd::FromHandle(closed), nullptr);
    EXPECT_TRUE(tmpl->GetDocuments().empty());
    frame = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FrameBarsTest, StatusPanesAreSetByIndicatorNumberAndByTheViewAtIdle) {
    CStatusBar& bar = frame->m_wndStatusBar;
    EXPECT_EQ(frame->GetMessageBar(), &bar);
    EXPECT_EQ(frame->GetControlBar(AFX_IDW_STATUS_BAR), &bar);
    EXPECT_TRUE(bar.SetPaneText(bar.CommandToIndex(kMode), "\x91\x7d\x93\xfc" /* 挿入 */));
    EXPECT_EQ(bar.GetPaneText(2), "\x91\x7d\x93\xfc");

    // The position pane has its handler in the view: nothing changes it while no document is open.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPosition)), "");
    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(bar.GetPaneText(bar.CommandToIndex(kPosition)), "   3,   7");
    EXPECT_EQ(bar.GetPaneText(2), "\x91\x7d\x93\xfc");  // a pane without a handler keeps its text
}

TEST_F(FrameBarsTest, MessageStringsAndTheIdlePromptShowInTheStatusBar) {
    // The first idle time shows the idle prompt.
    EXPECT_EQ(message(), "");
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(message(), kReady);

    // A command's prompt by its number; the answer is the number shown before.
    EXPECT_EQ(frame->SendMessage(WM_SETMESSAGESTRING, kSave, 0), static_cast<LRESULT>(AFX_IDS_IDLEMESSAGE));
    EXPECT_EQ(message(), kSavePrompt);
    // A text of its own, which idle time leaves standing.
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("abc"));
    EXPECT_EQ(message(), "abc");
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(message(), "abc");

    // A document window's messages reach the main frame's status bar.
    ASSERT_NE(tmpl->OpenDocumentFile(nullptr), nullptr);
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetMessageBar(), &frame->m_wndStatusBar);
    child->SendMessage(WM_SETMESSAGESTRING, kSave, 0);
    EXPECT_EQ(message(), kSavePrompt);

    // Pointing at a toolbar button shows its prompt; leaving it shows the idle prompt again.
    CToolBar& bar = frame->m_wndToolBar;
    RECT rc;
    bar.GetItemRect(bar.CommandToIndex(kSave), &rc);
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("abc"));
    sendMouse(bar.GetWidget(), QEvent::MouseMove, QPoint(rc.left + 3, rc.top + 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(message(), kSavePrompt);
    RECT barClient;
    bar.GetClientRect(&barClient);
    sendMouse(bar.GetWidget(), QEvent::MouseMove, QPoint(barClient.right - 2, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(message(), kReady);
}

TEST_F(FrameBarsTest, TheFrameSavesItsBarsPlacementAndANewFrameRestoresIt) {
    frame->DockControlBar(&frame->m_wndToolBar, AFX_IDW_DOCKBAR_LEFT);
    frame->ShowControlBar(&frame->m_wndStatusBar, FALSE, FALSE);
    ASSERT_TRUE(frame->SaveBarState("ControlBarState"));
    CloseFrame();
    RegCloseHive();  // a new process would open the hive afresh

    ASSERT_NO_FATAL_FAILURE(OpenFrame());
    EXPECT_EQ(frame->m_wndToolBar.GetDockBarID(), AFX_IDW_DOCKBAR_TOP);
    EXPECT_TRUE(frame->m_wndStatusBar.IsVisible());
    frame->LoadBarState("ControlBarState");
    EXPECT_EQ(frame->m_wndToolBar.GetDockBarID(), AFX_IDW_DOCKBAR_LEFT);
    EXPECT_FALSE(frame->m_wndToolBar.IsHorzDocked());
    EXPECT_FALSE(frame->m_wndStatusBar.IsVisible());

    // The client takes the room the bars left: right of the toolbar, down to the frame's bottom.
    frame->RecalcLayout();
    RECT frameClient;
    frame->GetClientRect(&frameClient);
    const QRect tool = placeOf(&frame->m_wndToolBar), client = placeOf(frame->GetMDIClient());
    EXPECT_GT(client.left(), tool.right());
    EXPECT_GE(client.top(), GetMenuBarHeight(frame));
    EXPECT_GT(client.bottom(), frameClient.bottom - 8);
}

}  // namespace
