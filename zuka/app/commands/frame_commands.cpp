// The commands the main frame handles itself, what it does when it is closed (while a script runs,
// in the notification area, for real), the keys it sees before any window, document cycling over the
// outline pane's tree, the arrangement of two windows, switching between running instances, help,
// menu 191 of a right-button file drop, the title and the mouse pointer.
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/clipboard/dragdrop.h"
#include "platform/ui/dialogs/propsheet.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/input/input.h"
#include "platform/ui/input/placement.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/view.h"

namespace {

constexpr DWORD kAppOptionNewInOtherInstance = 0x200;

constexpr UINT kIdCheckIfUpdated = 33056;
constexpr UINT kIdDropOpen = 33130, kIdDropInsertFiles = 33131, kIdDropFullPaths = 33132;
constexpr UINT kIdDropCancel = 33135, kIdDropReadOnly = 33136, kIdDropNames = 33213;
// Help asked of the frame (F1 over it): nothing is done at the frame.
constexpr UINT kWmHelp = 0x0053;

constexpr const char* kVersion = "1.1.21";
constexpr const char* kOverwrite = "\x8f\xe3\x8f\x91" /* 上書 */;
constexpr const char* kAskSaveForOther =
    "\x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x82\xcd\x8f\x43\x90\xb3\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7"
    "\x81\x42\n\x95\xdb\x91\xb6\x82\xb5\x81\x41\x95\xca\x83t\x83\x8c\x81[\x83\x80\x82\xc5\x83I\x81[\x83v\x83\x93\x82\xb5"
    "\x82\xdc\x82\xb7\x82\xa9\x81H" /* ドキュメントは修正されています。\n保存し、別フレームでオープンしますか？ */;
constexpr const char* kCommandRowFailed = "cmdID = %d str = '%s'";

CZukaView* ActiveZukaViewOf(CMainFrame* frame) {
    CMDIChildWnd* child = frame->MDIGetActive();
    return child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
}

// The logical line of the view's cursor, 0-based.
int CursorLogicalLine(CZukaView* view) {
    return view->IsLayoutMode() ? view->LayoutToLogicalLine(view->m_cursor.line) : view->m_cursor.line;
}

// The name after the last '/' (the whole name without one).
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- The window messages of this area ---------------------------------------------------------------

BOOL CMainFrame::HandleFrameCommandMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_CREATE:
        // The clipboard history joins the viewer chain once the frame stands.
        result = CMDIFrameWnd::WindowProc(message, wParam, lParam);
        if (result != -1) JoinClipboardChain();
        return TRUE;
    case WM_DRAWCLIPBOARD:
    case WM_CHANGECBCHAIN:
        result = OnClipboardChainMessage(message, wParam, lParam);
        return TRUE;
    case kWmHelp:
        result = 0;
        return TRUE;
    case UM_SCRIPTENDED:
        // A close waits for the scripts: the runner's end message retries it, after the count has
        // dropped (the post is handled after this message).
        if (m_bCloseAfterScripts) {
            m_bCloseAfterScripts = false;
            PostMessage(WM_CLOSE, 0, 0);
        }
        return FALSE;
    case WM_DROPFILES:
        if (!(theApp.m_state & kAppStateRightDrag)) return FALSE;
        {
            // A right-button drop: the names are kept for menu 191 instead of being opened.
            const auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::string> paths(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));
            for (UINT i = 0; i < paths.size(); ++i) {
                paths[i].resize(DragQueryFile(drop, i, nullptr, 0));
                DragQueryFile(drop, i, paths[i].data(), static_cast<UINT>(paths[i].size() + 1));
            }
            DragFinish(drop);
            theApp.m_state &= ~kAppStateRightDrag;
            ShowDropMenu(std::move(paths));
        }
        result = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- Closing ------------------------------------------------------------------------------------------

