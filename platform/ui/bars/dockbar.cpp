// Control bars and the frame's dock bars (dockbar.h): the dock area of Qt's main window, the bar as a
// docked or floating widget with its size asked of CalcFixedLayout and CalcDynamicLayout, the dock
// sites, and the bars' placement kept in the registry.
#include "platform/ui/bars/dockbar.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QProxyStyle>

#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/window/ui_internal.h"

namespace {

// The main window's separators beside its docks drawn and taken as nothing: a bar that may be sized
// has its own sizing edge, as the class library's control bars do, and a second handle beside it
// would move the same edge another way. The style is the window's own; its widgets keep theirs.
class WithoutDockSeparators : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_DockWidgetSeparatorExtent) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

namespace {

std::unordered_map<const CWnd*, CDockSite*>& sitesByFrame() {
    static std::unordered_map<const CWnd*, CDockSite*> sites;
    return sites;
}

struct SideRow {
    UINT dockBarId;
    DWORD align;
    Qt::DockWidgetArea area;
};
// Top first: a bar docked without a side named goes to the first side both it and the frame allow.
constexpr SideRow kSides[] = {
    {AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP, Qt::TopDockWidgetArea},
    {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT, Qt::LeftDockWidgetArea},
    {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT, Qt::RightDockWidgetArea},
    {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM, Qt::BottomDockWidgetArea},
};

const SideRow* sideOfId(UINT id) {
    for (const SideRow& row : kSides)
        if (row.dockBarId == id) return &row;
    return nullptr;
}

const SideRow* sideOfArea(Qt::DockWidgetArea area) {
    for (const SideRow& row : kSides)
        if (row.area == area) return &row;
    return nullptr;
}

Qt::DockWidgetAreas areasOf(DWORD align) {
    Qt::DockWidgetAreas areas;
    for (const SideRow& row : kSides)
        if (align & row.align) areas |= row.area;
    return areas;
}

bool validSize(int v) { return v > 0 && v < 32768; }

}  // namespace

// ---- The dock area ------------------------------------------------------------------------------------

struct CDockSite::Impl {
    struct Entry {
        CControlBar* bar;
        QDockWidget* dock;  // null while the bar is fixed (not docked yet)
    };

    // The widget that fills the frame's client area. It goes with the frame's widget, and takes the
    // bars' windows with it first, so that no bar keeps a widget that Qt deleted.
    class Host : public QWidget {
    public:
        Host(Impl* impl, QWidget* parent) : QWidget(parent), m_impl(impl) {}
        ~Host() override {
            if (m_impl) m_impl->HostGone();
        }
        Impl* m_impl;
    };

