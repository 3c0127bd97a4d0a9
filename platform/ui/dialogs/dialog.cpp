// Dialogs: templates by number, building the widgets, the modal loop and control access by number.
#include "platform/ui/dialogs/dialog.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QAbstractButton>

#include "platform/ui/dialogs/controls.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/winapp.h"

using ui_internal::DialogControl;
using ui_internal::QtText;

namespace {

std::map<UINT, DlgTemplate>& dialogTemplates() {
    static std::map<UINT, DlgTemplate> table;
    return table;
}

bool isRadio(const DialogControl* c) { return c->def.kind == CtlKind::Radio; }

// Whether a Shift-JIS label ends in a colon, full-width or not.
bool endsInColon(const char* label) {
    if (!label) return false;
    const char* last = nullptr;
    for (const char* p = label; *p;) {
        last = p;
        const auto b = static_cast<unsigned char>(*p);
        p += ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && p[1] ? 2 : 1;
    }
    return last && (std::strcmp(last, ":") == 0 || std::strcmp(last, "\x81\x46") == 0);
}

// Whether the denser rows put a control on the row of the one before it: a label's field of one line
// (an edit, a drop-down box, a slider, a button the dialog paints), and the edit or drop-down box of a
// choice whose label ends in a colon. A list or a tree keeps its label above it.
bool fieldOfLabel(const DlgControl& before, const DlgControl& def) {
    const bool oneLine = (def.kind == CtlKind::Edit && !(def.options & CTL_MULTILINE)) || def.kind == CtlKind::Combo;
    switch (before.kind) {
    case CtlKind::Static:
        return before.label && *before.label && (oneLine || def.kind == CtlKind::Slider || def.kind == CtlKind::OwnerDraw);
    case CtlKind::Check:
    case CtlKind::Radio: return oneLine && endsInColon(before.label);
    default: return false;
    }
}

// The window system's reading of a number in a control: blanks around it, an optional sign when
// signed, digits, and nothing else; a number out of range does not translate.
bool parseInt(const std::string& text, bool isSigned, long long& value) {
    size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-' && !isSigned) return false;
        negative = text[i] == '-';
        ++i;
    }
    if (i == end) return false;
    long long v = 0;
    const long long limit = isSigned ? (negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                                 : std::numeric_limits<int>::max())
                                     : std::numeric_limits<unsigned>::max();
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > limit) return false;
    }
    value = negative ? -v : v;
    return true;
}

// The window a dialog belongs to: its owner's top-level window, else the application's main window,
// else the active one.
QWidget* ownerWindowOf(QWidget* dialog, CWnd* owner) {
    QWidget* w = owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr;
    if (!w || w == dialog) {
        CWinApp* app = AfxGetApp();
        w = app && app->m_pMainWnd && app->m_pMainWnd->GetWidget() ? app->m_pMainWnd->GetWidget()->window() : nullptr;
    }
    if (!w || w == dialog) w = QApplication::activeWindow();
    return w == dialog ? nullptr : w;
}

// What the window manager adds around a top-level window (title bar and borders): as it framed the
// owner, or a usual title bar before any window was framed.
QMargins decorationOf(QWidget* owner) {
    if (owner && owner->isVisible()) {
        const QRect outer = owner->frameGeometry(), inner = owner->geometry();
        const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
        if (m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0 && m.top() < 100) return m;
    }
    return QMargins(4, 28, 4, 4);
}

// Where a top-level dialog goes: its owner's window, that window's screen's available area and the
// frame the window manager adds.
struct ScreenPlace {
    bool valid = false;
    QWidget* owner = nullptr;
    QRect avail;
    QMargins deco;
    QSize room() const {
        return QSize(std::max(100, avail.width() - deco.left() - deco.right()),
                     std::max(100, avail.height() - deco.top() - deco.bottom()));
    }
};

ScreenPlace screenPlaceOf(QWidget* dialog, CWnd* parent) {
    ScreenPlace place;
    place.owner = ownerWindowOf(dialog, parent);
    QScreen* screen = place.owner ? place.owner->screen() : nullptr;
    if (place.owner && !screen) screen = QGuiApplication::screenAt(place.owner->geometry().center());
    if (!screen) screen = dialog && dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen) return place;
    place.valid = true;
    place.avail = screen->availableGeometry();
    place.deco = decorationOf(place.owner);
    return place;
}

