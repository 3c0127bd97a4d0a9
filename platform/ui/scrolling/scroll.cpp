// Scroll bars with the window system's numbers on Qt scroll bars, and scrolling and redrawing a window's
// backing image. A bar keeps its own range, page, position and track position; the Qt bar only shows
// them. The user's moves become WM_VSCROLL and WM_HSCROLL to the window, which decides the position: a
// bar never moves by itself, except its thumb while it is being dragged.
#include "platform/ui/scrolling/scroll.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "platform/base/hooks.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/dc_internal.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/ui_internal.h"

namespace {

using ui_internal::qrectOf;
using ui_internal::rectOf;

class ScrollBarWidget : public QScrollBar {
public:
    ScrollBarWidget(int kind, QWidget* parent)
        : QScrollBar(kind == SB_HORZ ? Qt::Horizontal : Qt::Vertical, parent), m_kind(kind) {
        setFocusPolicy(Qt::NoFocus);
        if (kind == SB_CTL) maxValue = 0;  // a control starts with an empty range, a window's bar with 0..100
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { onAction(action); });
        connect(this, &QAbstractSlider::sliderPressed, this, [this] {
            m_active = true;
            tracking = true;
            trackPos = sliderPosition();
        });
        parent->installEventFilter(this);
        sync();
    }

    int kind() const { return m_kind; }
    // The highest position: the page's last line reaches nMax.
    int maxPos() const {
        // In 64 bits: a page may be as wide as the widest range, 2^31.
        return static_cast<int>(std::max<long long>(maxValue - std::max<long long>(page, 1) + 1, minValue));
    }
    // Nothing to scroll: the page holds the whole range.
    bool unneeded() const { return minValue >= maxPos(); }

    // Shows the numbers on the Qt bar without reporting anything back.
    void sync() {
        const QSignalBlocker block(this);
        setRange(minValue, std::max(minValue, maxPos()));
        setPageStep(std::max<int>(1, static_cast<int>(std::min<UINT>(page, 0x7FFFFFFF))));
        setSingleStep(1);
        if (!isSliderDown()) setValue(pos);
        setEnabled(!rangeDisabled && !userDisabled);
    }

    int minValue = 0;
    int maxValue = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;
    bool shown = false;          // a window's bar takes room from the client area while shown
    bool rangeDisabled = false;  // disabled because nothing is to scroll (SIF_DISABLENOSCROLL)
    bool userDisabled = false;   // disabled through EnableScrollBar

protected:
    // The window's handler of a scroll message may destroy the window, and this bar with it, while Qt
    // is still inside the bar's event.
    bool event(QEvent* e) override {
        const ui_internal::EventScope scope;
        return QScrollBar::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The wheel belongs to the window, as over the window system's own bars.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }

private:
    void onAction(int action);
    // WM_VSCROLL or WM_HSCROLL to the window the bar serves: a window's own bar reports to its window,
    // a control to its parent with its own handle. False when the bar went away meanwhile.
    bool report(UINT code, int position);

    int m_kind;
    bool m_active = false;  // a press on the bar has sent requests that SB_ENDSCROLL must close
};

int extent() { return std::max(1, GetSystemMetrics(SM_CXVSCROLL)); }

void layoutBars(QWidget* widget) {
    ScrollBarWidget* vert = nullptr;
    ScrollBarWidget* horz = nullptr;
    for (ScrollBarWidget* b : widget->findChildren<ScrollBarWidget*>(Qt::FindDirectChildrenOnly)) {
        if (b->kind() == SB_CTL) b->setGeometry(widget->rect());
        else if (b->kind() == SB_VERT && b->shown) vert = b;
        else if (b->kind() == SB_HORZ && b->shown) horz = b;
    }
    const int e = extent(), w = widget->width(), h = widget->height();
    if (vert) vert->setGeometry(std::max(0, w - e), 0, std::min(e, w), std::max(0, h - (horz ? e : 0)));
    if (horz) horz->setGeometry(0, std::max(0, h - e), std::max(0, w - (vert ? e : 0)), std::min(e, h));
}

bool ScrollBarWidget::eventFilter(QObject* watched, QEvent* e) {
    if (watched == parent() && e->type() == QEvent::Resize) layoutBars(static_cast<QWidget*>(watched));
    return false;
}

bool ScrollBarWidget::report(UINT code, int position) {
    auto* owner = dynamic_cast<ui_internal::WndWidget*>(parentWidget());
    if (!owner || !owner->m_wnd) return false;
    HWND target = owner->m_wnd->m_hWnd;
    LPARAM control = 0;
    if (m_kind == SB_CTL) {
        CWnd* parentWnd = owner->m_wnd->GetParent();
        if (!parentWnd) return false;
        control = reinterpret_cast<LPARAM>(target);
        target = parentWnd->m_hWnd;
    }
    QPointer<ScrollBarWidget> self(this);
    ::SendMessage(target, orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL,
                  MAKEWPARAM(static_cast<int>(code), position), control);
    return !self.isNull();
}

void ScrollBarWidget::onAction(int action) {
    UINT code;
    switch (action) {
    case SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case SliderSingleStepSub: code = SB_LINEUP; break;
    case SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case SliderPageStepSub: code = SB_PAGEUP; break;
    case SliderToMinimum: code = SB_TOP; break;
    case SliderToMaximum: code = SB_BOTTOM; break;
    case SliderMove:
        if (!isSliderDown()) return;
        trackPos = sliderPosition();
        tracking = true;
        m_active = true;
        report(SB_THUMBTRACK, trackPos);
        return;  // the thumb follows the mouse while it is dragged
    default: return;
    }
    m_active = true;
    if (!report(code, 0)) return;
    // The window set the position it wanted (or none): Qt's own step is taken back.
    setSliderPosition(pos);
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* e) {
    QPointer<ScrollBarWidget> self(this);
    QScrollBar::mouseReleaseEvent(e);
    if (!self || !m_active) return;
    m_active = false;
    if (tracking) {
        tracking = false;
        if (!report(SB_THUMBPOSITION, trackPos)) return;
    }
    if (!report(SB_ENDSCROLL, 0)) return;
    sync();
}

// The bar of a window (made when it has none yet, hidden) or of a scroll-bar control.
ScrollBarWidget* barOf(HWND hwnd, int bar, bool make) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    QWidget* widget = wnd ? wnd->GetWidget() : nullptr;
    if (!widget || (bar != SB_HORZ && bar != SB_VERT && bar != SB_CTL)) return nullptr;
    for (ScrollBarWidget* b : widget->findChildren<ScrollBarWidget*>(Qt::FindDirectChildrenOnly))
        if (b->kind() == bar) return b;
    if (!make || bar == SB_CTL) return nullptr;
    auto* b = new ScrollBarWidget(bar, widget);
    b->hide();
    return b;
}

