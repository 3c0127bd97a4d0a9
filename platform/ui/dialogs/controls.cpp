// The controls of a dialog: their Qt widgets, their notifications and the typed operations.
#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QValidator>

#include "platform/base/hooks.h"
#include "platform/ui/dialogs/controls.h"
#include "platform/ui/dialogs/ownerdraw.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/winapp.h"
#include "zkutil/zkutil.h"

namespace ui_internal {

// Builds the Qt widgets behind a dialog's controls and translates between them and the
// window-system style calls and messages that dialog code uses. DialogControl::Build makes a host
// window, puts the widget for the control's kind into it and connects Qt signals to Command and
// Notify, which send WM_COMMAND and WM_NOTIFY to the dialog. The CDlgCtrl classes reach the same
// widgets through a shared DialogControl pointer and return an error value or do nothing when it
// is null or the widget is of another kind. Key presses pass the ControlKeys filter first, so
// PreTranslateMessage can take them before the widget. Text is Shift-JIS on the program's side and
// QString on Qt's.
QString QtText(const char* sjis) {
    if (sjis && HoldsEscapes(sjis)) return QString::fromStdString(ShownNameUtf8(sjis));
    std::u16string units;
    if (sjis) zk::sjisToUtf16(sjis, std::char_traits<char>::length(sjis), units);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// Converts by length, not up to a terminator. The size of the result is a count of bytes, which is
// what EditRules compares with its limit: a kanji counts as two.
std::string SjisText(const QString& text) {
    std::string out;
    zk::utf16ToSjis(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()), out);
    return out;
}

// Returns the character after the first single '&' in lower case: "&File" gives 'f', and "A && &B"
// gives 'b' because the pair is stepped over as a whole. A label without a mnemonic, or with '&'
// only as its last character, gives a null QChar.
QChar MnemonicOf(const QString& label) {
    for (qsizetype i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != u'&') continue;
        if (label[i + 1] != u'&') return label[i + 1].toLower();
        ++i;
    }
    return QChar();
}

// Does nothing for a multi-line edit or a combo that cannot be edited, whose lineEdit() is null.
void SelectAllOf(DialogControl* c) {
    if (c->line) c->line->selectAll();
    else if (c->combo && c->combo->lineEdit()) c->combo->lineEdit()->selectAll();
}

// The item data role shared by combos, lists, trees and reports. The SetItemData methods write it,
// and the owner-draw code passes it on as DRAWITEMSTRUCT::itemData, so both must use the same
// role.
constexpr int kDataRole = Qt::UserRole;

namespace {

// A label's text: the window system's "&&" is one ampersand and a single '&' marks a mnemonic, which
// a plain label does not show.
QString labelText(const char* sjis) {
    const QString t = QtText(sjis);
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'&') {
            // Takes the pair as one ampersand and steps over its second half; a single '&' adds
            // nothing. "R&&D &x" becomes "R&D x".
            if (i + 1 < t.size() && t[i + 1] == u'&') out += u'&', ++i;
            continue;
        }
        out += t[i];
    }
    return out;
}

// What the user may type into an edit: digits only for a number edit, and no more Shift-JIS bytes than
// its limit. Text the program sets is not checked, as with the window system's edits.
class EditRules : public QValidator {
public:
    EditRules(QObject* parent, bool digits, int limit) : QValidator(parent), m_digits(digits), m_limit(limit) {}
    // Answers Invalid or Acceptable, never Intermediate, so a refused keystroke leaves the edit as
    // it was. Empty text passes, which lets the user clear a number edit.
    State validate(QString& input, int&) const override {
        // Compares with the ASCII digits themselves, so full-width digits and a minus sign are
        // refused too.
        if (m_digits && std::any_of(input.begin(), input.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
            return Invalid;
        // A limit of 0 means no limit. With a limit of 4, two kanji fill the edit and one more
        // character of either width is refused.
        if (m_limit > 0 && static_cast<int>(SjisText(input).size()) > m_limit) return Invalid;
        return Acceptable;
    }

private:
    bool m_digits;
    int m_limit;
};


// A key pressed in a control is a queued message first: WM_KEYDOWN, then the character bytes it types,
// each offered to PreTranslateMessage of the control and the windows it sits in up to the dialog. A
// message taken there eats the key; otherwise the control has it, and it goes no further than the
// control, as a key the window system dispatched to a control's own window does.
class ControlKeys : public QObject {
public:
    ControlKeys(DialogControl* control, QObject* parent) : QObject(parent), m_control(control) {}

    // The control is going: its widgets may outlive it a little, and then pass keys on untouched.
    void Forget() { m_control = nullptr; }

protected:
    // Sees key events of the control's widgets before they do. A press is offered to
    // PreTranslateMessage through Offer; if nobody takes it, the widget gets it here and now. Both
    // ways return true, so Qt does not deliver the event a second time.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = k->modifiers();
        // Modifiers and key state are recorded before any early return, for releases as well as
        // presses, so the recorded state follows the keyboard even for keys that are not offered.
        NoteModifiers(mods);
        const WORD vk = VirtualKeyFromQt(k->key(), mods, k->nativeScanCode());
        NoteKey(vk, e->type() == QEvent::KeyPress);
        // Releases are not offered. m_delivering lets a key through when the widget handling it
        // passes it to another widget that has this same filter, which would otherwise offer it
        // twice.
        if (e->type() != QEvent::KeyPress || m_delivering || !m_control || !m_control->host) return false;
        if (!m_control->dialog->GetSafeHwnd()) return false;
        EventScope scope;  // a handler that destroys the dialog leaves these widgets until the key is done
        if (Offer(k, vk)) {
            k->accept();
            return true;
        }
        // Not taken: the control has the key, and nothing around it does.
        m_delivering = true;
        // Calling event() directly bypasses the event filters of the widget, so this filter is not
        // entered again for it. The accept() that follows keeps Qt from passing an unused key up
        // to the parent widgets.
        static_cast<QObject*>(watched)->event(k);
        m_delivering = false;
        k->accept();
        return true;
    }

private:
    // True when PreTranslateMessage took one of the key's messages, or the control went meanwhile.
    bool Offer(QKeyEvent* k, WORD vk) {
        // The host, the subclass object and the handle are copied first, because a handler may
        // destroy the control during any of the offers below.
        CDlgCtrl* host = m_control->host.get();
        CDlgCtrl* subclass = m_control->subclass;
        const HWND hwnd = host->GetSafeHwnd();
        // Asks whether the control went away during a handler. Forget() has then cleared
        // m_control, or the handle no longer leads to the host; the host pointer is only compared
        // here, not followed.
        auto gone = [&] { return !m_control || CWnd::FromHandle(hwnd) != host; };
        const Qt::KeyboardModifiers mods = k->modifiers();
        const bool alt = (mods & Qt::AltModifier) || vk == VK_MENU;
        const bool ctrl = mods & Qt::ControlModifier;
        // Alt alone, or F10, makes a system key. Ctrl with Alt stays an ordinary key, as on the
        // window system, where AltGr arrives as that pair.
        const bool sys = (alt && !ctrl) || vk == VK_F10;
        // The low word of lParam is the repeat count, at least 1.
        LPARAM lp = static_cast<LPARAM>(k->count() > 0 ? k->count() & 0xFFFF : 1);
        // Bits 16 to 23 hold the scan code. The native code is 8 higher than the hardware's under
        // X11: native 38 becomes 30, or 0x1E, the A key.
        if (k->nativeScanCode() >= 8) lp |= static_cast<LPARAM>((k->nativeScanCode() - 8) & 0xFF) << 16;
        if (IsExtendedKey(k->key(), mods)) lp |= KF_EXTENDED_BIT;
        if (ShiftMadeCharacter(k->key(), mods)) lp |= KF_SHIFTFORCHAR_BIT;
        if (alt && !ctrl) lp |= KF_ALTDOWN_BIT;
        if (k->isAutoRepeat()) lp |= KF_REPEAT_BIT;
        const QPoint at = QCursor::pos();
        auto offer = [&](UINT message, WPARAM wParam) {
            MSG msg{hwnd, message, wParam, lp, GetTickCount(), POINT{at.x(), at.y()}};
            // The current message is set before each offer, so code that asks the application for
            // it during PreTranslateMessage sees this one.
            if (CWinApp* app = AfxGetApp()) app->m_msgCur = msg;
            // An object that took the control over sees its keys first, as the control's own window.
            if (subclass && subclass->PreTranslateMessage(&msg)) return true;
            return CWnd::WalkPreTranslateTree(nullptr, &msg) != FALSE;
        };
        // A key taken as WM_KEYDOWN offers no characters afterwards. A key without a virtual key
        // code skips this step and is offered by its characters only.
        if (vk && (offer(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk) || gone())) return true;

        // The characters: the control character of Ctrl+key, else the Shift-JIS bytes of the key's text;
        // text Shift-JIS cannot hold gives no characters to offer, and the control takes it as typed.
        std::vector<int> codes;
        ui_internal::CharacterCodesOfKey(*k, vk, ctrl, alt, codes);
        std::vector<BYTE> bytes;
        for (int code : codes) {
            // A two-byte character goes out as two messages, lead byte first: 0x93FC gives 0x93
            // and then 0xFC.
            if (code >= 0x100) bytes.push_back(static_cast<BYTE>(code >> 8));
            bytes.push_back(static_cast<BYTE>(code & 0xFF));
        }
        bool taken = false;
        for (BYTE b : bytes) {
            if (gone()) return true;
            // The offer stands before `|| taken` so that it is made for each byte even when an
            // earlier one was taken. Otherwise a handler could see a lead byte without its trail
            // byte.
            taken = offer(alt && !ctrl ? WM_SYSCHAR : WM_CHAR, b) || taken;
        }
        // The last offer may have removed the control too, and then the key must not be delivered
        // to it.
        return taken || gone();
    }

    DialogControl* m_control;
    bool m_delivering = false;  // the control is handling the key it was not offered again
};

// The items of an owner-drawn list or drop-down list: each painted by the dialog's WM_DRAWITEM into an
// image of the item's size, which is then shown in the item's place. As the popup of a combo box it also
// paints the closed box's chosen item.
class OwnerDrawItems : public QStyledItemDelegate {
public:
    OwnerDrawItems(DialogControl* control, int itemHeight, QObject* parent)
        : QStyledItemDelegate(parent), m_control(control), m_itemHeight(itemHeight) {}

