// Menus (menu.h): the items behind a menu handle, their Qt menus and the window's menu bar rebuilt when
// the items change, the update of a popup before it opens, the item images, a popup tracked at a point,
// and the menu bar opened and walked from the keyboard.
#include "platform/ui/commands/menu.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/dc_internal.h"
#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/wnd.h"
#include "zkutil/zkutil.h"

namespace {

using ui_internal::unicodeOf;

constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MFT_RADIOCHECK;
constexpr UINT kTypeFlags = MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK;

struct Item {
    UINT flags = 0;  // state and type flags, never MF_BYPOSITION
    UINT id = 0;
    HMENU popup = nullptr;  // owned by the menu holding the item
    std::string text;
    int image = -1;
};

struct MenuData {
    bool bar = false;
    std::vector<Item> items;
    CMenu* attached = nullptr;  // the object that holds the handle, if any
    std::unique_ptr<CMenu> temporary;
    HMENU parent = nullptr;  // the menu holding this one as a popup
    HWND owner = nullptr;    // the window its commands go to
    QPointer<QMenu> qmenu;   // of a popup, made when first shown or asked for
    bool dirty = true;
};

// Menus belong to the user-interface thread.
std::unordered_map<HMENU, std::unique_ptr<MenuData>> g_menus;
std::uintptr_t g_nextMenu = 0x1000;

void openTitle(QMenuBar* bar, QAction* action);

// The access key of a menu text: the character after a single "&" (double-byte characters skipped
// whole), in upper case; 0 for none.
UINT accessKeyOf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            ++i;
            continue;
        }
        if (c != '&' || i + 1 >= text.size()) continue;
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next == '&') {
            ++i;
            continue;
        }
        return next >= 'a' && next <= 'z' ? next - 'a' + 'A' : next;
    }
    return 0;
}

// The same for a title as the bar shows it.
UINT accessKeyOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        const char16_t next = text[i + 1].toUpper().unicode();
        return next < 0x80 ? next : 0;
    }
    return 0;
}

bool choosable(const QAction* a) { return a && !a->isSeparator() && a->isEnabled() && a->isVisible(); }

// The bar across the top of its window, following the window's width. Selected from the keyboard (a
// lone Alt, F10), it highlights a title without opening its menu and takes the keys of its window
// until it is left, while the window that had the keyboard keeps the focus: Left and Right move the
// highlight, Down, Up and Enter open the highlighted menu, an access key opens its menu, Esc, F10 or a
// second lone Alt leave the bar. Esc in one of its menus closes that menu back to its title.
class WindowMenuBar : public QMenuBar {
public:
    explicit WindowMenuBar(QWidget* window) : QMenuBar(window) { window->installEventFilter(this); }
    ~WindowMenuBar() override { leave(); }

    void select(QAction* title) {
        if (!choosable(title) || !actions().contains(title)) return leave();
        m_selected = title;
        m_altAlone = false;
        if (!m_filtering) {
            qApp->installEventFilter(this);
            m_filtering = true;
        }
        update();
    }
    QAction* selected() const {
        return m_selected && actions().contains(m_selected.data()) ? m_selected.data() : nullptr;
    }
    void leave() {
        if (m_filtering) qApp->removeEventFilter(this);
        m_filtering = false;
        if (m_selected) update();
        m_selected = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) {
            setGeometry(0, 0, parentWidget()->width(), sizeHint().height());
        }
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            if (auto* menu = qobject_cast<QMenu*>(watched);
                menu && activeAction() == menu->menuAction() && actions().contains(menu->menuAction())) {
                menu->hide();
                select(menu->menuAction());
                return true;
            }
        }
        return m_filtering && whileSelected(watched, e);
    }

    void actionEvent(QActionEvent* e) override {
        QMenuBar::actionEvent(e);
        // Esc in a menu of the bar is seen here first.
        if (e->type() == QEvent::ActionAdded && e->action()->menu()) e->action()->menu()->installEventFilter(this);
    }

    void paintEvent(QPaintEvent* e) override {
        QMenuBar::paintEvent(e);
        QAction* title = selected();
        if (!title || activeAction()) return;
        QPainter p(this);
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, title);
        opt.rect = actionGeometry(title);
        opt.state |= QStyle::State_Selected | QStyle::State_Sunken;
        p.setClipRect(opt.rect);
        style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
    }

