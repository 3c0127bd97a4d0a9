// Frames (frame.h): the MDI client on Qt's multiple-document area and its WM_MDI* messages, the frame
// with its active view and its bars, the multiple-document main frame that routes commands to the
// active document window first, and the document windows themselves.
#include "platform/ui/frames/frame.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include "platform/ui/bars/statusbar.h"
#include "platform/ui/clipboard/dragdrop.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/view.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/winapp.h"
#include "zkutil/zkutil.h"

namespace {

using ui_internal::unicodeOf;

// Ctrl+Tab and Ctrl+Shift+Tab are keys of the program (its own document cycling), not Qt's switch to
// the next subwindow: they pass the area by to the window that has the focus.
class SystemKeysMdiArea : public QMdiArea {
public:
    using QMdiArea::QMdiArea;
    std::function<void()> beforeShow;  // what the client does as the area is shown, before Qt

protected:
    void showEvent(QShowEvent* event) override {
        if (beforeShow) beforeShow();
        QMdiArea::showEvent(event);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
        }
        return QMdiArea::eventFilter(object, event);
    }
};

// Qt places a sub-window where it overlaps the others least, measuring its overlap with every other
// sub-window at each place it tries, the places being the edges of every other one: the documents
// opened before the frame is first shown cost their number squared as it is shown (a sixth of a
// start with a thousand files). The sub-windows mostly stand at a few places, each one counted once
// with the number of windows there, and the places are tried in Qt's order: the windows stand where
// Qt would have put them.
struct Occupied {
    std::map<std::array<int, 4>, long long> rects;  // left, top, right, bottom: the windows there
    void Add(const QRect& r) { ++rects[{r.left(), r.top(), r.right(), r.bottom()}]; }
};

long long OverlapOf(const QRect& place, const Occupied& occupied) {
    long long sum = 0;
    for (const auto& [r, count] : occupied.rects) {
        const QRect common = place.intersected(QRect(QPoint(r[0], r[1]), QPoint(r[2], r[3])));
        sum += count * common.width() * common.height();
    }
    return sum;
}

QPoint LeastOverlappingPlace(const QSize& size, const Occupied& occupied, const QRect& domain) {
    if (size.isEmpty() || !domain.isValid()) return {};
    std::vector<int> xs{domain.left(), domain.right() - size.width() + 1}, ys{domain.top()};
    if (domain.bottom() - size.height() + 1 >= 0) ys.push_back(domain.bottom() - size.height() + 1);
    for (const auto& entry : occupied.rects) {
        const std::array<int, 4>& r = entry.first;
        if (r[2] < r[0] || r[3] < r[1]) return {};  // an empty window: Qt gives up on the placement
        xs.push_back(r[2] + 1);
        ys.push_back(r[3] + 1);
    }
    for (std::vector<int>* list : {&xs, &ys}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // Inside the area first; if none fits, among those that show the most of themselves.
    std::vector<QRect> inside, outside;
    for (const int y : ys)
        for (const int x : xs) {
            const QRect place(QPoint(x, y), size);
            (domain.contains(place) ? inside : outside).push_back(place);
        }
    if (inside.empty()) {
        long long most = -1;
        for (const QRect& place : outside) {
            const QRect shown = domain.intersected(place);
            const long long area = static_cast<long long>(shown.width()) * shown.height();
            if (area > most) {
                most = area;
                inside.clear();
            }
            if (area == most) inside.push_back(place);
        }
    }
    long long least = -1;
    QPoint best;
    for (const QRect& place : inside)
        if (const long long overlap = OverlapOf(place, occupied); least == -1 || overlap < least) {
            least = overlap;
            best = place.topLeft();
        }
    return best;
}

// Every sub-window asks the program's style for its title bar's icons as it is made, and the style
// reads them from its images anew each time: a thousand documents opened at once read them four
// thousand times. The style of the program keeps those asked for without an option, which are the
// same for every window.
class KeptTitleBarIcons : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (option || which < SP_TitleBarMenuButton || which > SP_TitleBarContextHelpButton)
            return QProxyStyle::standardIcon(which, option, widget);
        QIcon& icon = m_kept[which];
        if (icon.isNull()) icon = QProxyStyle::standardIcon(which, option, widget);
        return icon;
    }

private:
    mutable std::unordered_map<int, QIcon> m_kept;
};

// A sub-window made under an activation hold has its title held back until the hold ends: every time
// Qt lays a sub-window out or shows it, it measures the title's text for each edge of the window, and
// measuring a text is shaping it (three quarters of a million instructions per document window).
// Without a title these cost nothing; the titles come once all are laid out. It stands in front of
// the sub-window's own watch of its document window's title.
class TitleHold : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowTitleChange; }
};

// Keeps each sub-window's place while it is in its normal state: Qt counts a maximised window where
// it stood before, and keeps that place to itself. Qt moves a window it maximises once the window is
// marked maximised, so the place kept is the one before.
class NormalPlaces : public QObject {
public:
    using QObject::QObject;
    std::unordered_map<const QObject*, QRect> places;
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::WindowStateChange) return false;
        const auto* widget = static_cast<QWidget*>(object);
        if (!(widget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) places[object] = widget->geometry();
        return false;
    }
};

std::string sjisOf(const QString& text) {
    std::string out;
    for (char32_t ch : text.toUcs4()) {
        const int code = ch < 0x10000 ? zk::unicodeToCp932(ch) : -1;
        if (code < 0) out += '?';
        else if (code < 0x100) out += static_cast<char>(code);
        else {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
    }
    return out;
}

}  // namespace

// ---- The MDI client -----------------------------------------------------------------------------------
// A child window of the main frame holding a Qt multiple-document area; each document window's widget
// sits in a sub-window of it.
class MDIClientWnd : public CWnd {
public:
    explicit MDIClientWnd(CMDIFrameWnd* frame) : m_pFrame(frame) {}