// The index in the dialog's top layout of the row that holds its OK or Cancel button; -1 for none.
int buttonRowOf(QLayout* top, const std::vector<QWidget*>& buttons) {
    for (int i = top->count() - 1; i >= 0; --i) {
        QLayoutItem* item = top->itemAt(i);
        for (QWidget* b : buttons) {
            if (item->widget() == b) return i;
            if (QLayout* l = item->layout(); l && l->indexOf(b) >= 0) return i;
        }
    }
    return -1;
}

// The room a layout leaves between its rows.
int layoutSpacing(QBoxLayout* layout, QWidget* owner) {
    const int spacing = layout->spacing();
    return spacing >= 0 ? spacing : std::max(0, owner->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
}

// The heights the first `count` rows of a layout would like.
std::vector<int> rowHeightsOf(QBoxLayout* layout, int count) {
    std::vector<int> heights;
    for (int i = 0; i < count && i < layout->count(); ++i) heights.push_back(layout->itemAt(i)->sizeHint().height());
    return heights;
}

// Where rows of these heights start each column after the first, in as few columns as keep each no
// taller than `room`, split where the tallest column is lowest, never after a row marked to stay with
// the next; nothing when they fit in one. A row taller than `room` on its own makes it the column's
// height: more columns would not make it lower.
std::vector<int> splitIntoColumns(const std::vector<int>& heights, const std::vector<bool>& withNext, int spacing,
                                  int room) {
    const int rows = static_cast<int>(heights.size());
    int total = 0, tallest = 0, together = 0;
    for (int i = 0; i < rows; ++i) {
        total += heights[static_cast<std::size_t>(i)] + (i > 0 ? spacing : 0);
        together += heights[static_cast<std::size_t>(i)];
        tallest = std::max(tallest, together);
        together = withNext[static_cast<std::size_t>(i)] ? together + spacing : 0;
    }
    if (rows < 2 || total <= room) return {};
    const int bound = std::max(room, tallest);
    // The height of rows first..last-1 in one column.
    auto run = [&](int first, int last) {
        int h = 0;
        for (int i = first; i < last; ++i) h += heights[static_cast<std::size_t>(i)] + (i > first ? spacing : 0);
        return h;
    };
    // A split over few rows and columns: every way is tried.
    std::vector<int> firsts;
    for (int columns = 2; columns <= rows; ++columns) {
        // best[k][i]: the lowest tallest column for rows 0..i-1 in k columns, and where its last starts.
        std::vector<std::vector<int>> best(static_cast<std::size_t>(columns) + 1,
                                           std::vector<int>(static_cast<std::size_t>(rows) + 1, INT_MAX));
        std::vector<std::vector<int>> from(best.size(), std::vector<int>(best[0].size(), 0));
        best[0][0] = 0;
        for (int k = 1; k <= columns; ++k)
            for (int i = 1; i <= rows; ++i)
                for (int j = k - 1; j < i; ++j) {
                    if (j > 0 && withNext[static_cast<std::size_t>(j - 1)]) continue;
                    const int before = best[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j)];
                    if (before == INT_MAX) continue;
                    const int column = std::max(before, run(j, i));
                    if (column < best[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]) {
                        best[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = column;
                        from[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = j;
                    }
                }
        if (best[static_cast<std::size_t>(columns)][static_cast<std::size_t>(rows)] == INT_MAX) break;
        firsts.clear();
        for (int k = columns, i = rows; k > 0; --k) {
            i = from[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
            firsts.insert(firsts.begin(), i);
        }
        if (best[static_cast<std::size_t>(columns)][static_cast<std::size_t>(rows)] <= bound) break;
    }
    return firsts;
}

// The first `count` items of the layout moved into columns side by side, a new column at each index of
// `firsts` (the first is 0), each column's rows from its top.
void setInColumns(QBoxLayout* layout, int count, const std::vector<int>& firsts) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    for (int i = 0; i < count; ++i) {
        if (!column || std::find(firsts.begin(), firsts.end(), i) != firsts.end()) {
            if (column) column->addStretch(1);
            column = new QVBoxLayout;
            column->setContentsMargins(0, 0, 0, 0);
            row->addLayout(column, 1);
        }
        QLayoutItem* item = layout->takeAt(0);
        if (QLayout* l = item->layout()) {
            column->addLayout(l);
        } else if (QWidget* c = item->widget()) {
            column->addWidget(c);
            delete item;
        } else {
            column->addItem(item);
        }
    }
    if (column) column->addStretch(1);
    layout->insertLayout(0, row, 1);
}

// Calls `again` once, after the events being handled, when a resize leaves the window outside its
// screen's available area: a layout that grows the window after it was placed (a page laid out late, a
// style polished as it shows) must not carry it off the screen. While the window manager places the
// window just shown, a move that leaves it outside counts too; later moves are the user's own.
class KeepOnScreen : public QObject {
public:
    KeepOnScreen(QWidget* w, std::function<void()> again) : QObject(w), m_again(std::move(again)) {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show) m_shown.start();
        const bool placing = e->type() == QEvent::Move && m_shown.isValid() && m_shown.elapsed() < 1500;
        if ((e->type() != QEvent::Resize && !placing) || m_queued) return false;
        auto* w = static_cast<QWidget*>(watched);
        QScreen* screen = w->screen();
        const QRect outer = w->frameGeometry().united(w->geometry());
        if (!screen || screen->availableGeometry().contains(outer)) return false;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            m_again();
        });
        return false;
    }