    // Keeps the host at the frame's client size.
    class FrameWatcher : public QObject {
    public:
        explicit FrameWatcher(Impl* impl) : m_impl(impl) {}
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show) m_impl->FitHost();
            return QObject::eventFilter(watched, e);
        }
        Impl* m_impl;
    };

    CDockSite* site = nullptr;
    QPointer<Host> host;
    QMainWindow* main = nullptr;
    QBoxLayout* topStrip = nullptr;
    QBoxLayout* bottomStrip = nullptr;
    QBoxLayout* leftStrip = nullptr;
    QBoxLayout* rightStrip = nullptr;
    QWidget* placeholder = nullptr;
    std::unique_ptr<FrameWatcher> watcher;
    DWORD dockStyle = 0;
    std::vector<Entry> bars;

    Entry* find(const CControlBar* bar) {
        for (Entry& e : bars)
            if (e.bar == bar) return &e;
        return nullptr;
    }

    // The frame's client area below its menu bar, which the window's client rectangle includes.
    void FitHost() {
        CWnd* frame = site->m_pFrame;
        if (!host || !frame || !frame->GetWidget()) return;
        const QSize client = ui_internal::ClientSizeOf(frame->GetWidget());
        const int top = std::clamp(GetMenuBarHeight(frame), 0, client.height());
        host->setGeometry(0, top, client.width(), client.height() - top);
    }

    // The bars' windows go first, while their widgets still live, then any other window placed in
    // the dock area (the frame's client window).
    void DestroyWindows() {
        std::vector<Entry> gone;
        gone.swap(bars);
        for (Entry& e : gone) e.bar->m_pDockSite = nullptr;
        for (Entry& e : gone) e.bar->DestroyWindow();
        if (host) {
            std::vector<QPointer<QWidget>> windows;
            for (QWidget* w : host->findChildren<QWidget*>()) {
                if (!dynamic_cast<ui_internal::WndWidget*>(w)) continue;  // the widget class has no meta-object
                bool outermost = true;
                for (QWidget* p = w->parentWidget(); p && p != host; p = p->parentWidget())
                    if (dynamic_cast<ui_internal::WndWidget*>(p)) outermost = false;
                if (outermost) windows.emplace_back(w);
            }
            for (const QPointer<QWidget>& w : windows) {
                auto* window = w ? dynamic_cast<ui_internal::WndWidget*>(w.data()) : nullptr;
                if (window && window->m_wnd) window->m_wnd->DestroyWindow();
            }
        }
    }

    // The frame's widget is going, and the host with it; the site forgets the frame.
    void HostGone() {
        DestroyWindows();
        host = nullptr;
        main = nullptr;
        if (site->m_pFrame) {
            if (QWidget* w = site->m_pFrame->GetWidget()) w->removeEventFilter(watcher.get());
            sitesByFrame().erase(site->m_pFrame);
            site->m_pFrame = nullptr;
        }
    }

    QBoxLayout* stripFor(DWORD barStyle) {
        if (barStyle & CBRS_ALIGN_BOTTOM) return bottomStrip;
        if (barStyle & CBRS_ALIGN_LEFT) return leftStrip;
        if (barStyle & CBRS_ALIGN_RIGHT) return rightStrip;
        return topStrip;
    }

    // The bar's size for its place, applied to its dock or its strip.
    void Apply(Entry& e) {
        CControlBar* bar = e.bar;
        QWidget* w = bar->GetWidget();
        if (!w || !main) return;
        if (!e.dock) {
            const bool horz = !(bar->GetBarStyle() & CBRS_ORIENT_VERT);
            const SIZE size = bar->CalcFixedLayout(TRUE, horz);
            if (horz) w->setFixedHeight(std::clamp<int>(size.cy, 0, 32767));
            else w->setFixedWidth(std::clamp<int>(size.cx, 0, 32767));
            return;
        }
        if (e.dock->isFloating()) {
            const SIZE size = bar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH);
            if (validSize(size.cx) && validSize(size.cy)) e.dock->resize(size.cx, size.cy);
            return;
        }
        const bool horz = bar->IsHorzDocked();
        const SIZE size = bar->CalcDynamicLayout(-1, horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK);
        const int across = horz ? size.cy : size.cx;
        if (validSize(across))
            main->resizeDocks({e.dock}, {across}, horz ? Qt::Vertical : Qt::Horizontal);
        // Along its row the bar takes the length of its buttons; a bar sharing the row with another
        // would otherwise get an even share and lose its last buttons under its neighbour.
        const int along = horz ? size.cx : size.cy;
        if (validSize(along))
            main->resizeDocks({e.dock}, {along}, horz ? Qt::Horizontal : Qt::Vertical);
    }

    QDockWidget* MakeDock(Entry& e) {
        CControlBar* bar = e.bar;
        QWidget* w = bar->GetWidget();
        auto* dock = new QDockWidget(w->windowTitle(), main);
        dock->setObjectName(QStringLiteral("bar%1").arg(bar->GetDlgCtrlID()));
        dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        dock->setWidget(w);
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->show();
        QObject::connect(dock, &QDockWidget::dockLocationChanged, dock, [this, bar](Qt::DockWidgetArea) {
            Placed(bar);
        });
        QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [this, bar](bool) { Placed(bar); });
        return dock;
    }

    // The shown dock on a side whose window holds the screen point; null when none does.
    QDockWidget* DockAt(Qt::DockWidgetArea area, QPoint screen, const QDockWidget* except) const {
        for (const Entry& other : bars) {
            QDockWidget* dock = other.dock;
            if (!dock || dock == except || dock->isFloating() || dock->isHidden()) continue;
            if (main->dockWidgetArea(dock) != area) continue;
            if (QRect(dock->mapToGlobal(QPoint(0, 0)), dock->size()).contains(screen)) return dock;
        }
        return nullptr;
    }

    // A bar along the top or bottom keeps its title at its side, as a gripper would be.
    void Placed(CControlBar* bar) {
        Entry* e = find(bar);
        if (!e || !e->dock) return;
        auto features = e->dock->features();
        if (!e->dock->isFloating() && bar->IsHorzDocked()) features |= QDockWidget::DockWidgetVerticalTitleBar;
        else features &= ~QDockWidget::DockWidgetVerticalTitleBar;
        e->dock->setFeatures(features);
        bar->OnBarPlaced();
    }
};

