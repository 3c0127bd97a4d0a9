// The frame's placement and bar layout kept under Settings, the stored toolbar layouts and their
// customisation by the user, the maximising to one side of the screen, the notification area, and the
// current folder kept across deactivation.
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/registry.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/input/placement.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/command_catalogue.h"

namespace {

constexpr DWORD kAppOptionTopmost = 0x10000;
// The choices of windowPos, windowWidth and windowHeight.
constexpr BYTE kPlaceDefault = 0, kPlaceSaved = 1, kPlaceAtExit = 2, kPlaceMaximum = 3;
// The default rectangle of the frame before its placement is restored.
constexpr RECT kDefaultFrameRect{0, 0, 900, 680};
constexpr int kToolBarRecordSize = 20;
constexpr int kRectRecordSize = 16;
// A stored layout longer than this many buttons is not a toolbar of this program.
constexpr DWORD kMaxStoredButtons = 4096;

void PutLong(BYTE* at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(v >> (8 * i));
}

std::int32_t GetLong(const BYTE* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

bool QueryDword(HKEY key, const char* name, DWORD& value) {
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return false;
    value = data;
    return true;
}

bool ValueExists(HKEY key, const char* name) {
    DWORD size = 0;
    return RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

// A rectangle stored as four signed 32-bit numbers (left, top, right, bottom), 16 bytes exactly.
bool QueryRect(HKEY key, const char* name, RECT& rect) {
    BYTE data[kRectRecordSize];
    DWORD type = 0, size = sizeof data;
    if (RegQueryValueEx(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size != sizeof data)
        return false;
    rect = RECT{GetLong(data), GetLong(data + 4), GetLong(data + 8), GetLong(data + 12)};
    return true;
}

void SetDword(HKEY key, const char* name, DWORD value) {
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void SetRect(HKEY key, const char* name, const RECT& rect) {
    BYTE data[kRectRecordSize];
    PutLong(data, rect.left);
    PutLong(data + 4, rect.top);
    PutLong(data + 8, rect.right);
    PutLong(data + 12, rect.bottom);
    RegSetValueEx(key, name, 0, REG_BINARY, data, sizeof data);
}

std::string Numbered(const char* format, int n) { return format + std::to_string(n); }

// The record of one toolbar: visibility, floating, dock side and the rectangle (see SaveBarLayout).
void ToolBarRecord(CFrameWnd& frame, CToolBar& bar, BYTE (&data)[kToolBarRecordSize]) {
    DWORD flags = 0;
    if (bar.IsVisible()) flags |= 0x1;
    RECT rc{};
    bar.GetWindowRect(&rc);
    if (bar.IsFloating()) {
        flags |= 0x2;
    } else {
        RECT frameRect{};
        frame.GetWindowRect(&frameRect);
        const DWORD style = bar.GetBarStyle();
        DWORD side = 0x20;
        if (style & CBRS_ALIGN_LEFT) side = 0x10;
        else if (style & CBRS_ALIGN_RIGHT) side = 0x30;
        else if (style & CBRS_ALIGN_BOTTOM) side = 0x40;
        flags |= side;
        // x from the frame's left edge (its right edge at the right), y from its top (its bottom at
        // the bottom).
        const int dx = side == 0x30 ? frameRect.right : frameRect.left;
        const int dy = side == 0x40 ? frameRect.bottom : frameRect.top;
        rc = RECT{rc.left - dx, rc.top - dy, rc.right - dx, rc.bottom - dy};
    }
    PutLong(data, static_cast<std::int32_t>(flags));
    PutLong(data + 4, rc.left);
    PutLong(data + 8, rc.top);
    PutLong(data + 12, rc.right);
    PutLong(data + 16, rc.bottom);
}

// The buttons of a stored layout; false when either value is missing or the data is not exactly
// the announced count of 16-bit entries.
bool ReadToolBarLayout(int number, std::vector<TBBUTTON>& buttons) {
    HKEY key = OpenSettingsKey();
    if (!key) return false;
    DWORD count = 0;
    std::vector<BYTE> data;
    bool ok = QueryDword(key, Numbered("ToolBarButtonCount", number).c_str(), count) && count <= kMaxStoredButtons;
    if (ok) {
        const std::string name = Numbered("ToolBar", number);
        DWORD type = 0, size = 0;
        ok = RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
             type == REG_BINARY && size == count * 2;
        if (ok && size > 0) {
            data.resize(size);
            ok = RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS &&
                 size == count * 2;
        }
    }
    RegCloseKey(key);
    if (!ok) return false;
    buttons.clear();
    for (DWORD i = 0; i < count; ++i) {
        const auto ref = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        TBBUTTON b{};
        if (ref == kNoCommandRef) {
            b.fsStyle = TBSTYLE_SEP;
            buttons.push_back(b);
            continue;
        }
        // A reference to no command of the catalogue loses its button.
        const CommandDef* row = GetCommandEntryByRef(ref);
        if (!row) continue;
        b.idCommand = static_cast<int>(row->id);
        b.iBitmap = static_cast<int>(row->imageIndex);
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = TBSTYLE_BUTTON;
        buttons.push_back(b);
    }
    return true;
}

// The top of the work area when a panel takes the top of the screen; 0 when none does.
int TopPanelBottom() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    const QRect all = screen->geometry(), work = screen->availableGeometry();
    const int panel = work.top() - all.top();
    return panel >= 1 && panel < all.height() / 2 ? work.top() : 0;
}

// The window inside the screen's work area, the frame a window manager adds included: a stored or
// default size the area cannot hold (a high scale factor makes the area small in the window's units) is
// cut to it, and the window moved in. The rectangle's corner is the frame's, its size the window's.
void FitIntoWorkArea(RECT& rc) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    // The frame as the dialogs reckon it before their owner shows one: a title bar and thin borders.
    const int border = 4, title = 28;
    const int width = std::min<int>(rc.right - rc.left, work.width() - 2 * border);
    const int height = std::min<int>(rc.bottom - rc.top, work.height() - title - border);
    if (width <= 0 || height <= 0) return;
    const int left = std::clamp<int>(rc.left, work.left(), work.right() + 1 - 2 * border - width);
    const int top = std::clamp<int>(rc.top, work.top(), work.bottom() + 1 - title - border - height);
    rc = RECT{left, top, left + width, top + height};
}

}  // namespace

// ---- Creation ---------------------------------------------------------------------------------------

BOOL CMainFrame::PreCreateWindow(DWORD& style, DWORD& exStyle) {
    const CAppOptions* options = theApp.m_pOptions;
    if (!options) return TRUE;
    if (options->appOptions & kAppOptionTopmost) exStyle |= WS_EX_TOPMOST;
    if (options->windowWidth == kPlaceMaximum && options->windowHeight == kPlaceMaximum)
        style = WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | FWS_ADDTOTITLE;
    return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    DWORD exStyle = 0;
    if (!PreCreateWindow(style, exStyle)) return FALSE;
    // The main frame has no views of its own: its documents come in document windows. It is made at
    // its default rectangle, which the stored placement then replaces.
    if (context) return CMDIFrameWnd::LoadFrame(resourceId, style, parent, context);
    if (!CreateEx(style & ~(WS_VSCROLL | WS_HSCROLL), m_strTitle.c_str(), kDefaultFrameRect, parent, nullptr))
        return FALSE;
    if (exStyle & WS_EX_TOPMOST) ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return TRUE;
}

void CMainFrame::RecalcLayout(BOOL notify) {
    CMDIFrameWnd::RecalcLayout(notify);
    CMDIFrameWnd::RecalcLayout(notify);
}

BOOL CMainFrame::CreateStoredToolBar(int number, CToolBar& bar, UINT id, const UINT* defaults, int count) {
    std::vector<TBBUTTON> stored;
    const bool haveStored = ReadToolBarLayout(number, stored);
    if (!bar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, id, TBSTYLE_FLAT | CCS_ADJUSTABLE)) return FALSE;
    CBitmap strip;
    if (!LoadCommandImageStrip(strip) || !bar.SetBitmap(&strip)) return FALSE;
    if (!haveStored) {
        LoadDefaultButtons(bar, defaults, count);
        return TRUE;
    }
    bar.SetButtons(nullptr, 0);
    if (!stored.empty() &&
        !bar.SendMessage(TB_ADDBUTTONS, static_cast<WPARAM>(stored.size()), reinterpret_cast<LPARAM>(stored.data())))
        return FALSE;
    return TRUE;
}

void CMainFrame::ReloadDefaultToolBars() {
    LoadDefaultButtons(m_wndToolBar1, g_defaultToolBar1, g_defaultToolBar1Count);
    LoadDefaultButtons(m_wndToolBar2, g_defaultToolBar2, g_defaultToolBar2Count);
    SaveToolBarLayout(1, m_wndToolBar1);
    SaveToolBarLayout(2, m_wndToolBar2);
    RecalcLayout();
}

void CMainFrame::SaveToolBarLayout(int number, CToolBar& bar) {
    const int count = static_cast<int>(bar.SendMessage(TB_BUTTONCOUNT));
    std::vector<BYTE> data;
    data.reserve(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        TBBUTTON b{};
        if (!bar.SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b))) continue;
        const std::uint16_t ref = (b.fsStyle & TBSTYLE_SEP) || b.idCommand == 0
                                      ? kNoCommandRef
                                      : GetCommandRef(static_cast<std::uint32_t>(b.idCommand));
        data.push_back(static_cast<BYTE>(ref & 0xFF));
        data.push_back(static_cast<BYTE>(ref >> 8));
    }
    HKEY key = OpenSettingsKey();
    if (!key) return;
    SetDword(key, Numbered("ToolBarButtonCount", number).c_str(), static_cast<DWORD>(data.size() / 2));
    RegSetValueEx(key, Numbered("ToolBar", number).c_str(), 0, REG_BINARY, data.data(),
                  static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

BOOL CMainFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && (hdr->idFrom == kToolBar1Id || hdr->idFrom == kToolBar2Id)) {
        switch (hdr->code) {
        case TBN_QUERYINSERT:
        case TBN_QUERYDELETE:
            // The user may add, move and remove any button.
            *result = TRUE;
            return TRUE;
        case TBN_TOOLBARCHANGE:
            SaveToolBarLayout(1, m_wndToolBar1);
            SaveToolBarLayout(2, m_wndToolBar2);
            m_wndToolBar1.SendMessage(TB_AUTOSIZE);
            m_wndToolBar2.SendMessage(TB_AUTOSIZE);
            *result = 0;
            return TRUE;
        default:
            break;
        }
    }
    return CMDIFrameWnd::OnNotify(wParam, lParam, result);
}