private:
    std::function<void()> m_again;
    bool m_queued = false;
    QElapsedTimer m_shown;  // since the window was last shown
};

}  // namespace

void RegisterDialogTemplate(const DlgTemplate& tmpl) { dialogTemplates()[tmpl.id] = tmpl; }

const DlgTemplate* FindDialogTemplate(UINT id) {
    auto it = dialogTemplates().find(id);
    return it == dialogTemplates().end() ? nullptr : &it->second;
}

namespace ui_internal {

DialogControl* DialogControl::Find(const CDialog* dialog, int id) {
    for (const auto& c : dialog->m_controls)
        if (c->def.id == id && id != 0 && id != -1) return c.get();
    return nullptr;
}

std::vector<DialogControl*> DialogControl::RadioGroup(const CDialog* dialog, int id) {
    const auto& all = dialog->m_controls;
    size_t at = all.size();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->def.id == id && isRadio(all[i].get())) at = i;
    std::vector<DialogControl*> group;
    if (at == all.size()) return group;
    // As the window system groups controls: from the control marked CTL_GROUP at or before the button
    // to the next marked one; the edits and spins between the buttons of one group belong to it.
    size_t first = at;
    while (first > 0 && !(all[first]->def.options & CTL_GROUP)) --first;
    for (size_t i = first; i < all.size(); ++i) {
        if (i > first && (all[i]->def.options & CTL_GROUP)) break;
        if (isRadio(all[i].get())) group.push_back(all[i].get());
    }
    return group;
}

void DialogControl::CheckInGroup() {
    for (DialogControl* c : RadioGroup(dialog, def.id)) {
        ++c->quiet;
        c->button->setChecked(c == this);
        --c->quiet;
    }
}

}  // namespace ui_internal

// ---- CDialog -----------------------------------------------------------------------------------------

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_template(FindDialogTemplate(templateId)) {}

CDialog::CDialog(const DlgTemplate& tmpl, CWnd* parent) : m_pParentWnd(parent), m_template(&tmpl) {}

CDialog::~CDialog() {
    // The controls go with the window while this part of the object still handles its messages.
    if (m_hWnd) CWnd::DestroyWindow();
}

BOOL CDialog::BuildContent() {
    auto* layout = new QVBoxLayout(GetWidget());
    return BuildControls(layout);
}