    QMdiArea* area() const { return m_area; }
    CMDIChildWnd* active() const { return m_pActive; }

    // Looked up, not searched for: each document window opened or activated asks, and a walk of every
    // sub-window each time made opening many documents cost their number squared.
    QMdiSubWindow* subOf(const CMDIChildWnd* child) const {
        const auto it = m_subs.find(child);
        return it == m_subs.end() ? nullptr : it->second;
    }

    std::vector<CMDIChildWnd*> children() const {
        std::vector<CMDIChildWnd*> out;
        if (!m_area) return out;
        for (QMdiSubWindow* sub : m_area->subWindowList(QMdiArea::CreationOrder))
            if (CMDIChildWnd* c = childOf(sub)) out.push_back(c);
        return out;
    }

    CMDIChildWnd* childOf(QMdiSubWindow* sub) const {
        const auto it = m_childOfSub.find(sub);
        return it == m_childOfSub.end() ? nullptr : it->second;
    }

    void Adopt(CMDIChildWnd* child) {
        // Qt raises a sub-window it adds above the others but under those that stay on top, which
        // it finds by walking every sub-window and searching its list for each one: opening a
        // thousand documents cost a thousand million steps. One that stays on top itself is raised
        // without the walk. None of ours stays on top: the hint goes again at once, quietly, as the
        // sub-window is a child widget and nothing of the window system's.
        constexpr Qt::WindowFlags kFlags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
        // Added while the area is hidden, Qt places it as the area is shown, measured against all
        // the others again: it is placed there first, as Qt would (PlaceUnplaced). While the area is
        // shown Qt places it at once, against each other window; a walk of them all here to spare
        // Qt's measuring took fewer instructions but, touching every window twice more, more time.
        // Under a hold the windows added are placed as it ends instead (PlaceHeld), against the
        // places of those from before it, taken once as it begins.
        const bool shown = m_area->isVisible();
        if (shown && m_holds > 0 && !m_holdPlaces) m_holdPlaces.emplace(OccupiedNow());
        QMdiSubWindow* sub = m_area->addSubWindow(child->GetWidget(), kFlags | Qt::WindowStaysOnTopHint);
        if (!shown) m_unplaced.emplace_back(sub);
        else if (m_holdPlaces && *m_holdPlaces) {
            m_heldPlaces.push_back({sub, sub->size()});
            sub->setAttribute(Qt::WA_Moved, false);
        }
        sub->installEventFilter(&m_normalPlaces);
        sub->overrideWindowFlags(sub->windowFlags() & ~Qt::WindowStaysOnTopHint);
        for (QAction* action : sub->systemMenu() ? sub->systemMenu()->actions() : QList<QAction*>())
            if (action->isCheckable()) {
                const QSignalBlocker quiet(action);
                action->setChecked(false);
            }
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        const QSize size = m_area->size();
        sub->resize(std::max(200, size.width() * 3 / 4), std::max(150, size.height() * 3 / 4));
        m_subs.emplace(child, sub);
        m_childOfSub.emplace(sub, child);
        // Qt activates a sub-window as it shows, unless it is disabled, and each activation goes
        // through every other sub-window: under a hold it stays disabled until the hold ends.
        if (m_holds > 0) {
            sub->setEnabled(false);
            m_disabled.emplace_back(sub);
            child->GetWidget()->installEventFilter(&m_titleHold);
            m_titlesHeld.insert(sub);
            if (!sub->windowTitle().isEmpty()) sub->setWindowTitle(QString());
        }
    }

    // The child's window goes: its sub-window with it, and another child takes over activation.
    void Release(CMDIChildWnd* child) {
        QMdiSubWindow* sub = subOf(child);
        m_subs.erase(child);
        m_childOfSub.erase(sub);
        m_titlesHeld.erase(sub);
        m_normalPlaces.places.erase(sub);
        if (m_pHeld == child) m_pHeld = nullptr;
        if (sub) {
            // Without its title first: taking the widget out lays the sub-window out again, which
            // measures the title for each of its edges (a close of every window made that count).
            sub->setWindowTitle(QString());
            // Out of the sub-window into this window's widget, which lies in the same window: a
            // widget that leaves its window has Qt walk the window's whole focus chain (every widget
            // of every document) for those of its own, and a close of every window made that count.
            // Taken out, it is hidden as before; the sub-window then finds it gone and lets it be.
            if (QWidget* widget = sub->widget(); widget && GetWidget()) widget->setParent(GetWidget());
            sub->setWidget(nullptr);
            sub->hide();
            sub->deleteLater();
        }
        if (m_pActive == child) {
            m_pActive = nullptr;
            std::vector<CMDIChildWnd*> rest = children();
            rest.erase(std::remove(rest.begin(), rest.end(), child), rest.end());
            // No window stays active under a hold either: the frame must not name one that is gone.
            ActivateNow(rest.empty() ? nullptr : rest.back(), child);
        }
    }

    // Makes the child the active one, or, under a hold, the one to activate when the hold ends.
    void Activate(CMDIChildWnd* child) {
        if (m_holds > 0) {
            if (child) m_pHeld = child;
            return;
        }
        ActivateNow(child);
    }