private:
    // The events of the application while a title is highlighted: keys of this window are the bar's; a
    // click anywhere, or the window losing the activation, leaves it.
    bool whileSelected(QObject* watched, QEvent* e) {
        QAction* title = selected();
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            leave();
            return false;
        case QEvent::WindowDeactivate:
            if (watched == window()) leave();
            return false;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease: break;
        default: return false;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != window()) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        e->accept();
        if (e->type() == QEvent::ShortcutOverride) return true;
        // The keys still count as held and released for the window system's key state.
        ui_internal::NoteModifiers(k->modifiers());
        ui_internal::NoteKey(ui_internal::VirtualKeyFromQt(k->key(), k->modifiers(), k->nativeScanCode()),
                             e->type() == QEvent::KeyPress);
        const int key = k->key();
        if (e->type() == QEvent::KeyRelease) {
            if ((key == Qt::Key_Alt || key == Qt::Key_AltGr) && std::exchange(m_altAlone, false)) leave();
            return true;
        }
        if (key == Qt::Key_Alt || key == Qt::Key_AltGr) {
            if (!k->isAutoRepeat()) m_altAlone = true;
            return true;
        }
        m_altAlone = false;
        if (!title) {
            leave();
            return true;
        }
        const QList<QAction*> titles = actions();
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const int step = key == Qt::Key_Left || key == Qt::Key_Backtab ? -1 : 1;
            const auto n = static_cast<int>(titles.size());
            int at = static_cast<int>(titles.indexOf(title));
            for (int i = 0; i < n; ++i) {
                at = (at + step + n) % n;
                if (choosable(titles[at])) break;
            }
            select(titles[at]);
            return true;
        }
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            leave();
            openTitle(this, title);
            return true;
        case Qt::Key_Escape:
        case Qt::Key_F10: leave(); return true;
        default: break;
        }
        // An access key, with or without Alt.
        const int code = key >= Qt::Key_A && key <= Qt::Key_Z
                             ? key
                             : (!k->text().isEmpty() ? k->text()[0].toUpper().unicode() : 0);
        if (code > ' ' && code < 0x80) {
            for (QAction* a : titles)
                if (choosable(a) && accessKeyOf(a->text()) == static_cast<UINT>(code)) {
                    leave();
                    openTitle(this, a);
                    return true;
                }
        }
        return true;  // any other key does nothing while the bar is selected
    }

    QPointer<QAction> m_selected;
    bool m_filtering = false;  // installed on the application while a title is highlighted
    bool m_altAlone = false;   // Alt went down and nothing else since
};

struct WindowBar {
    HMENU menu = nullptr;
    QPointer<QMenuBar> bar;
};
std::unordered_map<HWND, WindowBar> g_bars;

// The bar of the top-level window of `wnd`, when it has one that shows; null otherwise.
WindowBar* shownBarOf(const CWnd* wnd) {
    const CWnd* top = wnd;
    while (top && top->GetParent()) top = top->GetParent();
    if (!top) return nullptr;
    auto it = g_bars.find(top->GetSafeHwnd());
    if (it == g_bars.end() || !it->second.bar || !it->second.bar->isVisible()) return nullptr;
    return &it->second;
}

QImage g_strip;
std::vector<QIcon> g_icons;  // the pictures of the strip made into icons, as they are first used
int g_stripWidth = 0;

// The popup being tracked by TrackPopupMenu and the command chosen in it.
HMENU g_tracking = nullptr;
UINT g_trackedChoice = 0;
bool g_trackNoNotify = false;
// Open popups of a menu bar or a tracked menu; WM_INITMENU goes to the owner as the first opens.
int g_openPopups = 0;

MenuData* dataOf(HMENU menu) {
    auto it = g_menus.find(menu);
    return it == g_menus.end() ? nullptr : it->second.get();
}