BOOL CDialog::BuildControls(QBoxLayout* layout) {
    if (!m_template) return TRUE;
    // Where each control goes: the dialog's rows, or a group box's.
    struct Rows {
        QBoxLayout* layout;
        QHBoxLayout* row = nullptr;
        DialogControl* last = nullptr;
    };
    Rows top{layout};
    std::map<int, Rows> boxes;
    for (const DlgControl& def : m_template->controls) {
        auto control = std::make_unique<DialogControl>(this, def);
        DialogControl* c = control.get();
        m_controls.push_back(std::move(control));
        if (!c->Build()) return FALSE;
        if (def.cx > 0 || def.cy > 0) {
            RECT r{0, 0, def.cx, def.cy};
            MapDialogRect(&r);
            if (def.cx > 0) c->host->GetWidget()->setFixedWidth(static_cast<int>(r.right));
            if (def.cy > 0) c->host->GetWidget()->setFixedHeight(static_cast<int>(r.bottom));
        }
        auto box = def.group ? boxes.find(def.group) : boxes.end();
        Rows& rows = box != boxes.end() ? box->second : top;
        const CtlKind prev = rows.last ? rows.last->def.kind : CtlKind::GroupBox;
        const bool autoBuddy = def.kind == CtlKind::Spin && (def.options & CTL_AUTOBUDDY) && rows.last;
        const bool sameRow = rows.row && ((def.options & CTL_SAMEROW) ||
                                          (def.kind == CtlKind::Button && prev == CtlKind::Button) || autoBuddy ||
                                          (prev == CtlKind::Static && (def.kind == CtlKind::Edit ||
                                                                       def.kind == CtlKind::Combo ||
                                                                       def.kind == CtlKind::Slider)) ||
                                          (m_denseRows && rows.last && fieldOfLabel(rows.last->def, def)));
        if (!sameRow) {
            rows.row = new QHBoxLayout;
            rows.layout->addLayout(rows.row);
        }
        // A control of a width of its own starts where its row does, as its label above it does.
        if (def.cx > 0) rows.row->addWidget(c->host->GetWidget(), 0, Qt::AlignLeft);
        else rows.row->addWidget(c->host->GetWidget(), def.kind == CtlKind::Button ? 0 : 1);
        if (autoBuddy) c->buddy = rows.last;
        rows.last = c;
        if (def.kind == CtlKind::GroupBox) boxes[def.id] = Rows{c->inner};
        if (!(def.options & CTL_HIDDEN)) c->host->CWnd::ShowWindow(SW_SHOW);
    }
    return TRUE;
}

bool CDialog::MakeScrollable() {
    QWidget* w = GetWidget();
    auto* top = w ? qobject_cast<QBoxLayout*>(w->layout()) : nullptr;
    if (!top) return false;
    if (m_scroll) return true;
    const int moving = RowsAboveButtons();
    if (moving <= 0) return false;
    auto* area = new QScrollArea(w);
    area->setFocusPolicy(Qt::NoFocus);  // Tab goes from control to control, not to the area
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* body = new QWidget;
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < moving; ++i) {
        QLayoutItem* item = top->takeAt(0);
        if (QLayout* l = item->layout()) {
            inner->addLayout(l);  // its widgets move into the body with it
        } else if (QWidget* c = item->widget()) {
            inner->addWidget(c, top->stretch(0));
            delete item;
        } else {
            inner->addItem(item);
        }
    }
    area->setWidget(body);
    top->insertWidget(0, area, 1);
    m_scroll = area;
    // Tab goes from control to control inside the area, never to the window holding it.
    w->setFocusPolicy(Qt::NoFocus);
    return true;
}

std::vector<CDialog::Columns> CDialog::FlowIntoColumns(int height) {
    std::vector<Columns> done;
    QWidget* w = GetWidget();
    auto* top = w ? qobject_cast<QBoxLayout*>(w->layout()) : nullptr;
    if (!top || m_scroll) return done;
    const int moving = RowsAboveButtons();
    if (moving < 1) return done;
    RefreshLayout();
    const QMargins margins = top->contentsMargins();
    const int room = std::max(1, height - margins.top() - margins.bottom());
    // The rows of a layout that hold a label alone: it stays with the row below it, which it names.
    auto labelsOf = [this](QBoxLayout* layout, int count) {
        std::vector<bool> labels;
        for (int i = 0; i < count && i < layout->count(); ++i) {
            QLayout* row = layout->itemAt(i)->layout();
            QWidget* only = row && row->count() == 1 ? row->itemAt(0)->widget() : nullptr;
            bool label = false;
            for (const auto& c : m_controls)
                if (only && c->host && c->host->GetWidget() == only)
                    label = c->def.kind == CtlKind::Static && c->def.label && *c->def.label;
            labels.push_back(label);
        }
        return labels;
    };
    // A box taller than a column first, the innermost first (a box comes after the box it sits in):
    // its rows in columns inside it, less the room its title and frame take.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        DialogControl* c = it->get();
        if (c->def.kind != CtlKind::GroupBox || !c->box || !c->inner) continue;
        const int boxHeight = c->host->GetWidget()->sizeHint().height();
        if (boxHeight <= room) continue;
        const QMargins around = c->inner->contentsMargins();
        const int inside = room - (boxHeight - c->inner->sizeHint().height()) - around.top() - around.bottom();
        const int count = c->inner->count();
        std::vector<int> firsts = splitIntoColumns(rowHeightsOf(c->inner, count), labelsOf(c->inner, count),
                                                   layoutSpacing(c->inner, c->box), inside);
        if (firsts.empty()) continue;
        setInColumns(c->inner, c->inner->count(), firsts);
        done.push_back(Columns{c->def.id, std::move(firsts)});
        RefreshLayout();
    }
    std::vector<int> firsts =
        splitIntoColumns(rowHeightsOf(top, moving), labelsOf(top, moving), layoutSpacing(top, w), room);
    if (!firsts.empty()) {
        setInColumns(top, moving, firsts);
        done.push_back(Columns{0, std::move(firsts)});
    }
    return done;
}