// ---- CControlBar --------------------------------------------------------------------------------------

CControlBar::CControlBar() = default;

CControlBar::~CControlBar() {
    if (m_pDockSite) m_pDockSite->RemoveBar(this);
}

BOOL CControlBar::CreateBar(CWnd* parent, DWORD dwStyle, UINT nID, const char* title) {
    if (!parent) return FALSE;
    m_dwBarStyle = dwStyle & CBRS_ALL;
    m_nID = nID;
    if (!CreateEx(dwStyle & WS_CHILD, title ? title : "", RECT{0, 0, 0, 0}, parent)) return FALSE;
    // A bar never takes the keyboard from a click (on a button, a pane, its grip): it stays with the
    // window that had it. Windows inside a bar (a tree) take it as they would anywhere.
    if (QWidget* w = GetWidget()) w->setFocusPolicy(Qt::NoFocus);
    if (dwStyle & WS_VISIBLE) ShowWindow(SW_SHOW);
    if (CDockSite* site = CDockSite::FromFrame(parent)) site->AddBar(this);
    return TRUE;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_IDLEUPDATECMDUI:
        if (IsVisible()) {
            // The owner is the frame, whose command routing reaches the active view first.
            if (auto* target = dynamic_cast<CCmdTarget*>(GetOwner())) OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
        }
        return 0;
    case WM_DESTROY:
        if (m_pDockSite) m_pDockSite->RemoveBar(this);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

SIZE CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    RECT rc;
    GetClientRect(&rc);
    SIZE size{rc.right, rc.bottom};
    if (bStretch) (bHorz ? size.cx : size.cy) = 32767;
    return size;
}

SIZE CControlBar::CalcDynamicLayout(int, DWORD dwMode) {
    return CalcFixedLayout((dwMode & LM_STRETCH) ? TRUE : FALSE, (dwMode & LM_HORZ) ? TRUE : FALSE);
}

void CControlBar::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }

UINT CControlBar::GetDockBarID() const {
    if (!m_pDockSite) return 0;
    CDockSite::Impl::Entry* e = m_pDockSite->m_impl->find(this);
    if (!e || !e->dock || !m_pDockSite->m_impl->main) return 0;
    if (e->dock->isFloating()) return AFX_IDW_DOCKBAR_FLOAT;
    const SideRow* side = sideOfArea(m_pDockSite->m_impl->main->dockWidgetArea(e->dock));
    return side ? side->dockBarId : 0;
}

BOOL CControlBar::IsHorzDocked() const {
    const UINT id = GetDockBarID();
    if (id == AFX_IDW_DOCKBAR_TOP || id == AFX_IDW_DOCKBAR_BOTTOM) return TRUE;
    if (id == 0) return (m_dwBarStyle & CBRS_ORIENT_VERT) ? FALSE : TRUE;
    return FALSE;
}

BOOL CControlBar::IsVisible() const {
    if (!GetWidget()) return FALSE;
    if (m_pDockSite)
        if (CDockSite::Impl::Entry* e = m_pDockSite->m_impl->find(this); e && e->dock) return !e->dock->isHidden();
    return !GetWidget()->isHidden();
}

// ---- CDockSite ----------------------------------------------------------------------------------------

CDockSite::CDockSite() : m_impl(std::make_unique<Impl>()) { m_impl->site = this; }

CDockSite::~CDockSite() {
    if (Impl::Host* host = m_impl->host) {
        m_impl->HostGone();
        host->m_impl = nullptr;
        // The site may go from inside an event of a bar in the host (a click that closes the frame):
        // the host's widgets are deleted once that event is over.
        host->hide();
        host->deleteLater();
    }
}

void CDockSite::DestroyWindows() { m_impl->DestroyWindows(); }

CDockSite* CDockSite::FromFrame(const CWnd* frame) {
    auto it = sitesByFrame().find(frame);
    return it == sitesByFrame().end() ? nullptr : it->second;
}