void CMainFrame::OnClose() {
    // Asked in the loop of a box or a prompt about a document: the close comes again once the
    // operation on it has ended.
    if (CDocument::DeferCloseWhileAnyInUse(m_hWnd)) return;
    DWORD& state = theApp.m_state;
    // 1. Scripts first: each is asked to stop, and the close comes again when the runner says one ended.
    // A request counts from the launch on, while the script is still being compiled too.
    if (theApp.m_runningScripts.load() != 0) {
        theApp.RequestScriptStop();
        m_bCloseAfterScripts = true;
        return;
    }
    // 2. A resident instance hides in the notification area, when there is one to bring it back from.
    if ((state & kAppStateTrayResident) && !(state & kAppStateRealExit) && m_trayIcon.IsIconShown()) {
        state &= ~kAppStateCmdLine;
        theApp.EmptyCmdLineText();
        theApp.m_cmdLineShown.clear();
        theApp.m_viTypedCount = theApp.m_viFirstCount = theApp.m_viCount = 0;
        theApp.m_viTypedDigits = 0;
        theApp.m_viPendingOperator[0] = theApp.m_viPendingOperator[1] = 0;
        if (theApp.IsOption(kAppOptionReopen)) theApp.SaveOpenDocumentList();
        if (CloseAllWindows(TRUE)) {
            // Their windows gone, the documents go too: none stays behind unseen while hidden.
            for (CZukaDoc* doc : theApp.Documents())
                if (CDocTemplate* tmpl = CDocTemplate::FromDocument(doc); tmpl && CDocTemplate::FramesOf(doc).empty())
                    tmpl->CloseDocument(doc);
            theApp.m_bStartMaximized = IsZoomed() ? 1 : 0;
            HideToTray();
        }
        SaveBarLayout();
        return;
    }
    // 3. The instance closes. The chain is left first and joined again if a document keeps the frame.
    const bool wasInChain = m_bInClipChain;
    LeaveClipboardChain();
    if (!(state & kAppStateTrayResident) && !theApp.IsOption(kAppOptionNoOpenedList) && IsWindowVisible())
        theApp.SaveOpenDocumentList();
    state |= kAppStateExiting;
    const HWND self = m_hWnd;
    CMDIFrameWnd::OnClose();
    if (!::IsWindow(self)) return;
    state &= ~kAppStateExiting;
    if (wasInChain) JoinClipboardChain();
}

// ---- Keys ---------------------------------------------------------------------------------------------

BOOL CMainFrame::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    // Only keys of the frame's own windows: a dialog over it keeps its keys.
    CWnd* target = CWnd::FromHandle(pMsg->hwnd);
    while (target && target != this) target = target->GetParent();
    if (!target) return FALSE;
    DWORD& state = theApp.m_state;
    const UINT key = static_cast<UINT>(pMsg->wParam);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (state & kAppStateNextCharAsIs) {
        // Command 33068's one character: Ctrl + a letter, Ctrl + 0xC0, Enter, Esc or Backspace.
        int c = -1;
        if (ctrl && key >= 'A' && key <= 'Z') c = static_cast<int>(key) - 0x40;
        else if (ctrl && key == 0xC0) c = 0;
        else if (key == VK_RETURN) c = 0x0A;
        else if (key == VK_ESCAPE) c = 0x1B;
        else if (key == VK_BACK) c = 0x0B;
        if (c < 0) return FALSE;
        const char character = static_cast<char>(c);
        if (state & kAppStateCmdLine) {
            theApp.CmdLineInsertChar(character);
        } else {
            if (!(state & kAppStateViCommand))
                if (CZukaView* view = ActiveZukaViewOf(this)) view->TypeText(&character, 1);
            theApp.ResetRepeatCount();
            theApp.SetStatusText(std::string());
        }
        state &= ~kAppStateNextCharAsIs;
        return TRUE;
    }
    if (key == VK_TAB && ctrl) {
        CZukaView* view = ActiveZukaViewOf(this);
        if (view && !view->m_bPrinting) return CycleDocumentNodes(GetKeyState(VK_SHIFT) >= 0 ? TRUE : FALSE);
    }
    return FALSE;
}

void CMainFrame::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_INSERT && CWnd::GetFocus() == this) {
        theApp.m_state ^= kAppStateOverwrite;
        m_wndStatusBar.SetIndicatorText(kIndicatorMode, (theApp.m_state & kAppStateOverwrite) ? kOverwrite : "");
        return;
    }
    CMDIFrameWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

// ---- Activation, title, pointer ------------------------------------------------------------------------