// Shows or hides a window's bar; the client area changes, so the window gets WM_SIZE.
void setShown(ScrollBarWidget* b, bool show) {
    if (b->kind() == SB_CTL) {
        b->setVisible(show);
        return;
    }
    if (b->shown == show) return;
    b->shown = show;
    b->setVisible(show);
    QWidget* widget = b->parentWidget();
    layoutBars(widget);
    QResizeEvent resized(widget->size(), widget->size());
    QCoreApplication::sendEvent(widget, &resized);
}

void invalidate(HWND hwnd, const QRegion& area, bool erase) {
    for (const QRect& r : area) {
        const RECT rect = rectOf(r);
        InvalidateRect(hwnd, &rect, erase ? TRUE : FALSE);
    }
}

}  // namespace

namespace ui_internal {

QSize ClientSizeOf(const QWidget* widget) {
    if (!widget) return QSize(0, 0);
    int w = widget->width(), h = widget->height();
    for (const ScrollBarWidget* b : widget->findChildren<ScrollBarWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!b->shown) continue;
        if (b->kind() == SB_VERT) w -= extent();
        else if (b->kind() == SB_HORZ) h -= extent();
    }
    return QSize(std::max(0, w), std::max(0, h));
}

void AttachScrollBars(CWnd* wnd, DWORD style) {
    QWidget* widget = wnd->GetWidget();
    for (int bar : {SB_VERT, SB_HORZ}) {
        if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) continue;
        auto* b = new ScrollBarWidget(bar, widget);
        b->shown = true;
        b->show();
    }
    layoutBars(widget);
}

}  // namespace ui_internal