HMENU newMenu(bool bar) {
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu++);
    auto data = std::make_unique<MenuData>();
    data->bar = bar;
    g_menus.emplace(h, std::move(data));
    return h;
}

void markDirty(HMENU menu);
void destroyMenu(HMENU menu);
QMenu* popupOf(HMENU menu);
QMenu* syncPopup(HMENU menu);
void syncBar(HWND hwnd);

// The menu that holds the item and its index there: by position, or by command searched through the
// popups too, as the window system does.
bool findMenuItem(HMENU menu, UINT item, UINT flags, HMENU* holder, std::size_t* index) {
    MenuData* data = dataOf(menu);
    if (!data) return false;
    if (flags & MF_BYPOSITION) {
        if (item >= data->items.size()) return false;
        *holder = menu;
        *index = item;
        return true;
    }
    for (std::size_t i = 0; i < data->items.size(); ++i) {
        const Item& it = data->items[i];
        if (it.popup) {
            if (findMenuItem(it.popup, item, flags, holder, index)) return true;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            *holder = menu;
            *index = i;
            return true;
        }
    }
    return false;
}

Item* itemOf(HMENU menu, UINT item, UINT flags, HMENU* holder = nullptr) {
    HMENU h = nullptr;
    std::size_t index = 0;
    if (!findMenuItem(menu, item, flags, &h, &index)) return nullptr;
    if (holder) *holder = h;
    return &dataOf(h)->items[index];
}

// The item a call describes; FALSE for a popup that is no menu or already belongs to another.
bool makeItem(UINT flags, UINT_PTR idNewItem, const char* text, Item* out) {
    out->flags = flags & (kStateFlags | kTypeFlags);
    out->id = 0;
    out->popup = nullptr;
    out->text = (flags & MF_SEPARATOR) || !text ? std::string() : std::string(text);
    if (flags & MF_POPUP) {
        HMENU popup = reinterpret_cast<HMENU>(idNewItem);
        MenuData* data = dataOf(popup);
        if (!data || data->parent || data->bar) return false;
        out->popup = popup;
        out->id = static_cast<UINT>(-1);
    } else if (!(flags & MF_SEPARATOR)) {
        out->id = static_cast<UINT>(idNewItem);
    }
    return true;
}

void adopt(HMENU parent, const Item& item) {
    if (!item.popup) return;
    MenuData* child = dataOf(item.popup);
    child->parent = parent;
    child->owner = dataOf(parent)->owner;
}

// The top of the menu's tree (a bar or a tracked popup) and the window showing it.
HMENU rootOf(HMENU menu) {
    for (MenuData* d = dataOf(menu); d && d->parent; d = dataOf(d->parent)) menu = d->parent;
    return menu;
}

void setOwner(HMENU menu, HWND owner) {
    MenuData* data = dataOf(menu);
    if (!data) return;
    data->owner = owner;
    for (const Item& it : data->items) {
        if (it.popup) setOwner(it.popup, owner);
    }
}

void markDirty(HMENU menu) {
    MenuData* data = dataOf(menu);
    if (!data) return;
    data->dirty = true;
    // A bar is rebuilt by DrawMenuBar, as the window system redraws a bar only then; a popup's Qt menu
    // is rebuilt when it next opens or is asked for, and at once while it shows.
    if (!data->bar && data->qmenu && data->qmenu->isVisible()) syncPopup(menu);
}

void destroyQMenu(QPointer<QMenu>& qmenu) {
    if (!qmenu) return;
    // A menu still open (its choice being handled) goes when Qt is done with it.
    if (qmenu->isVisible()) {
        qmenu->hide();
        qmenu->deleteLater();
    } else {
        delete qmenu.data();
    }
    qmenu = nullptr;
}

void destroyMenu(HMENU menu) {
    auto it = g_menus.find(menu);
    if (it == g_menus.end()) return;
    std::unique_ptr<MenuData> data = std::move(it->second);
    g_menus.erase(it);
    for (const Item& item : data->items) {
        if (item.popup) destroyMenu(item.popup);
    }
    destroyQMenu(data->qmenu);
    if (data->attached) data->attached->m_hMenu = nullptr;
    if (data->temporary) data->temporary->m_hMenu = nullptr;
    for (auto& [hwnd, bar] : g_bars) {
        if (bar.menu == menu) bar.menu = nullptr;
    }
}

