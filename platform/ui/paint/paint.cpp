// The backing image of each window, invalidation and WM_PAINT. A window's image is kept by a small
// object among the widget's children, so it lives exactly as long as the widget; it is made, white, when
// something first draws in it, so a window that draws nothing (a frame under its bars) fills no image.
// WM_PAINT is sent from a zero-time timer of the loop once an invalid window can be seen, never from
// inside Qt's paint event, so a handler may do anything a message handler may, destroying its window
// included. A window wholly covered (a document window behind a maximised one) is not painted, and the
// windows of a document window that is hidden or covered give their images up: with hundreds of
// documents open only those on show hold one. Each is painted whole once it shows again.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPaintEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/dc_internal.h"
#include "platform/ui/paint/deferred_paint.h"
#include "platform/ui/window/ui_internal.h"

namespace {

using ui_internal::qrectOf;
using ui_internal::rectOf;

constexpr QRgb kWhite = 0xFFFFFFFFu;

class Backing : public QObject {
public:
    explicit Backing(QWidget* widget) : QObject(widget), m_widget(widget) {
        const QSize client = ui_internal::ClientSizeOf(widget);
        // A hidden window is mostly laid out again before it shows: its image takes the size it has
        // once it is drawn in or shown (Fit), rather than now and again then.
        const bool hidden = !widget->isVisible();
        m_size = hidden ? QSize(1, 1) : QSize(std::max(1, client.width()), std::max(1, client.height()));
        m_ratio = RatioNow();
        stale = hidden;
        invalid = QRegion(QRect(QPoint(0, 0), client));
        // Its paint covers the whole widget (the image, the rest in the window colour), so Qt draws
        // nothing of the windows beneath it there.
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->installEventFilter(this);
    }
    ~Backing() override;

    bool eventFilter(QObject* watched, QEvent* e) override;
    // The image as large as the client area again after resizes while the window was hidden, and in
    // the device pixels of the screen the window is on now.
    void Fit();
    // The image to draw in, made white at the window's size the first time.
    QImage& Image();
    // The image given up, the whole window to be painted again when it shows.
    void Drop();
    QWidget* widget() const { return m_widget; }

    QRegion invalid;
    bool erase = true;
    unsigned begun = 0;  // BeginPaint calls, to tell whether a WM_PAINT handler painted at all
    unsigned paints = 0;  // WM_PAINT messages sent
    bool stale = false;  // resized while hidden: the image is fitted when next drawn in or shown

private:
    void Resize(const QSize& size);
    // The device pixels to a unit of the window's screen, 1 below 1 (such a screen is drawn in units).
    qreal RatioNow() const { return std::max<qreal>(1.0, m_widget->devicePixelRatio()); }
    QWidget* m_widget;
    QImage m_image;  // none until drawn in: all white until then
    QSize m_size;    // in units
    qreal m_ratio = 1.0;  // of the image, device pixels to a unit
};

thread_local std::vector<DWORD> t_pending;  // in the order asked, each window once
thread_local std::unordered_set<DWORD> t_pendingSet;  // the same windows, found without a walk of them
thread_local std::vector<Backing*> t_imaged;  // the backings that hold an image
thread_local std::vector<HDC> t_handedOut;  // DCs of BeginPaint that EndPaint has yet to free
thread_local bool t_flushScheduled = false;
// The scoped holds that live (CDeferredPaint), each with the deepest loop level a hold was taken at
// up to it: a modal loop run inside a hold is a deeper level and paints, unless a hold was taken in it.
// Beside them the hold of the input delivered in one pass of the loop, which is not scoped: its level,
// or -1 while there is none.
thread_local std::vector<int> t_holdLevels;
thread_local int t_inputHoldLevel = -1;
thread_local QThread* t_deferThread = nullptr;  // this thread, asked once per hold
// What waits for the end of the last hold (AtEndOfPaintHold), in the order it was asked for.
thread_local std::vector<void (*)()> t_atEnd;

// The last window's image found: a batch of keys invalidates the same window many times over.
thread_local QWidget* t_lastWidget = nullptr;
thread_local Backing* t_lastBacking = nullptr;

Backing::~Backing() {
    std::erase(t_imaged, this);
    if (t_lastBacking != this) return;
    t_lastWidget = nullptr;
    t_lastBacking = nullptr;
}

// Whether the widget lies inside a document window of a multiple-document frame.
bool inDocumentWindow(const QWidget* widget) {
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(w)) return true;
    return false;
}