// ---- The window system's calls ------------------------------------------------------------------------

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL) {
    ScrollBarWidget* b = info ? barOf(hwnd, bar, true) : nullptr;
    if (!b) return 0;
    bool changed = false;
    if (info->fMask & SIF_PAGE) {
        changed |= b->page != info->nPage;
        b->page = info->nPage;
    }
    if (info->fMask & SIF_RANGE) {
        // A reversed or too wide range is taken as empty, as the window system does.
        const bool bad =
            info->nMin > info->nMax || static_cast<UINT>(info->nMax) - static_cast<UINT>(info->nMin) >= 0x80000000u;
        const int lo = bad ? 0 : info->nMin, hi = bad ? 0 : info->nMax;
        changed |= b->minValue != lo || b->maxValue != hi;
        b->minValue = lo;
        b->maxValue = hi;
    }
    const UINT span = static_cast<UINT>(b->maxValue) - static_cast<UINT>(b->minValue) + 1;
    b->page = std::min(b->page, span);
    if (info->fMask & SIF_POS) b->pos = info->nPos;
    b->pos = std::clamp(b->pos, b->minValue, std::max(b->minValue, b->maxPos()));

    bool show = b->shown;
    if (info->fMask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
        if (b->unneeded()) {
            if (info->fMask & SIF_DISABLENOSCROLL) b->rangeDisabled = true;
            else if (changed) show = false;
        } else if (info->fMask != SIF_PAGE) {
            b->rangeDisabled = false;
            if (changed) show = true;
        }
    }
    b->sync();
    if (bar != SB_CTL) setShown(b, show);
    return b->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    ScrollBarWidget* b = info ? barOf(hwnd, bar, false) : nullptr;
    if (!b || !(info->fMask & SIF_ALL)) return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = b->minValue;
        info->nMax = b->maxValue;
    }
    if (info->fMask & SIF_PAGE) info->nPage = b->page;
    if (info->fMask & SIF_POS) info->nPos = b->pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->tracking ? b->trackPos : b->pos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    ScrollBarWidget* b = barOf(hwnd, bar, true);
    if (!b) return 0;
    const int previous = b->pos;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    ScrollBarWidget* b = barOf(hwnd, bar, false);
    return b ? b->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    if (static_cast<long long>(maxPos) - minPos > 0x7FFFFFFFLL || !barOf(hwnd, bar, true)) return FALSE;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    ScrollBarWidget* b = barOf(hwnd, bar, false);
    if (!b || !minPos || !maxPos) return FALSE;
    *minPos = b->minValue;
    *maxPos = b->maxValue;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (bar == SB_BOTH) return ShowScrollBar(hwnd, SB_VERT, show) && ShowScrollBar(hwnd, SB_HORZ, show);
    ScrollBarWidget* b = barOf(hwnd, bar, true);
    if (!b) return FALSE;
    setShown(b, show != FALSE);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    if (bar == SB_BOTH) {
        const BOOL v = EnableScrollBar(hwnd, SB_VERT, arrows);
        return EnableScrollBar(hwnd, SB_HORZ, arrows) || v;
    }
    ScrollBarWidget* b = barOf(hwnd, static_cast<int>(bar), true);
    if (!b) return FALSE;
    // A Qt bar cannot disable one arrow alone: only both arrows disable the bar.
    const bool disable = (arrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH;
    if (b->userDisabled == disable) return FALSE;
    b->userDisabled = disable;
    b->sync();
    return TRUE;
}