// ---- Placement and bar layout -----------------------------------------------------------------------

void CMainFrame::SaveWindowPlacement() {
    HKEY key = OpenSettingsKey();
    if (!key) return;
    RECT rc{};
    GetWindowRect(&rc);
    SetRect(key, "DefaultWinRect", rc);
    SetDword(key, "winMaximized", ::IsZoomed(m_hWnd) ? 1 : 0);
    RegCloseKey(key);
}

void CMainFrame::SaveBarLayout() {
    if (!m_hWnd || ::IsIconic(m_hWnd)) return;
    HKEY key = OpenSettingsKey();
    if (!key) return;
    if (const CAppOptions* o = theApp.m_pOptions;
        o && (o->windowPos == kPlaceAtExit || o->windowWidth == kPlaceAtExit || o->windowHeight == kPlaceAtExit)) {
        RECT rc{};
        GetWindowRect(&rc);
        SetRect(key, "restoreWinRect", rc);
        SetDword(key, "winMaximized", ::IsZoomed(m_hWnd) ? 1 : 0);
    }
    BYTE record[kToolBarRecordSize];
    ToolBarRecord(*this, m_wndToolBar1, record);
    RegSetValueEx(key, "toolBarState1", 0, REG_BINARY, record, sizeof record);
    ToolBarRecord(*this, m_wndToolBar2, record);
    RegSetValueEx(key, "toolBarState2", 0, REG_BINARY, record, sizeof record);
    SetDword(key, "statusBar", m_wndStatusBar.IsVisible() ? 1 : 0);
    RegCloseKey(key);
}

