// The window class. Each CWnd is a Qt widget with a window handle of platform/base: SendMessage and
// PostMessage reach WindowProc from any thread, and the widget's Qt events become the Windows messages
// the handlers below take. The message handlers are virtual functions with the class library's names
// and parameters; each base handler does what the default window procedure does.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "platform/base/window.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/input/inputtypes.h"
#include "platform/ui/scrolling/scrolltypes.h"
#include "platform/ui/window/uitypes.h"

// A control's notification to its parent (lParam an NMHDR or a record that begins with one).
inline constexpr UINT WM_NOTIFY = 0x004E;
// Files dropped on a window that accepts them (DragAcceptFiles): wParam the file list (dragdrop.h).
inline constexpr UINT WM_DROPFILES = 0x0233;
using HDROP = HANDLE;  // a block of the clipboard's CF_HDROP format

class CMenu;
class CScrollBar;
class QWidget;
namespace ui_internal {
class WndWidget;
}

class CWnd : public CCmdTarget {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Makes the widget (a top-level window without a parent, else a child in the parent's client
    // area), the handle, and sends WM_CREATE; FALSE when OnCreate refused (-1), the window is then
    // destroyed again. The window starts hidden. `title` is Shift-JIS.
    BOOL Create(const char* title, const RECT& rect, CWnd* parent = nullptr, void* createParams = nullptr);
    // The same with window styles: WS_VSCROLL and WS_HSCROLL give the window its scroll bars.
    BOOL CreateEx(DWORD style, const char* title, const RECT& rect, CWnd* parent = nullptr,
                  void* createParams = nullptr);
    DWORD GetStyle() const { return m_dwStyle; }
    // WM_DESTROY to this window, then to its children, then WM_NCDESTROY and PostNcDestroy.
    virtual BOOL DestroyWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The window of a handle owned by the calling thread; null otherwise.
    static CWnd* FromHandle(HWND hwnd);
    QWidget* GetWidget() const;
    CWnd* GetParent() const { return m_pParent; }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* pMsg) { return FALSE; }
    // PreTranslateMessage of the message's window and each parent up to this one, innermost first.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* pMsg);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default window procedure for the message being handled.
    LRESULT Default();

    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    void GetClientRect(RECT* rect) const;
    CWnd* SetFocus();
    static CWnd* GetFocus();

