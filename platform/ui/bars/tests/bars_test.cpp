// The status bar, toolbars, dock bars and their stored placement, the notification-area icon and the
// desktop services, driven the way the frame and the user drive them.
#include <map>
#include <string>
#include <vector>

#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "platform/base/messages.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/bars/dockbar.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/bars/toolbar.h"
#include "platform/ui/bars/tray.h"
#include "platform/ui/input/input.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

constexpr UINT kPosition = 61450, kRun = 61449, kMode = 59140, kAccess = 61448;
constexpr UINT kNew = 57600, kOpen = 57601, kSave = 57603;

// The width texts and prompts the program keeps as strings.
class StringsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AfxSetMessageStringSource([](UINT id, std::string& text) {
            static const std::map<UINT, std::string> strings = {
                {kPosition, "            "},
                {kRun, "RUN"},
                {kMode, "\x8f\xe3\x8f\x91" /* 上書 */},
                {kSave, "\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\n\x95\xdb\x91\xb6" /* 保存します\n保存 */},
            };
            auto it = strings.find(id);
            if (it == strings.end()) return false;
            text = it->second;
            return true;
        });
    }
    void TearDown() override { AfxSetMessageStringSource(nullptr); }
};

// A frame stand-in that takes the bars' commands and notifications and answers their update-UI
// questions through its command table.
class OwnerWnd : public CWnd {
public:
    std::vector<UINT> commands;
    std::vector<UINT> notifications;
    std::vector<std::string> messages;
    bool saveEnabled = true;
    BOOL allowCustomise = TRUE;

    void OnUpdateSave(CCmdUI* ui) { ui->Enable(saveEnabled); }
    void OnUpdatePosition(CCmdUI* ui) { ui->SetText("    12,   3"); }
    void OnUpdateRun(CCmdUI* ui) { ui->Enable(FALSE); }
    void OnNew() {}

    // The bars' notifications reach the owner's OnNotify through the window's own dispatch.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        notifications.push_back(code);
        *result = code == TBN_QUERYDELETE || code == TBN_QUERYINSERT ? allowCustomise : 0;
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) commands.push_back(LOWORD(static_cast<DWORD_PTR>(wParam)));
        if (message == WM_SETMESSAGESTRING)
            messages.push_back(wParam ? AfxGetMessageString(static_cast<UINT>(wParam))
                                      : reinterpret_cast<const char*>(lParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnerWnd, CWnd)
    ON_COMMAND(kNew, &OwnerWnd::OnNew)
    ON_UPDATE_COMMAND_UI(kSave, &OwnerWnd::OnUpdateSave)
    ON_UPDATE_COMMAND_UI(kPosition, &OwnerWnd::OnUpdatePosition)
    ON_UPDATE_COMMAND_UI(kRun, &OwnerWnd::OnUpdateRun)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, kPosition, kRun, kMode};

// ---- Status bar ---------------------------------------------------------------------------------------

using StatusBarTest = StringsFixture;

TEST_F(StatusBarTest, PanesAreFoundAndSetByIndicatorNumber) {
    OwnerWnd frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 600, 300}));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    ASSERT_TRUE(bar.SetIndicators(kIndicators, 4));
    bar.MoveWindow(0, 270, 600, 30);

    EXPECT_EQ(bar.CommandToIndex(ID_SEPARATOR), 0);
    EXPECT_EQ(bar.CommandToIndex(kMode), 3);
    EXPECT_EQ(bar.CommandToIndex(kAccess), -1);
    EXPECT_TRUE(bar.SetPaneText(bar.CommandToIndex(kMode), "\x91\x7d\x93\xfc" /* 挿入 */));
    EXPECT_EQ(bar.GetPaneText(3), "\x91\x7d\x93\xfc");
    EXPECT_FALSE(bar.SetPaneText(bar.CommandToIndex(kAccess), "x"));

    // Each pane is as wide as its width text; the message pane takes the rest, left of them.
    RECT msg, pos, run, mode;
    bar.GetItemRect(0, &msg);
    bar.GetItemRect(1, &pos);
    bar.GetItemRect(2, &run);
    bar.GetItemRect(3, &mode);
    EXPECT_LT(msg.right, pos.left);
    EXPECT_GT(pos.right - pos.left, run.right - run.left);  // twelve blanks against "RUN"
    EXPECT_LE(mode.right, 600);
    EXPECT_GT(msg.right - msg.left, 300);

    UINT id, style;
    int width;
    bar.GetPaneInfo(2, id, style, width);
    EXPECT_EQ(id, kRun);
    bar.SetPaneInfo(2, kRun, SBPS_POPOUT, width + 40);
    bar.GetItemRect(2, &run);
    EXPECT_EQ(run.right - run.left, width + 40 + 6);
    EXPECT_EQ(bar.GetPaneStyle(2), SBPS_POPOUT);

    // An indicator without a width text still gets its pane, and the call says it failed.
    const UINT unknown[] = {ID_SEPARATOR, kAccess};
    EXPECT_FALSE(bar.SetIndicators(unknown, 2));
    EXPECT_EQ(bar.CommandToIndex(kAccess), 1);
    frame.DestroyWindow();
}

