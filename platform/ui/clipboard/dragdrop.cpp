// Drag and drop on Qt's (dragdrop.h): the data object over a drop's MIME data, the drop target a window
// registers, and the data source that runs a drag and reports its effect.
#include "platform/ui/clipboard/dragdrop.h"

#include <cstring>

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include "platform/base/hooks.h"
#include "platform/ui/window/uitypes.h"
#include "platform/ui/window/wnd.h"
#include "zkutil/zkutil.h"

DROPEFFECT DropEffectFromKeyState(DWORD keyState) {
    return (keyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

// Expects one action, not a set: Copy and Move together (1 | 2 = 3) match no case and come back as
// DROPEFFECT_NONE, as does Qt::TargetMoveAction.
DROPEFFECT DropEffectFromQt(int action) {
    switch (static_cast<Qt::DropAction>(action)) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

// Maps bit by bit, so a set of effects gives the set of actions. DROPEFFECT_NONE gives 0, which
// Filter's test against the source's possible actions then treats as not allowed.
int QtDropActionsFrom(DROPEFFECT effects) {
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK) actions |= Qt::LinkAction;
    return static_cast<int>(actions);
}

namespace {

// For a single effect only: unlike QtDropActionsFrom, a combination such as copy | move falls to
// IgnoreAction.
Qt::DropAction qtActionOf(DROPEFFECT effect) {
    switch (effect) {
    case DROPEFFECT_COPY: return Qt::CopyAction;
    case DROPEFFECT_MOVE: return Qt::MoveAction;
    case DROPEFFECT_LINK: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
    }
}

// The paths of a file-list block, each ending in a NUL.
std::vector<std::string> pathsOf(HDROP drop) {
    std::vector<std::string> out;
    const auto* p = static_cast<const char*>(GlobalLock(drop));
    const size_t size = GlobalSize(drop);
    // An empty path or the block's end stops the list, and a null block gives no paths. For the
    // six bytes "a", NUL, "bc", NUL, NUL, `at` goes 0, 2, 5 and stops on the NUL there with two
    // paths read.
    for (size_t at = 0; p && at < size && p[at];) {
        // The search is bounded by the bytes left, so a last path without its NUL takes the rest
        // of the block; `at` then lands past `size` and the loop ends.
        const char* end = static_cast<const char*>(std::memchr(p + at, '\0', size - at));
        const size_t n = end ? static_cast<size_t>(end - (p + at)) : size - at;
        out.emplace_back(p + at, n);
        at += n + 1;
    }
    return out;
}

}  // namespace

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
    const std::vector<std::string> paths = pathsOf(drop);
    // Tested before the range check, which would otherwise take this value for an index past the
    // last file.
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(paths.size());
    if (index >= paths.size()) return 0;
    const std::string& path = paths[index];
    if (!buffer) return static_cast<UINT>(path.size());
    // Must come before the loop: `size` is unsigned, so size - 1 would wrap to a huge limit.
    if (size == 0) return 0;
    size_t n = 0;
    while (n < path.size()) {
        // Steps over whole Shift-JIS characters and keeps one byte for the NUL. A one-byte
        // character followed by a two-byte one, with size 3, leaves room for 2: the first fits (n
        // = 1), the second would need 3, so 1 byte is copied. A lead byte at the path's very end,
        // without its second byte, is dropped too.
        const size_t step = isDBCSLeadByte(static_cast<unsigned char>(path[n])) ? 2 : 1;
        if (n + step > path.size() || n + step > size - 1) break;
        n += step;
    }
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) { GlobalFree(drop); }

// ---- COleDataObject ----------------------------------------------------------------------------------

BOOL COleDataObject::IsDataAvailable(UINT format) const { return MimeHasFormat(m_data, format) ? TRUE : FALSE; }

HGLOBAL COleDataObject::GetGlobalData(UINT format) const {
    std::string bytes;
    unsigned status = 0;
    std::vector<std::string> refused;
    if (!MimeFormatBytes(m_data, format, bytes, &status, &refused)) return nullptr;
    // Reads of other formats leave the status of the last text read in place.
    if (format == CF_TEXT) m_textStatus = status;
    // One message appears however many files were refused; the block with the remaining files is
    // still returned.
    if (!refused.empty()) MessageBox(nullptr, refused.front().c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return GlobalFromBytes(bytes.data(), bytes.size());
}

// ---- COleDropTarget ----------------------------------------------------------------------------------

// Turns the Qt drag events of the window's widget into the target's calls.
class COleDropTarget::Filter : public QObject {
public:
    Filter(COleDropTarget* target, CWnd* wnd) : m_target(target), m_wnd(wnd), m_widget(wnd->GetWidget()) {}
    // Undoes what Register did to the widget. The QPointer is null once the widget is destroyed,
    // so the target may be revoked or destroyed after its window's widget.
    ~Filter() override {
        if (m_widget) {
            m_widget->removeEventFilter(this);
            m_widget->setAcceptDrops(false);
        }
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != m_widget) return false;
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so the one cast serves both events.
            auto* d = static_cast<QDragMoveEvent*>(e);
            COleDataObject data(d->mimeData());
            const bool enter = e->type() == QEvent::DragEnter;
            DROPEFFECT effect = enter ? m_target->OnDragEnter(m_wnd, &data, keyState(d), pointOf(d))
                                      : m_target->OnDragOver(m_wnd, &data, keyState(d), pointOf(d));
            // A source that allows only copy (1) and a target that answers move (2) share no bit,
            // so the effect becomes none.
            if ((static_cast<int>(d->possibleActions()) & QtDropActionsFrom(effect)) == 0) effect = DROPEFFECT_NONE;
            m_inside = true;
            // Kept for the drop, which uses this answer rather than asking the target again.
            m_effect = effect;
            d->setDropAction(qtActionOf(effect));
            // The enter is always taken, so that the target keeps hearing of the drag as it moves on.
            if (enter || effect != DROPEFFECT_NONE) d->accept();
            else d->ignore();
            return true;
        }
        case QEvent::DragLeave:
            // The target hears of a leave only after an enter or move, and once for each stay.
            if (m_inside) m_target->OnDragLeave(m_wnd);
            m_inside = false;
            return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            m_inside = false;
            // The enter is accepted even without an effect, so a drop can still arrive after a
            // refusal. The target then gets a leave in place of OnDrop, and can end whatever it
            // began on enter.
            if (m_effect == DROPEFFECT_NONE) {
                m_target->OnDragLeave(m_wnd);
                d->ignore();
                return true;
            }
            COleDataObject data(d->mimeData());
            const BOOL done = m_target->OnDrop(m_wnd, &data, m_effect, pointOf(d));
            // IgnoreAction is what makes the source see DROPEFFECT_NONE when OnDrop returns FALSE.
            d->setDropAction(done ? qtActionOf(m_effect) : Qt::IgnoreAction);
            if (done) d->accept();
            else d->ignore();
            return true;
        }
        default: return false;
        }
    }

    QWidget* widget() const { return m_widget; }

