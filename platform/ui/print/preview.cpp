// The print preview: the sheets of a print view's job in the frame's client area, drawn by the view's
// OnPrint on a printer DC whose painter is scaled from printer units to the window.
#include "platform/ui/print/preview.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "platform/ui/commands/menu.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/paint/dc_internal.h"
#include "platform/ui/scrolling/scroll.h"
#include "zkutil/zkutil.h"

namespace {

// Runs one print preview at a time inside a frame. DoPrintPreview obtains a preview object and
// SetPrintView prepares the job, swaps the preview in as the frame's pane and active view, and
// records what it replaced. Buttons, scroll bar and zoom commands change the page, sheet count or
// zoom state, and SetCurrentPage clamps the page and asks for a repaint. OnDraw then calls the
// print view for each visible sheet. OnPreviewClose undoes the swap, ends the job and queues the
// window's destruction.
CPreviewView* g_activePreview = nullptr;
HACCEL g_previewAccel = nullptr;

constexpr int kSheetGap = 16;  // around and between the sheets, in pixels

// A null label gives an empty string. The bytes are converted to UTF-16 first because QString has
// no Shift-JIS constructor.
QString FromSjis(const char* text) {
    std::u16string units;
    if (text) zk::sjisToUtf16(text, std::strlen(text), units);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

constexpr const char* kOnePage = "1 \x83\x79\x81\x5b\x83\x57" /* 1 ページ */;
constexpr const char* kTwoPages = "2 \x83\x79\x81\x5b\x83\x57" /* 2 ページ */;

}  // namespace

CPreviewView* ActivePreview() { return g_activePreview; }

void SetPreviewAccelerators(HACCEL table) {
    // The table held here is owned here, so a replaced one is destroyed. Setting the same table
    // again must not destroy it, and passing null just drops the current one.
    if (g_previewAccel && g_previewAccel != table) DestroyAcceleratorTable(g_previewAccel);
    g_previewAccel = table;
}

HACCEL PreviewAccelerators() { return g_previewAccel; }

BEGIN_MESSAGE_MAP(CPreviewView, CView)
ON_COMMAND(AFX_ID_PREVIEW_CLOSE, &CPreviewView::OnPreviewClose)
ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, &CPreviewView::OnNumPageChange)
ON_COMMAND(AFX_ID_PREVIEW_NEXT, &CPreviewView::OnNextPage)
ON_COMMAND(AFX_ID_PREVIEW_PREV, &CPreviewView::OnPrevPage)
ON_COMMAND(AFX_ID_PREVIEW_PRINT, &CPreviewView::OnPreviewPrint)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, &CPreviewView::OnZoomIn)
ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, &CPreviewView::OnZoomOutBase)
END_MESSAGE_MAP()

CPreviewView::CPreviewView() = default;

// Covers a preview destroyed without OnPreviewClose, so that ActivePreview cannot return a
// dangling pointer.
CPreviewView::~CPreviewView() {
    if (g_activePreview == this) g_activePreview = nullptr;
}

// Takes the full paper size, margins included, in printer pixels: 8.5 by 11 inches at 600 dpi
// gives 5100 by 6600. The lower bound of 1 keeps OnDraw from dividing by zero.
void CPreviewView::ReadSheetSize() {
    std::unique_ptr<QPrinter> printer = MakePrinter(AppPrinterSettings(), std::string());
    const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
    m_sheetWidth = std::max(page.width(), 1);
    m_sheetHeight = std::max(page.height(), 1);
    m_sheetDpi = printer->resolution();
}