    // The control is going: its widgets may outlive it a little, and then paint nothing.
    void Forget() { m_control = nullptr; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        Paint(painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
    }
    // Raises the row to the owner's item height but never lowers it below what the style asks for.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width(), std::max(base.height(), m_itemHeight)};
    }

    // Draws one item through the dialog. SendMessage returns only when WM_DRAWITEM has been
    // handled, so the structure, the device context and the bitmap can all live on the stack; the
    // finished image is then copied to the item's place.
    void Paint(QPainter* painter, const QRect& rect, int row, bool selected) const {
        DialogControl* c = m_control;
        // Row -1 stands for a combo without a chosen item, whose field stays empty. Empty
        // rectangles are left out before a bitmap is made for them.
        if (!c || row < 0 || rect.width() <= 0 || rect.height() <= 0 || !c->dialog->GetSafeHwnd()) return;
        CDC dc;
        CBitmap bitmap;
        if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateCompatibleBitmap(&dc, rect.width(), rect.height())) return;
        CBitmap* old = dc.SelectObject(&bitmap);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = c->list ? ODT_LISTBOX : ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(c->def.id);
        dis.itemID = static_cast<UINT>(row);
        dis.itemAction = ODA_DRAWENTIRE;
        if (selected) dis.itemState |= ODS_SELECTED;
        if (c->input && !c->input->isEnabled()) dis.itemState |= ODS_DISABLED;
        dis.hwndItem = c->hwnd();
        dis.hDC = dc.GetSafeHdc();
        dis.rcItem = RECT{0, 0, rect.width(), rect.height()};
        // The list item is checked for null because the row may have gone since the view asked for
        // it to be painted; the owner then gets item data 0.
        const QVariant data = c->list ? (c->list->item(row) ? c->list->item(row)->data(kDataRole) : QVariant())
                                      : c->combo->itemData(row, kDataRole);
        dis.itemData = static_cast<ULONG_PTR>(data.toULongLong());
        ::SendMessage(c->dialog->GetSafeHwnd(), WM_DRAWITEM, static_cast<WPARAM>(c->def.id), reinterpret_cast<LPARAM>(&dis));
        painter->drawImage(rect.topLeft(), *bitmap.image());
        // The bitmap is declared after the device context and so is destroyed before it; putting
        // the old one back first means it is no longer selected by then.
        dc.SelectObject(old);
    }

protected:
    // The closed drop-down list: its frame and arrow by the style, its chosen item by the owner.
    bool eventFilter(QObject* watched, QEvent* e) override {
        DialogControl* c = m_control;
        // Only paint events of the combo itself are handled here; the popup's items come through
        // paint().
        if (e->type() != QEvent::Paint || !c || watched != c->combo) return false;
        QStylePainter painter(c->combo);
        QStyleOptionComboBox option;
        // The style option is filled in by hand, because the combo's own painting, which would
        // also draw the item's text, is replaced altogether.
        option.initFrom(c->combo);
        option.editable = false;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field =
            c->combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c->combo);
        Paint(&painter, field, c->combo->currentIndex(), false);
        // Returning true keeps QComboBox from painting over the owner's drawing.
        return true;
    }

private:
    DialogControl* m_control;
    int m_itemHeight;
};

}  // namespace