private:
    static DWORD keyState(const QDropEvent* d) {
        DWORD keys = 0;
        const Qt::MouseButtons b = d->buttons();
        const Qt::KeyboardModifiers m = d->modifiers();
        if (b & Qt::LeftButton) keys |= MK_LBUTTON;
        if (b & Qt::RightButton) keys |= MK_RBUTTON;
        if (b & Qt::MiddleButton) keys |= MK_MBUTTON;
        if (m & Qt::ShiftModifier) keys |= MK_SHIFT;
        if (m & Qt::ControlModifier) keys |= MK_CONTROL;
        if (m & Qt::AltModifier) keys |= MK_ALT;
        return keys;
    }
    static POINT pointOf(const QDropEvent* d) {
        // Qt gives the position in the widget's coordinates with fractions; toPoint rounds to the
        // nearest pixel.
        const QPoint p = d->position().toPoint();
        return POINT{p.x(), p.y()};
    }

    COleDropTarget* m_target;
    CWnd* m_wnd;
    QPointer<QWidget> m_widget;
    bool m_inside = false;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
};

// Defined here, where Filter is a complete type, because the unique_ptr in the header cannot
// destroy an incomplete one.
COleDropTarget::COleDropTarget() = default;
COleDropTarget::~COleDropTarget() = default;