// The order matters: OnPreparePrinting settles the page range before there is a window, and the
// global pointer is set only once nothing more can fail, so a failed attempt does not block the
// next one.
BOOL CPreviewView::SetPrintView(CView* printView, CFrameWnd* frame, CPrintPreviewState* state,
                                const DlgTemplate* bar) {
    if (!printView || !frame || !state) return FALSE;
    m_pPrintView = printView;
    m_pFrame = frame;
    m_pState = state;
    m_info = std::make_unique<CPrintInfo>();
    m_info->m_bPreview = TRUE;
    m_pPreviewInfo = m_info.get();
    if (!printView->OnPreparePrinting(m_pPreviewInfo)) return FALSE;
    ReadSheetSize();
    RECT client{};
    frame->GetClientRect(&client);
    if (!CreateEx(WS_VSCROLL, "preview", client, frame)) {
        printView->OnEndPrinting(nullptr, m_pPreviewInfo);
        return FALSE;
    }
    // The bar of buttons across the top; each sends its command to the frame, which gives it to the
    // preview, the frame's active view while it is shown.
    m_bar = new QWidget(GetWidget());
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(4, 4, 4, 4);
    const HWND frameWnd = frame->GetSafeHwnd();
    if (bar) {
        for (const DlgControl& control : bar->controls) {
            if (control.kind != CtlKind::Button) continue;
            auto* button = new QPushButton(FromSjis(control.label), m_bar);
            // The command id doubles as the object name, by which SetCurrentPage finds the
            // page-count button to relabel it.
            button->setObjectName(QString::number(control.id));
            // Keeps the keyboard focus in the preview when a button is clicked.
            button->setFocusPolicy(Qt::NoFocus);
            const UINT id = static_cast<UINT>(control.id);
            // The handler captures only the frame's handle and the id. SendMessage is synchronous,
            // so a close command runs while the button is still inside its click.
            QObject::connect(button, &QPushButton::clicked, [frameWnd, id] { ::SendMessage(frameWnd, WM_COMMAND, id, 0); });
            row->addWidget(button);
        }
    }
    row->addStretch(1);
    m_bar->show();
    m_bar->adjustSize();
    m_bar->resize(std::max(m_bar->width(), static_cast<int>(client.right - client.left)), m_bar->height());

    // As the class library's preview does, the frame's docked bars make room for the sheets.
    if (QWidget* frameWidget = frame->GetWidget()) {
        for (QDockWidget* dock : frameWidget->findChildren<QDockWidget*>()) {
            // Only bars hidden here are remembered, so closing the preview does not reveal ones
            // that were already hidden.
            if (dock->isHidden()) continue;
            m_hiddenBars.emplace_back(dock);
            dock->hide();
        }
    }
    // Both must be read before SetPane and SetActiveView, or the preview would be recorded as its
    // own predecessor.
    state->pViewActiveOld = frame->GetActiveView();
    state->pPaneOld = frame->GetPane();
    frame->SetPane(this);
    frame->RecalcLayout();
    frame->SetActiveView(this, FALSE);
    {
        // OnBeginPrinting needs a DC before any sheet is drawn. One pixel is enough as the
        // painter's target, since the sheet's size and resolution are passed to the DC separately
        // and the image is discarded.
        QImage image(1, 1, QImage::Format_RGB32);
        QPainter painter(&image);
        CPrinterDC dc(&painter, m_sheetWidth, m_sheetHeight, m_sheetDpi);
        printView->OnBeginPrinting(&dc, m_pPreviewInfo);
    }
    g_activePreview = this;
    ShowWindow(SW_SHOW);
    SetFocus();
    UpdatePageScrollBar();
    // The clamp raises this to the job's first page: a job covering pages 3 to 8 opens on page 3.
    SetCurrentPage(1, TRUE);
    return TRUE;
}

void CPreviewView::UpdatePageScrollBar() {
    if (!m_pPreviewInfo || !m_hWnd) return;
    const UINT first = m_pPreviewInfo->GetMinPage(), last = std::max(m_pPreviewInfo->GetMaxPage(), first);
    // Scroll messages carry the thumb position in 16 bits, so a larger page range gets no bar and
    // is paged by commands instead.
    const bool fits = last <= 0x7FFF && last - first <= 0x7FFF;
    if (fits) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = static_cast<int>(first);
        info.nMax = static_cast<int>(last);
        // With a page size of 1 the thumb can reach nMax: pages 1 to 5 give positions 1 to 5.
        info.nPage = 1;
        if (!SetScrollInfo(SB_VERT, &info, FALSE)) SetScrollRange(SB_VERT, info.nMin, info.nMax, FALSE);
    }
    // Setting a range the bar does not need hides it; a zoomed single sheet keeps it all the same.
    ShowScrollBar(SB_VERT, fits && !(m_nZoomState == ZOOM_OUT && first == last));
}

void CPreviewView::OnVScroll(UINT code, UINT pos, CScrollBar* /*bar*/) {
    if (!m_pPreviewInfo) return;
    const UINT first = m_pPreviewInfo->GetMinPage(), last = std::max(m_pPreviewInfo->GetMaxPage(), first);
    UINT page = m_nCurrentPage;
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP: page = page > first ? page - 1 : first; break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: page = page < last ? page + 1 : last; break;
    case SB_TOP: page = first; break;
    case SB_BOTTOM: page = last; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: page = pos; break;
    default: return;
    }
    // Skips the repaint when the thumb is dragged within the same page or a step is made at either
    // end.
    if (page != m_nCurrentPage) SetCurrentPage(page, TRUE);
}