// Marks a change the program makes, which the window system does not announce.
struct Quiet {
    // A counter and not a flag, so guards can nest: Command stays silent until the outermost one
    // has gone. Copying is forbidden because a copy would lower the counter twice.
    explicit Quiet(DialogControl* c) : c(c) { ++c->quiet; }
    ~Quiet() { --c->quiet; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
    DialogControl* c;
};

// A tree handle is the item's address in another type. Handles from callers go through
// findTreeItem before they are followed.
inline QTreeWidgetItem* itemOf(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
inline HTREEITEM handleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// Cuts each link that leads back here before the object goes. The key filter and the delegate
// belong to widgets that may live longer, and a subclass object belongs to the program; with their
// pointers cleared they pass events on or return error values.
DialogControl::~DialogControl() {
    if (keys) static_cast<ControlKeys*>(keys.data())->Forget();
    if (ownerDraw) static_cast<OwnerDrawItems*>(ownerDraw.data())->Forget();
    if (subclass) subclass->m_control = nullptr;
    if (host) {
        // Cleared before DestroyWindow, so messages sent while the window is being destroyed find
        // no control to act on.
        host->m_control = nullptr;
        host->DestroyWindow();
    }
}

// Tells the dialog of a user's action as WM_COMMAND, unless a Quiet guard is held or the dialog
// has no window. The low word is the control's id and the high word the code: id 1001 with
// EN_CHANGE (0x0300) gives 0x030003E9.
void DialogControl::Command(UINT code) {
    if (quiet > 0 || !dialog->GetSafeHwnd()) return;
    EventScope scope;
    ::SendMessage(dialog->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(def.id, code), reinterpret_cast<LPARAM>(hwnd()));
}

// Sends WM_NOTIFY and returns the dialog's answer. `hdr` may be the first member of a larger
// structure, which the handler can then read and change; without one a plain header is sent. The
// caller's structure must stay alive until this returns.
LRESULT DialogControl::Notify(UINT code, NMHDR* hdr) {
    if (!dialog->GetSafeHwnd()) return 0;
    NMHDR plain{};
    if (!hdr) hdr = &plain;
    hdr->hwndFrom = hwnd();
    hdr->idFrom = static_cast<UINT_PTR>(def.id);
    hdr->code = code;
    EventScope scope;
    return ::SendMessage(dialog->GetSafeHwnd(), WM_NOTIFY, static_cast<WPARAM>(def.id), reinterpret_cast<LPARAM>(hdr));
}

// With CTL_NAME the UTF-8 text goes through OsToSjis first. The plain conversion serves controls
// without that option and names OsToSjis refuses.
std::string DialogControl::SjisOf(const QString& text) const {
    std::string name;
    if ((def.options & CTL_NAME) && OsToSjis(text.toStdString(), name)) return name;
    return SjisText(text);
}

// The label is tested last on purpose: an edit or combo may have a label in front of it, and its
// own text must win.
std::string DialogControl::Text() const {
    if (line) return SjisOf(line->text());
    if (multi) return SjisOf(multi->toPlainText());
    if (combo) return SjisOf(combo->currentText());
    if (button) return SjisText(button->text());
    if (box) return SjisText(box->title());
    if (label) return SjisText(label->text());
    return {};
}

// No Quiet guard is held here, and Qt's textChanged fires for program changes as well as typing,
// so new text in an edit reaches the dialog as EN_CHANGE. A handler that sets its own edit's text
// is therefore entered again.
void DialogControl::SetText(const QString& text) {
    // An edit's text is no label of it.
    if (!line && !multi && !combo) mnemonic = MnemonicOf(text);
    if (line) line->setText(text);
    else if (multi) multi->setPlainText(text);
    else if (combo && combo->isEditable()) combo->setEditText(text);
    else if (button) button->setText(text);
    else if (box) box->setTitle(text);
    else if (label) label->setText(text);
}

// EditRules keeps copies of the digits option and the limit, so this must run again whenever the
// limit changes. Only single-line edits have a validator.
void DialogControl::ApplyInputRules() {
    if (line) line->setValidator(new EditRules(line, def.options & CTL_NUMBER, limit));
}

// Answers WM_PAINT of an owner-drawn button by passing the dialog a WM_DRAWITEM with the button's
// state. The dialog has finished drawing when SendMessage returns, and only then does the paint
// context close.
void DialogControl::DrawOwnerButton() {
    CPaintDC dc(host.get());
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(def.id);
    dis.itemAction = ODA_DRAWENTIRE;
    QWidget* w = host->GetWidget();
    if (pressed) dis.itemState |= ODS_SELECTED;
    if (!w->isEnabled()) dis.itemState |= ODS_DISABLED;
    if (w->hasFocus()) dis.itemState |= ODS_FOCUS;
    dis.hwndItem = hwnd();
    dis.hDC = dc.GetSafeHdc();
    host->GetClientRect(&dis.rcItem);
    ::SendMessage(dialog->GetSafeHwnd(), WM_DRAWITEM, static_cast<WPARAM>(def.id), reinterpret_cast<LPARAM>(&dis));
}

// Makes the host window first, since the widgets become its children, then the widget for the
// kind, and last the focus, label and key links, which need `input` to be set. Returns false only
// when the host cannot be created.
bool DialogControl::Build() {
    host = MakeControlObject(def.kind, this);
    if (!host->Create("", RECT{0, 0, 10, 10}, dialog)) return false;
    QWidget* h = host->GetWidget();
    auto* row = new QHBoxLayout(h);
    row->setContentsMargins(0, 0, 0, 0);
    // The host takes no focus of its own; ConnectInput makes the input widget its focus proxy. An
    // owner-drawn button has no input widget, so its case turns focus on again.
    h->setFocusPolicy(Qt::NoFocus);
    const bool hasLabel = def.label && *def.label;
    if (hasLabel) mnemonic = MnemonicOf(QtText(def.label));
    switch (def.kind) {
    case CtlKind::Static:
        label = new QLabel(labelText(def.label), h);
        row->addWidget(label);
        break;
    case CtlKind::Edit:
        AddLabelBefore(h, row);
        BuildEdit(h);
        break;
    case CtlKind::Button:
    case CtlKind::Check:
    case CtlKind::Radio:
        BuildButton(h);
        break;
    case CtlKind::GroupBox: {
        box = new QGroupBox(labelText(def.label), h);
        // The group box gets an empty layout, kept in `inner`, for the controls that are to stand
        // inside it.
        inner = new QVBoxLayout(box);
        row->addWidget(box);
        break;
    }
    case CtlKind::Combo:
        AddLabelBefore(h, row);
        BuildCombo(h);
        break;
    case CtlKind::List:
        AddLabelBefore(h, row);
        list = new QListWidget(h);
        list->setSelectionMode((def.options & CTL_MULTISEL) ? QAbstractItemView::MultiSelection
                                                            : QAbstractItemView::SingleSelection);
        input = list;
        // This signal also fires when the program changes the selection, which is why the list
        // methods hold a Quiet guard. The host widget as context ends the connection with it, so
        // the lambda does not outlive the widget.
        QObject::connect(list, &QListWidget::itemSelectionChanged, h, [this] { Command(LBN_SELCHANGE); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, h, [this] { Command(LBN_DBLCLK); });
        break;
    case CtlKind::Tree:
    case CtlKind::Report:
        AddLabelBefore(h, row);
        BuildTree(h);
        break;
    case CtlKind::Spin:
        BuildSpin(h, row);
        break;
    case CtlKind::Slider:
        AddLabelBefore(h, row);
        slider = new QSlider(Qt::Horizontal, h);
        input = slider;
        break;
    case CtlKind::OwnerDraw:
        h->setFocusPolicy(Qt::StrongFocus);
        h->setMinimumSize(40, 22);
        break;
    }
    ConnectInput(h, row, hasLabel);
    // Disabling the host disables the widgets inside it as well, including the label.
    if (def.options & CTL_DISABLED) h->setEnabled(false);
    return true;
}

// Must run before the input widget is added to the row, so that the label stands to its left.
void DialogControl::AddLabelBefore(QWidget* h, QBoxLayout* row) {
    if (!def.label || !*def.label) return;
    label = new QLabel(labelText(def.label), h);
    row->addWidget(label);
}

// Sets either `multi` or `line`, never both, and the other methods choose by which one is set.
// Input rules are applied to the single-line edit only.
void DialogControl::BuildEdit(QWidget* h) {
    const DWORD o = def.options;
    if (o & CTL_MULTILINE) {
        multi = new QPlainTextEdit(h);
        multi->setReadOnly(o & CTL_READONLY);
        input = multi;
        QObject::connect(multi, &QPlainTextEdit::textChanged, h, [this] { Command(EN_CHANGE); });
    } else {
        line = new QLineEdit(h);
        line->setReadOnly(o & CTL_READONLY);
        input = line;
        ApplyInputRules();
        QObject::connect(line, &QLineEdit::textChanged, h, [this] { Command(EN_CHANGE); });
    }
}

void DialogControl::BuildButton(QWidget* h) {
    switch (def.kind) {
    case CtlKind::Button: {
        auto* b = new QPushButton(QtText(def.label), h);
        // Without this, a push button inside a QDialog would become the default one on getting the
        // focus and take Return from the button marked CTL_DEFAULT.
        b->setAutoDefault(false);
        b->setDefault(def.options & CTL_DEFAULT);
        button = b;
        // clicked comes from the user's clicks, while setChecked does not emit it, so BN_CLICKED
        // is not sent for a state the program sets.
        QObject::connect(b, &QPushButton::clicked, h, [this] { Command(BN_CLICKED); });
        break;
    }
    case CtlKind::Check: {
        auto* b = new QCheckBox(QtText(def.label), h);
        button = b;
        QObject::connect(b, &QCheckBox::clicked, h, [this] { Command(BN_CLICKED); });
        break;
    }
    default: {
        auto* b = new QRadioButton(QtText(def.label), h);
        b->setAutoExclusive(false);  // each sits in its own window: the dialog keeps the group
        button = b;
        QObject::connect(b, &QRadioButton::clicked, h, [this] {
            // The rest of the group is settled before the dialog hears of the click, so a handler
            // that reads the buttons finds the new choice.
            CheckInGroup();
            Command(BN_CLICKED);
        });
        break;
    }
    }
    input = button;
}

void DialogControl::BuildCombo(QWidget* h) {
    combo = new QComboBox(h);
    // As wide as a template's box is, whatever its list is filled with later: a dialog, and a sheet
    // measured from its pages' templates, keeps its size when the list is filled.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width is reckoned from this many characters and not from the items.
    combo->setMinimumContentsLength(16);
    combo->setEditable(!(def.options & CTL_DROPDOWNLIST));
    if (combo->isEditable()) {
        // A drop-down box's list is offered, never typed in for the user: no completion from it while
        // typing, and Return adds nothing to it.
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    input = combo;
    // activated fires only for a choice made by the user, also when the same item is chosen again;
    // setCurrentIndex does not cause it.
    QObject::connect(combo, &QComboBox::activated, h, [this] { Command(CBN_SELCHANGE); });
}

// One QTreeWidget serves both kinds. A tree reports its current item, one at a time; a report is a
// flat list with columns and multiple selection, whose changes NotifyReportSelection works out.
void DialogControl::BuildTree(QWidget* h) {
    tree = new QTreeWidget(h);
    input = tree;
    if (def.kind == CtlKind::Tree) {
        tree->setHeaderHidden(true);
        QObject::connect(tree, &QTreeWidget::currentItemChanged, h,
                         [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                             // The old item comes first, then the new one; either handle is null
                             // when there is no such item.
                             NMTREEVIEW nm{{}, handleOf(before), handleOf(now)};
                             Notify(TVN_SELCHANGED, &nm.hdr);
                         });
    } else {
        tree->setRootIsDecorated(false);
        // A report starts without columns, because InsertColumn adds to the present count.
        tree->setColumnCount(0);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        QObject::connect(tree, &QTreeWidget::itemSelectionChanged, h, [this] { NotifyReportSelection(); });
    }
    QObject::connect(tree, &QTreeWidget::itemClicked, h, [this] { Notify(NM_CLICK); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, h, [this] { Notify(NM_DBLCLK); });
}

// Qt says only that the selection changed, so the rows selected now are compared with those
// remembered. With {1,3} before and {3,4} now, row 1 is reported as deselected and row 4 as
// selected, while row 3 is not mentioned.
void DialogControl::NotifyReportSelection() {
    std::set<int> now;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->isSelected()) now.insert(i);
    std::set<int> changed;
    std::set_symmetric_difference(now.begin(), now.end(), reportSelection.begin(), reportSelection.end(),
                                  std::inserter(changed, changed.end()));
    // Stored before the messages go out, so a handler that changes the selection is compared with
    // the present state and not with the old one.
    reportSelection = now;
    for (int i : changed) {
        const bool selected = now.count(i) > 0;
        // The new state comes first and the old state second, so a handler can tell a gain from a
        // loss without asking the control.
        NMLISTVIEW nm{{}, i, 0, selected ? LVIS_SELECTED : 0u, selected ? 0u : LVIS_SELECTED};
        Notify(LVN_ITEMCHANGED, &nm.hdr);
    }
}

void DialogControl::BuildSpin(QWidget* h, QBoxLayout* row) {
    spinUp = new QToolButton(h);
    spinUp->setArrowType(Qt::UpArrow);
    spinDown = new QToolButton(h);
    spinDown->setArrowType(Qt::DownArrow);
    row->addWidget(spinUp);
    row->addWidget(spinDown);
    QObject::connect(spinUp, &QToolButton::clicked, h, [this] { StepSpin(1); });
    QObject::connect(spinDown, &QToolButton::clicked, h, [this] { StepSpin(-1); });
    input = spinUp;
}

// Offers the step to the dialog before making it. The handler may change iDelta in the structure
// or refuse with a nonzero answer; the position and the buddy's text are changed only after that.
void DialogControl::StepSpin(int delta) {
    NMUPDOWN nm{{}, spinPos, delta};
    if (Notify(UDN_DELTAPOS, &nm.hdr) != 0) return;  // the dialog refused the change
    // The bounds are sorted because std::clamp needs the lower one first. With a range of 100 to 0
    // and position 50, the up arrow's +1 becomes -1 and the result is 49.
    const int lo = std::min(spinLower, spinUpper), hi = std::max(spinLower, spinUpper);
    // A range given upside down turns the arrows round, as the window system does.
    const int signedDelta = spinLower <= spinUpper ? nm.iDelta : -nm.iDelta;
    spinPos = std::clamp(spinPos + signedDelta, lo, hi);
    if (buddy) buddy->SetText(QString::number(spinPos));
}

// Puts the input widget into the row so that it takes the spare width, lets focus given to the
// host go on to it, and installs the key filter. Kinds without an input widget are left as they
// are.
void DialogControl::ConnectInput(QWidget* h, QBoxLayout* row, bool hasLabel) {
    if (input && input != label) {
        if (!label || input != static_cast<QWidget*>(label)) row->addWidget(input, 1);
        h->setFocusProxy(input);
    }
    if (label && hasLabel && input) label->setBuddy(input);
    if (input) {
        // Every widget of the control that can have the focus: an editable combo's edit, both arrows.
        auto* filter = new ControlKeys(this, h);
        // Remembered so that the destructor can call Forget on it; the filter itself belongs to
        // the host widget.
        keys = filter;
        for (QWidget* w : {input, combo ? static_cast<QWidget*>(combo->lineEdit()) : nullptr,
                           static_cast<QWidget*>(spinDown)})
            if (w) w->installEventFilter(filter);
    }
}

// Makes the object that GetDlgItem hands out for a kind; the caller owns it. All sorts of button
// share CButton, while labels and group boxes leave the switch and become a CStatic.
std::unique_ptr<CDlgCtrl> MakeControlObject(CtlKind kind, DialogControl* control) {
    switch (kind) {
    case CtlKind::Edit: return std::make_unique<CEdit>(control);
    case CtlKind::Button:
    case CtlKind::Check:
    case CtlKind::Radio:
    case CtlKind::OwnerDraw: return std::make_unique<CButton>(control);
    case CtlKind::Combo: return std::make_unique<CComboBox>(control);
    case CtlKind::List: return std::make_unique<CListBox>(control);
    case CtlKind::Tree: return std::make_unique<CTreeCtrl>(control);
    case CtlKind::Report: return std::make_unique<CListCtrl>(control);
    case CtlKind::Spin: return std::make_unique<CSpinButtonCtrl>(control);
    case CtlKind::Slider: return std::make_unique<CSliderCtrl>(control);
    case CtlKind::Static:
    case CtlKind::GroupBox: break;
    }
    return std::make_unique<CStatic>(control);
}

}  // namespace ui_internal

using ui_internal::DialogControl;
using ui_internal::Quiet;
using ui_internal::handleOf;
using ui_internal::itemOf;
using ui_internal::kDataRole;
using ui_internal::QtText;
using ui_internal::SjisText;

// ---- CDlgCtrl ----------------------------------------------------------------------------------------

CDlgCtrl::~CDlgCtrl() {
    // Clears the link only if it still points to this object, since a later SubclassDlgItem may
    // have put another one there.
    if (m_control && m_control->subclass == this) m_control->subclass = nullptr;
}

// Lets a program's own object work on an existing control. No window is made: the object shares
// the control's DialogControl, and from then on sees its keys first through ControlKeys. Fails
// when the window is no CDialog, the id is unknown or the object is the control's own.
BOOL CDlgCtrl::SubclassDlgItem(UINT id, CWnd* dialogWnd) {
    auto* dialog = dynamic_cast<CDialog*>(dialogWnd);
    CDlgCtrl* ctrl = dialog ? dialog->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!ctrl || !ctrl->m_control || ctrl == this) return FALSE;
    m_control = ctrl->m_control;
    m_control->subclass = this;
    return TRUE;
}

// Hands the drawing of items to the dialog, for a list or for a combo that cannot be edited. A
// second call succeeds without change, so the first item height stays.
BOOL SetOwnerDrawItems(CDlgCtrl* control, int itemHeight) {
    DialogControl* c = control ? control->m_control : nullptr;
    if (!c || (!c->list && !(c->combo && !c->combo->isEditable()))) return FALSE;
    if (c->ownerDraw) return TRUE;
    QWidget* view = c->list ? static_cast<QWidget*>(c->list) : static_cast<QWidget*>(c->combo);
    // The view is made the parent because Qt's item views do not take ownership of a delegate.
    auto* items = new ui_internal::OwnerDrawItems(c, itemHeight, view);
    c->ownerDraw = items;
    if (c->list) {
        c->list->setItemDelegate(items);
    } else {
        c->combo->setItemDelegate(items);
        // The delegate paints the popup's items only; as an event filter it also paints the closed
        // box. The minimum height leaves 6 pixels beyond the item: 20 gives at least 26.
        c->combo->installEventFilter(items);
        c->combo->setMinimumHeight(std::max(c->combo->minimumSizeHint().height(), itemHeight + 6));
    }
    view->update();
    return TRUE;
}

LRESULT CDlgCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    DialogControl* c = m_control;
    // Only the host of an owner-drawn button behaves as a button here. Other kinds have a Qt
    // widget that handles the mouse and keys itself.
    if (c && c->def.kind == CtlKind::OwnerDraw && c->host.get() == this) {
        switch (message) {
        case WM_PAINT: c->DrawOwnerButton(); return 0;
        case WM_SETFOCUS:
        // Repaints because the focus is part of what the owner draws, then leaves the switch so
        // that CWnd handles the message too.
        case WM_KILLFOCUS: InvalidateRect(m_hWnd, nullptr, FALSE); break;
        case WM_LBUTTONDOWN:
            c->pressed = true;
            SetFocus();
            InvalidateRect(m_hWnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            // A release counts only after a press that began on this button.
            if (!c->pressed) return 0;
            c->pressed = false;
            InvalidateRect(m_hWnd, nullptr, FALSE);
            RECT r;
            GetClientRect(&r);
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            // Releasing outside the button cancels the click. `pressed` was cleared earlier
            // because the handler may close the dialog, after which the control must not be
            // touched.
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) c->Command(BN_CLICKED);
            return 0;
        }
        case WM_KEYUP:
            // The space bar clicks on its release, so holding it down does not repeat the command.
            if (wParam == VK_SPACE) c->Command(BN_CLICKED);
            return 0;
        default: break;
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// An object not attached to a control answers 0.
int CDlgCtrl::GetDlgCtrlID() const { return m_control ? m_control->def.id : 0; }
CtlKind CDlgCtrl::GetKind() const { return m_control ? m_control->def.kind : CtlKind::Static; }

// Returns whether the control was disabled before the call, as the window system does, and not
// whether the call worked.
BOOL CDlgCtrl::EnableWindow(BOOL enable) {
    if (!m_control || !m_control->host) return FALSE;
    QWidget* w = m_control->host->GetWidget();
    const BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CDlgCtrl::IsWindowEnabled() const {
    return m_control && m_control->host && m_control->host->GetWidget()->isEnabled() ? TRUE : FALSE;
}

BOOL CDlgCtrl::ShowWindow(int command) {
    if (!m_control || !m_control->host) return FALSE;
    // The qualified name matters: the host is itself a CDlgCtrl, so an unqualified call could come
    // back to this override and never end. SetFocus does the same.
    return m_control->host->CWnd::ShowWindow(command);
}

CWnd* CDlgCtrl::SetFocus() {
    if (!m_control || !m_control->host) return nullptr;
    return m_control->host->CWnd::SetFocus();
}

void CDlgCtrl::SetWindowText(const char* text) {
    if (m_control) m_control->SetText(QtText(text));
}

std::string CDlgCtrl::GetWindowText() const { return m_control ? m_control->Text() : std::string(); }

// Kinds without an input widget, such as labels and owner-drawn buttons, give the host's widget
// instead.
QWidget* CDlgCtrl::GetInputWidget() const {
    if (!m_control) return nullptr;
    return m_control->input ? m_control->input : (m_control->host ? m_control->host->GetWidget() : nullptr);
}

// A null or invalid font puts the widget back to Qt's default font.
void CDlgCtrl::SetFont(CFont* font, BOOL /*redraw*/) {
    QWidget* w = GetInputWidget();
    if (!w) return;
    LOGFONT record{};
    if (font && font->IsValid() && font->GetLogFont(&record))
        w->setFont(ui_internal::FontFromLogFont(record));
    else
        w->setFont(QFont());
}

// ---- Edits and buttons -------------------------------------------------------------------------------

void CEdit::LimitText(int chars) {
    if (!m_control) return;
    // The limit counts Shift-JIS bytes, whatever the parameter's name suggests; 0 or less removes
    // it.
    m_control->limit = std::max(0, chars);
    m_control->ApplyInputRules();
}

void CEdit::SetSel(int start, int end) {
    if (!m_control || !m_control->line) return;
    QLineEdit* e = m_control->line;
    // 0 to -1 selects everything, and a negative start removes the selection. Otherwise a negative
    // end means the end of the text; SetSel(2, 5) selects three characters from position 2.
    // Positions count QString units, not bytes.
    if (start == 0 && end == -1) e->selectAll();
    else if (start < 0) e->deselect();
    else e->setSelection(start, std::max(0, (end < 0 ? static_cast<int>(e->text().size()) : end) - start));
}

void CEdit::ReplaceSel(const char* text) {
    if (!m_control || !text) return;
    const QString inserted = QtText(text);
    if (m_control->line) {
        QLineEdit* e = m_control->line;
        // QLineEdit::insert keeps every character; the text is set whole so nothing filters it.
        QString all = e->text();
        // Without a selection the length is 0 and the text goes in at the cursor. With "cd"
        // selected in "abcdef", inserting "X" gives "abXef".
        int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        int length = e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
        all.replace(start, length, inserted);
        e->setText(all);
        // setText leaves the cursor at the end, so it is put back behind the inserted text, at 3
        // in that example.
        e->setCursorPosition(start + static_cast<int>(inserted.size()));
    } else if (m_control->multi) {
        // textCursor() returns a copy, but inserting through it changes the document and replaces
        // the selected text.
        m_control->multi->textCursor().insertText(inserted);
    }
}

int CButton::GetCheck() const {
    return m_control && m_control->button && m_control->button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// Push buttons have no check state and are ignored; any value but BST_CHECKED clears the mark.
// Other radio buttons of the group are not touched, since CheckInGroup runs only on a click.
void CButton::SetCheck(int check) {
    if (!m_control || !m_control->button || !m_control->button->isCheckable()) return;
    Quiet q(m_control);
    m_control->button->setChecked(check == BST_CHECKED);
}

// ---- Combo and list boxes ----------------------------------------------------------------------------

namespace {

int insertItem(QComboBox* combo, int index, const char* text) {
    // A negative index or one beyond the end appends, and the position really used is returned.
    // AddString relies on this by passing -1.
    if (index < 0 || index > combo->count()) index = combo->count();
    combo->insertItem(index, QtText(text));
    return index;
}

int findExact(int count, int start, const std::function<QString(int)>& textAt, const char* text) {
    // From the item after `start`, wrapping round; case does not matter for single-byte letters only.
    const QString wanted = QtText(text);
    if (count == 0) return -1;
    // The search ends with `start` itself: 5 items and start 3 are tried in the order 4, 0, 1, 2,
    // 3. A start of -1 or out of range begins at 0.
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        const QString t = textAt(i);
        // Unequal lengths are skipped first, which also keeps wanted[k] in range in the loop
        // below.
        if (t.size() != wanted.size()) continue;
        bool same = true;
        for (qsizetype k = 0; same && k < t.size(); ++k) {
            const char16_t a = t[k].unicode(), b = wanted[k].unicode();
            // tolower is applied only when both characters are ASCII, so full-width letters must
            // match exactly.
            same = a == b || (a < 0x80 && b < 0x80 && std::tolower(a) == std::tolower(b));
        }
        if (same) return i;
    }
    return -1;
}

}  // namespace

int CComboBox::AddString(const char* text) { return InsertString(-1, text); }
int CComboBox::InsertString(int index, const char* text) {
    if (!m_control || !m_control->combo) return CB_ERR;
    Quiet q(m_control);
    return insertItem(m_control->combo, index, text);
}
// Returns the number of items left. A negative index passed by a caller becomes a huge UINT and
// fails the range test.
int CComboBox::DeleteString(UINT index) {
    if (!m_control || !m_control->combo || index >= static_cast<UINT>(m_control->combo->count())) return CB_ERR;
    Quiet q(m_control);
    m_control->combo->removeItem(static_cast<int>(index));
    return m_control->combo->count();
}
void CComboBox::ResetContent() {
    if (!m_control || !m_control->combo) return;
    Quiet q(m_control);
    m_control->combo->clear();
    // Leaves the combo with no chosen item, which GetCurSel reports as -1.
    m_control->combo->setCurrentIndex(-1);
}
int CComboBox::GetCount() const { return m_control && m_control->combo ? m_control->combo->count() : CB_ERR; }
int CComboBox::GetCurSel() const {
    if (!m_control || !m_control->combo) return CB_ERR;
    const int i = m_control->combo->currentIndex();
    // An editable combo whose text was changed by hand has no selected item.
    if (i >= 0 && m_control->combo->isEditable() && m_control->combo->currentText() != m_control->combo->itemText(i))
        return CB_ERR;
    return i;
}
// An index out of range, -1 included, clears the choice and returns CB_ERR, so that answer is also
// the normal one for clearing on purpose.
int CComboBox::SetCurSel(int index) {
    if (!m_control || !m_control->combo) return CB_ERR;
    Quiet q(m_control);
    if (index < 0 || index >= m_control->combo->count()) {
        m_control->combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    m_control->combo->setCurrentIndex(index);
    return index;
}
// Returns the length in Shift-JIS bytes, not characters; on failure `text` keeps what it held.
int CComboBox::GetLBText(int index, std::string& text) const {
    if (!m_control || !m_control->combo || index < 0 || index >= m_control->combo->count()) return CB_ERR;
    text = m_control->SjisOf(m_control->combo->itemText(index));
    return static_cast<int>(text.size());
}
int CComboBox::FindStringExact(int start, const char* text) const {
    if (!m_control || !m_control->combo) return CB_ERR;
    QComboBox* c = m_control->combo;
    return findExact(c->count(), start, [c](int i) { return c->itemText(i); }, text);
}
// An item that was never given data answers 0. CB_ERR is returned only for a bad index or a
// missing combo.
DWORD_PTR CComboBox::GetItemData(int index) const {
    if (!m_control || !m_control->combo || index < 0 || index >= m_control->combo->count())
        return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(m_control->combo->itemData(index, kDataRole).toULongLong());
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    if (!m_control || !m_control->combo || index < 0 || index >= m_control->combo->count()) return CB_ERR;
    m_control->combo->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
    return 0;
}

namespace {
QListWidget* listOf(ui_internal::DialogControl* c) { return c ? c->list : nullptr; }
// Takes a null list as well, so the callers need one test for both a missing list and a bad index.
bool inList(QListWidget* l, int index) { return l && index >= 0 && index < l->count(); }
}  // namespace

int CListBox::AddString(const char* text) { return InsertString(-1, text); }
int CListBox::InsertString(int index, const char* text) {
    QListWidget* l = listOf(m_control);
    if (!l) return LB_ERR;
    Quiet q(m_control);
    if (index < 0 || index > l->count()) index = l->count();
    l->insertItem(index, QtText(text));
    return index;
}
int CListBox::DeleteString(UINT index) {
    QListWidget* l = listOf(m_control);
    if (!inList(l, static_cast<int>(index))) return LB_ERR;
    Quiet q(m_control);
    // takeItem removes the item from the list and hands over its ownership, so it must be deleted
    // here.
    delete l->takeItem(static_cast<int>(index));
    return l->count();
}
void CListBox::ResetContent() {
    if (QListWidget* l = listOf(m_control)) {
        Quiet q(m_control);
        l->clear();
    }
}
int CListBox::GetCount() const {
    QListWidget* l = listOf(m_control);
    return l ? l->count() : LB_ERR;
}
int CListBox::GetCurSel() const {
    QListWidget* l = listOf(m_control);
    if (!l) return LB_ERR;
    if (l->selectionMode() == QAbstractItemView::MultiSelection) return l->currentRow();  // the caret item
    // In a single-selection list the selected item counts, not the current row, which Qt can keep
    // without a selection.
    const auto sel = l->selectedItems();
    return sel.isEmpty() ? LB_ERR : l->row(sel.front());
}
int CListBox::SetCurSel(int index) {
    QListWidget* l = listOf(m_control);
    if (!l || l->selectionMode() == QAbstractItemView::MultiSelection) return LB_ERR;
    Quiet q(m_control);
    if (!inList(l, index)) {
        l->clearSelection();
        return index == -1 ? LB_ERR : LB_ERR;
    }
    // Makes the row both the current and the only selected one.
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}
int CListBox::GetText(int index, std::string& text) const {
    QListWidget* l = listOf(m_control);
    if (!inList(l, index)) return LB_ERR;
    text = m_control->SjisOf(l->item(index)->text());
    return static_cast<int>(text.size());
}
int CListBox::FindStringExact(int start, const char* text) const {
    QListWidget* l = listOf(m_control);
    if (!l) return LB_ERR;
    return findExact(l->count(), start, [l](int i) { return l->item(i)->text(); }, text);
}
DWORD_PTR CListBox::GetItemData(int index) const {
    QListWidget* l = listOf(m_control);
    if (!inList(l, index)) return static_cast<DWORD_PTR>(LB_ERR);
    return static_cast<DWORD_PTR>(l->item(index)->data(kDataRole).toULongLong());
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
    QListWidget* l = listOf(m_control);
    if (!inList(l, index)) return LB_ERR;
    l->item(index)->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}
int CListBox::GetSel(int index) const {
    QListWidget* l = listOf(m_control);
    if (!inList(l, index)) return LB_ERR;
    return l->item(index)->isSelected() ? 1 : 0;
}
// Works on multiple-selection lists only. Index -1 sets all items alike, and the Quiet guard keeps
// the dialog from getting an LBN_SELCHANGE for each of them.
int CListBox::SetSel(int index, BOOL select) {
    QListWidget* l = listOf(m_control);
    if (!l || l->selectionMode() != QAbstractItemView::MultiSelection) return LB_ERR;
    Quiet q(m_control);
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select != FALSE);
        return 0;
    }
    if (!inList(l, index)) return LB_ERR;
    l->item(index)->setSelected(select != FALSE);
    return 0;
}
int CListBox::GetSelCount() const {
    QListWidget* l = listOf(m_control);
    if (!l || l->selectionMode() != QAbstractItemView::MultiSelection) return LB_ERR;
    return static_cast<int>(l->selectedItems().size());
}
// Fills `items` in row order with at most `max` indices and returns how many it wrote. A smaller
// `max` cuts the result short, so GetSelCount gives the size needed.
int CListBox::GetSelItems(int max, int* items) const {
    QListWidget* l = listOf(m_control);
    if (!l || l->selectionMode() != QAbstractItemView::MultiSelection || !items) return LB_ERR;
    int n = 0;
    for (int i = 0; i < l->count() && n < max; ++i)
        if (l->item(i)->isSelected()) items[n++] = i;
    return n;
}

// ---- Tree and report list controls -------------------------------------------------------------------

namespace {
// Trees and reports share the `tree` member, so the kind is checked as well; a CTreeCtrl call on a
// report finds no tree.
QTreeWidget* treeOf(ui_internal::DialogControl* c, CtlKind kind) {
    return c && c->tree && c->def.kind == kind ? c->tree : nullptr;
}
// A handle names an item of this tree only: a stale or foreign handle is refused, never followed.
QTreeWidgetItem* findTreeItem(QTreeWidget* t, HTREEITEM h) {
    if (!t || !h) return nullptr;
    QTreeWidgetItem* wanted = itemOf(h);
    // Compares addresses and follows `h` only after it was found. The walk covers the whole tree,
    // so each call that takes a handle costs time in proportion to its items. TVI_ROOT is no item
    // and must be dealt with before this.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if (*it == wanted) return wanted;
    return nullptr;
}
}  // namespace

// Puts the item first, last or behind a given sibling. An `after` that is not a child of the
// chosen parent appends instead of failing, but an unknown parent returns null before any item is
// made.
HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    if (!t) return nullptr;
    QTreeWidgetItem* p = parent == TVI_ROOT || !parent ? t->invisibleRootItem() : findTreeItem(t, parent);
    if (!p) return nullptr;
    auto* item = new QTreeWidgetItem(QStringList{QtText(text)});
    if (after == TVI_FIRST) p->insertChild(0, item);
    else if (QTreeWidgetItem* a = after == TVI_LAST ? nullptr : findTreeItem(t, after); a && a->parent() == (p == t->invisibleRootItem() ? nullptr : p))
        p->insertChild(p->indexOfChild(a) + 1, item);
    else p->addChild(item);
    return handleOf(item);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM h) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    if (h == TVI_ROOT) return DeleteAllItems();
    QTreeWidgetItem* item = findTreeItem(t, h);
    if (!item) return FALSE;
    // Deleting the item takes it out of the widget together with its children, so their handles
    // are no longer found either.
    delete item;
    return TRUE;
}
BOOL CTreeCtrl::DeleteAllItems() {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    if (!t) return FALSE;
    t->clear();
    return TRUE;
}
HTREEITEM CTreeCtrl::GetSelectedItem() const {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    return t ? handleOf(t->currentItem()) : nullptr;
}
// A null handle clears the current item, while an unknown one fails and changes nothing. A change
// made here reaches the dialog as TVN_SELCHANGED, like the user's own.
BOOL CTreeCtrl::SelectItem(HTREEITEM h) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    if (!t) return FALSE;
    QTreeWidgetItem* item = h ? findTreeItem(t, h) : nullptr;
    if (h && !item) return FALSE;
    t->setCurrentItem(item);
    return TRUE;
}
HTREEITEM CTreeCtrl::GetRootItem() const {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    return t && t->topLevelItemCount() ? handleOf(t->topLevelItem(0)) : nullptr;
}
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM h) const {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    // Null and TVI_ROOT both mean the invisible root, so its first child is the first top-level
    // item.
    QTreeWidgetItem* item = h == TVI_ROOT || !h ? (t ? t->invisibleRootItem() : nullptr) : findTreeItem(t, h);
    return item && item->childCount() ? handleOf(item->child(0)) : nullptr;
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM h) const {
    QTreeWidget* t = treeOf(m_control, CtlKind::Tree);
    QTreeWidgetItem* item = findTreeItem(t, h);
    if (!item) return nullptr;
    // Qt gives a top-level item no parent, so its siblings are looked up under the invisible root.
    QTreeWidgetItem* p = item->parent() ? item->parent() : t->invisibleRootItem();
    const int i = p->indexOfChild(item);
    return i + 1 < p->childCount() ? handleOf(p->child(i + 1)) : nullptr;
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM h) const {
    QTreeWidgetItem* item = findTreeItem(treeOf(m_control, CtlKind::Tree), h);
    // A top-level item has a null parent and so gives a null handle, the same answer as for an
    // unknown item.
    return item ? handleOf(item->parent()) : nullptr;
}
std::string CTreeCtrl::GetItemText(HTREEITEM h) const {
    QTreeWidgetItem* item = findTreeItem(treeOf(m_control, CtlKind::Tree), h);
    return item ? SjisText(item->text(0)) : std::string();
}
// Fails for an unknown item or for any code but expand, collapse and toggle.
BOOL CTreeCtrl::Expand(HTREEITEM h, UINT code) {
    QTreeWidgetItem* item = findTreeItem(treeOf(m_control, CtlKind::Tree), h);
    if (!item) return FALSE;
    if (code == TVE_EXPAND) item->setExpanded(true);
    else if (code == TVE_COLLAPSE) item->setExpanded(false);
    else if (code == TVE_TOGGLE) item->setExpanded(!item->isExpanded());
    else return FALSE;
    return TRUE;
}
BOOL CTreeCtrl::IsExpanded(HTREEITEM h) const {
    QTreeWidgetItem* item = findTreeItem(treeOf(m_control, CtlKind::Tree), h);
    return item && item->isExpanded() ? TRUE : FALSE;
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM h) const {
    QTreeWidgetItem* item = findTreeItem(treeOf(m_control, CtlKind::Tree), h);
    return item ? static_cast<DWORD_PTR>(item->data(0, kDataRole).toULongLong()) : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM h, DWORD_PTR data) {
    QTreeWidgetItem* item = findTreeItem(treeOf(m_control, CtlKind::Tree), h);
    if (!item) return FALSE;
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

namespace {
// Gives null for a missing tree or a row out of range, so callers can test the item alone.
QTreeWidgetItem* reportItem(QTreeWidget* t, int i) {
    return t && i >= 0 && i < t->topLevelItemCount() ? t->topLevelItem(i) : nullptr;
}
}  // namespace

// Inserts a column before `col`, or at the end when `col` is beyond the last one. The headings are
// collected first and set again as a whole, because Qt can add a column only at the end.
int CListCtrl::InsertColumn(int col, const char* heading, int, int width) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    if (!t || col < 0) return -1;
    const int count = t->columnCount();
    col = std::min(col, count);
    QStringList labels;
    for (int i = 0; i < count; ++i) labels << t->headerItem()->text(i);
    labels.insert(col, QtText(heading));
    t->setColumnCount(count + 1);
    // Existing items move their texts one column on from the new one.
    for (int r = 0; r < t->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = t->topLevelItem(r);
        // Goes from right to left so that no text is overwritten before it was moved: inserting at
        // 1 turns "a, b, c" into "a, empty, b, c".
        for (int c = count; c > col; --c) item->setText(c, item->text(c - 1));
        item->setText(col, QString());
    }
    t->setHeaderLabels(labels);
    if (width > 0) t->setColumnWidth(col, width);
    return col;
}
int CListCtrl::InsertItem(int index, const char* text) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    if (!t || index < 0) return -1;
    index = std::min(index, t->topLevelItemCount());
    auto* item = new QTreeWidgetItem(QStringList{QtText(text)});
    t->insertTopLevelItem(index, item);
    // The selection set keeps item numbers: those after the new item move down one.
    std::set<int> moved;
    // Inserting at 2 turns {1,2,4} into {1,3,5}. Without this the next comparison in
    // NotifyReportSelection would report rows whose state had not changed.
    for (int i : m_control->reportSelection) moved.insert(i >= index ? i + 1 : i);
    m_control->reportSelection = moved;
    return index;
}
BOOL CListCtrl::SetItemText(int i, int subItem, const char* text) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    QTreeWidgetItem* item = reportItem(t, i);
    // Column 0 is allowed even before a column was inserted, since InsertItem stores its text
    // there.
    if (!item || subItem < 0 || subItem >= std::max(1, t->columnCount())) return FALSE;
    item->setText(subItem, QtText(text));
    return TRUE;
}
std::string CListCtrl::GetItemText(int i, int subItem) const {
    QTreeWidgetItem* item = reportItem(treeOf(m_control, CtlKind::Report), i);
    return item && subItem >= 0 ? SjisText(item->text(subItem)) : std::string();
}
BOOL CListCtrl::DeleteItem(int i) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    QTreeWidgetItem* item = reportItem(t, i);
    if (!item) return FALSE;
    {
        Quiet q(m_control);
        delete item;
    }
    std::set<int> moved;
    // The deleted row drops out and the later ones move up: deleting 2 from {1,2,4} leaves {1,3}.
    for (int s : m_control->reportSelection)
        if (s != i) moved.insert(s > i ? s - 1 : s);
    m_control->reportSelection = moved;
    return TRUE;
}
BOOL CListCtrl::DeleteAllItems() {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    if (!t) return FALSE;
    Quiet q(m_control);
    // Removes the items only; the columns and their headings stay.
    t->clear();
    m_control->reportSelection.clear();
    return TRUE;
}
int CListCtrl::GetItemCount() const {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    return t ? t->topLevelItemCount() : 0;
}
// Looks strictly after `start`, so -1 begins at the first row and passing each result back in
// walks through all matches. Without LVNI_SELECTED the next row is returned whatever its state.
int CListCtrl::GetNextItem(int start, int flags) const {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    if (!t) return -1;
    for (int i = std::max(0, start + 1); i < t->topLevelItemCount(); ++i) {
        if ((flags & LVNI_SELECTED) && !t->topLevelItem(i)->isSelected()) continue;
        return i;
    }
    return -1;
}
// `mask` says which states to change and `state` their new values. Focus can be given but not
// taken away, and NoUpdate moves it without altering the selection.
BOOL CListCtrl::SetItemState(int i, UINT state, UINT mask) {
    QTreeWidget* t = treeOf(m_control, CtlKind::Report);
    QTreeWidgetItem* item = reportItem(t, i);
    if (!item) return FALSE;
    if (mask & LVIS_SELECTED) item->setSelected(state & LVIS_SELECTED);
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        t->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    return TRUE;
}
DWORD_PTR CListCtrl::GetItemData(int i) const {
    QTreeWidgetItem* item = reportItem(treeOf(m_control, CtlKind::Report), i);
    return item ? static_cast<DWORD_PTR>(item->data(0, kDataRole).toULongLong()) : 0;
}
BOOL CListCtrl::SetItemData(int i, DWORD_PTR data) {
    QTreeWidgetItem* item = reportItem(treeOf(m_control, CtlKind::Report), i);
    if (!item) return FALSE;
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

// ---- Spin and slider ---------------------------------------------------------------------------------

void CSpinButtonCtrl::SetRange(int lower, int upper) {
    if (!m_control) return;
    m_control->spinLower = lower;
    m_control->spinUpper = upper;
    m_control->spinPos = std::clamp(m_control->spinPos, std::min(lower, upper), std::max(lower, upper));
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    lower = m_control ? m_control->spinLower : 0;
    upper = m_control ? m_control->spinUpper : 0;
}
// Clamps the position, writes it into the buddy and returns the position before the call.
int CSpinButtonCtrl::SetPos(int pos) {
    if (!m_control) return 0;
    DialogControl* c = m_control;
    const int old = c->spinPos;
    c->spinPos = std::clamp(pos, std::min(c->spinLower, c->spinUpper), std::max(c->spinLower, c->spinUpper));
    if (c->buddy) c->buddy->SetText(QString::number(c->spinPos));
    return old;
}
int CSpinButtonCtrl::GetPos() const {
    if (!m_control) return 0;
    DialogControl* c = m_control;
    // With a buddy the position is the number the buddy shows, as the window system reads it back.
    if (c->buddy) {
        bool ok = false;
        // Text that is not a number falls back to the stored position. With a range of 0 to 100, a
        // buddy showing 250 gives 100; neither spinPos nor the buddy's text is changed by asking.
        const int v = QString::fromStdString(c->buddy->Text()).trimmed().toInt(&ok);
        if (ok) return std::clamp(v, std::min(c->spinLower, c->spinUpper), std::max(c->spinLower, c->spinUpper));
    }
    return c->spinPos;
}

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL) {
    if (m_control && m_control->slider) m_control->slider->setRange(minPos, maxPos);
}
int CSliderCtrl::GetRangeMin() const { return m_control && m_control->slider ? m_control->slider->minimum() : 0; }
int CSliderCtrl::GetRangeMax() const { return m_control && m_control->slider ? m_control->slider->maximum() : 0; }
// QSlider keeps the value within its range, so the range has to be set first for a position
// outside the old one.
void CSliderCtrl::SetPos(int pos) {
    if (m_control && m_control->slider) m_control->slider->setValue(pos);
}
int CSliderCtrl::GetPos() const { return m_control && m_control->slider ? m_control->slider->value() : 0; }