// The picture as an icon for each scale the screens have: drawn in the screen's own pixels, not the
// small picture blown up into blocks.
QIcon iconForScales(const QImage& picture) {
    QIcon icon(QPixmap::fromImage(picture));
    for (const QScreen* screen : QGuiApplication::screens()) {
        const qreal ratio = screen->devicePixelRatio();
        if (ratio <= 1.0) continue;
        QPixmap pixmap = QPixmap::fromImage(device::PictureAt(picture, ratio));
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon menuIconOf(int image) {
    if (image < 0 || g_stripWidth <= 0 || g_strip.isNull()) return QIcon();
    const int x = image * g_stripWidth;
    if (x + g_stripWidth > g_strip.width()) return QIcon();
    // One icon per picture, however many items show it.
    if (static_cast<std::size_t>(image) >= g_icons.size()) g_icons.resize(static_cast<std::size_t>(image) + 1);
    QIcon& icon = g_icons[static_cast<std::size_t>(image)];
    if (icon.isNull()) icon = iconForScales(g_strip.copy(x, 0, g_stripWidth, g_strip.height()));
    return icon;
}

void onChosen(HMENU menu, UINT id) {
    if (g_tracking && rootOf(menu) == g_tracking) {
        g_trackedChoice = id;
        return;
    }
    MenuData* data = dataOf(menu);
    // Windows posts the choice, so the command runs after the menu has closed.
    if (data && data->owner) ::PostMessage(data->owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
}

// Fills a Qt menu (or bar) with actions for the items, as they stand.
void fillActions(QWidget* target, HMENU menu) {
    MenuData* data = dataOf(menu);
    for (QAction* a : target->actions()) {
        target->removeAction(a);
        if (a->parent() == target) a->deleteLater();
    }
    for (const Item& item : data->items) {
        if ((item.flags & (MF_MENUBARBREAK | MF_MENUBREAK)) && !data->bar && !target->actions().isEmpty()) {
            // Qt menus have no columns: a break becomes a separator where the new column would start.
            auto* sep = new QAction(target);
            sep->setSeparator(true);
            target->addAction(sep);
        }
        if (item.flags & MF_SEPARATOR) {
            auto* sep = new QAction(target);
            sep->setSeparator(true);
            target->addAction(sep);
            continue;
        }
        QAction* action = nullptr;
        if (item.popup) {
            // Its items are put in when it opens: the handlers update them then anyway, and a bar
            // shown at start fills none of its popups.
            QMenu* sub = popupOf(item.popup);
            if (!sub) continue;
            sub->setTitle(unicodeOf(item.text));
            action = sub->menuAction();
            target->addAction(action);
        } else {
            action = new QAction(unicodeOf(item.text), target);
            action->setData(static_cast<uint>(item.id));
            // Keys are the accelerator table's: the text after the tab is only shown.
            action->setShortcutContext(Qt::WidgetShortcut);
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, [menu, id] { onChosen(menu, id); });
            target->addAction(action);
        }
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        if (!item.popup) {
            action->setCheckable(item.flags & (MF_CHECKED | MFT_RADIOCHECK));
            action->setChecked(item.flags & MF_CHECKED);
            if (item.flags & MFT_RADIOCHECK) {
                // A group of its own gives the round mark; the items' checks are kept by the menu.
                auto* group = new QActionGroup(action);
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
                group->addAction(action);
            }
        }
        action->setIcon(menuIconOf(item.image));
        action->setIconVisibleInMenu(item.image >= 0);
    }
    data->dirty = false;
}

// The Qt menu of a popup, made empty the first time; syncPopup fills it.
QMenu* popupOf(HMENU menu) {
    MenuData* data = dataOf(menu);
    if (!data || data->bar) return nullptr;
    if (!data->qmenu) {
        auto* qmenu = new QMenu();
        data->qmenu = qmenu;
        data->dirty = true;
        QObject::connect(qmenu, &QMenu::aboutToShow, [menu] {
            MenuData* d = dataOf(menu);
            if (!d) return;
            if (!g_trackNoNotify && d->owner) {
                if (g_openPopups == 0) ::SendMessage(d->owner, WM_INITMENU, reinterpret_cast<WPARAM>(rootOf(menu)), 0);
                int index = 0;
                if (MenuData* parent = dataOf(d->parent)) {
                    for (std::size_t i = 0; i < parent->items.size(); ++i) {
                        if (parent->items[i].popup == menu) index = static_cast<int>(i);
                    }
                }
                ::SendMessage(d->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(index, 0));
            }
            ++g_openPopups;
            if ((d = dataOf(menu)) && d->qmenu) fillActions(d->qmenu, menu);
        });
        QObject::connect(qmenu, &QMenu::aboutToHide, [] {
            if (g_openPopups > 0) --g_openPopups;
        });
    }
    return data->qmenu;
}

QMenu* syncPopup(HMENU menu) {
    QMenu* qmenu = popupOf(menu);
    if (qmenu && dataOf(menu)->dirty) fillActions(qmenu, menu);
    return qmenu;
}

void syncBar(HWND hwnd) {
    auto it = g_bars.find(hwnd);
    if (it == g_bars.end()) return;
    CWnd* wnd = CWnd::FromHandle(hwnd);
    QWidget* widget = wnd ? wnd->GetWidget() : nullptr;
    if (!widget) {
        g_bars.erase(it);  // the window is gone, and its bar with it
        return;
    }
    WindowBar& wb = it->second;
    if (!wb.menu || !dataOf(wb.menu)) {
        if (wb.bar) {
            wb.bar->hide();
            wb.bar->deleteLater();
        }
        g_bars.erase(it);
        return;
    }
    if (!wb.bar) wb.bar = new WindowMenuBar(widget);
    setOwner(wb.menu, hwnd);
    fillActions(wb.bar, wb.menu);
    const int height = wb.bar->sizeHint().height();
    wb.bar->setGeometry(0, 0, widget->width(), height);
    wb.bar->show();
    wb.bar->raise();
}

}  // namespace

struct MenuAccess {
    static void makeTemporary(CMenu* menu) { menu->m_temporary = true; }
};

CMenu::~CMenu() {
    if (!m_temporary) DestroyMenu();
}

BOOL CMenu::CreateMenu() {
    if (m_hMenu) return FALSE;
    return Attach(newMenu(true));
}

BOOL CMenu::CreatePopupMenu() {
    if (m_hMenu) return FALSE;
    return Attach(newMenu(false));
}

BOOL CMenu::CreatePopupFromRows(const MenuTextRow* rows, std::size_t count) {
    std::vector<MenuItemEntry> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!rows[i].id) {
            items[i].flags = MF_SEPARATOR;
        } else {
            items[i].id = rows[i].id;
            items[i].text = rows[i].text;
        }
    }
    return CreateFromEntries(items, false);
}