    void Hold() { ++m_holds; }
    bool TitleHeld(const CMDIChildWnd* child) const { return m_titlesHeld.count(subOf(child)) != 0; }
    void EndHold() {
        if (m_holds == 0 || --m_holds > 0) return;
        CMDIChildWnd* child = m_pHeld;
        m_pHeld = nullptr;
        const bool maximize = m_maximizeHeld;
        m_maximizeHeld = false;
        std::vector<QPointer<QMdiSubWindow>> disabled;
        disabled.swap(m_disabled);
        m_titlesHeld.clear();
        PlaceHeld();
        // What Qt has left to lay out is laid out while the titles are still held back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const QPointer<QMdiSubWindow>& sub : disabled)
            if (sub) sub->setEnabled(true);
        for (const QPointer<QMdiSubWindow>& sub : disabled)
            if (QWidget* widget = sub ? sub->widget() : nullptr) {
                widget->removeEventFilter(&m_titleHold);
                sub->setWindowTitle(widget->windowTitle());
            }
        if (!child) return;
        // Qt may have activated other sub-windows meanwhile (each one shown): it shows this one again.
        if (child == m_pActive)
            if (QMdiSubWindow* sub = subOf(child); sub && m_area->activeSubWindow() != sub) {
                m_activating = true;
                m_area->setActiveSubWindow(sub);
                m_activating = false;
            }
        ActivateNow(child);
        // A window opened maximised under the hold: the one activated in the end shows so, as it
        // would have after the windows had been activated one by one.
        if (QMdiSubWindow* sub = maximize ? subOf(child) : nullptr; sub && !sub->isMaximized()) sub->showMaximized();
    }

    // Makes the child the active one; tells the child losing activation and the one gaining it.
    void ActivateNow(CMDIChildWnd* child, CMDIChildWnd* gone = nullptr) {
        if (child == m_pActive && child) return;
        CMDIChildWnd* old = m_pActive;
        m_pActive = child;
        if (QMdiSubWindow* sub = subOf(child); sub && m_area->activeSubWindow() != sub) {
            m_activating = true;
            m_area->setActiveSubWindow(sub);
            m_activating = false;
        }
        const HWND oldHwnd = old ? old->m_hWnd : nullptr, newHwnd = child ? child->m_hWnd : nullptr;
        if (old && old != gone)
            ::SendMessage(oldHwnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(oldHwnd), reinterpret_cast<LPARAM>(newHwnd));
        if (child && CWnd::FromHandle(newHwnd) == child)
            ::SendMessage(newHwnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(oldHwnd), reinterpret_cast<LPARAM>(newHwnd));
        m_pFrame->ChildActivated(m_pActive);
    }

    // Where the sub-windows Qt counts in its placement stand; none when one of them stands where
    // only Qt knows (a maximised one whose place before is not known), or the area runs right to left.
    std::optional<Occupied> OccupiedNow() const {
        if (m_area->layoutDirection() != Qt::LeftToRight) return std::nullopt;
        Occupied occupied;
        for (const auto& [child, sub] : m_subs) {
            if (!sub->isVisibleTo(m_area) || !sub->testAttribute(Qt::WA_Moved)) continue;
            if (!sub->isMaximized()) {
                occupied.Add(sub->geometry());
                continue;
            }
            const auto it = m_normalPlaces.places.find(sub);
            if (it == m_normalPlaces.places.end()) return std::nullopt;
            occupied.Add(it->second);
        }
        return occupied;
    }

    // As the area is shown, Qt places the sub-windows added while it was hidden, one after another,
    // each measured against those placed before: they are placed so here, and Qt finds them placed.
    void PlaceUnplaced() {
        std::vector<QPointer<QMdiSubWindow>> unplaced;
        unplaced.swap(m_unplaced);
        std::optional<Occupied> occupied = unplaced.empty() ? std::nullopt : OccupiedNow();
        if (!occupied) return;
        for (const QPointer<QMdiSubWindow>& sub : unplaced) {
            if (!sub || sub->testAttribute(Qt::WA_Moved) || sub->isMinimized() || sub->isMaximized()) continue;
            if (!sub->testAttribute(Qt::WA_Resized)) return;  // Qt sizes it first: it places the rest
            const QRect place(LeastOverlappingPlace(sub->size(), *occupied, m_area->rect()), sub->size());
            sub->setGeometry(place);
            if (sub->isVisibleTo(m_area)) occupied->Add(place);
        }
    }

    // Added while the area is shown, Qt places a sub-window at once, measured against every other
    // one at each place it tries: a thousand documents handed over at once cost their number cubed
    // in measuring. Under a hold each one added is left unmarked as placed, so that Qt measures the
    // next against the windows from before the hold alone, and the held ones are placed here, one
    // after another, each against those before it and at the size Qt placed it with, as Qt would.
    void PlaceHeld() {
        std::optional<std::optional<Occupied>> atStart;
        atStart.swap(m_holdPlaces);
        std::vector<HeldPlace> held;
        held.swap(m_heldPlaces);
        if (!atStart || !*atStart) return;
        Occupied& occupied = **atStart;
        for (const HeldPlace& place : held) {
            QMdiSubWindow* sub = place.sub;
            if (!sub) continue;
            // Moved meanwhile by other means: it stays there, marked as placed again.
            if (!sub->testAttribute(Qt::WA_Moved))
                sub->setGeometry(QRect(LeastOverlappingPlace(place.size, occupied, m_area->rect()), sub->size()));
            if (sub->isVisibleTo(m_area)) occupied.Add(sub->geometry());
        }
    }