BOOL CDockSite::Attach(CWnd* frame) {
    if (m_pFrame || !frame || !frame->GetWidget() || FromFrame(frame)) return FALSE;
    Impl& d = *m_impl;
    QWidget* frameWidget = frame->GetWidget();
    d.host = new Impl::Host(&d, frameWidget);
    auto* outer = new QVBoxLayout(d.host);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    d.topStrip = new QVBoxLayout;
    d.bottomStrip = new QVBoxLayout;
    auto* middle = new QHBoxLayout;
    d.leftStrip = new QHBoxLayout;
    d.rightStrip = new QHBoxLayout;
    for (QBoxLayout* l : {d.topStrip, d.bottomStrip, d.leftStrip, d.rightStrip, static_cast<QBoxLayout*>(middle)}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    d.main = new QMainWindow(d.host);
    // QMainWindow makes itself a window of its own whatever flags it is given: it is made a child
    // of the host again, and shown with it.
    d.main->setWindowFlags(Qt::Widget);
    d.main->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    auto* style = new WithoutDockSeparators(QApplication::style()->name());
    style->setParent(d.main);
    d.main->setStyle(style);
    d.placeholder = new QWidget(d.main);
    d.main->setCentralWidget(d.placeholder);
    middle->addLayout(d.leftStrip);
    middle->addWidget(d.main, 1);
    middle->addLayout(d.rightStrip);
    outer->addLayout(d.topStrip);
    outer->addLayout(middle, 1);
    outer->addLayout(d.bottomStrip);
    d.watcher = std::make_unique<Impl::FrameWatcher>(&d);
    frameWidget->installEventFilter(d.watcher.get());
    m_pFrame = frame;
    sitesByFrame()[frame] = this;
    d.FitHost();
    d.main->show();
    d.host->show();
    return TRUE;
}

void CDockSite::SetClientWidget(QWidget* client) {
    Impl& d = *m_impl;
    if (!d.main || !client || d.main->centralWidget() == client) return;
    // Moving a widget to another parent hides it: the client window stays as it was shown.
    const bool visible = !client->isHidden();
    if (d.placeholder) {
        d.main->setCentralWidget(client);  // deletes the placeholder
        d.placeholder = nullptr;
    } else {
        // The old client is not ours: it is taken out, not deleted.
        if (QWidget* old = d.main->takeCentralWidget()) old->setParent(m_pFrame ? m_pFrame->GetWidget() : nullptr);
        d.main->setCentralWidget(client);
    }
    client->setVisible(visible);
}

void CDockSite::EnableDocking(DWORD dwDockStyle) { m_impl->dockStyle = dwDockStyle & CBRS_ALIGN_ANY; }

void CDockSite::AddBar(CControlBar* pBar) {
    Impl& d = *m_impl;
    if (!pBar || !pBar->GetWidget() || !d.main || d.find(pBar)) return;
    pBar->m_pDockSite = this;
    d.bars.push_back(Impl::Entry{pBar, nullptr});
    QWidget* w = pBar->GetWidget();
    const bool visible = !w->isHidden();
    d.stripFor(pBar->GetBarStyle())->addWidget(w);
    w->setVisible(visible);
    d.Apply(d.bars.back());
}

void CDockSite::RemoveBar(CControlBar* pBar) {
    Impl& d = *m_impl;
    auto it = std::find_if(d.bars.begin(), d.bars.end(), [pBar](const Impl::Entry& e) { return e.bar == pBar; });
    if (it == d.bars.end()) return;
    QDockWidget* dock = it->dock;
    d.bars.erase(it);
    pBar->m_pDockSite = nullptr;
    // The bar's widget leaves the dock area before the dock goes: the window deletes its own widget.
    if (QWidget* w = pBar->GetWidget(); w && m_pFrame && m_pFrame->GetWidget()) {
        w->hide();
        w->setParent(m_pFrame->GetWidget());
    }
    if (dock) dock->deleteLater();
}

void CDockSite::DockControlBar(CControlBar* pBar, UINT nDockBarID, const RECT* lpRect) {
    Impl& d = *m_impl;
    Impl::Entry* e = d.find(pBar);
    if (!e || !d.main) return;
    const DWORD allowed = pBar->GetDockStyle() & d.dockStyle;
    const SideRow* side = sideOfId(nDockBarID);
    if (!side) {
        for (const SideRow& row : kSides)
            if (allowed & row.align) {
                side = &row;
                break;
            }
    }
    // A side the bar or the frame does not allow leaves the bar where it is.
    if (!side || !(allowed & side->align)) return;
    QWidget* w = pBar->GetWidget();
    const bool visible = e->dock ? !e->dock->isHidden() : !w->isHidden();
    if (!e->dock) {
        if (QLayout* strip = d.stripFor(pBar->GetBarStyle())) strip->removeWidget(w);
        e->dock = d.MakeDock(*e);
    }
    e->dock->setAllowedAreas(areasOf(allowed));
    e->dock->setFloating(false);
    const bool horzSide = side->area == Qt::TopDockWidgetArea || side->area == Qt::BottomDockWidgetArea;
    QDockWidget* before = lpRect ? d.DockAt(side->area, QPoint(lpRect->left, lpRect->top), e->dock) : nullptr;
    if (before) {
        // Along the row of the bar that holds the corner, right after it.
        d.main->splitDockWidget(before, e->dock, horzSide ? Qt::Horizontal : Qt::Vertical);
    } else {
        // A row of its own: below the others at the top, to their right at the left, and so on.
        d.main->addDockWidget(side->area, e->dock, horzSide ? Qt::Vertical : Qt::Horizontal);
    }
    e->dock->setVisible(visible);
    d.Placed(pBar);
    d.Apply(*e);
}

void CDockSite::FloatControlBar(CControlBar* pBar, POINT point, DWORD) {
    Impl& d = *m_impl;
    Impl::Entry* e = d.find(pBar);
    if (!e || !d.main) return;
    if (!e->dock) {
        // A bar that was never docked floats only when it may be docked somewhere.
        if (!(pBar->GetDockStyle() & d.dockStyle)) return;
        QWidget* w = pBar->GetWidget();
        const bool visible = !w->isHidden();
        d.stripFor(pBar->GetBarStyle())->removeWidget(w);
        e->dock = d.MakeDock(*e);
        e->dock->setAllowedAreas(areasOf(pBar->GetDockStyle() & d.dockStyle));
        d.main->addDockWidget(Qt::TopDockWidgetArea, e->dock);
        e->dock->setVisible(visible);
    }
    e->dock->setFloating(true);
    e->dock->move(point.x, point.y);
    d.Placed(pBar);
    d.Apply(*e);
}

void CDockSite::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL) {
    Impl::Entry* e = m_impl->find(pBar);
    if (!e) return;
    if (e->dock) e->dock->setVisible(bShow != FALSE);
    else pBar->GetWidget()->setVisible(bShow != FALSE);
}