Backing* backingOf(CWnd* wnd, bool make) {
    QWidget* widget = wnd ? wnd->GetWidget() : nullptr;
    if (!widget) return nullptr;
    if (widget == t_lastWidget) return t_lastBacking;
    for (QObject* child : widget->children())
        if (auto* b = dynamic_cast<Backing*>(child)) {
            t_lastWidget = widget;
            t_lastBacking = b;
            return b;
        }
    return make ? new Backing(widget) : nullptr;
}

// Whether any of the widget can be seen: it is shown, and neither it nor one of its parents is wholly
// covered by the opaque widgets stacked above it (a document window behind a maximised one). Such a
// window keeps its invalid area: Qt paints it once it is uncovered, and that paint asks for WM_PAINT.
bool isSeen(const QWidget* widget) {
    if (!widget->isVisible()) return false;
    QRegion seen(widget->rect());
    for (const QWidget* w = widget; !w->isWindow();) {
        const QWidget* parent = w->parentWidget();
        if (!parent) break;
        seen.translate(w->pos());
        seen &= parent->rect();
        const QObjectList& siblings = parent->children();
        // Later children lie above earlier ones. They are taken from the top down to the widget: the
        // one that covers all (a maximised document window, the last raised) ends the walk at once,
        // where a walk up from the widget went through every window between them, for each window.
        const qsizetype at = siblings.lastIndexOf(const_cast<QWidget*>(w));
        for (qsizetype i = siblings.size() - 1; at >= 0 && i > at; --i) {
            const QObject* object = siblings[i];
            if (!object->isWidgetType()) continue;
            const auto* above = static_cast<const QWidget*>(object);
            if (above->isWindow() || !above->isVisible()) continue;
            // Most of what lies above (a thousand cascaded document windows) misses what is left
            // to see: a comparison of rectangles rules it out before its palette and a region are made.
            if (!above->geometry().intersects(seen.boundingRect())) continue;
            const bool opaque = above->testAttribute(Qt::WA_OpaquePaintEvent) ||
                                (above->autoFillBackground() && above->palette().brush(above->backgroundRole()).isOpaque());
            if (!opaque) continue;
            seen -= above->geometry();
            if (seen.isEmpty()) return false;
        }
        if (seen.isEmpty()) return false;
        w = parent;
    }
    return !seen.isEmpty();
}

void sendPaint(HWND hwnd) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    Backing* b = backingOf(wnd, false);
    if (!b || b->invalid.isEmpty()) return;
    // A covered window has no area to update: it paints when it can be seen. (A hidden one painted
    // through UpdateWindow draws into its image, to be shown when it shows.)
    if (wnd->GetWidget()->isVisible() && !isSeen(wnd->GetWidget())) return;
    const unsigned begun = b->begun;
    ++b->paints;
    ::SendMessage(hwnd, WM_PAINT, 0, 0);
    // A handler that did not paint leaves the area valid, as the default window procedure does.
    wnd = CWnd::FromHandle(hwnd);
    b = backingOf(wnd, false);
    if (!b) return;
    // A handler that painted had its DC show the image; one that drew nothing leaves the screen as it is.
    if (b->begun == begun) b->invalid = QRegion();
}

// The windows of document windows that cannot be seen give their images up.
void dropCoveredImages() {
    for (Backing* b : std::vector<Backing*>(t_imaged))
        if (inDocumentWindow(b->widget()) && !isSeen(b->widget())) b->Drop();
}

void flushPending() {
    t_flushScheduled = false;
    // The loop ran inside a batch (its events handled between keys): the paint waits for the end.
    if (IsPaintDeferred()) return;
    dropCoveredImages();
    std::vector<DWORD> pending;
    pending.swap(t_pending);
    t_pendingSet.clear();
    for (DWORD h : pending) {
        CWnd* wnd = CWnd::FromHandle(ULongToHandle(h));
        // A hidden or covered window is painted when it is shown: its paint event schedules it again.
        if (wnd && wnd->GetWidget() && wnd->GetWidget()->isVisible()) sendPaint(ULongToHandle(h));
    }
}