    CMDIChildWnd* childOfHandle(WPARAM wParam) const {
        auto* c = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        return m_subs.count(c) ? c : nullptr;
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_MDIACTIVATE:
            if (CMDIChildWnd* c = childOfHandle(wParam)) Activate(c);
            return 0;
        case WM_MDINEXT: {
            // In the order the windows were opened, wrapping round; from the given child or the active one.
            std::vector<CMDIChildWnd*> list = children();
            if (list.empty()) return 0;
            CMDIChildWnd* from = wParam ? childOfHandle(wParam) : m_pActive;
            auto it = std::find(list.begin(), list.end(), from);
            size_t i = it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
            const size_t n = list.size();
            i = lParam ? (i + n - 1) % n : (i + 1) % n;
            Activate(list[i]);
            return 0;
        }
        case WM_MDIGETACTIVE:
            if (lParam) {
                QMdiSubWindow* sub = subOf(m_pActive);
                *reinterpret_cast<BOOL*>(lParam) = sub && sub->isMaximized() ? TRUE : FALSE;
            }
            return reinterpret_cast<LRESULT>(m_pActive ? m_pActive->m_hWnd : nullptr);
        case WM_MDIRESTORE:
            if (QMdiSubWindow* sub = subOf(childOfHandle(wParam))) sub->showNormal();
            return 0;
        case WM_MDIMAXIMIZE:
            // Under a hold only the window activated at its end is maximised: each maximised window
            // would restore the one before it.
            if (QMdiSubWindow* sub = subOf(childOfHandle(wParam)); sub && m_holds > 0) m_maximizeHeld = true;
            else if (sub) sub->showMaximized();
            return 0;
        case WM_MDIDESTROY:
            if (CMDIChildWnd* c = childOfHandle(wParam)) c->DestroyWindow();
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
        }
    }

protected:
    int OnCreate(CREATESTRUCT*) override {
        if (!dynamic_cast<KeptTitleBarIcons*>(QApplication::style()))
            QApplication::setStyle(new KeptTitleBarIcons(QApplication::style()->name()));
        auto* area = new SystemKeysMdiArea(GetWidget());
        area->beforeShow = [this] { PlaceUnplaced(); };
        m_area = area;
        m_area->setGeometry(0, 0, GetWidget()->width(), GetWidget()->height());
        m_area->show();
        QObject::connect(m_area, &QMdiArea::subWindowActivated, m_area, [this](QMdiSubWindow* sub) {
            // The user's click on a document window. Qt also reports no active window while the
            // frame itself is inactive: the document window stays the active one.
            if (m_activating || !sub) return;
            if (CMDIChildWnd* c = childOf(sub)) Activate(c);
        });
        return 0;
    }
    void OnSize(UINT, int cx, int cy) override {
        if (m_area) m_area->setGeometry(0, 0, cx, cy);
    }
    void OnDestroy() override {
        // The document windows sit inside the area's sub-windows, not directly in this window: they
        // are destroyed here, before their widgets would go with the area.
        for (CMDIChildWnd* c : children()) c->DestroyWindow();
        m_pActive = nullptr;
        // The area may outlive this object (deleted later, when the window goes inside an event), and
        // still report activations while its sub-windows are deleted.
        if (m_area) QObject::disconnect(m_area, &QMdiArea::subWindowActivated, nullptr, nullptr);
        if (auto* area = dynamic_cast<SystemKeysMdiArea*>(m_area)) area->beforeShow = nullptr;
    }
    void PostNcDestroy() override { delete this; }

private:
    CMDIFrameWnd* m_pFrame;
    QMdiArea* m_area = nullptr;  // owned by the widget
    CMDIChildWnd* m_pActive = nullptr;
    std::unordered_map<const CMDIChildWnd*, QMdiSubWindow*> m_subs;        // each child's sub-window
    std::unordered_map<const QMdiSubWindow*, CMDIChildWnd*> m_childOfSub;  // and back
    bool m_activating = false;
    int m_holds = 0;                  // activation holds that live
    CMDIChildWnd* m_pHeld = nullptr;  // the last child asked for under them
    bool m_maximizeHeld = false;      // a child was to be maximised under them
    std::vector<QPointer<QMdiSubWindow>> m_disabled;  // the sub-windows made under them
    TitleHold m_titleHold;                            // holds back the titles of those
    std::unordered_set<const QMdiSubWindow*> m_titlesHeld;
    NormalPlaces m_normalPlaces;                       // where the sub-windows stood before maximised
    std::vector<QPointer<QMdiSubWindow>> m_unplaced;  // added while the area was hidden
    // Under a hold while the area is shown: where the windows from before it stand (none known, as
    // OccupiedNow: Qt places each one itself), and the windows added, with the size Qt placed them at.
    std::optional<std::optional<Occupied>> m_holdPlaces;
    struct HeldPlace {
        QPointer<QMdiSubWindow> sub;
        QSize size;
    };
    std::vector<HeldPlace> m_heldPlaces;
};

namespace {

MDIClientWnd* clientOf(const CMDIFrameWnd* frame) {
    return frame ? dynamic_cast<MDIClientWnd*>(CWnd::FromHandle(frame->m_hWndMDIClient)) : nullptr;
}

}  // namespace

// ---- CFrameWnd ----------------------------------------------------------------------------------------

// A new frame shows the idle prompt once the program is first idle.
CFrameWnd::CFrameWnd() : m_nIDTracking(AFX_IDS_IDLEMESSAGE) {}
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT, DWORD style, CWnd* parent, CCreateContext* context) {
    if (context) m_pDocTemplate = context->m_pNewDocTemplate;
    m_pCreatingContext = context;
    const RECT rect{0, 0, 640, 480};
    // The frame's own bars are not scroll bars: its panes have those.
    const BOOL ok = CreateEx(style & ~(WS_VSCROLL | WS_HSCROLL), m_strTitle.c_str(), rect, parent, context);
    m_pCreatingContext = nullptr;
    return ok;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    // A click on the main frame itself (its menu bar, its edges, the space between its bars) leaves the
    // keyboard where it is, as a frame never takes the focus from a click. A document window given the
    // focus passes it to its view (WM_SETFOCUS below).
    if (QWidget* w = GetWidget(); w && !IsDocumentWindow()) w->setFocusPolicy(Qt::NoFocus);
    // Bars made in the frame from here on (by a derived OnCreate) join its dock site. A document
    // window's bars would be the main frame's: it has none of its own.
    if (!IsDocumentWindow()) {
        m_pDockSite = std::make_unique<CDockSite>();
        if (!m_pDockSite->Attach(this)) return -1;
    }
    if (!OnCreateClient(cs, context)) return -1;
    SetPane(m_pPane);  // the view CreateView made, or the client OnCreateClient set
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
    if (context && context->m_newView) return CreateView(context) != nullptr;
    return TRUE;
}