CControlBar* CDockSite::GetControlBar(UINT nID) const {
    for (const Impl::Entry& e : m_impl->bars)
        if (e.bar->GetDlgCtrlID() == nID) return e.bar;
    return nullptr;
}

void CDockSite::RecalcLayout() {
    Impl& d = *m_impl;
    d.FitHost();
    for (Impl::Entry& e : d.bars) d.Apply(e);
    // At once, not when Qt next handles the layout requests: the caller reads the places back.
    for (QWidget* w : {static_cast<QWidget*>(d.host.data()), static_cast<QWidget*>(d.main)}) {
        if (!w || !w->layout()) continue;
        w->layout()->invalidate();
        w->layout()->activate();
    }
}

void CDockSite::UpdateBarsCmdUI(BOOL bDisableIfNoHndler) {
    // A handler may destroy a bar: each is looked up again by handle.
    std::vector<HWND> handles;
    for (const Impl::Entry& e : m_impl->bars) handles.push_back(e.bar->GetSafeHwnd());
    for (HWND h : handles) ::SendMessage(h, WM_IDLEUPDATECMDUI, static_cast<WPARAM>(bDisableIfNoHndler), 0);
}

// ---- The stored state ---------------------------------------------------------------------------------

namespace {

std::string barSection(const char* profileName, size_t index) {
    return std::string(profileName) + "-Bar" + std::to_string(index);
}

constexpr int kMissing = 0x7FFFFFFF;

int readInt(const std::string& section, const char* entry) {
    return static_cast<int>(GetProfileInt(section.c_str(), entry, kMissing));
}

}  // namespace

BOOL CDockSite::SaveBarState(const char* lpszProfileName) const {
    if (!lpszProfileName || !*lpszProfileName) return FALSE;
    CRegTransaction transaction;
    BOOL ok = TRUE;
    const std::string summary = std::string(lpszProfileName) + "-Summary";
    ok &= WriteProfileInt(summary.c_str(), "Bars", static_cast<int>(m_impl->bars.size()));
    for (size_t i = 0; i < m_impl->bars.size(); ++i) {
        const Impl::Entry& e = m_impl->bars[i];
        const std::string section = barSection(lpszProfileName, i);
        const char* s = section.c_str();
        ok &= WriteProfileInt(s, "BarID", static_cast<int>(e.bar->GetDlgCtrlID()));
        ok &= WriteProfileInt(s, "Visible", e.bar->IsVisible() ? 1 : 0);
        ok &= WriteProfileInt(s, "DockBarID", static_cast<int>(e.bar->GetDockBarID()));
        if (e.dock) {
            const QRect g = e.dock->isFloating() ? e.dock->frameGeometry() : e.dock->geometry();
            ok &= WriteProfileInt(s, "XPos", g.x());
            ok &= WriteProfileInt(s, "YPos", g.y());
            ok &= WriteProfileInt(s, "Width", e.dock->width());
            ok &= WriteProfileInt(s, "Height", e.dock->height());
        }
    }
    return ok && transaction.Commit() ? TRUE : FALSE;
}