void schedulePaint(HWND hwnd) {
    const DWORD h = HandleToULong(hwnd);
    if (t_pendingSet.insert(h).second) t_pending.push_back(h);
    if (t_flushScheduled || !qApp) return;
    t_flushScheduled = true;
    QTimer::singleShot(0, qApp, flushPending);
}

bool Backing::eventFilter(QObject* watched, QEvent* e) {
    if (watched != m_widget) return false;
    if (e->type() == QEvent::Resize) {
        // A hidden window is laid out many times before it shows; its image follows once it is
        // drawn in or shown, and the whole of it is painted then.
        if (!m_widget->isVisible()) {
            stale = true;
            invalid = QRegion(QRect(QPoint(0, 0), ui_internal::ClientSizeOf(m_widget)));
            erase = true;
            return false;
        }
        Resize(ui_internal::ClientSizeOf(m_widget));
    } else if (e->type() == QEvent::Hide) {
        // A document window minimised, or the frame hidden: nothing of it shows until it is shown.
        if (!m_image.isNull() && inDocumentWindow(m_widget)) Drop();
    } else if (e->type() == QEvent::Paint) {
        Fit();
        if (auto* w = dynamic_cast<ui_internal::WndWidget*>(m_widget); w && w->m_wnd && !invalid.isEmpty())
            schedulePaint(w->m_wnd->m_hWnd);
        QPainter p(m_widget);
        const QRect area = static_cast<QPaintEvent*>(e)->rect();
        const QRect shown = area & QRect(QPoint(0, 0), m_size);
        // Beside the image lies only the corner between two scroll bars.
        if (shown != area) p.fillRect(area, m_widget->palette().window());
        // An image not yet drawn in is white throughout.
        if (!shown.isEmpty() && m_image.isNull()) {
            p.fillRect(shown, QColor::fromRgb(kWhite));
        } else if (!shown.isEmpty() && m_ratio != 1.0) {
            // The whole image at its ratio, clipped: its device pixels go to the screen's one for one.
            p.save();
            p.setClipRect(shown);
            p.drawImage(QPointF(0, 0), m_image);
            p.restore();
        } else if (!shown.isEmpty()) {
            p.drawImage(shown, m_image, shown);
        }
        ui_internal::PaintCaret(m_widget, p);
        return true;
    }
    return false;
}

void Backing::Fit() {
    if (const qreal ratio = RatioNow(); ratio != m_ratio) {
        // Moved to a screen of another scale: drawn again whole in its pixels.
        m_ratio = ratio;
        Drop();
        if (auto* w = dynamic_cast<ui_internal::WndWidget*>(m_widget); w && w->m_wnd) schedulePaint(w->m_wnd->m_hWnd);
    }
    if (!stale) return;
    stale = false;
    Resize(ui_internal::ClientSizeOf(m_widget));
}

QImage& Backing::Image() {
    if (m_image.isNull()) {
        m_image = device::MakeImage(m_size.width(), m_size.height(), QImage::Format_RGB32, m_ratio);
        m_image.fill(kWhite);
        t_imaged.push_back(this);
    }
    return m_image;
}

void Backing::Drop() {
    if (m_image.isNull()) return;
    m_image = QImage();
    std::erase(t_imaged, this);
    invalid = QRegion(QRect(QPoint(0, 0), ui_internal::ClientSizeOf(m_widget)));
    erase = true;
}

