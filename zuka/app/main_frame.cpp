/*
 * Builds the main frame's bars and command pictures, runs its three timers and shows status
 * messages. OnCreate makes the toolbars and status bar, docks them, starts the timers and then
 * loads the stored bar state; DestroyWindow stops the timers and saves that state before the
 * windows go. Status text has one entry, SetStatusMessage, which shows it directly on the thread
 * that constructed the frame and otherwise posts a heap copy for the window procedure to show and
 * free. Timer ticks reach OnFrameTimer, which flips the caret's shared visibility flag or issues a
 * save or backup command.
 */
#include "zuka/app/main_frame.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstring>

#include "platform/base/messages.h"
#include "platform/ui/dc.h"
#include "zuka/app/app.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/view/view.h"

const UINT g_defaultToolBar1[] = {57600, 57601, 57603, 32792, 0,     57635, 57634, 57637,
                                  57643, 57644, 0,     57636, 32773, 32774, 57641, 32810,
                                  0,     32797, 33007, 33008, 33009, 57607, 57609, 57664};
// Counted here because the header declares the array without a size, so other sources can't work
// it out themselves.
const int g_defaultToolBar1Count = static_cast<int>(std::size(g_defaultToolBar1));
const UINT g_defaultToolBar2[] = {33147, 33109, 32870, 32877, 32873, 33206, 0, 32798, 32800, 32799};
const int g_defaultToolBar2Count = static_cast<int>(std::size(g_defaultToolBar2));

namespace {

constexpr UINT kBlinkTimer = 1;
constexpr UINT kAutoSaveTimer = 2;
constexpr UINT kBackupTimer = 3;
constexpr UINT kIdSaveAll = 32792;
constexpr UINT kIdBackupAll = 33079;
constexpr DWORD kAppOptionCaretBlink = 0x800;
constexpr int kCommandImageCount = 34;  // the catalogue's image numbers 0..33

// The picture of each catalogue image number: until the command drawings are in, a framed tile whose
// colour tells the images apart.
void DrawPlaceholderImage(QPainter& painter, int index) {
    const int x = index * kToolImageWidth;
    // 47 shares no factor with 360, so the 34 images all get different hues; image 8, for
    // instance, gets 376 % 360 = 16.
    const QColor fill = QColor::fromHsv((index * 47) % 360, 140, 220);
    painter.fillRect(x + 2, 2, kToolImageWidth - 4, kToolImageHeight - 4, fill);
    painter.setPen(QColor(64, 64, 64));
    // An outline covers one pixel more than the width and height given, so 11 by 10 here frames
    // exactly the 12 by 11 pixels filled above.
    painter.drawRect(x + 2, 2, kToolImageWidth - 5, kToolImageHeight - 5);
}

// A command the catalogue doesn't know gets image 0, which can't be told apart from a command
// whose own image is 0.
int ImageOfCommand(UINT id) {
    int group = 0;
    const CommandDef* row = FindCommand(static_cast<std::uint16_t>(id), group);
    return row ? static_cast<int>(row->imageIndex) : 0;
}

}  // namespace

BOOL LoadCommandImageStrip(CBitmap& strip) {
    if (!strip.CreateCompatibleBitmap(nullptr, kCommandImageCount * kToolImageWidth, kToolImageHeight)) return FALSE;
    // RGB(192, 192, 192) is the toolbar's transparent colour.
    strip.image()->fill(QColor(192, 192, 192));
    // The tiles go on after the fill; the two-pixel margin each leaves keeps the background colour
    // and so shows as transparent.
    QPainter painter(strip.image());
    for (int i = 0; i < kCommandImageCount; ++i) DrawPlaceholderImage(painter, i);
    return TRUE;
}

// SetStatusMessage compares callers with this thread, so the frame must be constructed on the
// user-interface thread.
CMainFrame::CMainFrame() : m_uiThread(std::this_thread::get_id()) {}

CMainFrame::~CMainFrame() = default;

HACCEL CMainFrame::GetDefaultAccelerator() const { return theApp.m_hAccel; }

// Returning -1 makes the creation of the window fail. The bars must exist before they are docked,
// and be docked before the stored state is loaded over that default arrangement.
int CMainFrame::OnCreate(CREATESTRUCT* cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    if (!CreateToolBars()) return -1;
    // The status bar, in the stock font until the status-bar font of the options is built.
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return -1;
    if (!m_wndStatusBar.SetAppIndicators()) return -1;
    for (CToolBar* bar : {&m_wndToolBar1, &m_wndToolBar2}) {
        bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        bar->EnableDocking(CBRS_ALIGN_ANY);
    }
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar1);
    // The second toolbar docks in the first one's row, to its right.
    RecalcLayout();
    // The layout just calculated gives toolbar 1 its real position. Docking toolbar 2 at that
    // rectangle moved one pixel right places it in the same row instead of a new one.
    RECT first{};
    m_wndToolBar1.GetWindowRect(&first);
    first.left += 1;
    first.right += 1;
    DockControlBar(&m_wndToolBar2, AFX_IDW_DOCKBAR_TOP, &first);
    m_wndStatusBar.SetIndicatorText(kIndicatorRun, "");
    m_wndStatusBar.SetIndicatorText(kIndicatorAccess, "");
    StartTimers();
    // The name must match the one DestroyWindow saves under.
    LoadBarState("ControlBarState");
    // The pictures beside the menu items come from the same strip.
    CBitmap strip;
    // A strip that can't be made costs only the menu pictures; creation still succeeds.
    if (LoadCommandImageStrip(strip)) SetMenuImageStrip(strip, kToolImageWidth, RGB(192, 192, 192));
    return 0;
}