CView* CFrameWnd::CreateView(CCreateContext* context, UINT id, CWnd* parent) {
    if (!context || !context->m_newView) return nullptr;
    CView* view = context->m_newView();
    if (!view) return nullptr;
    if (context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
    if (!parent) parent = this;
    RECT rc{0, 0, 0, 0};
    parent->GetClientRect(&rc);
    if (!view->CreateEx(WS_CHILD | WS_VISIBLE, "", rc, parent, context)) {
        // A view whose window never came was not deleted by it.
        if (!view->GetSafeHwnd()) delete view;
        return nullptr;
    }
    view->ShowWindow(SW_SHOW);
    if (parent == this && id == AFX_IDW_PANE_FIRST) SetPane(view);
    return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
    std::vector<CView*> views;
    if (doc) {
        for (CViewObserver* o : doc->GetViews())
            if (auto* v = dynamic_cast<CView*>(o); v && v->GetParentFrame() == this) views.push_back(v);
    }
    if (!m_pViewActive && !views.empty()) SetActiveView(views.front(), FALSE);
    for (CView* v : views) {
        if (v->m_bInitialUpdateSent) continue;
        v->m_bInitialUpdateSent = true;
        v->OnInitialUpdate();
    }
    if (doc) CDocTemplate::UpdateFrameCounts(doc);
    else OnUpdateFrameTitle(TRUE);
    if (makeVisible) ActivateFrame(SW_SHOW);
}

void CFrameWnd::ActivateFrame(int cmdShow) {
    ShowWindow(cmdShow);
    if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_pViewActive;
    if (view == old) return;
    m_pViewActive = view;
    if (!notify) return;
    if (old && CWnd::FromHandle(old->GetSafeHwnd()) == old) old->OnActivateView(FALSE, view, old);
    if (view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CDocument* doc = GetActiveDocument();
    std::string text = m_strTitle;
    if (addToTitle && doc) {
        text = doc->GetTitle();
        if (m_nWindow > 0) text += ":" + std::to_string(m_nWindow);
    }
    SetWindowText(text.c_str());
}

void CFrameWnd::SetWindowText(const char* text) {
    if (QWidget* w = GetWidget()) w->setWindowTitle(unicodeOf(text ? text : ""));
}

std::string CFrameWnd::GetWindowText() const {
    QWidget* w = GetWidget();
    return w ? sjisOf(w->windowTitle()) : std::string();
}

void CFrameWnd::RecalcLayout(BOOL) {
    if (!m_hWnd) return;
    // The dock site places the bars and the pane between them itself.
    if (m_pDockSite) {
        m_pDockSite->RecalcLayout();
        return;
    }
    RECT rc;
    GetClientRect(&rc);
    rc.top = std::min<LONG>(rc.bottom, rc.top + GetMenuBarHeight(this));
    RepositionBars(&rc);
    if (m_pPane && m_pPane->GetSafeHwnd())
        m_pPane->MoveWindow(rc.left, rc.top, std::max<LONG>(0, rc.right - rc.left), std::max<LONG>(0, rc.bottom - rc.top));
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CFrameWnd::SetPane(CWnd* pane) {
    m_pPane = pane;
    if (m_pDockSite && pane && pane->GetWidget()) m_pDockSite->SetClientWidget(pane->GetWidget());
}

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
    if (m_pDockSite) m_pDockSite->EnableDocking(dwDockStyle);
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, const RECT* lpRect) {
    if (m_pDockSite) m_pDockSite->DockControlBar(pBar, nDockBarID, lpRect);
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, POINT point, DWORD dwStyle) {
    if (m_pDockSite) m_pDockSite->FloatControlBar(pBar, point, dwStyle);
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay) {
    if (m_pDockSite) m_pDockSite->ShowControlBar(pBar, bShow, bDelay);
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const {
    return m_pDockSite ? m_pDockSite->GetControlBar(nID) : nullptr;
}

BOOL CFrameWnd::SaveBarState(const char* lpszProfileName) const {
    return m_pDockSite ? m_pDockSite->SaveBarState(lpszProfileName) : FALSE;
}

void CFrameWnd::LoadBarState(const char* lpszProfileName) {
    if (m_pDockSite) m_pDockSite->LoadBarState(lpszProfileName);
}

CWnd* CFrameWnd::GetMessageBar() const { return GetControlBar(AFX_IDW_STATUS_BAR); }

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETMESSAGESTRING:
        return OnSetMessageString(wParam, lParam);
    case WM_IDLEUPDATECMDUI:
        OnIdleUpdateCmdUI(static_cast<BOOL>(wParam));
        return 0;
    case WM_SETFOCUS: {
        const HWND self = m_hWnd;
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // A frame passes the keyboard on to its active view (a multiple-document frame to the active
        // document window's), so that typing after a menu, a bar or a dialog goes to the text.
        if (!::IsWindow(self)) return result;
        CFrameWnd* frame = GetActiveFrame();
        CView* view = frame ? frame->GetActiveView() : nullptr;
        if (view && view->GetSafeHwnd() && view->GetWidget() && view->GetWidget()->isVisible() && CWnd::GetFocus() == this)
            view->SetFocus();
        return result;
    }
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    const UINT last = m_nIDLastMessage;
    if (CWnd* bar = GetMessageBar()) AfxShowMessageString(bar, wParam, lParam);
    m_nIDLastMessage = m_nIDTracking = static_cast<UINT>(wParam);
    return last;
}

void CFrameWnd::OnIdleUpdateCmdUI(BOOL bDisableIfNoHndler) {
    // Sent, not called: a frame's own window procedure may show something else for the prompt.
    if (m_nIDTracking != m_nIDLastMessage) SendMessage(WM_SETMESSAGESTRING, m_nIDTracking, 0);
    if (m_pDockSite) m_pDockSite->UpdateBarsCmdUI(bDisableIfNoHndler);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // A document window leaves the application to the main frame, which comes after it.
    if (IsDocumentWindow()) return FALSE;
    // The bar commands: a command numbered as a bar of the frame (the toolbar 59392, the status bar
    // 59393) shows or hides it, checked while it shows.
    if ((nID == AFX_IDW_TOOLBAR || nID == AFX_IDW_STATUS_BAR) && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        if (CControlBar* bar = GetControlBar(nID)) {
            if (pHandlerInfo) return TRUE;
            if (nCode == CN_UPDATE_COMMAND_UI) {
                auto* cmdUI = static_cast<CCmdUI*>(pExtra);
                cmdUI->Enable(TRUE);
                cmdUI->SetCheck(bar->IsVisible() ? 1 : 0);
            } else {
                ShowControlBar(bar, bar->IsVisible() ? FALSE : TRUE, FALSE);
            }
            return TRUE;
        }
    }
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnClose() {
    // A window of a document that an operation further up is working on (this runs in its box's
    // loop; a window being opened has no active view yet): later.
    for (CDocument* busy : CDocument::DocumentsInUse()) {
        const std::vector<CFrameWnd*> frames = CDocTemplate::FramesOf(busy);
        if (std::find(frames.begin(), frames.end(), this) != frames.end() && busy->DeferCloseWhileInUse(m_hWnd)) return;
    }
    CDocument* doc = GetActiveDocument();
    if (IsDocumentWindow() && doc && CDocTemplate::FramesOf(doc).size() <= 1) {
        // The last window of the document: closing it closes the document, after asking to save.
        if (CDocTemplate* tmpl = CDocTemplate::FromDocument(doc)) {
            tmpl->CloseDocument(doc);
            return;
        }
        if (!doc->SaveModified()) return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    if (m_pViewActive) SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
    // The bars and the pane sit in the dock site, not directly in the frame: they go here, after
    // the frame's WM_DESTROY while its window still stands, as its own children would.
    if (m_pDockSite) m_pDockSite->DestroyWindows();
}

void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnDropFiles(HDROP drop) {
    // The names are taken whole, however long, and the list is let go before any document opens: an
    // open may close this frame.
    std::vector<std::string> paths(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0));
    for (UINT i = 0; i < paths.size(); ++i) {
        paths[i].resize(DragQueryFile(drop, i, nullptr, 0));
        DragQueryFile(drop, i, paths[i].data(), static_cast<UINT>(paths[i].size() + 1));
    }
    DragFinish(drop);
    SetForegroundWindow();
    CWinApp* app = AfxGetApp();
    for (const std::string& path : paths)
        if (app) app->OpenDocumentFile(path.c_str());
}

// ---- CMDIFrameWnd -------------------------------------------------------------------------------------

BOOL CMDIFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext*) {
    auto* client = new MDIClientWnd(this);
    RECT rc;
    GetClientRect(&rc);
    if (!client->CreateEx(WS_CHILD | WS_VISIBLE, "", rc, this)) {
        if (!client->GetSafeHwnd()) delete client;
        return FALSE;
    }
    client->ShowWindow(SW_SHOW);
    m_hWndMDIClient = client->m_hWnd;
    m_pPane = client;
    return TRUE;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
    const LRESULT h = ::SendMessage(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized));
    return dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(reinterpret_cast<HWND>(h)));
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
    if (child) ::SendMessage(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}

void CMDIFrameWnd::MDIMaximize(CWnd* child) {
    if (child) ::SendMessage(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}

void CMDIFrameWnd::MDIRestore(CWnd* child) {
    if (child) ::SendMessage(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd), 0);
}

CMDIFrameWnd::CActivationHold::CActivationHold(CMDIFrameWnd* frame) {
    if (MDIClientWnd* client = clientOf(frame)) {
        m_hWndClient = client->m_hWnd;
        client->Hold();
    }
}

CMDIFrameWnd::CActivationHold::~CActivationHold() {
    // The frame may have gone meanwhile, and its client with it.
    if (auto* client = dynamic_cast<MDIClientWnd*>(CWnd::FromHandle(m_hWndClient))) client->EndHold();
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    const bool listed = nID >= AFX_IDM_FIRST_MDICHILD && nID < AFX_IDM_FIRST_MDICHILD + kMaxListedChildren;
    const bool window = (nID >= ID_WINDOW_NEW && nID <= ID_WINDOW_TILE_VERT) || nID == kMoreWindowsId;
    if ((!listed && !window) || (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI)) return FALSE;
    MDIClientWnd* client = clientOf(this);
    if (!client) return FALSE;
    const std::vector<CMDIChildWnd*> children = client->children();
    CMDIChildWnd* active = MDIGetActive();
    if (nCode == CN_UPDATE_COMMAND_UI) {
        if (pHandlerInfo) return TRUE;
        auto* cmdUI = static_cast<CCmdUI*>(pExtra);
        if (listed) cmdUI->Enable(nID - AFX_IDM_FIRST_MDICHILD < children.size());
        else if (nID == ID_WINDOW_NEW) cmdUI->Enable(active && active->GetActiveDocument() && active->GetDocTemplate());
        else cmdUI->Enable(!children.empty());
        return TRUE;
    }
    if (pHandlerInfo) return TRUE;
    if (listed) {
        const std::size_t i = nID - AFX_IDM_FIRST_MDICHILD;
        if (i < children.size()) {
            CMDIChildWnd* child = children[i];
            if (QMdiSubWindow* sub = client->subOf(child); sub && sub->isMinimized()) sub->showNormal();
            MDIActivate(child);
            if (CView* view = child->GetActiveView()) view->SetFocus();
        }
        return TRUE;
    }
    QMdiArea* area = client->area();
    // The windows an arrangement places: those not minimised.
    std::vector<QMdiSubWindow*> shown;
    for (CMDIChildWnd* c : children)
        if (QMdiSubWindow* sub = client->subOf(c); sub && !sub->isMinimized() && sub->isVisible()) shown.push_back(sub);
    switch (nID) {
    case ID_WINDOW_NEW: {
        CDocument* doc = active ? active->GetActiveDocument() : nullptr;
        CDocTemplate* tmpl = active ? active->GetDocTemplate() : nullptr;
        if (!doc || !tmpl) return TRUE;
        CFrameWnd* frame = tmpl->CreateNewFrame(doc, active);
        if (!frame) return TRUE;
        tmpl->InitialUpdateFrame(frame, doc, TRUE);
        if (CView* view = frame->GetActiveView()) view->SetFocus();
        return TRUE;
    }
    case kMoreWindowsId:
        OnMoreWindows();
        return TRUE;
    case ID_WINDOW_CASCADE: {
        // Each window one title bar below and right of the one before, the active one in front, all
        // of one size: the area less the steps, so that each shows its text. Past as many steps as
        // leave a window half the area, the steps begin again at the top left.
        if (shown.empty()) return TRUE;
        if (QMdiSubWindow* front = client->subOf(active); front && !front->isMinimized()) {
            shown.erase(std::remove(shown.begin(), shown.end(), front), shown.end());
            shown.push_back(front);
        }
        QStyleOptionTitleBar title;
        title.initFrom(shown.front());
        QStyle* style = shown.front()->style();
        const int step = std::max(1, style->pixelMetric(QStyle::PM_TitleBarHeight, &title, shown.front()) +
                                         style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, shown.front()));
        const QRect room = area->viewport()->rect();
        const int n = static_cast<int>(shown.size());
        const int round = std::clamp(std::min(room.width(), room.height()) / 2 / step + 1, 1, n);
        const QSize size(std::max(1, room.width() - (round - 1) * step), std::max(1, room.height() - (round - 1) * step));
        for (int i = 0; i < n; ++i) {
            QMdiSubWindow* sub = shown[static_cast<std::size_t>(i)];
            if (sub->isMaximized()) sub->showNormal();
            const int at = (i % round) * step;
            sub->setGeometry(QRect(room.topLeft() + QPoint(at, at), size));
            sub->raise();
        }
        return TRUE;
    }
    case ID_WINDOW_TILE_HORZ:
    case ID_WINDOW_TILE_VERT: {
        // Every window that is not minimised gets an equal share of the area: one above the other
        // (horizontal tiling), or side by side.
        if (shown.empty()) return TRUE;
        const QRect room = area->viewport()->rect();
        const int n = static_cast<int>(shown.size());
        for (int i = 0; i < n; ++i) {
            QMdiSubWindow* sub = shown[static_cast<std::size_t>(i)];
            if (sub->isMaximized()) sub->showNormal();
            QRect r;
            if (nID == ID_WINDOW_TILE_HORZ) {
                const int top = room.height() * i / n, bottom = room.height() * (i + 1) / n;
                r = QRect(room.left(), room.top() + top, room.width(), bottom - top);
            } else {
                const int left = room.width() * i / n, right = room.width() * (i + 1) / n;
                r = QRect(room.left() + left, room.top(), right - left, room.height());
            }
            sub->setGeometry(r);
        }
        return TRUE;
    }
    case ID_WINDOW_ARRANGE: {
        // The minimised windows in a row along the bottom of the area.
        int x = 0;
        const QRect room = area->viewport()->rect();
        for (CMDIChildWnd* c : children) {
            QMdiSubWindow* sub = client->subOf(c);
            if (!sub || !sub->isMinimized()) continue;
            const QSize size = sub->size();
            if (x > 0 && x + size.width() > room.width()) x = 0;
            sub->move(x, room.bottom() + 1 - size.height());
            x += size.width();
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::MDIChildren() const {
    MDIClientWnd* client = clientOf(this);
    return client ? client->children() : std::vector<CMDIChildWnd*>{};
}

void CMDIFrameWnd::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
    CFrameWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
    if (bSysMenu || !pPopupMenu) return;
    // The Window menu is the popup that holds one of the window commands.
    bool windowMenu = false;
    const int count = pPopupMenu->GetMenuItemCount();
    for (int i = 0; i < count && !windowMenu; ++i) {
        const UINT id = pPopupMenu->GetMenuItemID(i);
        windowMenu = id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT;
    }
    if (!windowMenu) return;
    // The list of the last time goes, with the separator before it: it is always at the foot.
    for (int i = 0; i < pPopupMenu->GetMenuItemCount(); ++i) {
        const UINT id = pPopupMenu->GetMenuItemID(i);
        if (id < AFX_IDM_FIRST_MDICHILD || id >= AFX_IDM_FIRST_MDICHILD + kMaxListedChildren) continue;
        const int from = i > 0 && pPopupMenu->GetMenuItemID(i - 1) == 0 ? i - 1 : i;
        while (pPopupMenu->GetMenuItemCount() > from) pPopupMenu->DeleteMenu(static_cast<UINT>(from), MF_BYPOSITION);
        break;
    }
    const std::vector<CMDIChildWnd*> children = MDIChildren();
    if (children.empty()) return;
    CMDIChildWnd* active = MDIGetActive();
    pPopupMenu->AppendMenu(MF_SEPARATOR);
    for (std::size_t i = 0; i < children.size() && i < kMaxListedChildren; ++i) {
        std::string text = "&" + std::to_string(i + 1) + " ";
        for (char c : children[i]->GetWindowText()) {
            text += c;
            if (c == '&') text += '&';  // a title's own "&" is no access key
        }
        const UINT id = AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(i);
        pPopupMenu->AppendMenu(MF_STRING | (children[i] == active ? MF_CHECKED : MF_UNCHECKED), id, text.c_str());
    }
    // The windows past the ninth are reached through the list of all of them.
    if (children.size() > kMaxListedChildren)
        pPopupMenu->AppendMenu(MF_STRING, kMoreWindowsId,
                               "\x82\xbb\x82\xcc\x91\xbc\x82\xcc\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45(&M)..."
                               /* その他のウィンドウ(&M)... */);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CMDIChildWnd* child = MDIGetActive();
    std::string text = m_strTitle;
    if (addToTitle && child && child->GetActiveDocument()) text += " - " + child->GetWindowText();
    SetWindowText(text.c_str());
}

void CMDIFrameWnd::ChildActivated(CMDIChildWnd* child) {
    m_pActiveChild = child;
    CDocTemplate* tmpl = child ? child->GetDocTemplate() : nullptr;
    CMenu* menu = tmpl && tmpl->GetSharedMenu() ? tmpl->GetSharedMenu() : m_pMenuDefault;
    if (menu && menu != GetMenu()) SetMenu(menu);
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::SetDefaultMenu(CMenu* menu) {
    m_pMenuDefault = menu;
    if (!MDIGetActive() && menu) SetMenu(menu);
}

void CMDIFrameWnd::OnClose() {
    // Asked in the loop of a box or a prompt about a document: the close comes again once no operation
    // on a document is under way any more.
    if (CDocument::DeferCloseWhileAnyInUse(m_hWnd)) return;
    // Every document is asked first; a refusal keeps the frame and all documents.
    std::vector<CDocTemplate*> seen;
    if (MDIClientWnd* client = clientOf(this)) {
        for (CMDIChildWnd* child : client->children()) {
            CDocTemplate* tmpl = CDocTemplate::FromDocument(child->GetActiveDocument());
            if (tmpl && std::find(seen.begin(), seen.end(), tmpl) == seen.end()) seen.push_back(tmpl);
        }
    }
    for (CDocTemplate* tmpl : seen)
        if (!tmpl->SaveAllModified()) return;
    for (CDocTemplate* tmpl : seen) tmpl->CloseAllDocuments();
    DestroyWindow();
}

// ---- CMDIChildWnd -------------------------------------------------------------------------------------

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    if (!parent && AfxGetApp()) parent = AfxGetApp()->m_pMainWnd;
    m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(parent);
    MDIClientWnd* client = clientOf(m_pMDIFrame);
    if (!client) return FALSE;
    if (!CFrameWnd::LoadFrame(resourceId, style, client, context)) return FALSE;
    client->Adopt(this);
    if (style & WS_MAXIMIZE) MDIMaximize();
    return TRUE;
}

void CMDIChildWnd::ActivateFrame(int cmdShow) {
    ShowWindow(SW_SHOW);
    if (MDIClientWnd* client = clientOf(m_pMDIFrame))
        if (QMdiSubWindow* sub = client->subOf(this); sub && cmdShow != SW_HIDE) sub->show();
    // Activation tells the active view.
    if (m_bActive) {
        if (m_pViewActive) m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
    } else {
        MDIActivate();
    }
}

void CMDIChildWnd::MDIActivate() {
    if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}
void CMDIChildWnd::MDIMaximize() {
    if (m_pMDIFrame) m_pMDIFrame->MDIMaximize(this);
}
void CMDIChildWnd::MDIRestore() {
    if (m_pMDIFrame) m_pMDIFrame->MDIRestore(this);
}
void CMDIChildWnd::MDIDestroy() {
    if (m_pMDIFrame) ::SendMessage(m_pMDIFrame->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CFrameWnd::OnUpdateFrameTitle(addToTitle);
    if (QWidget* w = GetWidget()) {
        MDIClientWnd* client = clientOf(m_pMDIFrame);
        if (QMdiSubWindow* sub = client && !client->TitleHeld(this) ? client->subOf(this) : nullptr)
            sub->setWindowTitle(w->windowTitle());
    }
    if (m_bActive && m_pMDIFrame) m_pMDIFrame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::SetActiveView(CView* view, BOOL notify) {
    CFrameWnd::SetActiveView(view, notify);
    if (view && !m_bActive) MDIActivate();
}

CWnd* CMDIChildWnd::GetMessageBar() const { return m_pMDIFrame ? m_pMDIFrame->GetMessageBar() : nullptr; }

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A document window's messages are the main frame's, which tracks what its status bar shows.
    if (message == WM_SETMESSAGESTRING && m_pMDIFrame)
        return m_pMDIFrame->SendMessage(message, wParam, lParam);
    if (message == WM_MDIACTIVATE) {
        OnMDIActivate(reinterpret_cast<HWND>(lParam) == m_hWnd, CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                      CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd*, CWnd*) {
    m_bActive = activate != FALSE;
    if (m_pViewActive) m_pViewActive->OnActivateView(activate, m_pViewActive, m_pViewActive);
}

void CMDIChildWnd::OnDestroy() {
    CFrameWnd::OnDestroy();
    if (MDIClientWnd* client = clientOf(m_pMDIFrame)) client->Release(this);
    m_bActive = false;
}