void Backing::Resize(const QSize& size) {
    // The contents stay where they were; only the newly uncovered part needs painting. The client
    // area also changes when a scroll bar appears or goes.
    const int width = std::max(1, size.width()), height = std::max(1, size.height());
    const QRect old(QPoint(0, 0), m_size);
    m_size = QSize(width, height);
    if (old.size() != m_size && !m_image.isNull() && device::Scaled(m_image)) {
        // Device pixels: the rows that stay copied as they are, the rest white.
        QImage grown = device::MakeImage(width, height, QImage::Format_RGB32, m_ratio);
        grown.fill(kWhite);
        const int rows = std::min(grown.height(), m_image.height());
        const auto bytes = static_cast<std::size_t>(std::min(grown.width(), m_image.width())) * sizeof(QRgb);
        for (int y = 0; y < rows; ++y) std::memcpy(grown.scanLine(y), m_image.constScanLine(y), bytes);
        m_image = std::move(grown);
    } else if (old.size() != m_size && !m_image.isNull()) {
        QImage grown(width, height, QImage::Format_RGB32);
        {
            QPainter p(&grown);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(0, 0, m_image);
            const QRegion uncovered = QRegion(grown.rect()) - QRegion(old);
            for (const QRect& r : uncovered) p.fillRect(r, QColor::fromRgb(kWhite));
        }
        m_image = std::move(grown);
    }
    const QRegion client(QRect(QPoint(0, 0), size));
    invalid = (invalid | (client - QRegion(old))) & client;
    if (auto* w = dynamic_cast<ui_internal::WndWidget*>(m_widget); w && w->m_wnd && !invalid.isEmpty())
        schedulePaint(w->m_wnd->m_hWnd);
}

// The area a paint DC draws in: what was invalid, now valid.
QRegion beginPaint(CWnd* wnd, PAINTSTRUCT* ps) {
    Backing* b = backingOf(wnd, true);
    if (!b) return QRegion();
    b->Fit();
    ++b->begun;
    const QRegion area = b->invalid;
    ps->fErase = b->erase ? TRUE : FALSE;
    ps->rcPaint = rectOf(area.boundingRect());
    b->invalid = QRegion();
    b->erase = false;
    return area;
}

// The DC that BeginPaint hands out as a handle.
class HandleDC : public CDC {
public:
    HandleDC(CWnd* wnd, const QRegion& clip) { AttachWindow(wnd, &clip); }
    ~HandleDC() override { DetachWindow(); }
};

}  // namespace

void CDC::AttachWindow(CWnd* wnd, const QRegion* clip) {
    Backing* b = backingOf(wnd, true);
    if (!b) return;
    b->Fit();
    m_pWnd = wnd;
    m_state->window = true;
    m_state->owner = b;
    m_state->clipped = clip != nullptr;
    if (clip) m_state->clip = *clip;
}

void CDC::DetachWindow() {
    // Qt shows what was drawn at its next paint.
    if (m_state->owner && m_pWnd && m_pWnd->GetWidget()) m_pWnd->GetWidget()->update();
    m_state->owner = nullptr;
    m_pWnd = nullptr;
}

CPaintDC::CPaintDC(CWnd* wnd) {
    m_ps.hdc = GetSafeHdc();
    const QRegion area = beginPaint(wnd, &m_ps);
    AttachWindow(wnd, &area);
}

CPaintDC::~CPaintDC() { DetachWindow(); }

CClientDC::CClientDC(CWnd* wnd) { AttachWindow(wnd, nullptr); }
CClientDC::~CClientDC() { DetachWindow(); }

QImage* BackingImageOf(CWnd* wnd) {
    Backing* b = backingOf(wnd, true);
    if (!b) return nullptr;
    b->Fit();
    return &b->Image();
}

QImage* ui_internal::WindowImageOf(QObject* owner) {
    auto* b = dynamic_cast<Backing*>(owner);
    return b ? &b->Image() : nullptr;
}

QRegion* ui_internal::InvalidRegionOf(CWnd* wnd) {
    Backing* b = backingOf(wnd, true);
    return b ? &b->invalid : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    Backing* b = backingOf(wnd, true);
    if (!b) return FALSE;
    // Most of a batch's invalidations fall inside an area that waits for its paint already.
    if (rect && b->invalid.rectCount() == 1 && b->invalid.boundingRect().contains(qrectOf(*rect))) {
        if (erase) b->erase = true;
        schedulePaint(hwnd);
        return TRUE;
    }
    const QRect client(QPoint(0, 0), ui_internal::ClientSizeOf(wnd->GetWidget()));
    const QRect area = rect ? qrectOf(*rect) & client : client;
    if (area.isEmpty()) return TRUE;
    b->invalid |= QRegion(area);
    if (erase) b->erase = true;
    schedulePaint(hwnd);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Backing* b = backingOf(CWnd::FromHandle(hwnd), false);
    if (!b) return CWnd::FromHandle(hwnd) ? TRUE : FALSE;
    if (rect) b->invalid -= QRegion(qrectOf(*rect));
    else b->invalid = QRegion();
    if (b->invalid.isEmpty()) b->erase = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    Backing* b = backingOf(wnd, true);
    if (!b) return FALSE;
    if (rect) *rect = rectOf(b->invalid.boundingRect());
    return b->invalid.isEmpty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!CWnd::FromHandle(hwnd)) return FALSE;
    // Within a batch the area stays invalid; its window is on the list the loop paints.
    if (IsPaintDeferred()) return TRUE;
    sendPaint(hwnd);
    return TRUE;
}

