// A resizable docking control bar: its own size for each docking orientation and for floating, a
// sizing edge on the side that faces the frame's client area, a two-line gripper and a row of small
// caption buttons. Our windows have no separate non-client area, so the bar keeps its borders, the
// edge and the gripper inside its own window and hit-tests them itself.
#pragma once

#include <string>

#include "platform/ui/bars/dockbar.h"
#include "platform/ui/bars/toolbar.h"
#include "platform/ui/window/wnd.h"

// The caption buttons' numbers.
inline constexpr UINT kBarButtonHide = 1000;
inline constexpr UINT kBarButtonToggle = 1001;
inline constexpr UINT kBarButtonFold = 33117;
inline constexpr UINT kBarButtonExpand = 33116;
inline constexpr UINT kBarButtonAnalyse = 33198;
// The split cursors over the sizing edge.
inline constexpr UINT kCursorSplitLeftRight = 30980;
inline constexpr UINT kCursorSplitUpDown = 30981;

// An owner-drawn icon button: an icon of an image list on a raised (pressed: sunken) face. A click
// sends WM_COMMAND with the button's number to its parent.
class CCJButton : public CWnd {
public:
    BOOL Create(CWnd* parent, UINT id);
    // The icon, an image of the list, drawn at the size given.
    void SetIcon(CImageList* images, int index, int cx, int cy);
    int GetIcon() const { return m_icon; }
    UINT GetDlgCtrlID() const { return m_id; }
    void SetToolTip(const char* text);
    const std::string& GetToolTip() const { return m_tip; }
    void DrawItem(CDC* dc);

    BYTE m_bPressed = 0;
    BYTE m_bFlat = 1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;

private:
    CImageList* m_images = nullptr;  // not owned
    int m_icon = -1;
    SIZE m_iconSize{0, 0};
    UINT m_id = 0;
    std::string m_tip;
};

class CCJControlBar : public CControlBar {
public:
    CCJControlBar();
    ~CCJControlBar() override;

    // The bar in `parent` with the bar styles of `style`, the id, the title and the default size for
    // every orientation.
    virtual BOOL Create(CWnd* parent, UINT id, const char* title, SIZE defaultSize, DWORD style);
    CImageList* SetButtonImageList(CImageList* images);
    // Neither docked along a side (top, bottom) nor up one (left, right).
    virtual BOOL IsFloating() const;
    BOOL IsHorz() const { return m_nDockBarID == AFX_IDW_DOCKBAR_TOP || m_nDockBarID == AFX_IDW_DOCKBAR_BOTTOM; }
    BOOL IsVert() const { return m_nDockBarID == AFX_IDW_DOCKBAR_LEFT || m_nDockBarID == AFX_IDW_DOCKBAR_RIGHT; }

    SIZE CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    SIZE CalcDynamicLayout(int nLength, DWORD dwMode) override;

    // The sizing edge and the client area left for the bar's contents (window coordinates).
    RECT GetEdgeRect() const { return m_rcEdge; }
    RECT GetInsideRect() const;
    // A point of the bar: HTSIZE on the sizing edge of a docked bar, else HTCLIENT.
    UINT HitTestBar(POINT point) const;
    // The resize drag, as the mouse drives it (client coordinates).
    void BeginTrack(POINT point);
    void TrackTo(POINT point);
    void EndTrack(bool accept);
    // Toggles docked and floating.
    void ToggleDocking();
    CCJButton* GetButton(UINT id);

    int m_bInFrameChange = 0;
    int m_bTracking = 0;
    int m_bGripper = 1;
    int m_bButtons = 1;
    int m_cxEdge = 5;
    UINT m_nMenuID = 0;
    UINT m_nDockBarID = 0;
    SIZE m_sizeMin{32, 32};
    SIZE m_sizeHorz{200, 200};
    SIZE m_sizeVert{200, 200};
    SIZE m_sizeFloat{200, 200};
    RECT m_rcEdge{};
    RECT m_rcTracker{};
    POINT m_ptTrackStart{};
    POINT m_ptTrackNow{};
    CCJButton m_btnHide, m_btnToggle, m_btnAnalyse, m_btnExpand, m_btnFold;
    CImageList* m_pButtonImages = nullptr;  // not owned

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnBarPlaced() override;
    void OnLButtonDown(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;
    void OnLButtonDblClk(UINT nFlags, POINT point) override;
    void OnMouseMove(UINT nFlags, POINT point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnContextMenu(CWnd* wnd, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A caption button was clicked: 1000 hides the bar, 1001 toggles docking; the others are the
    // derived bar's.
    virtual void OnButton(UINT id);
    // The bar's contents are laid out again (a size or place change).
    virtual void LayoutContents() {}
    void Paint();

private:
    void PlaceEdgeAndButtons();
};
