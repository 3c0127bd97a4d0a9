// The main frame (main_frame.h): its command map, the creation of its bars and its notification-area
// icon, its timers, the status messages it shows, and the files dropped on it.
#include "zuka/app/main_frame.h"
#include "zuka/outline/outline_bar.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "platform/base/messages.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/input/input.h"
#include "platform/ui/input/placement.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/print/preview.h"
#include "zuka/app/app.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

const UINT g_defaultToolBar1[] = {57600, 57601, 57603, 32792, 0,     57635, 57634, 57637,
                                  57643, 57644, 0,     57636, 32773, 32774, 57641, 32810,
                                  0,     32797, 33007, 33008, 33009, 57607, 57609, 57664};
const int g_defaultToolBar1Count = static_cast<int>(std::size(g_defaultToolBar1));
const UINT g_defaultToolBar2[] = {33147, 33109, 32870, 32877, 32873, 33206, 0, 32798, 32800, 32799};
const int g_defaultToolBar2Count = static_cast<int>(std::size(g_defaultToolBar2));

namespace {

constexpr UINT kIdSaveAll = 32792;
constexpr UINT kIdBackupAll = 33079;
constexpr UINT kIdSaveWindowPlacement = 33000;
constexpr UINT kIdMaximizeVertically = 32865;
constexpr DWORD kAppOptionImeAtStart = 0x20000;
// The tooltip of the notification-area icon.
constexpr const char* kTrayTip = "Zuka 1.1.21";

}  // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
// frame_layout.cpp
ON_COMMAND(kIdSaveWindowPlacement, &CMainFrame::OnSaveWindowPlacement)
ON_COMMAND(kIdMaximizeVertically, &CMainFrame::OnMaximizeVertically)
// zuka/app/commands
ON_COMMAND_RANGE(32936, 32945, &CMainFrame::OnUserMenu)
ON_COMMAND(32948, &CMainFrame::OnToggleToolBar2)
ON_UPDATE_COMMAND_UI(32948, &CMainFrame::OnUpdateToggleToolBar2)
ON_COMMAND(32949, &CMainFrame::OnCommandList)
ON_COMMAND(33001, &CMainFrame::OnTrayExit)
ON_COMMAND(33003, &CMainFrame::OnTrayNewDocument)
ON_COMMAND(33004, &CMainFrame::OnTrayOpenDocuments)
ON_COMMAND(33049, &CMainFrame::OnStartOtherInstance)
ON_COMMAND(33056, &CMainFrame::OnCheckIfUpdated)
ON_COMMAND(33108, &CMainFrame::OnOpenInOtherInstance)
ON_UPDATE_COMMAND_UI(33108, &CMainFrame::OnUpdateActiveHasPath)
ON_COMMAND(33109, &CMainFrame::OnOpenInDevStudio)
ON_UPDATE_COMMAND_UI(33109, &CMainFrame::OnUpdateActiveHasPath)
ON_COMMAND(33112, &CMainFrame::OnNextWindow)
ON_COMMAND(33114, &CMainFrame::OnPreviousWindow)
ON_COMMAND_RANGE(33130, 33132, &CMainFrame::OnDropMenuCommand)
ON_COMMAND_RANGE(33135, 33136, &CMainFrame::OnDropMenuCommand)
ON_COMMAND_RANGE(33213, 33213, &CMainFrame::OnDropMenuCommand)
ON_COMMAND(33134, &CMainFrame::OnArrangeTwoWindows)
ON_UPDATE_COMMAND_UI(33134, &CMainFrame::OnUpdateArrangeTwoWindows)
ON_COMMAND(33148, &CMainFrame::OnNextInstance)
ON_COMMAND(33149, &CMainFrame::OnPreviousInstance)
ON_COMMAND(33155, &CMainFrame::OnHelpStartPage)
ON_COMMAND(57667, &CMainFrame::OnHelpContents)
ON_COMMAND(57670, &CMainFrame::OnContextHelp)
ON_COMMAND(57669, &CMainFrame::OnContextHelp)
ON_COMMAND(32814, &CMainFrame::OnCloseAllWindows)
ON_UPDATE_COMMAND_UI(32814, &CMainFrame::OnUpdateAlwaysEnabled)
ON_COMMAND(33171, &CMainFrame::OnShowMainWindow)
ON_COMMAND(33170, &CMainFrame::OnWindowList)
ON_COMMAND(33197, &CMainFrame::OnToggleOutlineBar)
ON_UPDATE_COMMAND_UI(33197, &CMainFrame::OnUpdateToggleOutlineBar)
ON_COMMAND(33200, &CMainFrame::OnToggleTopMost)
ON_UPDATE_COMMAND_UI(33200, &CMainFrame::OnUpdateToggleTopMost)
ON_COMMAND(33225, &CMainFrame::OnClipboardHistory)
ON_UPDATE_COMMAND_UI(33225, &CMainFrame::OnUpdateClipboardHistory)
// zuka/app/dialogs
ON_COMMAND(CMainFrame::kIdDropAssociate, &CMainFrame::OnDropAssociate)
ON_UPDATE_COMMAND_UI(CMainFrame::kIdDropAssociate, &CMainFrame::OnUpdateDropAssociate)
// zuka/app/sheets
ON_COMMAND(CMainFrame::kIdAppProperties, &CMainFrame::OnAppProperties)
ON_COMMAND(CMainFrame::kIdTypeProperties, &CMainFrame::OnTypeProperties)
// zuka/app/sheets, the settings dialogs
// zuka/app/customise, keys
ON_COMMAND(CZukaApp::kIdCustomize, &CMainFrame::OnCustomizeSheet)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdCustomize, &CMainFrame::OnUpdateCustomizeSheet)
// zuka/app/customise, toolbars and menus
// zuka/view/print
END_MESSAGE_MAP()