BOOL CMenu::CreateFromEntries(const std::vector<MenuItemEntry>& entries, bool bar) {
    if (m_hMenu) return FALSE;
    struct Build {
        static void into(HMENU menu, const std::vector<MenuItemEntry>& list) {
            CMenu* m = CMenu::FromHandle(menu);
            for (const MenuItemEntry& e : list) {
                if (e.flags & MF_POPUP) {
                    HMENU sub = newMenu(false);
                    into(sub, e.submenu);
                    m->AppendMenu(e.flags, reinterpret_cast<UINT_PTR>(sub), e.text.c_str());
                } else {
                    m->AppendMenu(e.flags, e.id, e.text.c_str());
                }
                if (e.image >= 0) m->SetMenuItemImage(m->GetMenuItemCount() - 1, MF_BYPOSITION, e.image);
            }
        }
    };
    HMENU h = newMenu(bar);
    Build::into(h, entries);
    return Attach(h);
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    HMENU h = m_hMenu;
    MenuData* data = dataOf(h);
    if (data && data->parent) {
        // A popup still inside a menu leaves it first.
        MenuData* parent = dataOf(data->parent);
        for (std::size_t i = 0; parent && i < parent->items.size(); ++i) {
            if (parent->items[i].popup == h) {
                parent->items.erase(parent->items.begin() + static_cast<std::ptrdiff_t>(i));
                markDirty(data->parent);
                break;
            }
        }
    }
    m_hMenu = nullptr;
    destroyMenu(h);
    return data ? TRUE : FALSE;
}