void CDialog::SetInColumns(const std::vector<Columns>& columns) {
    QWidget* w = GetWidget();
    auto* top = w ? qobject_cast<QBoxLayout*>(w->layout()) : nullptr;
    if (!top || m_scroll) return;
    for (const Columns& set : columns) {
        QBoxLayout* layout = top;
        int count = RowsAboveButtons();
        if (set.box != 0) {
            DialogControl* c = DialogControl::Find(this, set.box);
            if (!c || !c->inner) continue;
            layout = c->inner;
            count = layout->count();
        }
        // Only a split of these rows: a template of another shape keeps its rows.
        const bool fits = !set.firsts.empty() && set.firsts.front() == 0 &&
                          std::is_sorted(set.firsts.begin(), set.firsts.end()) && set.firsts.back() < count &&
                          std::adjacent_find(set.firsts.begin(), set.firsts.end()) == set.firsts.end();
        if (fits) setInColumns(layout, count, set.firsts);
    }
}

int CDialog::RowsAboveButtons() const {
    QWidget* w = GetWidget();
    auto* top = w ? qobject_cast<QBoxLayout*>(w->layout()) : nullptr;
    if (!top) return 0;
    std::vector<QWidget*> buttons;
    for (int id : {IDOK, IDCANCEL})
        if (DialogControl* c = DialogControl::Find(this, id); c && c->host) buttons.push_back(c->host->GetWidget());
    const int keep = buttonRowOf(top, buttons);
    return keep < 0 ? top->count() : keep;
}

QSize CDialog::ScreenRoom() const {
    const ScreenPlace place = screenPlaceOf(GetWidget(), m_pParentWnd);
    return place.valid ? place.room() : QSize();
}

QSize CDialog::PreferredSize() const { return GetWidget() ? GetWidget()->sizeHint() : QSize(); }

void CDialog::MapDialogRect(RECT* rect) const {
    if (!rect) return;
    const QFontMetrics fm(GetWidget() ? GetWidget()->font() : QApplication::font());
    // The base units: the average width of the letters, rounded as the window system rounds it, and the
    // font's height.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = (letters / 26 + 1) / 2;
    const int baseY = fm.height();
    auto scale = [](LONG units, int base, int per) {
        const long long v = static_cast<long long>(units) * base;
        return static_cast<LONG>(v >= 0 ? (v + per / 2) / per : -((-v + per / 2) / per));
    };
    rect->left = scale(rect->left, baseX, 4);
    rect->right = scale(rect->right, baseX, 4);
    rect->top = scale(rect->top, baseY, 8);
    rect->bottom = scale(rect->bottom, baseY, 8);
}

QSize CDialog::TemplateSize() const {
    if (!m_template || m_template->cx <= 0 || m_template->cy <= 0) return QSize();
    RECT r{0, 0, m_template->cx, m_template->cy};
    MapDialogRect(&r);
    return QSize(static_cast<int>(r.right), static_cast<int>(r.bottom));
}

void CDialog::RefreshLayout() {
    QWidget* w = GetWidget();
    if (!w) return;
    w->ensurePolished();
    // A widget's cached hint is dropped, and its parent's layout invalidated, at once.
    for (QWidget* c : w->findChildren<QWidget*>()) c->updateGeometry();
    if (QLayout* layout = w->layout()) layout->activate();
}