CMainFrame::CMainFrame() : m_uiThread(std::this_thread::get_id()) {}

CMainFrame::~CMainFrame() = default;

HACCEL CMainFrame::GetDefaultAccelerator() const {
    // While a print preview is shown its own table (221) takes the keys.
    if (HACCEL preview = PreviewAccelerators()) return preview;
    return theApp.m_hAccel;
}

int CMainFrame::OnCreate(CREATESTRUCT* cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    if (!CreateToolBars()) return -1;
    // The status bar in the font of the options, with its five panes.
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return -1;
    // The font first, so that the panes are measured once, in it.
    BuildStatusBarFont();
    if (m_statusFont.IsValid()) m_wndStatusBar.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&m_statusFont), FALSE);
    if (!m_wndStatusBar.SetAppIndicators()) return -1;
    for (CToolBar* bar : {&m_wndToolBar1, &m_wndToolBar2}) {
        bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    EnableDocking(CBRS_ALIGN_ANY);
    // The outline pane is made by the outline's own code. Then the bars go where the user left them.
    if (!CreateOutlineBar()) return -1;
    RestoreBarLayout();
    // The input method open from the start, unless vi starts in command mode.
    if (const CAppOptions* options = theApp.m_pOptions) {
        if ((options->appOptions & kAppOptionImeAtStart) &&
            (options->viOptions & kViOptionStartInCommandMode) != kViOptionStartInCommandMode) {
            if (HIMC context = ImmGetContext(m_hWnd)) {
                ImmSetOpenStatus(context, TRUE);
                ImmReleaseContext(m_hWnd, context);
            }
        }
    }
    m_wndStatusBar.SetIndicatorText(kIndicatorRun, "");
    m_wndStatusBar.SetIndicatorText(kIndicatorAccess, "");
    StartTimers();
    // The arrangement the user left.
    LoadBarState("ControlBarState");
    // The pictures beside the menu items come from the same strip.
    CBitmap strip;
    if (LoadCommandImageStrip(strip)) SetMenuImageStrip(strip, kToolImageWidth, RGB(192, 192, 192));
    // "outline" wins over "nooutline"; with neither the pane keeps its restored state.
    if (g_showOutline) ViewServices().ShowOutlineBar();
    else if (g_hideOutline) ViewServices().HideOutlineBar();
    // (The clipboard history joins the viewer chain with its own code.) A tray-resident instance shows
    // its icon.
    if ((theApp.m_state & kAppStateTrayResident) && !CreateTrayIcon()) return -1;
    return 0;
}

BOOL CMainFrame::CreateTrayIcon() {
    if (!m_trayMenu.GetSafeHmenu() && !LoadTrayMenu(m_trayMenu)) return FALSE;
    return m_trayIcon.Create(this, UM_TRAYNOTIFY, kTrayTip, nullptr, kTrayMenuResource);
}

LRESULT CMainFrame::OnTrayNotify(WPARAM icon, LPARAM mouse) {
    if (icon != kTrayIconId || !m_trayMenu.GetSafeHmenu()) return 0;
    if (mouse == WM_RBUTTONUP) {
        // The menu at the pointer; the frame comes forward first so that the menu closes when the user
        // clicks elsewhere.
        POINT at{};
        GetCursorPos(&at);
        ::SetForegroundWindow(m_hWnd);
        m_trayMenu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this);
    } else if (mouse == WM_LBUTTONDBLCLK) {
        // A double click chooses the menu's first item, its default.
        PostMessage(WM_COMMAND, m_trayMenu.GetMenuItemID(0), 0);
    }
    return 0;
}

BOOL CMainFrame::CreateToolBars() {
    return CreateStoredToolBar(1, m_wndToolBar1, kToolBar1Id, g_defaultToolBar1, g_defaultToolBar1Count) &&
           CreateStoredToolBar(2, m_wndToolBar2, kToolBar2Id, g_defaultToolBar2, g_defaultToolBar2Count);
}

void CMainFrame::LoadDefaultButtons(CToolBar& bar, const UINT* buttons, int count) {
    bar.SetButtons(buttons, count);
    // Each button shows the image the catalogue gives its command.
    for (int i = 0; i < count; ++i) {
        if (buttons[i] == ID_SEPARATOR) continue;
        bar.SetButtonInfo(i, buttons[i], TBBS_BUTTON, std::max(0, CommandImageIndex(buttons[i])));
    }
}

