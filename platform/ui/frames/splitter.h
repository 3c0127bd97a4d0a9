// The dynamic splitter of a document window: one or two panes stacked as rows, each a view of the
// same document. Each row has its own upright scroll bar, the panes share one flat scroll bar along
// the bottom (shown while the scroll style has WS_HSCROLL). Above the first row's bar sits the split
// box: dragging it down splits the window; the bar between two rows is dragged to size them, and
// dragging it to the edge joins them again. A scroll bar reports to the splitter, which passes the
// request on to its row's pane (the flat bar: to every pane).
#pragma once

#include <functional>

#include "platform/ui/frames/frame.h"
#include "platform/ui/window/wnd.h"

class CScrollBar;
class CView;
struct CCreateContext;

inline constexpr DWORD SPLS_DYNAMIC_SPLIT = 0x0001;

class CSplitterWnd : public CWnd {
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    // A dynamic splitter of at most `maxRows` (1 or 2) rows and one column; the first pane is made
    // from the context's view. `style` may hold WS_VSCROLL and WS_HSCROLL: the bars shown.
    BOOL Create(CWnd* parent, int maxRows, int maxCols, SIZE sizeMin, CCreateContext* context,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | SPLS_DYNAMIC_SPLIT,
                UINT id = AFX_IDW_PANE_FIRST);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return 1; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    CWnd* GetPane(int row, int col) const;
    // The number of the pane's window: AFX_IDW_PANE_FIRST + row * 16 + col.
    int IdFromRowCol(int row, int col) const;
    // TRUE with the row and column of a pane of this splitter.
    BOOL IsChildPane(CWnd* wnd, int* row, int* col) const;

    // The row sizes: ideal and minimum heights; the current height is what the last layout gave.
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    virtual void RecalcLayout();

    // Splits into two rows, the upper `cyBefore` pixels high; the new lower pane is a view of the
    // same document. FALSE when already split or the height leaves a row below its minimum.
    virtual BOOL SplitRow(int cyBefore);
    // Destroys the row's pane; the other row becomes the only one and takes over as active pane
    // when the deleted one was.
    virtual void DeleteRow(int rowDelete);
    // A pane's window was destroyed by someone else: the splitter lets go of it (the other row, when
    // there is one, becomes the only one).
    void ForgetPane(CWnd* pane);

    // The frame's active view when it is a pane of this splitter, else the focused pane; null when
    // neither.
    CWnd* GetActivePane(int* row = nullptr, int* col = nullptr) const;
    void SetActivePane(int row, int col, CWnd* wnd = nullptr);

    // The bar a pane uses: the row's upright bar (SB_VERT) or the shared flat bar (SB_HORZ). A bar
    // the scroll style leaves out is there all the same, hidden, and keeps the pane's settings.
    CScrollBar* GetScrollBarCtrl(const CWnd* pane, int bar) const;
    // The bars the splitter shows: WS_VSCROLL and WS_HSCROLL. Setting shows the bars the style gains,
    // hides those it loses and lays the panes out again.
    DWORD GetScrollStyle() const;
    void SetScrollStyle(DWORD style);

    // The split box and the bar between rows, for mouse tracking.
    enum HitTest { noHit = 0, vSplitterBox = 1, splitterBar1 = 101 };
    int HitTest(POINT pt) const;
    RECT GetSplitBoxRect() const;
    RECT GetSplitBarRect() const;

    static constexpr int kSplitBoxHeight = 7;
    static constexpr int kSplitBarHeight = 7;

    // The keyboard split: the bar between the rows (or, with one row, a new bar in the middle of the
    // window) is tracked from the keyboard. The splitter takes the focus meanwhile and gives it back
    // at the end: Up and Down move the bar by kKeyboardStep pixels (one with Ctrl), Enter ends as a
    // drop of the bar there would, Escape and a lost focus leave everything as it was. FALSE when
    // there is neither a bar nor a row to split off.
    virtual BOOL DoKeyboardSplit();
    BOOL IsTracking() const { return m_bTracking ? TRUE : FALSE; }
    // While the keyboard tracks, the splitter's key messages are its own, before any key table.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    static constexpr int kKeyboardStep = 16;

protected:
    // Ends a drag of the split box or the bar: `accept` applies it.
    virtual void StopTracking(BOOL accept);
    virtual void StartTracking(int hit);
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

    // A new pane of the same document as pane (0, 0), with its number; null when the view refused.
    virtual CView* CreatePane(int row);
    // DeleteRow without destroying the pane.
    void DetachRow(int rowDelete);

    int m_nRows = 0;
    int m_nMaxRows = 2;
    SIZE m_sizeMin{10, 10};
    DWORD m_dwSplitStyle = 0;
    struct RowInfo {
        int nIdealSize = -1;
        int nMinSize = 10;
        int nCurSize = 0;
    };
    RowInfo m_rows[2];
    CWnd* m_panes[2] = {nullptr, nullptr};
    CScrollBar* m_vbars[2] = {nullptr, nullptr};
    CScrollBar* m_hbar = nullptr;
    std::function<CView*()> m_newView;

    // The drag in progress: what was hit and where the tracker is (the splitter's client y).
    int m_htTrack = noHit;
    int m_trackY = 0;
    bool m_bTracking = false;
    // Tracking from the keyboard; the window that had the focus before it.
    bool m_bKeyboardTracking = false;
    HWND m_hWndPrevFocus = nullptr;
    // The bar's outline where it would go, over the panes while tracking.
    CWnd* m_pTracker = nullptr;

private:
    void MoveTracker();
};
