// The print preview of the class library: a window that takes the place of the frame's client while it
// shows the sheets a print view's job would make, drawn by the view's OnPrint on a printer DC scaled
// from printer units to the window. A bar of buttons above the sheets sends the preview's commands:
// print, next and previous page, one or two pages, zoom in and out, close, and whatever the bar's
// template adds. Three zoom states: 0 the whole sheet, 1 and 2 larger.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/frames/view.h"
#include "platform/ui/print/print.h"

class CFrameWnd;
struct HACCEL__;
struct DlgTemplate;

inline constexpr UINT AFX_ID_PREVIEW_CLOSE = 58112;
inline constexpr UINT AFX_ID_PREVIEW_NUMPAGE = 58113;
inline constexpr UINT AFX_ID_PREVIEW_NEXT = 58114;
inline constexpr UINT AFX_ID_PREVIEW_PREV = 58115;
inline constexpr UINT AFX_ID_PREVIEW_PRINT = 58116;
inline constexpr UINT AFX_ID_PREVIEW_ZOOMIN = 58117;
inline constexpr UINT AFX_ID_PREVIEW_ZOOMOUT = 58118;

inline constexpr UINT ZOOM_OUT = 0;
inline constexpr UINT ZOOM_MIDDLE = 1;
inline constexpr UINT ZOOM_IN = 2;

// What the preview puts back when it closes.
struct CPrintPreviewState {
    CView* pViewActiveOld = nullptr;
    CWnd* pPaneOld = nullptr;
};

class CPreviewView : public CView {
public:
    CPreviewView();
    ~CPreviewView() override;

    // The preview of `printView` in its main frame: the print view's OnPreparePrinting with a preview
    // job, then the sheets. False when the job was refused or the window could not be made.
    BOOL SetPrintView(CView* printView, CFrameWnd* frame, CPrintPreviewState* state, const DlgTemplate* bar);

    // The status text of the pages shown; the base says nothing.
    virtual void OnDisplayPageNumber(UINT page, UINT pagesDisplayed);
    void SetZoomState(UINT newState, UINT page, POINT point);
    // Shows the page (kept in the job's range); `clearRatios` lays the sheets out afresh.
    void SetCurrentPage(UINT page, BOOL clearRatios);
    UINT GetZoomState() const { return m_nZoomState; }
    UINT GetCurrentPage() const { return m_nCurrentPage; }
    UINT GetPagesShown() const { return m_nPages; }

    void OnPreviewClose();
    void OnNextPage();
    void OnPrevPage();
    void OnNumPageChange();
    void OnZoomIn();
    void OnPreviewPrint();
    // The framework's own zoom out (one state out, nothing when fully out).
    void OnZoomOutBase();

    // The job's information and its printer DC, in the printer's units (the preview draws through it).
    CPrintInfo* m_pPreviewInfo = nullptr;
    CView* m_pPrintView = nullptr;
    // Each call the sheets make is recorded here while it is set (tests compare it with a printed sheet).
    std::vector<std::string>* m_pRecord = nullptr;
    // The size of the printer's sheet in its units, and its resolution.
    int m_sheetWidth = 0, m_sheetHeight = 0, m_sheetDpi = 600;

    void OnDraw(CDC* pDC) override;

protected:
    // The upright bar pages through the sheets: it is there when the page numbers fit its range, except
    // fully zoomed out over a single sheet; its range is the job's pages with one page a step.
    void UpdatePageScrollBar();
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    // Reads the printer's sheet again (after the print view laid its pages out again).
    void ReadSheetSize();
    UINT m_nZoomState = ZOOM_OUT;
    UINT m_nPages = 1;
    UINT m_nCurrentPage = 1;

    DECLARE_MESSAGE_MAP()

private:
    CFrameWnd* m_pFrame = nullptr;
    CPrintPreviewState* m_pState = nullptr;
    std::unique_ptr<CPrintInfo> m_info;
    QPointer<QWidget> m_bar;  // a child of the window's widget, which owns it
    // The frame's bars that the preview hid, shown again when it closes.
    std::vector<QPointer<QWidget>> m_hiddenBars;
    bool m_closed = false;
};

// Starts the preview of the view in its main frame with the preview window `make` makes and the bar
// of the template; the frame's client comes back when it closes. False (the window made is gone)
// when it could not start.
BOOL DoPrintPreview(CView* printView, CFrameWnd* frame, const DlgTemplate* bar,
                    const std::function<CPreviewView*()>& make, CPrintPreviewState* state);
// The preview shown now, null when none.
CPreviewView* ActivePreview();
// The accelerators the main frame translates with while a preview is shown (loaded by the one who
// starts it); null when no preview is shown, so that the frame's own table applies again.
void SetPreviewAccelerators(HACCEL__* table);
HACCEL__* PreviewAccelerators();