void CDialog::FitToScreen() {
    QWidget* w = GetWidget();
    if (!w || m_child) return;
    const ScreenPlace place = screenPlaceOf(w, m_pParentWnd);
    if (!place.valid) return;
    QWidget* owner = place.owner;
    const QRect avail = place.avail;
    const QMargins deco = place.deco;
    const QSize room = place.room();
    RefreshLayout();
    // A template's size is the dialog's own; its content scrolls inside it already.
    const QSize given = TemplateSize();
    QSize want = given.isValid() ? given : w->size().expandedTo(PreferredSize());
    if ((want.height() > room.height() || want.width() > room.width()) && MakeScrollable()) {
        // The body scrolls; its natural size is what the window would like when there is room.
        auto* area = static_cast<QScrollArea*>(m_scroll);
        const QSize body = area->widget()->sizeHint();
        const QSize rest = w->sizeHint() - area->sizeHint();
        // Never narrower than the content wanted: the area's own hint knows nothing of a sheet's tabs.
        if (!given.isValid())
            want = QSize(std::max(want.width(), body.width() + rest.width() + area->verticalScrollBar()->sizeHint().width()),
                         body.height() + rest.height());
        w->setMinimumSize(0, 0);
    }
    const QSize size = want.boundedTo(room);
    w->resize(size);
    // Centred on the owner (else on the screen), then moved as far as needed to lie inside the screen's
    // available area, title bar included.
    const QPoint centre = owner ? owner->frameGeometry().center() : avail.center();
    const int outerW = size.width() + deco.left() + deco.right(), outerH = size.height() + deco.top() + deco.bottom();
    int x = centre.x() - outerW / 2, y = centre.y() - outerH / 2;
    x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() + 1 - outerW));
    y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() + 1 - outerH));
    // move() places the window's frame on a desktop with a window manager.
    w->move(x, y);
}

BOOL CDialog::CreateWindowOnly(CWnd* parent, bool asChild) {
    if (m_hWnd) return FALSE;
    m_child = asChild;
    m_ended = false;
    m_scroll = nullptr;
    const char* caption = m_template ? m_template->caption : "";
    if (!CWnd::Create(caption, RECT{0, 0, 0, 0}, asChild ? parent : nullptr)) return FALSE;
    if (!BuildContent()) {
        CWnd::DestroyWindow();
        return FALSE;
    }
    if (const QSize given = TemplateSize(); given.isValid()) {
        // The template's size: the controls are laid out inside it, what does not fit scrolls.
        QWidget* w = GetWidget();
        RefreshLayout();
        const QSize natural = w->sizeHint();
        if ((natural.width() > given.width() || natural.height() > given.height()) && MakeScrollable())
            w->setMinimumSize(0, 0);
        if (asChild) w->setFixedSize(given);
        else w->resize(given);
    } else {
        GetWidget()->adjustSize();
    }
    if (!asChild) {
        GetWidget()->setWindowFlag(Qt::Dialog);
        FitToScreen();
        // By handle: the widget, and a re-placing it asked for, may outlive this object.
        const HWND hwnd = m_hWnd;
        new KeepOnScreen(GetWidget(), [hwnd] {
            auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(hwnd));
            if (dialog && dialog->GetWidget() && dialog->GetWidget()->isVisible()) dialog->FitToScreen();
        });
    }
    if (SendMessage(WM_INITDIALOG) && m_hWnd) {
        // TRUE from OnInitDialog: the focus goes to the first control that takes it, an edit with its
        // text selected, so that what is typed first replaces it.
        for (const auto& c : m_controls) {
            QWidget* h = c->host->GetWidget();
            if (c->input && !(c->def.options & (CTL_DISABLED | CTL_HIDDEN)) && c->def.kind != CtlKind::Static) {
                h->setFocus(Qt::OtherFocusReason);
                SelectAllOf(c.get());
                break;
            }
        }
    }
    return m_hWnd ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd) return -1;
    m_modal = true;
    m_result = IDCANCEL;
    if (!CreateWindowOnly(m_pParentWnd, false)) {
        m_modal = false;
        return -1;
    }
    // The window that had the keyboard gets it back when the dialog goes, as the owner's does.
    QPointer<QWidget> before = QApplication::focusWidget();
    if (!m_ended && m_hWnd && !AfxQuitRequested()) {
        QWidget* w = GetWidget();
        QWidget* focus = w->focusWidget();
        w->setWindowModality(Qt::ApplicationModal);
        // Placed as it is now, after its initialisation filled it.
        FitToScreen();
        CWnd::ShowWindow(SW_SHOW);
        w->activateWindow();
        if (focus) focus->setFocus(Qt::OtherFocusReason);
        // Qt's loop serves this thread's queue through its wake-up descriptor: posts, and sends from
        // workers and other instances, are answered while the dialog runs.
        QEventLoop loop;
        m_loop = &loop;
        if (!m_ended) loop.exec();
        m_loop = nullptr;
    }
    if (m_hWnd) {
        GetWidget()->hide();
        DestroyWindow();
    }
    m_modal = false;
    if (before && before->isVisible() && !QApplication::activeModalWidget()) {
        // The owner's window as the dialog left it: a window it activated meanwhile keeps the focus.
        QWidget* window = before->window();
        window->activateWindow();
        QWidget* focus = window->focusWidget();
        (focus && focus->isVisible() ? focus : before.data())->setFocus(Qt::ActiveWindowFocusReason);
    }
    return m_result;
}