TEST_F(StatusBarTest, MessagePaneTakesWindowTextAndTheIdlePrompt) {
    OwnerWnd frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 600, 300}));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    // Without a message pane WM_SETTEXT has nowhere to go.
    EXPECT_EQ(bar.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), -1);
    ASSERT_TRUE(bar.SetIndicators(kIndicators, 4));

    EXPECT_EQ(bar.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a\tb")), 0);
    EXPECT_EQ(bar.GetPaneText(0), "a\tb");
    EXPECT_EQ(AfxShowMessageString(&bar, AFX_IDS_IDLEMESSAGE, 0), 0);
    EXPECT_EQ(bar.GetPaneText(0), "\x83\x8c\x83\x66\x83\x42" /* レディ */);
    AfxShowMessageString(&bar, kSave, 0);
    EXPECT_EQ(bar.GetPaneText(0), "\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7" /* 保存します */);

    // WM_GETTEXT never cuts a double-byte character in half.
    char buffer[6];
    EXPECT_EQ(bar.SendMessage(WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 4);
    EXPECT_STREQ(buffer, "\x95\xdb\x91\xb6");
    frame.DestroyWindow();
}

TEST_F(StatusBarTest, IndicatorPanesFollowTheOwnersUpdateHandlersAndArePainted) {
    OwnerWnd frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 600, 300}));
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    ASSERT_TRUE(bar.SetIndicators(kIndicators, 4));
    bar.MoveWindow(0, 270, 600, 30);
    frame.ShowWindow(SW_SHOW);

    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(bar.GetPaneText(1), "    12,   3");
    EXPECT_TRUE(bar.GetPaneStyle(2) & SBPS_DISABLED);
    EXPECT_FALSE(bar.GetPaneStyle(3) & SBPS_DISABLED);  // no handler: a pane stays as it is

    // The message pane's text reaches the bar's image in its own font.
    bar.SetPaneText(0, "MMMMMMMM");
    UpdateWindow(bar.GetSafeHwnd());
    QImage* image = BackingImageOf(&bar);
    ASSERT_NE(image, nullptr);
    RECT msg;
    bar.GetItemRect(0, &msg);
    const QRgb face = image->pixel(msg.right - 2, (msg.top + msg.bottom) / 2);
    int inked = 0;
    for (int x = msg.left; x < msg.left + 80; ++x)
        for (int y = msg.top; y < msg.bottom; ++y) inked += image->pixel(x, y) != face;
    EXPECT_GT(inked, 20);
    frame.DestroyWindow();
}

// ---- Toolbars -----------------------------------------------------------------------------------------