void CPreviewView::OnDisplayPageNumber(UINT /*page*/, UINT /*pagesDisplayed*/) {}

// Page changes go through here, so callers may pass a page out of range. It also refreshes the
// thumb, the button and the page display, which is why zoom and sheet-count changes call it with
// the page unchanged.
void CPreviewView::SetCurrentPage(UINT page, BOOL /*clearRatios*/) {
    if (!m_pPreviewInfo) return;
    const UINT first = m_pPreviewInfo->GetMinPage(), last = std::max(m_pPreviewInfo->GetMaxPage(), first);
    m_nCurrentPage = std::clamp(page, first, last);
    if (m_hWnd) {
        SetScrollPos(SB_VERT, static_cast<int>(m_nCurrentPage), TRUE);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    // On the last page only one sheet is left: with last 5, current 5 and two sheets chosen,
    // min(2, 1) is 1. Zoomed in, a single sheet is shown.
    const UINT shown = m_nZoomState == ZOOM_OUT ? std::min(m_nPages, last - m_nCurrentPage + 1) : 1;
    if (m_bar)
        if (auto* button = m_bar->findChild<QPushButton*>(QString::number(AFX_ID_PREVIEW_NUMPAGE)))
            button->setText(FromSjis(m_nPages == 1 ? kTwoPages : kOnePage));
    OnDisplayPageNumber(m_nCurrentPage, shown);
}

void CPreviewView::SetZoomState(UINT newState, UINT /*page*/, POINT /*point*/) {
    if (newState > ZOOM_IN || newState == m_nZoomState) return;
    m_nZoomState = newState;
    // The bar's visibility depends on the zoom state, so it is updated after the state is stored.
    UpdatePageScrollBar();
    SetCurrentPage(m_nCurrentPage, TRUE);
}

void CPreviewView::OnZoomIn() {
    if (m_nZoomState < ZOOM_IN) SetZoomState(m_nZoomState + 1, m_nCurrentPage, POINT{0, 0});
}

void CPreviewView::OnZoomOutBase() {
    if (m_nZoomState > ZOOM_OUT) SetZoomState(m_nZoomState - 1, 0, POINT{0, 0});
}

void CPreviewView::OnNumPageChange() {
    m_nPages = m_nPages == 1 ? 2 : 1;
    SetCurrentPage(m_nCurrentPage, TRUE);
}

void CPreviewView::OnNextPage() {
    if (m_pPreviewInfo && m_nCurrentPage < m_pPreviewInfo->GetMaxPage()) SetCurrentPage(m_nCurrentPage + 1, TRUE);
}

void CPreviewView::OnPrevPage() {
    // Where the job starts after page 1, the clamp in SetCurrentPage holds the page at the first
    // one.
    if (m_nCurrentPage > 1) SetCurrentPage(m_nCurrentPage - 1, TRUE);
}

void CPreviewView::OnPreviewPrint() {
    // The command is posted, not sent, so that it is handled after the preview has given the frame
    // back.
    CView* view = m_pPrintView;
    OnPreviewClose();
    if (view && view->GetSafeHwnd()) ::PostMessage(view->GetSafeHwnd(), WM_COMMAND, 57607, 0);
}

void CPreviewView::OnPreviewClose() {
    // A second close before the queued destruction must not restore the frame or call
    // OnEndPrinting again.
    if (m_closed) return;
    m_closed = true;
    if (g_activePreview == this) g_activePreview = nullptr;
    SetPreviewAccelerators(nullptr);
    if (m_pFrame && m_pState) {
        if (m_pState->pPaneOld) {
            m_pFrame->SetPane(m_pState->pPaneOld);
            m_pState->pPaneOld->ShowWindow(SW_SHOW);
        }
        // The pointers are guarded, so a bar deleted during the preview is skipped.
        for (const QPointer<QWidget>& bar : m_hiddenBars)
            if (bar) bar->show();
        m_hiddenBars.clear();
        m_pFrame->RecalcLayout();
        m_pFrame->SetActiveView(m_pState->pViewActiveOld, FALSE);
    }
    if (m_pPrintView) {
        m_pPrintView->OnEndPrinting(nullptr, m_pPreviewInfo);
        m_pPrintView->SetFocus();
    }
    ShowWindow(SW_HIDE);
    // The window goes once the command that closed it has returned.
    const HWND hwnd = m_hWnd;
    // The click that led here may still be on the stack in a child button, so destroying the
    // window now would delete that button under it. The handle is captured instead of this, and
    // looked up again when the call runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [hwnd] {
            if (CWnd* wnd = CWnd::FromHandle(hwnd)) wnd->DestroyWindow();
        },
        Qt::QueuedConnection);
}