BOOL CDialog::Create(CWnd* parent) {
    m_modal = false;
    if (parent) m_pParentWnd = parent;
    if (!CreateWindowOnly(m_pParentWnd, false)) return FALSE;
    FitToScreen();
    CWnd::ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialog::EndDialog(INT_PTR result) {
    m_result = result;
    m_ended = true;
    if (m_loop) static_cast<QEventLoop*>(m_loop)->exit(0);
    else if (!m_modal && GetWidget()) GetWidget()->hide();  // a modeless dialog's owner destroys it
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() {
    // Closing the window is the Cancel button, as the dialog procedure does it.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(static_cast<DWORD_PTR>(wParam));
    const bool clicked = HIWORD(static_cast<DWORD_PTR>(wParam)) == BN_CLICKED;
    // The class's command table first, as the class library routes them; then OK and Cancel.
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    if (clicked && id == IDOK) OnOK();
    else if (clicked && id == IDCANCEL) OnCancel();
    else return FALSE;
    return TRUE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND: OnCommand(wParam, lParam); return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        return OnNotify(wParam, lParam, &result) ? result : 0;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        DialogControl* c = DialogControl::Find(this, static_cast<int>(wParam));
        if (!dis || !c) return FALSE;
        // An object that took the control over paints it itself, as the class library reflects it.
        if (c->subclass) c->subclass->DrawItem(dis);
        else OnDrawItem(c->def.id, dis);
        return TRUE;
    }
    case WM_DESTROY: {
        // A dialog destroyed while its loop runs ends that loop; its controls go before its widget.
        if (m_loop) static_cast<QEventLoop*>(m_loop)->exit(0);
        m_ended = true;
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        // Last first: a group box's controls sit inside its window and must go before it.
        while (!m_controls.empty()) m_controls.pop_back();
        return r;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (m_child) return FALSE;
    if (pMsg->message == WM_SYSCHAR) {
        // Alt and a character is a mnemonic or nothing: the focused control never types it.
        if (!GoToMnemonic(static_cast<BYTE>(pMsg->wParam))) QApplication::beep();
        return TRUE;
    }
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    if (pMsg->wParam != VK_RETURN && pMsg->wParam != VK_ESCAPE) return FALSE;
    int id = IDCANCEL;
    if (pMsg->wParam == VK_RETURN) {
        id = IDOK;
        const int focused = GetFocusedControlId();
        DialogControl* f = focused ? DialogControl::Find(this, focused) : nullptr;
        // A multi-line edit the user may change takes Enter as a new line.
        if (f && f->def.kind == CtlKind::Edit && (f->def.options & CTL_MULTILINE) && !(f->def.options & CTL_READONLY))
            return FALSE;
        if (f && (f->def.kind == CtlKind::Button || f->def.kind == CtlKind::OwnerDraw)) {
            id = focused;
        } else {
            for (const auto& c : m_controls)
                if (c->def.kind == CtlKind::Button && (c->def.options & CTL_DEFAULT)) id = c->def.id;
        }
        if (DialogControl* b = DialogControl::Find(this, id); b && !b->host->GetWidget()->isEnabled()) return TRUE;
    }
    DialogControl* c = DialogControl::Find(this, id);
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c ? c->hwnd() : nullptr));
    return TRUE;
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

CDlgCtrl* CDialog::GetDlgItem(int id) const {
    DialogControl* c = DialogControl::Find(this, id);
    return c ? c->wnd() : nullptr;
}

void CDialog::SetDlgItemText(int id, const char* text) {
    if (DialogControl* c = DialogControl::Find(this, id)) c->SetText(QtText(text));
}

UINT CDialog::GetDlgItemText(int id, std::string& text) const {
    DialogControl* c = DialogControl::Find(this, id);
    text = c ? c->Text() : std::string();
    return static_cast<UINT>(text.size());
}

void CDialog::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    char buf[16];
    if (isSigned) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else std::snprintf(buf, sizeof buf, "%u", value);
    SetDlgItemText(id, buf);
}