void CMainFrame::RestoreBarLayout() {
    HKEY key = OpenSettingsKey();
    if (!key) return;
    DWORD status = 0;
    if (QueryDword(key, "statusBar", status) && !(status & 1)) ShowControlBar(&m_wndStatusBar, FALSE, FALSE);
    // With both records the bar state puts the bars where the user left them; without, toolbar 2
    // goes in toolbar 1's row, just right of it.
    if (ValueExists(key, "toolBarState1") && ValueExists(key, "toolBarState2")) {
        DockControlBar(&m_wndToolBar1);
        DockControlBar(&m_wndToolBar2);
    } else {
        DockControlBar(&m_wndToolBar1);
        RecalcLayout();
        RECT first{};
        m_wndToolBar1.GetWindowRect(&first);
        first.left += 1;
        first.right += 1;
        const DWORD style = m_wndToolBar1.GetBarStyle();
        UINT side = AFX_IDW_DOCKBAR_TOP;
        if (style & CBRS_ALIGN_TOP) side = AFX_IDW_DOCKBAR_TOP;
        else if (style & CBRS_ALIGN_BOTTOM) side = AFX_IDW_DOCKBAR_BOTTOM;
        else if (style & CBRS_ALIGN_LEFT) side = AFX_IDW_DOCKBAR_LEFT;
        else if (style & CBRS_ALIGN_RIGHT) side = AFX_IDW_DOCKBAR_RIGHT;
        DockControlBar(&m_wndToolBar2, side, &first);
    }
    const CAppOptions* o = theApp.m_pOptions;
    if (!o) {
        RegCloseKey(key);
        return;
    }
    RECT cur{};
    GetWindowRect(&cur);
    RECT def = cur;
    QueryRect(key, "defaultWinRect", def);
    // "winMaximized" is read only when width and height agree on the saved or the exit values.
    const BYTE w = o->windowWidth, h = o->windowHeight;
    bool maximized = w == kPlaceMaximum && h == kPlaceMaximum;
    if (!maximized && w == h && (w == kPlaceSaved || w == kPlaceAtExit)) {
        DWORD stored = 0;
        maximized = QueryDword(key, "winMaximized", stored) && stored != 0;
    }
    theApp.m_bStartMaximized = maximized ? 1 : 0;
    if (maximized) {
        RegCloseKey(key);
        return;
    }
    RECT res = cur;
    QueryRect(key, "restoreWinRect", res);
    RegCloseKey(key);
    if (o->windowPos == kPlaceSaved) cur = def;
    else if (o->windowPos == kPlaceAtExit) cur = res;
    if (w == kPlaceSaved) cur.right = cur.left + (def.right - def.left);
    else if (w == kPlaceAtExit) cur.right = cur.left + (res.right - res.left);
    if (h == kPlaceSaved) cur.bottom = cur.top + (def.bottom - def.top);
    else if (h == kPlaceAtExit) cur.bottom = cur.top + (res.bottom - res.top);
    FitIntoWorkArea(cur);
    MoveWindow(cur.left, cur.top, cur.right - cur.left, cur.bottom - cur.top);
    if (h == kPlaceMaximum) MaximizeVertically();
    if (w == kPlaceMaximum) MaximizeHorizontally();
}