BOOL COleDropTarget::Register(CWnd* wnd) {
    // A target serves one window at a time: Revoke must come before it can be registered on
    // another.
    if (m_filter || !wnd || !wnd->GetWidget()) return FALSE;
    m_filter = std::make_unique<Filter>(this, wnd);
    QWidget* w = wnd->GetWidget();
    // Without this Qt sends the widget no drag events, and the filter would have nothing to see.
    w->setAcceptDrops(true);
    w->installEventFilter(m_filter.get());
    return TRUE;
}

void COleDropTarget::Revoke() { m_filter.reset(); }

// The cast goes sideways from the window to its other base. A window that doesn't derive from
// CDropTargetHandler answers with no effect, and so refuses each drag unless a derived target
// overrides these calls.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point) {
    auto* h = dynamic_cast<CDropTargetHandler*>(wnd);
    return h ? h->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, POINT point) {
    auto* h = dynamic_cast<CDropTargetHandler*>(wnd);
    return h ? h->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd* wnd) {
    if (auto* h = dynamic_cast<CDropTargetHandler*>(wnd)) h->OnDragLeave();
}

BOOL COleDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, POINT point) {
    auto* h = dynamic_cast<CDropTargetHandler*>(wnd);
    return h ? h->OnDrop(data, effect, point) : FALSE;
}

// ---- COleDataSource ----------------------------------------------------------------------------------

namespace {

DROPEFFECT qtDragLoop(QObject* source, std::unique_ptr<QMimeData> data, DROPEFFECT okEffects) {
    auto* drag = new QDrag(source);
    // QDrag takes ownership of the data, hence the release.
    drag->setMimeData(data.release());
    const Qt::DropActions allowed(QtDropActionsFrom(okEffects));
    // Returns once the drag is over. Move is the default action wherever it is allowed, so copy |
    // move proposes a move.
    const Qt::DropAction action =
        drag->exec(allowed, (okEffects & DROPEFFECT_MOVE) ? Qt::MoveAction : Qt::CopyAction);
    drag->deleteLater();
    return DropEffectFromQt(action);
}

// One loop shared by all data sources; the static starts as Qt's own drag.
DragLoop& dragLoop() {
    static DragLoop loop = qtDragLoop;
    return loop;
}

}  // namespace

DragLoop SetDragLoop(DragLoop loop) {
    DragLoop old = std::move(dragLoop());
    // An empty function brings back the default, so DoDragDrop always has a loop to call. The
    // returned one lets a caller restore what was set before.
    dragLoop() = loop ? std::move(loop) : DragLoop(qtDragLoop);
    return old;
}

COleDataSource::~COleDataSource() { Empty(); }

void COleDataSource::CacheGlobalData(UINT format, HGLOBAL block) {
    auto it = m_blocks.find(format);
    if (it != m_blocks.end()) GlobalFree(it->second);
    m_blocks[format] = block;
}

void COleDataSource::Empty() {
    // The blocks are owned here, so they are freed before their handles are forgotten; the source
    // can be filled again afterwards.
    for (const auto& [format, block] : m_blocks) GlobalFree(block);
    m_blocks.clear();
}

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT okEffects) {
    auto data = std::make_unique<QMimeData>();
    for (const auto& [format, block] : m_blocks) {
        const auto* p = static_cast<const char*>(GlobalLock(block));
        // The length comes from the block, not from a NUL, so NUL bytes inside are passed on. The
        // bytes are copied and the blocks stay with the source, which can run another drag with
        // them.
        if (p) MimeSetFormat(data.get(), format, std::string(p, GlobalSize(block)));
    }
    // QDrag needs a source object: the focused widget, else the active window, else the
    // application itself.
    QObject* source = QApplication::focusWidget();
    if (!source) source = QApplication::activeWindow();
    if (!source) source = qApp;
    const DROPEFFECT effect = dragLoop()(source, std::move(data), okEffects);
    // An effect outside the allowed set is reported as none: with only copy (1) allowed, a loop
    // that returns move (2) gives 0.
    return effect & okEffects ? effect : DROPEFFECT_NONE;
}