UINT CDialog::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    std::string text;
    long long v = 0;
    const bool ok = DialogControl::Find(this, id) && (GetDlgItemText(id, text), parseInt(text, isSigned, v));
    if (translated) *translated = ok ? TRUE : FALSE;
    return ok ? static_cast<UINT>(v) : 0;
}

void CDialog::CheckDlgButton(int id, UINT check) {
    if (CDlgCtrl* c = GetDlgItem(id); c && c->m_control && c->m_control->button)
        static_cast<CButton*>(c->m_control->host.get())->SetCheck(static_cast<int>(check));
}

UINT CDialog::IsDlgButtonChecked(int id) const {
    DialogControl* c = DialogControl::Find(this, id);
    return c && c->button && c->button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CDialog::CheckRadioButton(int first, int last, int check) {
    for (const auto& c : m_controls) {
        if (!c->button || c->def.id < first || c->def.id > last) continue;
        ++c->quiet;
        c->button->setChecked(c->def.id == check);
        --c->quiet;
    }
}

int CDialog::GetCheckedRadioButton(int first, int last) const {
    for (const auto& c : m_controls)
        if (isRadio(c.get()) && c->def.id >= first && c->def.id <= last && c->button->isChecked()) return c->def.id;
    return 0;
}

void CDialog::GotoDlgCtrl(CWnd* ctrl) {
    auto* c = dynamic_cast<CDlgCtrl*>(ctrl);
    if (!c || !c->m_control) return;
    c->SetFocus();
    SelectAllOf(c->m_control);
}

bool CDialog::GoToMnemonic(BYTE character) {
    if (character < 0x21 || character > 0x7e || !GetWidget()) return false;
    const QChar wanted = QChar(character).toLower();
    // The inner dialog's controls first: they lie above the sheet's own buttons.
    std::vector<DialogControl*> all;
    if (CDialog* inner = InnerDialog(); inner && inner->GetWidget())
        for (const auto& c : inner->m_controls) all.push_back(c.get());
    for (const auto& c : m_controls) all.push_back(c.get());
    auto usable = [this](DialogControl* c) {
        QWidget* h = c->host ? c->host->GetWidget() : nullptr;
        return h && h->isVisibleTo(GetWidget()) && h->isEnabled();
    };
    auto focusable = [&](DialogControl* c) {
        return usable(c) && c->input && c->def.kind != CtlKind::Static && c->def.kind != CtlKind::GroupBox;
    };
    const std::size_t n = all.size();
    std::size_t focused = n - 1;
    QWidget* focus = GetWidget()->focusWidget();
    for (std::size_t i = 0; i < n; ++i) {
        QWidget* h = all[i]->host ? all[i]->host->GetWidget() : nullptr;
        if (focus && h && (h == focus || h->isAncestorOf(focus))) focused = i;
    }
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t i = (focused + step) % n;
        DialogControl* c = all[i];
        if (c->mnemonic != wanted || !usable(c)) continue;
        switch (c->def.kind) {
        case CtlKind::Static:
        case CtlKind::GroupBox:
            for (std::size_t j = i + 1; j < n; ++j) {
                if (!focusable(all[j])) continue;
                all[j]->host->GetWidget()->setFocus(Qt::ShortcutFocusReason);
                SelectAllOf(all[j]);
                return true;
            }
            return true;
        case CtlKind::Button:
            c->button->click();
            return true;
        case CtlKind::OwnerDraw:
            c->Command(BN_CLICKED);
            return true;
        case CtlKind::Check:
        case CtlKind::Radio:
            c->host->GetWidget()->setFocus(Qt::ShortcutFocusReason);
            c->button->click();
            return true;
        default:
            if (!focusable(c)) continue;
            c->host->GetWidget()->setFocus(Qt::ShortcutFocusReason);
            SelectAllOf(c);
            return true;
        }
    }
    return false;
}

int CDialog::GetFocusedControlId() const {
    QWidget* focus = GetWidget() ? GetWidget()->focusWidget() : nullptr;
    if (!focus) return 0;
    for (const auto& c : m_controls) {
        QWidget* h = c->host ? c->host->GetWidget() : nullptr;
        // A group box holds its controls' windows, and never has the focus itself.
        if (h && c->def.kind != CtlKind::GroupBox && (h == focus || h->isAncestorOf(focus))) return c->def.id;
    }
    return 0;
}