namespace {

bool anyHold() { return !t_holdLevels.empty() || t_inputHoldLevel >= 0; }

// The last hold is about to end: what waits for it runs while its paints are still held back.
void runAtEnd() {
    while (!t_atEnd.empty()) {
        std::vector<void (*)()> due;
        due.swap(t_atEnd);
        for (void (*fn)() : due) fn();
    }
}

// The end of the hold of the input delivered in one pass: the loop has reached the events posted
// behind that input, so every key the window system had read by then has been handled.
void endInputHold() {
    if (t_inputHoldLevel < 0) return;
    if (t_holdLevels.empty()) runAtEnd();
    t_inputHoldLevel = -1;
    // Painted at once, as a key's own paint would have been: this is a pass of the loop already.
    if (!IsPaintDeferred()) flushPending();
}

}  // namespace

CDeferredPaint::CDeferredPaint() {
    if (!anyHold()) t_deferThread = QThread::currentThread();
    const int level = t_deferThread->loopLevel();
    t_holdLevels.push_back(t_holdLevels.empty() ? level : std::max(level, t_holdLevels.back()));
}

CDeferredPaint::~CDeferredPaint() {
    if (t_holdLevels.size() == 1 && t_inputHoldLevel < 0) runAtEnd();
    t_holdLevels.pop_back();
    // The end of the batch: the loop paints what it left invalid, once (also when an outer hold
    // lives on that does not defer the modal loop this one was taken in).
    if (!IsPaintDeferred() && !t_pending.empty() && !t_flushScheduled && qApp) {
        t_flushScheduled = true;
        QTimer::singleShot(0, qApp, flushPending);
    }
}

bool IsPaintDeferred() {
    if (!anyHold()) return false;
    const int level = t_deferThread->loopLevel();
    return (!t_holdLevels.empty() && t_holdLevels.back() >= level) || t_inputHoldLevel >= level;
}

void AtEndOfPaintHold(void (*fn)()) {
    if (!fn) return;
    if (!anyHold()) return fn();
    if (std::find(t_atEnd.begin(), t_atEnd.end(), fn) == t_atEnd.end()) t_atEnd.push_back(fn);
}

void ui_internal::HoldPaintForDeliveredInput() {
    if (!qApp || QThread::currentThread() != qApp->thread()) return;
    if (!anyHold()) t_deferThread = QThread::currentThread();
    const int level = t_deferThread->loopLevel();
    if (t_inputHoldLevel >= 0) {
        // A modal loop run by an earlier key of the pass: its keys are held back as well.
        t_inputHoldLevel = std::max(t_inputHoldLevel, level);
        return;
    }
    t_inputHoldLevel = level;
    // Qt hands every window-system event it has read to its windows before it sends the events
    // posted meanwhile, so this one arrives once the keys already typed have all been handled.
    QMetaObject::invokeMethod(qApp, endInputHold, Qt::QueuedConnection);
}

unsigned PaintCountOf(CWnd* wnd) {
    const Backing* b = backingOf(wnd, false);
    return b ? b->paints : 0;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd || !ps || !wnd->GetWidget()) return nullptr;
    const QRegion area = beginPaint(wnd, ps);
    auto* dc = new HandleDC(wnd, area);
    ps->hdc = dc->GetSafeHdc();
    t_handedOut.push_back(ps->hdc);
    return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    // Only a DC that BeginPaint made is freed, once: a CPaintDC's own record or a second call is refused.
    auto it = ps ? std::find(t_handedOut.begin(), t_handedOut.end(), ps->hdc) : t_handedOut.end();
    if (it == t_handedOut.end()) return FALSE;
    t_handedOut.erase(it);
    delete static_cast<HandleDC*>(CDC::FromHandle(ps->hdc));
    return TRUE;
}