class ToolBarTest : public StringsFixture {
protected:
    void SetUp() override {
        StringsFixture::SetUp();
        ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 600, 300}));
        ASSERT_TRUE(bar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                               AFX_IDW_TOOLBAR, TBSTYLE_FLAT | CCS_ADJUSTABLE));
        // Three images, 16 wide, from one strip.
        CBitmap strip;
        ASSERT_TRUE(strip.CreateCompatibleBitmap(nullptr, 48, 15));
        strip.image()->fill(qRgb(0, 0, 255));
        ASSERT_TRUE(bar.SetBitmap(&strip));
        const UINT buttons[] = {kNew, kOpen, ID_SEPARATOR, kSave};
        ASSERT_TRUE(bar.SetButtons(buttons, 4));
        bar.MoveWindow(0, 0, 600, 30);
        frame.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        frame.DestroyWindow();
        StringsFixture::TearDown();
    }
    void click(int index, Qt::KeyboardModifiers mods = Qt::NoModifier, QPoint releaseAt = QPoint(-1, -1)) {
        RECT rc;
        bar.GetItemRect(index, &rc);
        const QPoint at((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        sendMouse(bar.GetWidget(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
        sendMouse(bar.GetWidget(), QEvent::MouseButtonRelease, releaseAt.x() < 0 ? at : releaseAt, Qt::LeftButton,
                  Qt::NoButton, mods);
    }
    OwnerWnd frame;
    CToolBar bar;
};

TEST_F(ToolBarTest, ButtonsAreCommandNumbersWithImagesFromTheStrip) {
    EXPECT_EQ(bar.GetImageList()->GetImageCount(), 3);
    EXPECT_EQ(bar.SendMessage(TB_BUTTONCOUNT), 4);
    EXPECT_EQ(bar.CommandToIndex(kSave), 3);
    EXPECT_EQ(bar.CommandToIndex(ID_SEPARATOR), -1);
    UINT id, style;
    int image;
    bar.GetButtonInfo(3, id, style, image);
    EXPECT_EQ(id, kSave);
    EXPECT_EQ(image, 2);  // separators take no image
    bar.GetButtonInfo(2, id, style, image);
    EXPECT_EQ(style & 0xFF, TBBS_SEPARATOR);
    TBBUTTON b{};
    ASSERT_TRUE(bar.SendMessage(TB_GETBUTTON, 1, reinterpret_cast<LPARAM>(&b)));
    EXPECT_EQ(b.idCommand, static_cast<int>(kOpen));
    EXPECT_EQ(b.fsState, TBSTATE_ENABLED);

    RECT first, sep, last;
    bar.GetItemRect(0, &first);
    bar.GetItemRect(2, &sep);
    bar.GetItemRect(3, &last);
    EXPECT_EQ(first.right - first.left, 23);
    EXPECT_LT(sep.right - sep.left, 23);
    EXPECT_EQ(last.left, sep.right);
    EXPECT_EQ(bar.GetButtonTip(3), "\x95\xdb\x91\xb6" /* 保存 */);
    EXPECT_EQ(bar.GetButtonTip(0), "");

    // The images reach the bar's window, greyed for a disabled button.
    UpdateWindow(bar.GetSafeHwnd());
    QImage* window = BackingImageOf(&bar);
    ASSERT_NE(window, nullptr);
    const QPoint middle((first.left + first.right) / 2, (first.top + first.bottom) / 2);
    EXPECT_EQ(window->pixel(middle) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(ToolBarTest, AClickRunsTheCommandUnlessItsHandlerDisablesIt) {
    click(3);
    EXPECT_EQ(frame.commands, std::vector<UINT>{kSave});

    // Pressing and letting go elsewhere runs nothing.
    frame.commands.clear();
    RECT other;
    bar.GetItemRect(0, &other);
    click(3, Qt::NoModifier, QPoint(other.left + 2, other.top + 2));
    EXPECT_TRUE(frame.commands.empty());

    frame.saveEnabled = false;
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_TRUE(bar.GetButtonStyle(3) & TBBS_DISABLED);
    EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_DISABLED);  // has a command handler
    EXPECT_TRUE(bar.GetButtonStyle(1) & TBBS_DISABLED);   // has no handler at all
    click(3);
    EXPECT_TRUE(frame.commands.empty());

    frame.saveEnabled = true;
    bar.SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
    click(3);
    EXPECT_EQ(frame.commands, std::vector<UINT>{kSave});
}

TEST_F(ToolBarTest, ShiftDragMovesOrRemovesAButtonWhenTheOwnerAllows) {
    RECT client;
    bar.GetClientRect(&client);
    // Off the bar: the button goes, and the owner hears of the change.
    click(0, Qt::ShiftModifier, QPoint(client.right + 50, client.bottom + 50));
    EXPECT_TRUE(frame.commands.empty());
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(bar.GetItemID(0), kOpen);
    ASSERT_FALSE(frame.notifications.empty());
    EXPECT_EQ(frame.notifications.front(), TBN_QUERYDELETE);
    EXPECT_EQ(frame.notifications.back(), TBN_TOOLBARCHANGE);

    // Onto the end of the bar: it moves there.
    RECT last;
    bar.GetItemRect(2, &last);
    click(0, Qt::ShiftModifier, QPoint(last.right + 5, (last.top + last.bottom) / 2));
    EXPECT_EQ(bar.GetItemID(2), kOpen);

    // An owner that refuses keeps the bar as it is (the separator now first is no button).
    frame.allowCustomise = FALSE;
    frame.notifications.clear();
    click(1, Qt::ShiftModifier, QPoint(client.right + 50, client.bottom + 50));
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_EQ(frame.notifications, std::vector<UINT>{TBN_QUERYDELETE});
}

TEST_F(ToolBarTest, HoveringAButtonShowsItsPromptInTheOwnersStatusBar) {
    RECT rc;
    bar.GetItemRect(3, &rc);
    sendMouse(bar.GetWidget(), QEvent::MouseMove, QPoint(rc.left + 3, rc.top + 3), Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(frame.messages.empty());
    EXPECT_EQ(frame.messages.back(), "\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7" /* 保存します */);
    RECT client;
    bar.GetClientRect(&client);
    sendMouse(bar.GetWidget(), QEvent::MouseMove, QPoint(client.right - 2, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(frame.messages.back(), "\x83\x8c\x83\x66\x83\x42" /* レディ */);
}

// ---- Dock bars ----------------------------------------------------------------------------------------

// A resizable bar of its own size on each side, as the outline pane is.
class SizedBar : public CControlBar {
public:
    BOOL Create(CWnd* parent, UINT id) { return CreateBar(parent, WS_CHILD | WS_VISIBLE | CBRS_TOP, id, "bar"); }
    SIZE CalcFixedLayout(BOOL stretch, BOOL horz) override {
        return horz ? SIZE{stretch ? 32767 : 300, 60} : SIZE{140, stretch ? 32767 : 300};
    }
    int placed = 0;

protected:
    void OnBarPlaced() override { ++placed; }
};

struct DockFrame {
    OwnerWnd frame;
    CDockSite site;
    SizedBar outline, tools;
    DockFrame() {
        EXPECT_TRUE(frame.Create("frame", RECT{100, 100, 900, 700}));
        EXPECT_TRUE(site.Attach(&frame));
        site.EnableDocking(CBRS_ALIGN_ANY);
        EXPECT_TRUE(outline.Create(&frame, 998));
        EXPECT_TRUE(tools.Create(&frame, 0xE804));
        outline.EnableDocking(CBRS_ALIGN_ANY);
        tools.EnableDocking(CBRS_ALIGN_ANY);
        site.DockControlBar(&outline, AFX_IDW_DOCKBAR_TOP);
        site.DockControlBar(&tools, AFX_IDW_DOCKBAR_TOP);
        frame.ShowWindow(SW_SHOW);
    }
};

TEST(DockBarTest, BarsDockAtTheSidesTheyAndTheFrameAllow) {
    DockFrame f;
    EXPECT_EQ(f.outline.GetDockBarID(), AFX_IDW_DOCKBAR_TOP);
    EXPECT_TRUE(f.outline.IsHorzDocked());
    f.site.DockControlBar(&f.outline, AFX_IDW_DOCKBAR_LEFT);
    EXPECT_EQ(f.outline.GetDockBarID(), AFX_IDW_DOCKBAR_LEFT);
    EXPECT_FALSE(f.outline.IsHorzDocked());
    EXPECT_GT(f.outline.placed, 0);
    // A side the bar does not allow leaves it where it is.
    f.outline.EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
    f.site.DockControlBar(&f.outline, AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_EQ(f.outline.GetDockBarID(), AFX_IDW_DOCKBAR_LEFT);

    f.site.FloatControlBar(&f.tools, POINT{300, 250});
    EXPECT_TRUE(f.tools.IsFloating());
    EXPECT_EQ(f.tools.GetDockBarID(), AFX_IDW_DOCKBAR_FLOAT);
    f.site.ShowControlBar(&f.tools, FALSE, FALSE);
    EXPECT_FALSE(f.tools.IsVisible());
    EXPECT_EQ(f.site.GetControlBar(998), &f.outline);
    EXPECT_EQ(f.site.GetControlBar(1), nullptr);
}

// Each bar docked without a rectangle has a row of its own; docked with the rectangle of a bar in a
// row moved a pixel right, it joins that row just right of that bar (toolbar 2 beside toolbar 1).
TEST(DockBarTest, ARectangleDocksTheBarInTheRowOfTheBarThatHoldsIt) {
    DockFrame f;
    f.site.RecalcLayout();
    RECT first, second;
    f.outline.GetWindowRect(&first);
    f.tools.GetWindowRect(&second);
    EXPECT_GE(second.top, first.bottom) << "a row each";

    RECT beside = first;
    ++beside.left;
    ++beside.right;
    f.site.DockControlBar(&f.tools, AFX_IDW_DOCKBAR_TOP, &beside);
    f.site.RecalcLayout();
    EXPECT_EQ(f.tools.GetDockBarID(), AFX_IDW_DOCKBAR_TOP);
    f.outline.GetWindowRect(&first);
    f.tools.GetWindowRect(&second);
    EXPECT_EQ(second.top, first.top) << "one row";
    EXPECT_GE(second.left, first.right) << "right of the first";

    // A rectangle no docked bar holds: a row of its own again.
    RECT nowhere{-5000, -5000, -4000, -4900};
    f.site.DockControlBar(&f.tools, AFX_IDW_DOCKBAR_TOP, &nowhere);
    f.site.RecalcLayout();
    f.outline.GetWindowRect(&first);
    f.tools.GetWindowRect(&second);
    EXPECT_GE(second.top, first.bottom);
}

TEST(DockBarTest, PlacementSurvivesARestartThroughTheRegistry) {
    {
        DockFrame f;
        f.site.DockControlBar(&f.outline, AFX_IDW_DOCKBAR_RIGHT);
        f.site.FloatControlBar(&f.tools, POINT{320, 240});
        f.site.ShowControlBar(&f.tools, FALSE, FALSE);
        ASSERT_TRUE(f.site.SaveBarState("ControlBarState"));
        f.frame.DestroyWindow();  // the bars go with the frame's window, before their objects
    }
    RegCloseHive();  // a new process would open the hive afresh

    DockFrame g;
    ASSERT_EQ(g.outline.GetDockBarID(), AFX_IDW_DOCKBAR_TOP);
    g.site.LoadBarState("ControlBarState");
    EXPECT_EQ(g.outline.GetDockBarID(), AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_TRUE(g.outline.IsVisible());
    EXPECT_TRUE(g.tools.IsFloating());
    EXPECT_FALSE(g.tools.IsVisible());
    EXPECT_EQ(GetProfileInt("ControlBarState-Summary", "Bars", 0), 2u);

    // A stored side that is no dock bar, or a visibility that is no flag, changes nothing.
    WriteProfileInt("ControlBarState-Bar0", "DockBarID", 0x1234);
    WriteProfileInt("ControlBarState-Bar1", "Visible", 7);
    g.site.LoadBarState("ControlBarState");
    EXPECT_EQ(g.outline.GetDockBarID(), AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_FALSE(g.tools.IsVisible());
    // Nothing stored under a name: the bars stay.
    g.site.LoadBarState("NoSuchState");
    EXPECT_EQ(g.outline.GetDockBarID(), AFX_IDW_DOCKBAR_RIGHT);
}

TEST(DockBarTest, BarsAndTheClientWindowGoCleanlyWhicheverGoesFirst) {
    DockFrame f;
    {
        SizedBar extra;
        ASSERT_TRUE(extra.Create(&f.frame, 0xE805));
        extra.EnableDocking(CBRS_ALIGN_ANY);
        f.site.DockControlBar(&extra, AFX_IDW_DOCKBAR_BOTTOM);
        EXPECT_EQ(f.site.GetControlBar(0xE805), &extra);
    }
    EXPECT_EQ(f.site.GetControlBar(0xE805), nullptr);
    f.site.RecalcLayout();

    // The frame's client window sits in the middle of the dock area, and goes with the frame too.
    RecordingWnd client;
    ASSERT_TRUE(client.Create("client", RECT{0, 0, 10, 10}, &f.frame));
    f.site.SetClientWidget(client.GetWidget());
    f.frame.DestroyWindow();
    EXPECT_EQ(f.outline.GetSafeHwnd(), nullptr);
    EXPECT_EQ(client.GetSafeHwnd(), nullptr);
    EXPECT_EQ(client.only({WM_DESTROY}).size(), 1u);
}

// ---- Notification area and desktop ------------------------------------------------------------------

TEST(TrayTest, TheProgramGoesOnWithoutANotificationArea) {
    ASSERT_FALSE(AfxHasNotificationArea());  // offscreen has none
    RecordingWnd frame;
    ASSERT_TRUE(frame.Create("frame", RECT{0, 0, 200, 100}));
    NOTIFYICONDATA data{sizeof(NOTIFYICONDATA), frame.GetSafeHwnd(), 1, NIF_MESSAGE | NIF_TIP, UM_TRAYNOTIFY,
                        nullptr, "Zuka"};
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &data));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &data));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &data));

    CSystemTray tray;
    EXPECT_FALSE(tray.Create(nullptr, UM_TRAYNOTIFY, "Zuka", nullptr, 169));
    ASSERT_TRUE(tray.Create(&frame, UM_TRAYNOTIFY, "Zuka 1.1.21", nullptr, 169));
    EXPECT_FALSE(tray.IsIconShown());
    EXPECT_EQ(tray.GetMenuID(), 169u);
    EXPECT_TRUE(tray.SetTooltipText("\x83\x5a\x83\x8b" /* セル */));
    EXPECT_FALSE(tray.ShowIcon());
    // The window works on as before.
    frame.SendMessage(UM_TRAYNOTIFY, 1, WM_RBUTTONUP);
    EXPECT_EQ(frame.only({UM_TRAYNOTIFY}).size(), 1u);
    frame.DestroyWindow();
}

// A frame of the clipboard-viewer chain, passing the change on as the main frame does.
class ViewerWnd : public RecordingWnd {
public:
    HWND next = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DRAWCLIPBOARD && next) ::SendMessage(next, message, wParam, lParam);
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(ClipboardViewerTest, AClipboardChangeReachesEveryWindowOfTheChain) {
    ViewerWnd first, second;
    ASSERT_TRUE(first.Create("a", RECT{0, 0, 100, 100}));
    ASSERT_TRUE(second.Create("b", RECT{0, 0, 100, 100}));
    EXPECT_EQ(SetClipboardViewer(first.GetSafeHwnd()), nullptr);
    second.next = SetClipboardViewer(second.GetSafeHwnd());
    EXPECT_EQ(second.next, first.GetSafeHwnd());

    QGuiApplication::clipboard()->setText(QStringLiteral("\u3042"));
    EXPECT_EQ(second.only({WM_DRAWCLIPBOARD}).size(), 1u);
    EXPECT_EQ(first.only({WM_DRAWCLIPBOARD}).size(), 1u);

    // The head leaves: the next one is the head, and hears of changes alone.
    EXPECT_TRUE(ChangeClipboardChain(second.GetSafeHwnd(), second.next));
    EXPECT_EQ(GetClipboardViewer(), first.GetSafeHwnd());
    QGuiApplication::clipboard()->setText(QStringLiteral("b"));
    EXPECT_EQ(second.only({WM_DRAWCLIPBOARD}).size(), 1u);
    EXPECT_EQ(first.only({WM_DRAWCLIPBOARD}).size(), 2u);

    // A head destroyed without leaving is dropped, not sent to.
    first.DestroyWindow();
    QGuiApplication::clipboard()->setText(QStringLiteral("c"));
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    second.DestroyWindow();
}

TEST(DesktopTest, FilesAndLinksOpenFromAnArgumentList) {
    std::vector<std::vector<std::string>> started;
    bool starts = true;
    SetDesktopLauncher([&](const std::vector<std::string>& args) {
        started.push_back(args);
        return starts;
    });
    auto code = [](HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); };
    struct Case {
        const char* verb;
        const char* file;
        const char* params;
        const char* folder;
        INT_PTR result;
        const char* target;  // what the handler gets; null: not started
    };
    const Case cases[] = {
        {"open", "https://example.com/a b;$(x)", nullptr, nullptr, 42, "https://example.com/a b;$(x)"},
        {nullptr, "/tmp/x.html", nullptr, nullptr, 42, "/tmp/x.html"},
        {"open", "-rf", nullptr, nullptr, 42, "./-rf"},  // never taken for an option
        {"open", "page.html", nullptr, "/srv/doc", 42, "/srv/doc/page.html"},
        {"edit", "/tmp/x.html", nullptr, nullptr, SE_ERR_NOASSOC, nullptr},
        {"open", "/tmp/x.html", "--new", nullptr, SE_ERR_NOASSOC, nullptr},
        {"open", "", nullptr, nullptr, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        started.clear();
        EXPECT_EQ(code(ShellExecute(nullptr, c.verb, c.file, c.params, c.folder, SW_SHOWNORMAL)), c.result) << c.file;
        if (c.target) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.target}));
        } else {
            EXPECT_TRUE(started.empty());
        }
    }
    starts = false;
    EXPECT_EQ(code(ShellExecute(nullptr, "open", "/tmp/x", nullptr, nullptr, SW_SHOWNORMAL)), ERROR_FILE_NOT_FOUND);
    SetDesktopLauncher(nullptr);
    EXPECT_EQ(code(ShellExecute(nullptr, "open", "/tmp/x", nullptr, nullptr, SW_SHOWNORMAL)), ERROR_FILE_NOT_FOUND);
}

}  // namespace