BOOL CMainFrame::CreateToolBars() {
    return CreateToolBar(m_wndToolBar1, kToolBar1Id, g_defaultToolBar1, g_defaultToolBar1Count) &&
           CreateToolBar(m_wndToolBar2, kToolBar2Id, g_defaultToolBar2, g_defaultToolBar2Count);
}

BOOL CMainFrame::CreateToolBar(CToolBar& bar, UINT id, const UINT* buttons, int count) {
    if (!bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, id, TBSTYLE_FLAT | CCS_ADJUSTABLE)) return FALSE;
    CBitmap strip;
    if (!LoadCommandImageStrip(strip) || !bar.SetBitmap(&strip) || !bar.SetButtons(buttons, count)) return FALSE;
    // Each button shows the image the catalogue gives its command.
    for (int i = 0; i < count; ++i) {
        if (buttons[i] == ID_SEPARATOR) continue;
        // Done after SetButtons, which creates the buttons; i is the position in both the array
        // and the bar, separators included.
        bar.SetButtonInfo(i, buttons[i], TBBS_BUTTON, ImageOfCommand(buttons[i]));
    }
    return TRUE;
}

// Timers whose option is off keep the number 0, which RestartBlinkTimer and DestroyWindow read as
// not running.
void CMainFrame::StartTimers() {
    const CAppOptions* options = theApp.m_pOptions;
    if (!options) return;
    // blinkTime counts units of 10 ms, so 50 gives a tick every 500 ms.
    if (options->appOptions & kAppOptionCaretBlink)
        m_blinkTimer = SetTimer(kBlinkTimer, static_cast<UINT>(options->blinkTime) * 10);
    // The save and backup intervals are in minutes: 5 becomes 300000 ms, and 0 turns the timer
    // off.
    if (options->autoSaveInterval)
        m_autoSaveTimer = SetTimer(kAutoSaveTimer, static_cast<UINT>(options->autoSaveInterval) * 60000);
    if (options->autoBackupInterval)
        m_backupTimer = SetTimer(kBackupTimer, static_cast<UINT>(options->autoBackupInterval) * 60000);
}

void CMainFrame::RestartBlinkTimer() {
    // Set before the early return, so the caret is visible even when no blink timer runs.
    // Restarting the timer then gives it a full period before it is hidden.
    ZukaViewApp().caretBlinkVisible = true;
    if (!m_blinkTimer || !theApp.m_pOptions) return;
    KillTimer(kBlinkTimer);
    m_blinkTimer = SetTimer(kBlinkTimer, static_cast<UINT>(theApp.m_pOptions->blinkTime) * 10);
}

BOOL CMainFrame::DestroyWindow() {
    for (UINT_PTR* timer : {&m_blinkTimer, &m_autoSaveTimer, &m_backupTimer}) {
        if (*timer) KillTimer(*timer);
        *timer = 0;
    }
    // The bars still exist here; the base call below destroys them with the frame. The exiting
    // flag is also set first, so code that runs during destruction can see it.
    SaveBarState("ControlBarState");
    theApp.m_state |= kAppStateExiting;
    return CMDIFrameWnd::DestroyWindow();
}

void CMainFrame::PostNcDestroy() {
    // Must come before the base call, which deletes the frame; no member may be touched after
    // that.
    if (m_pDeletedFlag) *m_pDeletedFlag = true;
    CMDIFrameWnd::PostNcDestroy();
}

// The text must not be null, as it is assigned to a std::string; SetStatusMessage and the
// UM_SETSTATUSTEXT handler both substitute an empty string.
void CMainFrame::ShowStatusText(const char* text) {
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        m_wndStatusBar.SetPaneText(0, text);
        if (HWND bar = m_wndStatusBar.GetSafeHwnd()) {
            InvalidateRect(bar, nullptr, TRUE);
            // Paints at once, so the message appears even while a long operation keeps the message
            // loop from running.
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
    // The caller's buffer may be gone by the time the message is handled. WindowProc frees the
    // copy with delete[], so it must come from new[]; "abc" takes 4 bytes with its terminator.
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    if (!PostMessage(UM_SETSTATUSTEXT, reinterpret_cast<WPARAM>(copy), 0)) delete[] copy;
}

void CMainFrame::ClearModeIndicator() { m_wndStatusBar.SetIndicatorText(kIndicatorMode, ""); }

// TRUE ends the message in WindowProc, while FALSE lets the base class have timers that are not
// the frame's.
BOOL CMainFrame::OnFrameTimer(UINT_PTR id) {
    if (id == kBlinkTimer) {
        CViewAppState& views = ZukaViewApp();
        views.caretBlinkVisible = !views.caretBlinkVisible;
        // The flag flips even without an active view; only the redraw needs one.
        if (views.activeView) views.activeView->InvalidateCursorCell();
        return TRUE;
    }
    if (id == kAutoSaveTimer) {
        // Saving by the timer never asks for a file name; Save All skips unnamed documents then.
        SendMessage(WM_COMMAND, kIdSaveAll, 0);
        return TRUE;
    }
    if (id == kBackupTimer) {
        // Posted, so the backup runs from the message loop after this handler has returned,
        // whereas the save above finishes inside it.
        PostMessage(WM_COMMAND, kIdBackupAll, 0);
        return TRUE;
    }
    return FALSE;
}