namespace {

// The pixels that land on `area` when the image's pixels move by (dx, dy), moved there in place, row
// by row in the order that reads each row before it is overwritten: no copy of the area is made, which
// for a window's image is megabytes, allocated and freed at every scroll of a view's lines.
void MovePixels(QImage& image, const QRect& area, int dx, int dy) {
    const QRect to = area & image.rect() & image.rect().translated(dx, dy);
    if (to.isEmpty()) return;
    const int depth = image.depth();
    if (depth % 8 != 0) {
        const QImage moved = image.copy(to.translated(-dx, -dy));
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(to.topLeft(), moved);
        return;
    }
    const auto bytes = static_cast<std::size_t>(to.width()) * static_cast<std::size_t>(depth / 8);
    const int left = to.left() * (depth / 8), sourceLeft = (to.left() - dx) * (depth / 8);
    uchar* const bits = image.bits();
    const auto row = [&](int y) { return bits + static_cast<qsizetype>(y) * image.bytesPerLine(); };
    if (dy > 0) {
        for (int y = to.bottom(); y >= to.top(); --y) std::memmove(row(y) + left, row(y - dy) + sourceLeft, bytes);
    } else {
        for (int y = to.top(); y <= to.bottom(); ++y) std::memmove(row(y) + left, row(y - dy) + sourceLeft, bytes);
    }
}

}  // namespace

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                   UINT flags) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    QImage* image = wnd ? BackingImageOf(wnd) : nullptr;
    QRegion* invalid = wnd ? ui_internal::InvalidRegionOf(wnd) : nullptr;
    if (!image || !invalid || update) return ERROR;
    // All that scrolls and all it may reach wait for one paint already (a batch of keys): nothing to
    // move, nothing more to invalidate.
    if (scroll && clip && !updateRect && invalid->rectCount() == 1 && invalid->boundingRect().contains(qrectOf(*scroll)) &&
        invalid->boundingRect().contains(qrectOf(*clip)))
        return SIMPLEREGION;
    const QRect client(QPoint(0, 0), ui_internal::ClientSizeOf(wnd->GetWidget()));
    const QRect from = (scroll ? qrectOf(*scroll) : client) & client;
    const QRect bounds = (clip ? qrectOf(*clip) : client) & client;
    const QRect to = from.translated(dx, dy) & bounds;
    // Pixels that all wait for a paint (a batch of keys scrolling a window already to be painted
    // whole) are not worth moving: the area they land on waits for the same paint.
    const bool allInvalid = (QRegion(from) - *invalid).isEmpty();
    // An image of device pixels moves by whole device pixels: a distance of units that is not one
    // (an odd number at a ratio of 1.5) would leave the moved text half a pixel off what a paint draws
    // beside it, so that area is painted again instead.
    const qreal ratio = device::RatioOf(*image);
    const bool whole = ratio == 1.0 || (dx * ratio == std::floor(dx * ratio) && dy * ratio == std::floor(dy * ratio));
    if (!to.isEmpty() && !allInvalid && whole) {
        if (ratio == 1.0)
            MovePixels(*image, to, dx, dy);
        else
            MovePixels(*image, device::Rect(to, ratio), static_cast<int>(dx * ratio), static_cast<int>(dy * ratio));
    }
    // What the scrolled pixels left, within the clip; an area waiting for paint moves with its pixels.
    const QRegion uncovered = (QRegion(from) & QRegion(bounds)) - (whole ? QRegion(to) : QRegion());
    const QRegion movedInvalid = (*invalid & QRegion(from)).translated(dx, dy) & QRegion(bounds);
    if (flags & SW_INVALIDATE) invalidate(hwnd, uncovered, flags & SW_ERASE);
    else if (!whole) invalidate(hwnd, QRegion(to), false);
    invalidate(hwnd, movedInvalid, false);
    if (wnd->GetWidget() && !allInvalid) wnd->GetWidget()->update();
    if (updateRect) *updateRect = rectOf(uncovered.boundingRect());
    if (uncovered.isEmpty()) return NULLREGION;
    return uncovered.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE) != ERROR;
}

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd || !wnd->GetWidget() || region) return FALSE;
    if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, update, (flags & RDW_ERASE) ? TRUE : FALSE);
    else if (flags & RDW_VALIDATE) ValidateRect(hwnd, update);
    if (flags & RDW_ALLCHILDREN) {
        const QRect area = update ? qrectOf(*update) : QRect(QPoint(0, 0), wnd->GetWidget()->size());
        std::vector<HWND> children;
        for (QObject* o : wnd->GetWidget()->children())
            if (auto* w = dynamic_cast<ui_internal::WndWidget*>(o); w && w->m_wnd) {
                const QRect inChild = area.translated(-w->pos()) & w->rect();
                if (!inChild.isEmpty()) children.push_back(w->m_wnd->m_hWnd);
            }
        for (HWND child : children) {
            CWnd* c = CWnd::FromHandle(child);
            if (!c || !c->GetWidget()) continue;
            const RECT inChild = rectOf(area.translated(-c->GetWidget()->pos()) & c->GetWidget()->rect());
            RedrawWindow(child, &inChild, nullptr, flags);
        }
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
    return TRUE;
}

// ---- CWnd's forms ----------------------------------------------------------------------------------------

int CWnd::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw) {
    return ::SetScrollInfo(m_hWnd, bar, info, redraw);
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) {
    if (!info) return FALSE;
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}

int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
int CWnd::GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }

void CWnd::SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw) {
    ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
}

void CWnd::ShowScrollBar(UINT bar, BOOL show) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
BOOL CWnd::EnableScrollBar(int bar, UINT arrows) { return ::EnableScrollBar(m_hWnd, static_cast<UINT>(bar), arrows); }

int CWnd::ScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                         UINT flags) {
    return ::ScrollWindowEx(m_hWnd, dx, dy, scroll, clip, update, updateRect, flags);
}

void CWnd::ScrollWindow(int dx, int dy, const RECT* scroll, const RECT* clip) {
    ::ScrollWindow(m_hWnd, dx, dy, scroll, clip);
}

BOOL CWnd::RedrawWindow(const RECT* update, HRGN region, UINT flags) {
    return ::RedrawWindow(m_hWnd, update, region, flags);
}

// ---- The scroll-bar control ----------------------------------------------------------------------------

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!parent || !CreateEx(0, "", rect, parent)) return FALSE;
    m_id = id;
    auto* b = new ScrollBarWidget(SB_CTL, GetWidget());
    if (style & SBS_VERT) b->setOrientation(Qt::Vertical);
    else b->setOrientation(Qt::Horizontal);
    layoutBars(GetWidget());
    b->show();
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

int CScrollBar::SetScrollInfo(const SCROLLINFO* info, BOOL redraw) {
    return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
}

BOOL CScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask) {
    if (!info) return FALSE;
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
}

int CScrollBar::SetScrollPos(int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
int CScrollBar::GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL redraw) {
    ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
}

void CScrollBar::ShowScrollBar(BOOL show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }
BOOL CScrollBar::EnableScrollBar(UINT arrows) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