void CMainFrame::OnActivateApp(BOOL active, DWORD threadId) {
    if (!active) {
        // The window to give the keyboard back to when the application comes back.
        CWnd* focus = CWnd::GetFocus();
        m_hFocusWnd = focus ? focus->GetSafeHwnd() : nullptr;
        CMDIFrameWnd::OnActivateApp(active, threadId);
        return;
    }
    // Other instances may have opened files meanwhile.
    theApp.ReloadRecentFileList();
    CMDIFrameWnd::OnActivateApp(active, threadId);
    if (m_hFocusWnd && ::IsWindow(m_hFocusWnd))
        if (CWnd* focus = CWnd::FromHandle(m_hFocusWnd)) focus->SetFocus();
    PostMessage(WM_COMMAND, kIdCheckIfUpdated, 0);
}

void CMainFrame::OnUpdateFrameTitle(BOOL addToTitle) {
    std::string text = GetTitle();
    CDocument* doc = addToTitle ? GetActiveDocument() : nullptr;
    if (doc && theApp.IsFileNameFirst()) text = doc->GetTitle() + " - " + GetTitle();
    text += " ";
    text += kVersion;
    SetWindowText(text.c_str());
}

void CMainFrame::OnMouseMove(UINT nFlags, POINT point) {
    theApp.ShowMousePointer();
    CMDIFrameWnd::OnMouseMove(nFlags, point);
}

void CMainFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    theApp.ShowMousePointer();
    CMDIFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
}

void CZukaApp::ShowMousePointer() {
    if (m_bMousePointerShown) return;
    ShowCursor(TRUE);
    m_bMousePointerShown = true;
}

// ---- Document cycling -----------------------------------------------------------------------------------

BOOL CMainFrame::CycleDocumentNodes(BOOL next) {
    COutlineBar* bar = m_wndOutlineBar.get();
    if (!bar || !bar->GetSafeHwnd()) return FALSE;
    COutlineTree& tree = bar->m_tree;
    HTREEITEM node = tree.GetSelectedItem();
    if (!node) return FALSE;
    // The walk over the items shown now; those inside folded folders are not among them.
    const std::vector<HTREEITEM> visible = tree.VisibleItems();
    if (visible.empty()) return FALSE;
    auto indexOf = [&](HTREEITEM item) {
        auto it = std::find(visible.begin(), visible.end(), item);
        return it == visible.end() ? std::size_t{0} : static_cast<std::size_t>(it - visible.begin());
    };
    std::size_t at = indexOf(node);
    const std::size_t n = visible.size();
    // Going back from a heading starts at its document node.
    if (!next)
        while (at > 0 && tree.GetNodeKind(visible[at]) == kNodeHeading) --at;
    CChildFrame* frame = nullptr;
    HTREEITEM target = nullptr;
    for (std::size_t step = 0; step < n && !frame; ++step) {
        at = next ? (at + 1) % n : (at + n - 1) % n;
        if (tree.GetNodeKind(visible[at]) != kNodeDocument) continue;
        target = visible[at];
        frame = bar->FrameOfNode(target);
    }
    if (!frame) return FALSE;
    // The pane does not act on this selection itself.
    const BYTE updating = bar->m_bUpdating;
    bar->m_bUpdating = 1;
    tree.SelectItem(target);
    bar->m_bUpdating = updating;
    MDIActivate(frame);
    if (CView* view = frame->GetActiveView()) view->SetFocus();
    theApp.CheckModifiedDocuments();
    return TRUE;
}

// ---- Two windows, other instances -------------------------------------------------------------------------

BOOL CMainFrame::ArrangeTwoWindows(const char* name, BOOL vertical) {
    CMDIChildWnd* a = MDIGetActive();
    if (!a || !theApp.m_pOptions) return FALSE;
    // The file opened for the second window must not close the first as unused.
    DWORD& options = theApp.m_pOptions->appOptions;
    const DWORD closeUnused = options & kAppOptionCloseUnused;
    options &= ~kAppOptionCloseUnused;
    ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 0);
    CMDIChildWnd* b = MDIGetActive();
    if (b == a) {
        b = nullptr;
        if (name && *name && theApp.OpenDocumentFile(name)) b = MDIGetActive();
        if (b == a) b = nullptr;
    }
    options |= closeUnused;
    if (!b) {
        MDIActivate(a);
        return FALSE;
    }
    return ArrangeWindowPair(a, b, vertical);
}