void CMainFrame::MaximizeVertically() {
    RECT rc{};
    GetWindowRect(&rc);
    const int height = GetSystemMetrics(SM_CYMAXIMIZED);
    // A panel along the top of the screen: the window starts just below it, overlapping it by the
    // frame's border as at the screen's edge.
    int top = -3;
    if (const int panel = TopPanelBottom()) top = panel - 3;
    MoveWindow(rc.left, top, rc.right - rc.left, height);
}

void CMainFrame::MaximizeHorizontally() {
    RECT rc{};
    GetWindowRect(&rc);
    MoveWindow(-3, rc.top, GetSystemMetrics(SM_CXMAXIMIZED), rc.bottom - rc.top);
}

void CMainFrame::ReplaceSharedMenu(HMENU newMenu, HMENU oldMenu) {
    if (!newMenu || newMenu == oldMenu) return;
    CMenu* replacement = CMenu::FromHandle(newMenu);
    if (!replacement) return;
    // The document windows show their template's shared menu.
    if (CDocTemplate* templ = theApp.m_pDocTemplate; templ && templ->GetSharedMenu() &&
                                                     templ->GetSharedMenu()->GetSafeHmenu() == oldMenu)
        templ->SetSharedMenu(replacement);
    if (CMenu* shown = GetMenu(); shown && shown->GetSafeHmenu() == oldMenu) SetMenu(replacement);
    DrawMenuBar();
}

