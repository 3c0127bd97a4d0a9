// Control bars and the frame's dock bars. A control bar is a window that a frame lays out around its
// client area: docked at one of the four sides (a QDockWidget of the frame's dock area), floating in a
// small window of its own, or fixed below everything (the status bar). The bar says how big it wants
// to be through CalcFixedLayout and CalcDynamicLayout, and its placement is kept in the registry by
// SaveBarState and LoadBarState. The frame holds one CDockSite that does the work of the class
// library's frame calls (EnableDocking, DockControlBar, FloatControlBar, ShowControlBar).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/scrolling/scrolltypes.h"
#include "platform/ui/window/wnd.h"

class CDockSite;
class QWidget;


// Bar styles (GetBarStyle), beside the window styles.
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000;
inline constexpr DWORD CBRS_BORDER_LEFT = 0x0100, CBRS_BORDER_TOP = 0x0200, CBRS_BORDER_RIGHT = 0x0400;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800, CBRS_BORDER_ANY = 0x0F00;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020, CBRS_FLOAT_MULTI = 0x0040;
inline constexpr DWORD CBRS_BORDER_3D = 0x0080, CBRS_HIDE_INPLACE = 0x0008, CBRS_SIZE_DYNAMIC = 0x0004;
inline constexpr DWORD CBRS_SIZE_FIXED = 0x0002, CBRS_FLOATING = 0x0001, CBRS_GRIPPER = 0x00400000;
inline constexpr DWORD CBRS_ORIENT_HORZ = CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM;
inline constexpr DWORD CBRS_ORIENT_VERT = CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT;
inline constexpr DWORD CBRS_ALL = 0x0040FFFF, CBRS_NOALIGN = 0;
inline constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

// The control ids of the frame's dock bars: the window that holds a docked bar.
inline constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B, AFX_IDW_DOCKBAR_LEFT = 0xE81C;
inline constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D, AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
inline constexpr UINT AFX_IDW_DOCKBAR_FLOAT = 0xE81F;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801;

// The modes of CalcDynamicLayout.
inline constexpr DWORD LM_STRETCH = 0x01, LM_HORZ = 0x02, LM_MRUWIDTH = 0x04, LM_HORZDOCK = 0x08;
inline constexpr DWORD LM_VERTDOCK = 0x10, LM_LENGTHY = 0x20, LM_COMMIT = 0x40;

class CControlBar : public CWnd {
public:
    CControlBar();
    ~CControlBar() override;

    // The size the bar wants while docked: `bHorz` along the top or bottom; with `bStretch` it fills
    // that side (32767 along it). The base is the window's current size.
    virtual SIZE CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    // The size for a length and an LM_ mode. The base answers with CalcFixedLayout.
    virtual SIZE CalcDynamicLayout(int nLength, DWORD dwMode);
    // Updates the bar's items through the target's update-UI handlers.
    virtual void OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {}

    // The sides (CBRS_ALIGN_ bits) the bar may be docked at; 0 keeps it where it is.
    void EnableDocking(DWORD dwDockStyle);
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwBarStyle = dwStyle & CBRS_ALL; }
    DWORD GetDockStyle() const { return m_dwDockStyle; }
    UINT GetDlgCtrlID() const { return m_nID; }
    // Commands and notifications of the bar go to its owner: the frame it was made in, unless set.
    CWnd* GetOwner() const { return m_pOwner ? m_pOwner : GetParent(); }
    void SetOwner(CWnd* owner) { m_pOwner = owner; }

    // The dock bar holding the bar (AFX_IDW_DOCKBAR_*), AFX_IDW_DOCKBAR_FLOAT while floating, 0 while
    // it is not docked at all (a fixed bar, or a bar in a window without a dock site).
    UINT GetDockBarID() const;
    BOOL IsFloating() const { return GetDockBarID() == AFX_IDW_DOCKBAR_FLOAT; }
    // Docked at the top or bottom, or fixed below (not left or right, not floating).
    BOOL IsHorzDocked() const;
    // Shown in the frame (floating or docked), whether or not the frame itself is on screen.
    BOOL IsVisible() const;
    CDockSite* GetDockSite() const { return m_pDockSite; }