BOOL CMenu::Attach(HMENU menu) {
    MenuData* data = dataOf(menu);
    if (!data || m_hMenu) return FALSE;
    m_hMenu = menu;
    if (!m_temporary) data->attached = this;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (MenuData* data = dataOf(h); data && data->attached == this) data->attached = nullptr;
    m_hMenu = nullptr;
    return h;
}

CMenu* CMenu::FromHandle(HMENU menu) {
    MenuData* data = dataOf(menu);
    if (!data) return nullptr;
    if (data->attached) return data->attached;
    if (!data->temporary) {
        data->temporary = std::make_unique<CMenu>();
        MenuAccess::makeTemporary(data->temporary.get());
        data->temporary->m_hMenu = menu;
    }
    return data->temporary.get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNewItem, const char* newItem) {
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, idNewItem, newItem);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem, const char* newItem) {
    HMENU holder = m_hMenu;
    std::size_t index = 0;
    MenuData* data = dataOf(m_hMenu);
    if (!data) return FALSE;
    if ((flags & MF_BYPOSITION) && position >= data->items.size()) {
        index = data->items.size();
    } else if (!findMenuItem(m_hMenu, position, flags, &holder, &index)) {
        return FALSE;
    }
    Item item;
    if (!makeItem(flags, idNewItem, newItem, &item)) return FALSE;
    MenuData* target = dataOf(holder);
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(index), item);
    adopt(holder, item);
    markDirty(holder);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem, const char* newItem) {
    HMENU holder = nullptr;
    Item* item = itemOf(m_hMenu, position, flags, &holder);
    if (!item) return FALSE;
    Item changed;
    if (!makeItem(flags, idNewItem, newItem, &changed)) {
        // The same popup again is no new owner.
        if (!((flags & MF_POPUP) && reinterpret_cast<HMENU>(idNewItem) == item->popup)) return FALSE;
        changed.popup = item->popup;
        changed.id = static_cast<UINT>(-1);
        changed.flags = flags & (kStateFlags | kTypeFlags);
        changed.text = newItem ? newItem : "";
    }
    // A popup replaced by something else is destroyed, as the window system does.
    if (item->popup && item->popup != changed.popup) destroyMenu(item->popup);
    changed.image = item->image;
    *item = changed;
    adopt(holder, changed);
    markDirty(holder);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    HMENU holder = nullptr;
    std::size_t index = 0;
    if (!findMenuItem(m_hMenu, position, flags, &holder, &index)) return FALSE;
    MenuData* data = dataOf(holder);
    const Item item = data->items[index];
    data->items.erase(data->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (MenuData* popup = dataOf(item.popup)) {
        popup->parent = nullptr;
        popup->owner = nullptr;
    }
    markDirty(holder);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    HMENU popup = nullptr;
    if (Item* item = itemOf(m_hMenu, position, flags)) popup = item->popup;
    if (!RemoveMenu(position, flags)) return FALSE;
    if (popup) destroyMenu(popup);
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT idCheckItem, UINT check) {
    HMENU holder = nullptr;
    Item* item = itemOf(m_hMenu, idCheckItem, check, &holder);
    if (!item) return static_cast<UINT>(-1);
    const UINT previous = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    markDirty(holder);
    return previous;
}

UINT CMenu::EnableMenuItem(UINT idEnableItem, UINT enable) {
    HMENU holder = nullptr;
    Item* item = itemOf(m_hMenu, idEnableItem, enable, &holder);
    if (!item) return static_cast<UINT>(-1);
    const UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    markDirty(holder);
    return previous;
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags) {
    MenuData* data = dataOf(m_hMenu);
    if (!data) return FALSE;
    bool found = false;
    HMENU holder = m_hMenu;
    for (std::size_t i = 0; i < data->items.size(); ++i) {
        Item& item = data->items[i];
        const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : item.id;
        if (item.popup || (item.flags & MF_SEPARATOR) || key < first || key > last) continue;
        item.flags |= MFT_RADIOCHECK;
        item.flags = key == check ? item.flags | MF_CHECKED : item.flags & ~MF_CHECKED;
        found = found || key == check;
    }
    markDirty(holder);
    return found ? TRUE : FALSE;
}

UINT CMenu::GetMenuState(UINT id, UINT flags) const {
    const Item* item = itemOf(m_hMenu, id, flags);
    if (!item) return static_cast<UINT>(-1);
    UINT state = item->flags;
    if (const MenuData* popup = dataOf(item->popup)) {
        state |= static_cast<UINT>(std::min<std::size_t>(popup->items.size(), 0xFF)) << 8;
    }
    return state;
}

int CMenu::GetMenuItemCount() const {
    const MenuData* data = dataOf(m_hMenu);
    return data ? static_cast<int>(data->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int pos) const {
    const MenuData* data = dataOf(m_hMenu);
    if (!data || pos < 0 || static_cast<std::size_t>(pos) >= data->items.size()) return static_cast<UINT>(-1);
    const Item& item = data->items[static_cast<std::size_t>(pos)];
    if (item.popup) return static_cast<UINT>(-1);
    return (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

int CMenu::GetMenuString(UINT idItem, std::string& text, UINT flags) const {
    const Item* item = itemOf(m_hMenu, idItem, flags);
    text = item ? item->text : std::string();
    return static_cast<int>(text.size());
}

CMenu* CMenu::GetSubMenu(int pos) const {
    const MenuData* data = dataOf(m_hMenu);
    if (!data || pos < 0 || static_cast<std::size_t>(pos) >= data->items.size()) return nullptr;
    return FromHandle(data->items[static_cast<std::size_t>(pos)].popup);
}

BOOL CMenu::SetMenuItemImage(UINT item, UINT flags, int image) {
    HMENU holder = nullptr;
    Item* it = itemOf(m_hMenu, item, flags, &holder);
    if (!it) return FALSE;
    it->image = image < 0 ? -1 : image;
    markDirty(holder);
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect) {
    (void)rect;
    MenuData* data = dataOf(m_hMenu);
    if (!data || data->bar || data->parent || !owner || !owner->GetSafeHwnd()) return FALSE;
    // One tracked menu at a time, as the window system allows.
    if (g_tracking) return FALSE;
    const HMENU menu = m_hMenu;
    const HWND hwnd = owner->GetSafeHwnd();
    setOwner(menu, hwnd);
    QMenu* qmenu = syncPopup(menu);
    if (!qmenu) return FALSE;
    g_tracking = menu;
    g_trackedChoice = 0;
    g_trackNoNotify = (flags & TPM_NONOTIFY) != 0;
    QPoint at(x, y);
    const QSize size = qmenu->sizeHint();
    if (flags & TPM_RIGHTALIGN) at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN) at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
    qmenu->exec(at);
    const UINT chosen = g_trackedChoice;
    g_tracking = nullptr;
    g_trackedChoice = 0;
    g_trackNoNotify = false;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && dataOf(menu)) ::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
    return TRUE;
}

BOOL SetMenuImageStrip(const CBitmap& strip, int imageWidth, COLORREF maskColor) {
    const QImage* image = strip.image();
    if (!image || image->isNull() || imageWidth <= 0) return FALSE;
    QImage copy = image->convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = qRgb(maskColor & 0xFF, (maskColor >> 8) & 0xFF, (maskColor >> 16) & 0xFF);
    for (int row = 0; row < copy.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(row));
        for (int col = 0; col < copy.width(); ++col) {
            if ((line[col] & 0xFFFFFF) == (mask & 0xFFFFFF)) line[col] = 0;
        }
    }
    g_strip = std::move(copy);
    g_icons.clear();
    g_stripWidth = imageWidth;
    for (auto& [h, data] : g_menus) data->dirty = true;
    return TRUE;
}

QMenu* MenuWidgetOf(HMENU menu) { return syncPopup(menu); }

QMenuBar* MenuBarWidgetOf(const CWnd* wnd) {
    if (!wnd) return nullptr;
    auto it = g_bars.find(wnd->GetSafeHwnd());
    return it == g_bars.end() ? nullptr : it->second.bar.data();
}

int GetMenuBarHeight(const CWnd* wnd) {
    QMenuBar* bar = MenuBarWidgetOf(wnd);
    return bar && !bar->isHidden() ? bar->height() : 0;
}

BOOL OpenMenuBarByKey(const CWnd* wnd, UINT ch) {
    WindowBar* shown = shownBarOf(wnd);
    MenuData* data = shown ? dataOf(shown->menu) : nullptr;
    if (!data) return FALSE;
    const UINT want = ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch;
    for (const Item& item : data->items) {
        if (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) continue;
        if (want && accessKeyOf(item.text) != want) continue;
        QAction* action = nullptr;
        if (item.popup) {
            if (QMenu* sub = popupOf(item.popup)) action = sub->menuAction();
        } else {
            for (QAction* a : shown->bar->actions())
                if (a->data().toUInt() == item.id) action = a;
        }
        if (!action) continue;
        static_cast<WindowMenuBar*>(shown->bar.data())->leave();
        openTitle(shown->bar, action);
        return TRUE;
    }
    return FALSE;
}

namespace {

WindowMenuBar* windowBarOf(const CWnd* wnd) {
    WindowBar* shown = shownBarOf(wnd);
    return shown ? static_cast<WindowMenuBar*>(shown->bar.data()) : nullptr;
}

// A command title runs; a popup's menu opens with its first item highlighted.
void openTitle(QMenuBar* bar, QAction* action) {
    if (!action->menu()) {
        action->trigger();
        return;
    }
    bar->window()->activateWindow();
    bar->setActiveAction(action);
    // The first item is chosen with Enter at once, as the window system highlights it. A first item
    // that is a popup is highlighted as the Down key does, without opening it: the access keys typed
    // next belong to this popup's items.
    if (QMenu* sub = action->menu(); sub && !sub->actions().isEmpty()) {
        for (QAction* a : sub->actions())
            if (choosable(a)) {
                if (a->menu() && sub->isVisible()) {
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                    QCoreApplication::sendEvent(sub, &down);
                } else if (!a->menu()) {
                    sub->setActiveAction(a);
                }
                break;
            }
    }
}

}  // namespace

BOOL SelectMenuBar(const CWnd* wnd) {
    WindowMenuBar* bar = windowBarOf(wnd);
    if (!bar) return FALSE;
    if (bar->selected()) {
        bar->leave();
        return TRUE;
    }
    for (QAction* a : bar->actions())
        if (choosable(a)) {
            bar->window()->activateWindow();
            bar->select(a);
            return TRUE;
        }
    return FALSE;
}

int GetMenuBarSelection(const CWnd* wnd) {
    WindowMenuBar* bar = windowBarOf(wnd);
    QAction* title = bar ? bar->selected() : nullptr;
    return title ? static_cast<int>(bar->actions().indexOf(title)) : -1;
}

BOOL CWnd::SetMenu(CMenu* pMenu) {
    if (!m_hWnd || GetParent()) return FALSE;  // only top-level windows have a menu bar
    HMENU menu = pMenu ? pMenu->GetSafeHmenu() : nullptr;
    if (menu && (!dataOf(menu) || !dataOf(menu)->bar)) return FALSE;
    const bool hadBar = g_bars.count(m_hWnd) != 0;
    if (!menu && !hadBar) return TRUE;
    g_bars[m_hWnd].menu = menu;
    syncBar(m_hWnd);
    // The client area changed: the frame lays itself out again below the new bar.
    if (hadBar != (menu != nullptr) && m_widget) {
        RECT client{};
        GetClientRect(&client);
        SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    }
    return TRUE;
}

CMenu* CWnd::GetMenu() const {
    auto it = g_bars.find(m_hWnd);
    return it == g_bars.end() ? nullptr : CMenu::FromHandle(it->second.menu);
}

void CWnd::DrawMenuBar() { syncBar(m_hWnd); }