BOOL CMainFrame::ArrangeWindowPair(CMDIChildWnd* a, CMDIChildWnd* b, BOOL vertical) {
    if (!a || !b || a == b) return FALSE;
    RECT client{};
    ::GetClientRect(m_hWndMDIClient, &client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    RECT ra{}, rb{};
    if (vertical) {
        ra = RECT{0, 0, w - fx, h / 2};
        rb = RECT{0, h / 2, w - fx, h};
    } else {
        ra = RECT{0, 0, w / 2, h - fy};
        rb = RECT{w / 2, 0, w - fx, h - fy};
    }
    BOOL maximized = FALSE;
    MDIGetActive(&maximized);
    if (maximized) MDIRestore(b);
    a->MoveWindow(&ra);
    b->MoveWindow(&rb);
    MDIActivate(a);
    return TRUE;
}

void CMainFrame::ActivatePreviousWindow() { ::SendMessage(m_hWndMDIClient, WM_MDINEXT, 0, 1); }

void CMainFrame::ActivateOtherInstance(BOOL next) {
    std::vector<DWORD> windows;
    g_docManager.DocMgrListWindows(windows);
    const DWORD self = HandleToULong(m_hWnd);
    auto it = std::find(windows.begin(), windows.end(), self);
    if (it == windows.end() || windows.size() < 2) return;
    const std::size_t n = windows.size(), at = static_cast<std::size_t>(it - windows.begin());
    const HWND other = ULongToHandle(windows[next ? (at + 1) % n : (at + n - 1) % n]);
    if (other == m_hWnd) return;
    if (!::IsWindow(other)) {
        g_docManager.DocMgrUnregister(other);
        return;
    }
    if (::IsIconic(other)) ::ShowWindow(other, SW_RESTORE);
    else if (!::IsWindowVisible(other)) ::ShowWindow(other, SW_SHOWNORMAL);
    ::SetForegroundWindow(other);
}

// ---- Menus ----------------------------------------------------------------------------------------------

std::vector<MenuItemEntry> CZukaApp::BuildUserMenuEntries(int n) const {
    CMenuDefSet menus;
    if (!menus.LoadFromRegistry()) menus.ResetToDefaults(g_defaultMenuRows);
    return BuildMenuEntries(menus, n + 2);
}

BOOL CMainFrame::BuildUserMenu(int n, CMenu& menu) {
    const std::vector<MenuItemEntry> entries = theApp.BuildUserMenuEntries(n);
    if (entries.empty()) return FALSE;
    return menu.CreateFromEntries(entries, false);
}

BOOL CMainFrame::BuildCommandListMenu() {
    m_commandMenu.DestroyMenu();
    if (!m_commandMenu.CreatePopupMenu()) return FALSE;
    for (int g = 0; g_commandGroups[g].rows; ++g) {
        CMenu group;
        if (!group.CreatePopupMenu()) continue;
        for (const CommandDef* row = g_commandGroups[g].rows; row->id; ++row) {
            if (group.AppendMenu(MF_STRING, row->id, row->name)) continue;
            char text[512];
            std::snprintf(text, sizeof text, kCommandRowFailed, static_cast<int>(row->id), row->name ? row->name : "");
            group.AppendMenu(MF_STRING, row->id, text);
        }
        m_commandMenu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(group.Detach()), g_commandGroups[g].name);
    }
    return TRUE;
}

namespace {
POINT PopupCorner(CWnd* frame) {
    POINT at{5, 5};
    ClientToScreen(frame->GetSafeHwnd(), &at);
    return at;
}
}  // namespace

void CMainFrame::ShowUserMenu(int n) {
    CMenu menu;
    if (!BuildUserMenu(n, menu)) return;
    const POINT at = PopupCorner(this);
    menu.TrackPopupMenu(TPM_LEFTALIGN, at.x, at.y, this);
}