void CDockSite::LoadBarState(const char* lpszProfileName) {
    if (!lpszProfileName || !*lpszProfileName) return;
    const std::string summary = std::string(lpszProfileName) + "-Summary";
    const int count = readInt(summary, "Bars");
    if (count == kMissing || count < 0) return;
    struct Stored {
        CControlBar* bar;
        int dockBarId, x, y, width, height, visible;
    };
    std::vector<Stored> stored;
    for (int i = 0; i < count; ++i) {
        const std::string section = barSection(lpszProfileName, static_cast<size_t>(i));
        const int id = readInt(section, "BarID");
        CControlBar* bar = id == kMissing ? nullptr : GetControlBar(static_cast<UINT>(id));
        if (!bar) continue;
        stored.push_back({bar, readInt(section, "DockBarID"), readInt(section, "XPos"), readInt(section, "YPos"),
                          readInt(section, "Width"), readInt(section, "Height"), readInt(section, "Visible")});
    }
    // Docked bars side by side and row by row as they were: each side's bars in the order of their rows
    // and, within a row, of their places along it. A bar whose row is the bar's before it goes right
    // after that one (below it on a left or right side); any other starts a row of its own.
    auto horizontal = [](const Stored& s) {
        return s.dockBarId == static_cast<int>(AFX_IDW_DOCKBAR_TOP) || s.dockBarId == static_cast<int>(AFX_IDW_DOCKBAR_BOTTOM);
    };
    auto row = [&](const Stored& s) { return horizontal(s) ? s.y : s.x; };
    auto along = [&](const Stored& s) { return horizontal(s) ? s.x : s.y; };
    std::stable_sort(stored.begin(), stored.end(), [&](const Stored& a, const Stored& b) {
        const bool da = sideOfId(static_cast<UINT>(a.dockBarId)) != nullptr;
        const bool db = sideOfId(static_cast<UINT>(b.dockBarId)) != nullptr;
        if (!da || !db) return da && !db;
        if (a.dockBarId != b.dockBarId) return a.dockBarId < b.dockBarId;
        return row(a) != row(b) ? row(a) < row(b) : along(a) < along(b);
    });
    const Stored* previous = nullptr;
    for (const Stored& s : stored) {
        CControlBar* bar = s.bar;
        if (s.dockBarId == static_cast<int>(AFX_IDW_DOCKBAR_FLOAT) && s.x != kMissing && s.y != kMissing) {
            FloatControlBar(bar, POINT{s.x, s.y});
            Impl::Entry* e = m_impl->find(bar);
            if (e && e->dock && e->dock->isFloating() && validSize(s.width) && validSize(s.height))
                e->dock->resize(s.width, s.height);
        } else if (sideOfId(static_cast<UINT>(s.dockBarId))) {
            DockControlBar(bar, static_cast<UINT>(s.dockBarId));
            Impl::Entry* e = m_impl->find(bar);
            if (e && e->dock && !e->dock->isFloating()) {
                const bool horz = bar->IsHorzDocked();
                Impl::Entry* before = previous ? m_impl->find(previous->bar) : nullptr;
                if (before && before->dock && !before->dock->isFloating() && previous->dockBarId == s.dockBarId &&
                    row(*previous) == row(s) && s.x != kMissing && s.y != kMissing)
                    m_impl->main->splitDockWidget(before->dock, e->dock, horz ? Qt::Horizontal : Qt::Vertical);
                const int across = horz ? s.height : s.width;
                if (validSize(across))
                    m_impl->main->resizeDocks({e->dock}, {across}, horz ? Qt::Vertical : Qt::Horizontal);
            }
            previous = &s;
        }
        if (s.visible == 0 || s.visible == 1) ShowControlBar(bar, s.visible, FALSE);
    }
}