// ---- The notification area --------------------------------------------------------------------------

BOOL CMainFrame::HideToTray() {
    // Where no icon shows nothing could bring the frame back: it stays on screen.
    if (!m_trayIcon.IsIconShown()) return FALSE;
    SaveBarLayout();
    m_hiddenFloatingBars = 0;
    CToolBar* bars[] = {&m_wndToolBar1, &m_wndToolBar2};
    for (int i = 0; i < 2; ++i) {
        if (bars[i]->IsFloating() && bars[i]->IsVisible()) {
            ShowControlBar(bars[i], FALSE, FALSE);
            m_hiddenFloatingBars |= static_cast<BYTE>(1 << i);
        }
    }
    // The outline pane hides with its own code; the view's seams do not tell whether it floats.
    m_bOutlineHiddenToTray = 0;
    ShowWindow(SW_HIDE);
    m_bHiddenToTray = 1;
    return TRUE;
}

BOOL CMainFrame::StartHiddenInTray() {
    if (!(theApp.m_cmdInfo.flags & kCmdLineTray) || !m_trayIcon.IsIconShown()) return FALSE;
    m_bHiddenToTray = 1;
    return TRUE;
}

BOOL CMainFrame::RestoreFromTray() {
    CToolBar* bars[] = {&m_wndToolBar1, &m_wndToolBar2};
    for (int i = 0; i < 2; ++i)
        if (m_hiddenFloatingBars & (1 << i)) ShowControlBar(bars[i], TRUE, FALSE);
    m_hiddenFloatingBars = 0;
    if (::IsWindowVisible(m_hWnd)) return FALSE;
    m_bHiddenToTray = 0;
    ShowWindow(theApp.m_bStartMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ::SetForegroundWindow(m_hWnd);
    return TRUE;
}

// ---- Activation -------------------------------------------------------------------------------------

void CMainFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CMDIFrameWnd::OnActivate(state, other, minimized);
    // A file dialog of the program works in the current folder: it stays as the dialog leaves it.
    if (theApp.m_bFileDialogUp) return;
    if (state == WA_INACTIVE) {
        char* folder = getcwd(nullptr, 0);  // any length of folder
        m_bFolderSaved = folder != nullptr;
        m_savedFolder = folder ? folder : "";
        std::free(folder);
        theApp.ChangeToHomeDir();
    } else if (m_bFolderSaved) {
        if (::chdir(m_savedFolder.c_str()) != 0) {
            // The folder went away while the frame was inactive: the current one stays.
        }
        m_bFolderSaved = false;
    }
}

void CMainFrame::OnSetFocus(CWnd* oldWnd) {
    CMDIFrameWnd::OnSetFocus(oldWnd);
    theApp.m_pMainWnd = this;
}