void CMainFrame::StartTimers() {
    const CAppOptions* options = theApp.m_pOptions;
    if (!options) return;
    if (options->appOptions & kAppOptionCaretBlink)
        m_blinkTimer = SetTimer(kBlinkTimer, static_cast<UINT>(options->blinkTime) * 10);
    if (options->autoSaveInterval)
        m_autoSaveTimer = SetTimer(kAutoSaveTimer, static_cast<UINT>(options->autoSaveInterval) * 60000);
    if (options->autoBackupInterval)
        m_backupTimer = SetTimer(kBackupTimer, static_cast<UINT>(options->autoBackupInterval) * 60000);
}

void CMainFrame::RestartBlinkTimer() {
    ZukaViewApp().caretBlinkVisible = true;
    if (!m_blinkTimer || !theApp.m_pOptions) return;
    KillTimer(kBlinkTimer);
    m_blinkTimer = SetTimer(kBlinkTimer, static_cast<UINT>(theApp.m_pOptions->blinkTime) * 10);
}

BOOL CMainFrame::DestroyWindow() {
    if (m_hWnd) {
        g_docManager.DocMgrUnregister(GetSafeHwnd());
        SaveBarLayout();
        SaveBarState("ControlBarState");
    }
    for (UINT_PTR* timer : {&m_blinkTimer, &m_autoSaveTimer, &m_backupTimer}) {
        if (*timer) KillTimer(*timer);
        *timer = 0;
    }
    m_trayIcon.RemoveIcon();
    theApp.m_state |= kAppStateExiting;
    return CMDIFrameWnd::DestroyWindow();
}

void CMainFrame::PostNcDestroy() {
    if (m_pDeletedFlag) *m_pDeletedFlag = true;
    CMDIFrameWnd::PostNcDestroy();
}

void CMainFrame::ShowStatusText(const char* text) {
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        // Where the caret was is drawn again with the new text.
        m_wndStatusBar.InvalidateCaret();
        m_wndStatusBar.SetPaneText(0, text);
        if (HWND bar = m_wndStatusBar.GetSafeHwnd()) {
            InvalidateRect(bar, nullptr, TRUE);
            UpdateWindow(bar);
        }
    }
    m_lastStatusText = text;
}

void CMainFrame::SetStatusMessage(const char* text) {
    if (!text) text = "";
    if (std::this_thread::get_id() == m_uiThread) {
        ShowStatusText(text);
        return;
    }
    // The copy belongs to the frame once posted; it is freed here when the post fails.
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    if (!PostMessage(UM_SETSTATUSTEXT, reinterpret_cast<WPARAM>(copy), 0)) delete[] copy;
}

void CMainFrame::ClearModeIndicator() { m_wndStatusBar.SetIndicatorText(kIndicatorMode, ""); }

BOOL CMainFrame::OnFrameTimer(UINT_PTR id) {
    if (id == kBlinkTimer) {
        CViewAppState& views = ZukaViewApp();
        views.caretBlinkVisible = !views.caretBlinkVisible;
        if (views.activeView) views.activeView->InvalidateCursorCell();
        if (theApp.m_state & kAppStateCmdLine) m_wndStatusBar.InvalidateCaret();
        return TRUE;
    }
    if (id == kAutoSaveTimer) {
        // Saving by the timer never asks for a file name: with the interactive-save flag clear Save
        // All skips unnamed (and deciphered) documents.
        // Nor does it ask before overwriting a file another program changed: it leaves that file.
        theApp.m_bInteractiveSave = 0;
        ZukaApp().unattendedSave = true;
        SendMessage(WM_COMMAND, kIdSaveAll, 0);
        ZukaApp().unattendedSave = false;
        theApp.m_bInteractiveSave = 1;
        return TRUE;
    }
    if (id == kBackupTimer) {
        PostMessage(WM_COMMAND, kIdBackupAll, 0);
        return TRUE;
    }
    return FALSE;
}

void CMainFrame::OnDropFiles(HDROP drop) {
    // A preview shows a page, not a document to open into.
    CMDIChildWnd* active = MDIGetActive();
    auto* view = active ? dynamic_cast<CZukaView*>(active->GetActiveView()) : nullptr;
    if (view && view->m_bPrinting) {
        DragFinish(drop);
        return;
    }
    // The files open (the class library brings the frame to the top first); a read-only open asked
    // for before does not carry over, and the keyboard goes to the last document opened.
    CMDIFrameWnd::OnDropFiles(drop);
    theApp.m_state &= ~(kAppStateOpenReadOnly | kAppStateRightDrag);
    active = MDIGetActive();
    if (auto* opened = active ? dynamic_cast<CZukaView*>(active->GetActiveView()) : nullptr) {
        active->MDIActivate();
        opened->SetFocus();
    }
}