void CPreviewView::OnDraw(CDC* pDC) {
    QImage* image = pDC ? pDC->target() : nullptr;
    // A closed preview's window lives on until its queued destruction, but OnEndPrinting has
    // already run, so the print view must not be asked to draw.
    if (!image || !m_pPrintView || !m_pPreviewInfo || m_closed) return;
    QPainter painter(image);
    // The window's units (its image may hold a scaled screen's device pixels).
    const QRect window = device::UnitRect(*image);
    painter.fillRect(window, QColor(128, 128, 128));
    const int top = m_bar ? m_bar->height() : 0;
    const QRect area(kSheetGap, top + kSheetGap, window.width() - 2 * kSheetGap, window.height() - top - 2 * kSheetGap);
    if (area.width() < 8 || area.height() < 8) return;
    const UINT last = m_pPreviewInfo->GetMaxPage();
    const UINT shown = m_nZoomState == ZOOM_OUT ? std::min(m_nPages, last - m_nCurrentPage + 1) : 1;
    // Fully out: the sheets fit; each zoom state in doubles the scale, shown from the sheet's top left.
    const double across = m_nZoomState == ZOOM_OUT ? m_nPages : 1;
    // The tighter of width and height wins. For two sheets of 2000 by 2800 in an area of 1000 by
    // 800, the width gives (1000 - 16) / 4000 = 0.246 and the height 0.286, so 0.246 is used: each
    // sheet is 492 wide and the second starts 508 to the right of the first.
    double scale = std::min((area.width() - (across - 1) * kSheetGap) / (across * m_sheetWidth),
                            static_cast<double>(area.height()) / m_sheetHeight);
    if (m_nZoomState == ZOOM_MIDDLE) scale *= 2;
    if (m_nZoomState == ZOOM_IN) scale *= 4;
    for (UINT k = 0; k < shown; ++k) {
        const UINT page = m_nCurrentPage + k;
        const int x = area.left() + static_cast<int>(k * (m_sheetWidth * scale + kSheetGap));
        const QRect sheet(x, area.top(), static_cast<int>(m_sheetWidth * scale), static_cast<int>(m_sheetHeight * scale));
        painter.fillRect(sheet, Qt::white);
        painter.setPen(Qt::black);
        // The outline falls just outside the sheet, so the clipped page drawing cannot cover it.
        painter.drawRect(sheet.adjusted(-1, -1, 0, 0));
        // Saved and restored per sheet, because the next sheet's position is in window units and
        // needs the clip and scale undone.
        painter.save();
        painter.setClipRect(sheet);
        painter.translate(sheet.topLeft());
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::Antialiasing, true);
        CPrinterDC dc(&painter, m_sheetWidth, m_sheetHeight, m_sheetDpi);
        dc.m_pRecord = m_pRecord;
        // The page number and drawing rectangle are set afresh for each sheet, before OnPrepareDC
        // and OnPrint, since both calls receive this shared print info and may change it.
        m_pPreviewInfo->m_nCurPage = page;
        m_pPreviewInfo->m_rectDraw = RECT{0, 0, m_sheetWidth, m_sheetHeight};
        m_pPrintView->OnPrepareDC(&dc, m_pPreviewInfo);
        m_pPrintView->OnPrint(&dc, m_pPreviewInfo);
        painter.restore();
    }
}

BOOL DoPrintPreview(CView* printView, CFrameWnd* frame, const DlgTemplate* bar,
                    const std::function<CPreviewView*()>& make, CPrintPreviewState* state) {
    if (!printView || !frame || !make || ActivePreview()) return FALSE;
    CPreviewView* preview = make();
    if (!preview) return FALSE;
    if (!preview->SetPrintView(printView, frame, state, bar)) {
        // A preview whose window was never created has nothing for DestroyWindow to act on and is
        // deleted directly.
        if (preview->GetSafeHwnd()) preview->DestroyWindow();
        else delete preview;
        return FALSE;
    }
    return TRUE;
}