protected:
    // Makes the bar's window in `parent` with the window styles of `dwStyle` (WS_CHILD, WS_VISIBLE)
    // and its bar styles (CBRS_*), and gives it to the parent's dock site, when the parent has one.
    BOOL CreateBar(CWnd* parent, DWORD dwStyle, UINT nID, const char* title = nullptr);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The frame's layout changed the place or orientation of the bar.
    virtual void OnBarPlaced() {}

private:
    friend class CDockSite;
    DWORD m_dwBarStyle = 0;
    DWORD m_dwDockStyle = 0;
    UINT m_nID = 0;
    CWnd* m_pOwner = nullptr;       // not owned
    CDockSite* m_pDockSite = nullptr;  // not owned; clears itself when the site goes
};

// The dock bars of one frame: a dock area filling the frame's client area below its menu bar, with
// the frame's client window in its middle, the dockable bars around it and the fixed bars (the
// status bar) below.
class CDockSite {
public:
    CDockSite();
    ~CDockSite();
    CDockSite(const CDockSite&) = delete;
    CDockSite& operator=(const CDockSite&) = delete;

    // Builds the dock area in the frame's window; bars made in the frame afterwards join it.
    BOOL Attach(CWnd* frame);
    CWnd* GetFrame() const { return m_pFrame; }
    // The site of a frame; null when it has none.
    static CDockSite* FromFrame(const CWnd* frame);
    // The widget in the middle (the frame's client window); the site does not own it.
    void SetClientWidget(QWidget* client);
    // Destroys the bars' windows and the client window now, while the frame's window still stands
    // (the frame's WM_DESTROY); otherwise they go when the frame's widget goes.
    void DestroyWindows();

    // The frame's sides that take bars (CBRS_ALIGN_ bits).
    void EnableDocking(DWORD dwDockStyle);
    // Docks the bar at the dock bar (AFX_IDW_DOCKBAR_*; 0 for the first side both allow, top first).
    // Without a rectangle the bar starts a row of its own on that side. With one (screen coordinates)
    // it joins the row of the bar docked there whose window holds the rectangle's top-left corner,
    // just after that bar (toolbar 1's rectangle moved a pixel right puts a bar right of toolbar 1);
    // when no docked bar holds it, the bar starts a row of its own.
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, const RECT* lpRect = nullptr);
    // Floats the bar with its top-left corner at the screen point.
    void FloatControlBar(CControlBar* pBar, POINT point, DWORD dwStyle = CBRS_ALIGN_TOP);
    // Shows or hides the bar. The layout is recalculated at once either way.
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    CControlBar* GetControlBar(UINT nID) const;
    // Fits the dock area to the frame's client area below its menu bar, asks every bar for its size
    // again and lays them out.
    void RecalcLayout();
    // WM_IDLEUPDATECMDUI to every visible bar.
    void UpdateBarsCmdUI(BOOL bDisableIfNoHndler);

    // Every bar's id, visibility, side and place, under "<profileName>-Summary" and
    // "<profileName>-Bar<n>" of the application's profile. Saving reports failure to write.
    BOOL SaveBarState(const char* lpszProfileName) const;
    // Puts the bars named in the stored state where they were; bars or values missing from it, or
    // values out of range, leave the bar where it is.
    void LoadBarState(const char* lpszProfileName);

    // A bar made in the frame (CControlBar does this) or one going away.
    void AddBar(CControlBar* pBar);
    void RemoveBar(CControlBar* pBar);

    struct Impl;

private:
    friend class CControlBar;
    std::unique_ptr<Impl> m_impl;
    CWnd* m_pFrame = nullptr;
};
