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
#include "platform/ui/uitypes.h"

class QWidget;
namespace ui_internal {
class WndWidget;
}

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Makes the widget (a top-level window without a parent, else a child in the parent's client
    // area), the handle, and sends WM_CREATE; FALSE when OnCreate refused (-1), the window is then
    // destroyed again. The window starts hidden. `title` is Shift-JIS.
    BOOL Create(const char* title, const RECT& rect, CWnd* parent = nullptr, void* createParams = nullptr);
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

    // A timer of this window: WM_TIMER with the id, or the callback when one is given, about every
    // `elapse` ms (at least 10). The same id again restarts it. The id; 0 on failure.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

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

private:
    friend class ui_internal::WndWidget;
    LRESULT OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam);
    void FireTimer(int qtTimerId);
    void Teardown(bool postNcDestroy);

    ui_internal::WndWidget* m_widget = nullptr;  // owned by Qt's widget tree (or by this, top-level)
    CWnd* m_pParent = nullptr;
    MSG m_current{};  // the message WindowProc is handling, for Default()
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