    // Rectangles, coordinates, placement and capture (see placement.h and input.h).
    void GetWindowRect(RECT* rect) const;
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    BOOL MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags);
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL SetForegroundWindow();
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // A timer of this window: WM_TIMER with the id, or the callback when one is given, about every
    // `elapse` ms (at least 10). The same id again restarts it. The id; 0 on failure.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // The window's own scroll bars, scrolling, redrawing and the caret (see scroll.h and caret.h).
    int SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL);
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void ShowScrollBar(UINT bar, BOOL show = TRUE);
    BOOL EnableScrollBar(int bar, UINT arrows = ESB_ENABLE_BOTH);
    int ScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                       UINT flags);
    void ScrollWindow(int dx, int dy, const RECT* scroll = nullptr, const RECT* clip = nullptr);
    BOOL RedrawWindow(const RECT* update = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void CreateSolidCaret(int width, int height);
    void ShowCaret();
    void HideCaret();
    static void SetCaretPos(POINT point);
    static POINT GetCaretPos();

    // The menu bar of a top-level window (menu.cpp): the window shows the menu it is given, which the
    // caller keeps owning; null removes the bar. DrawMenuBar shows changes made to the menu since.
    BOOL SetMenu(CMenu* pMenu);
    CMenu* GetMenu() const;
    void DrawMenuBar();

    // Files dragged from other programs may be dropped on the window, and on its children that take
    // no drops themselves: each drop is posted as WM_DROPFILES. A drop target registered on the window
    // (COleDropTarget) sees drags first.
    void DragAcceptFiles(BOOL accept = TRUE);

    HWND m_hWnd = nullptr;

protected:
    virtual int OnCreate(CREATESTRUCT* cs) { return 0; }
    virtual void OnDestroy() {}
    virtual void OnNcDestroy() {}
    // After the window is gone; a window object that owns itself deletes itself here.
    virtual void PostNcDestroy() {}
    virtual void OnClose() { Default(); }
    virtual void OnSize(UINT type, int cx, int cy) {}
    virtual void OnSetFocus(CWnd* oldWnd) {}
    virtual void OnKillFocus(CWnd* newWnd) {}
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
    virtual void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
    virtual void OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
    virtual void OnSysChar(UINT nChar, UINT nRepCnt, UINT nFlags) { Default(); }
    virtual void OnMouseMove(UINT nFlags, POINT point) { Default(); }
    virtual void OnLButtonDown(UINT nFlags, POINT point) { Default(); }
    virtual void OnLButtonUp(UINT nFlags, POINT point) { Default(); }
    virtual void OnLButtonDblClk(UINT nFlags, POINT point) { Default(); }
    virtual void OnRButtonDown(UINT nFlags, POINT point) { Default(); }
    virtual void OnRButtonUp(UINT nFlags, POINT point) { Default(); }
    virtual void OnRButtonDblClk(UINT nFlags, POINT point) { Default(); }
    virtual void OnMButtonDown(UINT nFlags, POINT point) { Default(); }
    virtual void OnMButtonUp(UINT nFlags, POINT point) { Default(); }
    virtual void OnMButtonDblClk(UINT nFlags, POINT point) { Default(); }
    virtual void OnTimer(UINT_PTR id) { Default(); }
    // `bar` is the scroll-bar control that sent the request; null for the window's own bars.
    virtual void OnVScroll(UINT code, UINT pos, CScrollBar* bar) { Default(); }
    virtual void OnHScroll(UINT code, UINT pos, CScrollBar* bar) { Default(); }
    // Activation, wheel, context menu, pointer and capture (input.cpp). `other` and the like are null
    // for windows of other threads or instances.
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized) { Default(); }
    virtual void OnActivateApp(BOOL active, DWORD threadId) { Default(); }
    virtual BOOL OnNcActivate(BOOL active) { return static_cast<BOOL>(Default()); }
    virtual int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) { return static_cast<int>(Default()); }
    virtual BOOL OnMouseWheel(UINT nFlags, short delta, POINT point) { return static_cast<BOOL>(Default()); }
    virtual void OnContextMenu(CWnd* wnd, POINT point) { Default(); }
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) { return static_cast<BOOL>(Default()); }
    virtual void OnCaptureChanged(CWnd* wnd) { Default(); }
    // WM_NOTIFY from a child control (lParam its NMHDR): TRUE when handled, with the result in *result;
    // an unhandled notification answers 0.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) { return FALSE; }
    // Commands and menus (cmdtarget.cpp, menu.cpp). OnCommand takes WM_COMMAND: a menu or accelerator
    // command (lParam 0) is first checked through OnCmdMsg's update-UI handlers and not run when they
    // disable it; TRUE when some target handled it. OnInitMenuPopup updates every item of a popup
    // about to open through the update-UI handlers of this window's routing.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnInitMenu(CMenu* pMenu) { Default(); }
    virtual void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    // WM_DROPFILES: the handler owns the file list and frees it with DragFinish; the default window
    // procedure only frees it.
    virtual void OnDropFiles(HDROP drop) { Default(); }

private:
    friend class ui_internal::WndWidget;
    LRESULT OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam);
    // The messages of input.cpp: true when the message is one of them, with its result.
    bool OnInputMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool DefInputMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The command and menu messages (cmdtarget.cpp): true when the message is one of them.
    bool OnCommandMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void FireTimer(int qtTimerId);
    void Teardown(bool postNcDestroy);

    ui_internal::WndWidget* m_widget = nullptr;  // owned by Qt's widget tree (or by this, top-level)
    CWnd* m_pParent = nullptr;
    MSG m_current{};  // the message WindowProc is handling, for Default()
    DWORD m_dwStyle = 0;
    bool m_bAcceptFiles = false;  // DragAcceptFiles
    struct Timer {
        UINT_PTR id;
        TIMERPROC proc;
    };
    std::map<int, Timer> m_timers;  // by Qt's timer id
};

// The same for any window handle of the calling thread.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
BOOL DestroyWindow(HWND hwnd);