void CMainFrame::ShowCommandList() {
    if (!BuildCommandListMenu()) return;
    const POINT at = PopupCorner(this);
    m_commandMenu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

void CMainFrame::OnUserMenu(UINT id) { ShowUserMenu(static_cast<int>(id) - 32935); }

// ---- Bars and placement commands ----------------------------------------------------------------------------

void CMainFrame::OnToggleToolBar2() { ShowControlBar(&m_wndToolBar2, m_wndToolBar2.IsVisible() ? FALSE : TRUE, FALSE); }
void CMainFrame::OnUpdateToggleToolBar2(CCmdUI* cmdUI) { cmdUI->SetCheck(m_wndToolBar2.IsVisible() ? 1 : 0); }

void CMainFrame::OnToggleOutlineBar() {
    if (IsOutlineBarVisible()) HideOutlineBar();
    else ShowOutlineBar();
}
void CMainFrame::OnUpdateToggleOutlineBar(CCmdUI* cmdUI) { cmdUI->SetCheck(IsOutlineBarVisible() ? 1 : 0); }

BOOL CMainFrame::IsTopMost() const {
    QWidget* widget = GetWidget();
    return widget && (widget->windowFlags() & Qt::WindowStaysOnTopHint) ? TRUE : FALSE;
}
void CMainFrame::OnToggleTopMost() {
    ::SetWindowPos(m_hWnd, IsTopMost() ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
void CMainFrame::OnUpdateToggleTopMost(CCmdUI* cmdUI) { cmdUI->SetCheck(IsTopMost() ? 1 : 0); }

// ---- The notification area's commands ------------------------------------------------------------------------

void CMainFrame::OnTrayExit() {
    theApp.m_state |= kAppStateRealExit;
    theApp.OnAppExit();
}

void CMainFrame::OnTrayNewDocument() {
    if (!theApp.IsOption(kAppOptionNewInOtherInstance)) {
        RestoreBarLayout();
        if (theApp.m_bStartMaximized) ShowWindow(SW_SHOWMAXIMIZED);
        theApp.RestoreMainWindow();
        if (m_bOutlineHiddenToTray) {
            ShowOutlineBar();
            m_bOutlineHiddenToTray = 0;
        }
    }
    SendMessage(WM_COMMAND, kIdFileNew, 0);
    if (theApp.IsOption(kAppOptionReopen)) theApp.ReopenDocuments();
}

void CMainFrame::OnTrayOpenDocuments() {
    if (theApp.OpenFilesByDialog()) {
        theApp.RestoreMainWindow();
        return;
    }
    if (theApp.IsOption(kAppOptionKeepDocumentOpen) && theApp.HasNoDocuments(FALSE)) {
        SendMessage(WM_COMMAND, kIdFileNew, 0);
        theApp.ChangeToHomeDir();
        theApp.RestoreMainWindow();
        return;
    }
    theApp.ChangeToHomeDir();
}

void CMainFrame::OnStartOtherInstance() { theApp.OpenInNewInstance(nullptr, 0); }

void CMainFrame::OnCheckIfUpdated() { theApp.CheckModifiedDocuments(); }

// ---- Documents to other places -------------------------------------------------------------------------------

void CMainFrame::OnUpdateActiveHasPath(CCmdUI* cmdUI) {
    CZukaView* view = ActiveZukaViewOf(this);
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    cmdUI->Enable(doc && !doc->GetPathName().empty() ? TRUE : FALSE);
}

void CMainFrame::OnOpenInOtherInstance() {
    CZukaView* view = ActiveZukaViewOf(this);
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || doc->GetPathName().empty()) return;
    const std::string path = doc->GetPathName();
    const int line = CursorLogicalLine(view) + 1;
    if (doc->IsModified()) {
        if (AfxMessageBox(kAskSaveForOther, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
        // A save that fails keeps the document here, open and modified, and starts nothing: closing it
        // would lose the changes.
        if (!doc->DoFileSave() || doc->IsModified()) return;
    }
    doc->OnCloseDocument();
    theApp.OpenInNewInstance(path.c_str(), line);
}

void CMainFrame::OnArrangeTwoWindows() { ArrangeTwoWindows(theApp.m_previousFile.c_str(), FALSE); }

void CMainFrame::OnUpdateArrangeTwoWindows(CCmdUI* cmdUI) {
    const std::size_t open = theApp.Documents().size();
    cmdUI->Enable(open > 1 || (!theApp.m_previousFile.empty() && open > 0) ? TRUE : FALSE);
}

// ---- Help ------------------------------------------------------------------------------------------------------

void CMainFrame::OnContextHelp() {
    // An open settings sheet shows the help of its current page.
    for (CPropertySheet* sheet : {m_pAppSheet, m_pTypeSheet, m_pCustomizeSheet}) {
        if (sheet && sheet->GetSafeHwnd()) {
            sheet->SendMessage(WM_COMMAND, IDHELP, 0);
            return;
        }
    }
    ShowHelp(nullptr, FALSE);
}

void CMainFrame::OnCloseAllWindows() {
    if (!CloseAllWindows(FALSE)) return;
    // Their windows gone, the documents go too.
    for (CZukaDoc* doc : theApp.Documents())
        if (CDocTemplate* tmpl = CDocTemplate::FromDocument(doc); tmpl && CDocTemplate::FramesOf(doc).empty())
            tmpl->CloseDocument(doc);
}

void CMainFrame::OnShowMainWindow() {
    if (RestoreFromTray()) return;
    ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow();
}

// ---- Menu 191, the right-button drop ---------------------------------------------------------------------------

namespace {

constexpr MenuTextRow kDropMenuRows[] = {
    {kIdDropOpen, "\xcc\xa7\xb2\xd9\xb5\xb0\xcc\xdf\xdd" /* ﾌｧｲﾙｵｰﾌﾟﾝ */},
    {kIdDropReadOnly, "\xd8\xb0\xc4\xde\xb5\xdd\xd8\xb0\x82\xc5\xb5\xb0\xcc\xdf\xdd" /* ﾘｰﾄﾞｵﾝﾘｰでｵｰﾌﾟﾝ */},
    {kIdDropInsertFiles, "\xcc\xa7\xb2\xd9\x91}\x93\xfc" /* ﾌｧｲﾙ挿入 */},
    {kIdDropFullPaths, "\xcc\xd9\xca\xdf\xbd\x96\xbc\x91}\x93\xfc" /* ﾌﾙﾊﾟｽ名挿入 */},
    {kIdDropNames, "\xcc\xa7\xb2\xd9\x96\xbc\x91}\x93\xfc" /* ﾌｧｲﾙ名挿入 */},
    {0, nullptr},
    {33143, "Zuka\x82\xc9\x8a\xd6\x98\x41\x95t\x82\xaf\x82\xe9" /* Zukaに関連付ける */},
    {0, nullptr},
    {kIdDropCancel, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */},
};

}  // namespace

BOOL CMainFrame::LoadDropMenu(CMenu& menu) {
    return menu.CreatePopupFromRows(kDropMenuRows, std::size(kDropMenuRows));
}

void CMainFrame::ShowDropMenu(std::vector<std::string> files) {
    CZukaView* view = ActiveZukaViewOf(this);
    if (!view || view->m_bPrinting) return;
    m_droppedFiles = std::move(files);
    m_pDropView = view;
    SetForegroundWindow();
    POINT at{};
    GetCursorPos(&at);
    POINT inView = at;
    view->ScreenToClient(&inView);
    view->MoveCursorToPoint(inView.x, inView.y);
    CMenu menu;
    if (LoadDropMenu(menu)) menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

void CMainFrame::OnDropMenuCommand(UINT id) {
    const std::vector<std::string> files = std::move(m_droppedFiles);
    m_droppedFiles.clear();
    // The view under the drop, if it is still open.
    CZukaView* view = FindScriptView(reinterpret_cast<WPARAM>(m_pDropView));
    m_pDropView = nullptr;
    if (files.empty() || id == kIdDropCancel) return;
    switch (id) {
    case kIdDropOpen:
    case kIdDropReadOnly:
        if (id == kIdDropReadOnly) theApp.m_state |= kAppStateOpenReadOnly;
        for (const std::string& path : files) theApp.OpenDocumentFile(path.c_str());
        theApp.m_state &= ~kAppStateOpenReadOnly;
        SetForegroundWindow();
        return;
    case kIdDropInsertFiles:
        if (!view) return;
        for (const std::string& path : files) view->InsertFile(path.c_str(), view->m_cursor.line, view->m_cursor.offset);
        return;
    case kIdDropFullPaths:
    case kIdDropNames: {
        if (!view) return;
        auto nameOf = [id](const std::string& path) { return id == kIdDropNames ? FileNameOf(path) : path; };
        if (files.size() == 1) {
            const std::string name = nameOf(files.front());
            view->InsertKeepingRules(name.data(), static_cast<int>(name.size()), 1, 0);
        } else {
            // One line a name from the start of the cursor line, undone in one step.
            view->MoveToLogicalLineStart();
            view->OpenUndoGroup();
            for (const std::string& path : files) {
                const std::string line = nameOf(path) + "\n";
                view->InsertAtCursor(line.data(), static_cast<int>(line.size()), 0, 0);
            }
            view->CloseUndoGroup();
        }
        if (HWND window = view->GetSafeHwnd()) {
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
        return;
    }
    default:
        return;
    }
}
