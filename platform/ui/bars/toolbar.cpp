// Toolbars (toolbar.h): the image list cut from a bitmap strip, the buttons as command numbers enabled
// and checked by the owner's update-UI handlers, and the dragging that moves or removes a button.
#include "platform/ui/bars/toolbar.h"

#include <algorithm>

#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QToolTip>

#include "platform/base/hooks.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/input/input.h"
#include "platform/ui/paint/dc_internal.h"
#include "zkutil/zkutil.h"

// ---- CImageList ---------------------------------------------------------------------------------------

struct CImageList::Images {
    // Pictures by image number, with the mask colour already turned transparent by Add.
    std::vector<QImage> list;
    // The pictures drawn for a screen of a scale above 1, each made the first time it is drawn there,
    // with the ratio they are for.
    qreal ratio = 0;
    // Runs parallel to list. A null entry is a picture that has not been drawn at this ratio yet.
    std::vector<QImage> scaled;
};

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

// A successful call throws away any pictures held before, while a refused size leaves the old list
// as it was. The flags and the two counts are ignored, since the vector grows as needed.
BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0 || cx > 0x7FFF || cy > 0x7FFF) return FALSE;
    m_images = std::make_unique<Images>();
    m_cx = cx;
    m_cy = cy;
    return TRUE;
}

// Cuts the strip from the left into pictures of m_cx by m_cy and returns the number of the first
// one added, or -1 if nothing could be cut. Rows below m_cy and a rest narrower than m_cx are left
// out: at a width of 16, a strip 50 wide gives pictures at 0, 16 and 32. The pictures are copies,
// so the strip need not outlive the call.
int CImageList::Add(CBitmap* pbmStrip, COLORREF crMask) {
    if (!m_images || !pbmStrip || !pbmStrip->image()) return -1;
    const QImage& strip = *pbmStrip->image();
    if (strip.width() < m_cx || strip.height() < m_cy) return -1;
    const int first = GetImageCount();
    const QRgb mask = qRgb(GetRValue(crMask), GetGValue(crMask), GetBValue(crMask));
    for (int x = 0; x + m_cx <= strip.width(); x += m_cx) {
        // The pixel loop below needs four bytes a pixel with alpha, whatever format the strip has.
        QImage image = strip.copy(x, 0, m_cx, m_cy).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < m_cy; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int i = 0; i < m_cx; ++i)
                if ((line[i] & 0xFFFFFF) == (mask & 0xFFFFFF)) line[i] = 0;
        }
        m_images->list.push_back(std::move(image));
    }
    return first;
}

int CImageList::GetImageCount() const { return m_images ? static_cast<int>(m_images->list.size()) : 0; }

// Returns FALSE without drawing for a number outside the list, so callers may pass a button's
// iBitmap unchecked.
BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT, bool disabled) const {
    if (!pDC || !pDC->target() || nImage < 0 || nImage >= GetImageCount()) return FALSE;
    QImage& target = *pDC->target();
    QPainter painter(&target);
    if (disabled) painter.setOpacity(0.35);
    const auto index = static_cast<size_t>(nImage);
    const qreal ratio = device::RatioOf(target);
    if (ratio == 1.0) {
        painter.drawImage(pt.x, pt.y, m_images->list[index]);
        return TRUE;
    }
    // In the image's device pixels, one for one.
    if (m_images->ratio != ratio) {
        // The cache serves one ratio at a time. Drawing on a screen of another ratio empties it
        // and the pictures are made again.
        m_images->ratio = ratio;
        m_images->scaled.assign(m_images->list.size(), QImage());
    }
    // Add may have appended pictures since the cache was filled, so it is brought to the list's
    // length before it is indexed.
    m_images->scaled.resize(m_images->list.size());
    QImage& picture = m_images->scaled[index];
    if (picture.isNull()) picture = device::PictureAt(m_images->list[index], ratio);
    // The painter's units undone: the picture's pixels are the image's.
    painter.setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    painter.drawImage(QPoint(device::Edge(pt.x, ratio), device::Edge(pt.y, ratio)), picture);
    return TRUE;
}

// The size goes to zero with the pictures, and Add then returns -1 until Create is called again.
BOOL CImageList::DeleteImageList() {
    m_images.reset();
    m_cx = m_cy = 0;
    return TRUE;
}

// ---- CToolBar -----------------------------------------------------------------------------------------

namespace {

constexpr int kBorder = 2;     // around the buttons
constexpr int kSepWidth = 8;   // a separator's room along the bar

// Turns what an update-UI handler asks for into style bits of button m_nIndex. It goes through
// SetButtonStyle, so an answer that changes nothing causes no repaint.
class CToolCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn) override {
        // Records that a handler has decided the state, so that the default for a command without
        // a handler does not override it.
        m_bEnableChanged = TRUE;
        UINT style = m_pBar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~TBBS_DISABLED;
        if (!bOn) style |= TBBS_DISABLED;
        m_pBar->SetButtonStyle(static_cast<int>(m_nIndex), style);
    }
    // 1 checks, 2 makes the button indeterminate and other values clear both. The button also
    // becomes a check button for good, so later clicks flip its checked state in OnLButtonUp.
    void SetCheck(int nCheck) override {
        UINT style = m_pBar->GetButtonStyle(static_cast<int>(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (nCheck == 1) style |= TBBS_CHECKED;
        else if (nCheck == 2) style |= TBBS_INDETERMINATE;
        m_pBar->SetButtonStyle(static_cast<int>(m_nIndex), style | TBBS_CHECKBOX);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(const char*) override {}  // buttons show no text
    // Not owned. OnUpdateCmdUI sets it before the first update.
    CToolBar* m_pBar = nullptr;
};

}  // namespace

// Shows the tooltip of the button under the pointer.
class CToolBar::TipFilter : public QObject {
public:
    explicit TipFilter(CToolBar* bar) : m_bar(bar) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::ToolTip && (m_bar->GetBarStyle() & CBRS_TOOLTIPS)) {
            auto* help = static_cast<QHelpEvent*>(e);
            const int index = m_bar->HitTest(POINT{help->pos().x(), help->pos().y()});
            const std::string tip = index >= 0 ? m_bar->GetButtonTip(index) : std::string();
            // Off the buttons, on a separator or on a button without a tip, a tooltip still
            // showing from another button is taken down.
            if (tip.empty()) {
                QToolTip::hideText();
            } else {
                std::u16string units;
                // Resource strings are Shift-JIS, while Qt wants UTF-16.
                zk::sjisToUtf16(tip.data(), tip.size(), units);
                QToolTip::showText(help->globalPos(),
                                   QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())));
            }
            return true;
        }
        // Once the pointer is outside, no mouse move comes to reset the prompt, so leaving the
        // widget has to do it.
        if (e->type() == QEvent::Leave) m_bar->ShowPrompt(-1);
        return QObject::eventFilter(watched, e);
    }
    CToolBar* m_bar;
};

CToolBar::CToolBar() { m_images.Create(m_sizeImage.cx, m_sizeImage.cy, ILC_MASK | ILC_COLOR24, 0, 8); }

CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID, DWORD dwCtrlStyle) {
    m_dwCtrlStyle = dwCtrlStyle;
    if (!CreateBar(pParentWnd, dwStyle, nID)) return FALSE;
    // The filter needs the widget, which exists only after CreateBar. Qt does not take ownership
    // of an event filter, so the bar keeps it.
    m_tipFilter = std::make_unique<TipFilter>(this);
    GetWidget()->installEventFilter(m_tipFilter.get());
    return TRUE;
}

// A button is at least 7 larger than its picture each way: with a picture of 16 by 15, a request
// for 20 by 20 becomes 23 by 22. The image list is made anew and empty, so SetBitmap must come
// after this call.
void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
    if (sizeImage.cx <= 0 || sizeImage.cy <= 0) return;
    m_sizeImage = sizeImage;
    m_sizeButton = SIZE{std::max(sizeButton.cx, sizeImage.cx + 7), std::max(sizeButton.cy, sizeImage.cy + 7)};
    m_images.Create(sizeImage.cx, sizeImage.cy, ILC_MASK | ILC_COLOR24, 0, 8);
    Changed(true);
}

BOOL CToolBar::SetBitmap(CBitmap* pStrip) {
    // Starting from an empty list makes the new strip's first picture number 0, as SetButtons
    // counts. If the strip is then refused, the bar is left without pictures of its own.
    m_images.Create(m_sizeImage.cx, m_sizeImage.cy, ILC_MASK | ILC_COLOR24, 0, 8);
    const BOOL ok = m_images.Add(pStrip, RGB(192, 192, 192)) >= 0 ? TRUE : FALSE;
    // Goes back to the bar's own list if TB_SETIMAGELIST had put another in its place.
    m_pImages = &m_images;
    Changed(false);
    return ok;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
    m_buttons.clear();
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        TBBUTTON b{};
        b.idCommand = static_cast<int>(lpIDArray[i]);
        if (lpIDArray[i] == ID_SEPARATOR) {
            b.fsStyle = TBSTYLE_SEP;
        } else {
            // Separators use up no picture: for save, separator, find, close the pictures are 0, 1
            // and 2.
            b.iBitmap = image++;
            b.fsState = TBSTATE_ENABLED;
        }
        m_buttons.push_back(b);
    }
    Changed(true);
    return TRUE;
}

// Gives the first match. If two buttons carry the same command, the messages that go by command
// number reach only the first.
int CToolBar::CommandToIndex(UINT nIDFind) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (!(m_buttons[i].fsStyle & TBSTYLE_SEP) && static_cast<UINT>(m_buttons[i].idCommand) == nIDFind)
            return static_cast<int>(i);
    return -1;
}

UINT CToolBar::GetItemID(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return 0;
    const TBBUTTON& b = m_buttons[static_cast<size_t>(nIndex)];
    return (b.fsStyle & TBSTYLE_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
}

bool CToolBar::Vertical() const { return !IsHorzDocked(); }

// Adds up the sizes of the visible items before this one, along the bar's direction. With buttons
// 23 wide in a row, a button, a separator and a button lie at 2 to 25, 25 to 33 and 33 to 56. A
// hidden item or a bad index gives an empty rectangle, which HitTest, InsertIndexAt and Paint rely
// on to pass over hidden items.
void CToolBar::GetItemRect(int nIndex, RECT* lpRect) const {
    if (!lpRect) return;
    *lpRect = RECT{0, 0, 0, 0};
    if (nIndex < 0 || nIndex >= GetCount()) return;
    const bool vert = Vertical();
    int along = kBorder;
    for (int i = 0; i <= nIndex; ++i) {
        const TBBUTTON& b = m_buttons[static_cast<size_t>(i)];
        if (b.fsState & TBSTATE_HIDDEN) continue;
        const int size = (b.fsStyle & TBSTYLE_SEP) ? kSepWidth : (vert ? m_sizeButton.cy : m_sizeButton.cx);
        if (i == nIndex) {
            *lpRect = vert ? RECT{kBorder, along, kBorder + m_sizeButton.cx, along + size}
                           : RECT{along, kBorder, along + size, kBorder + m_sizeButton.cy};
            return;
        }
        along += size;
    }
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const {
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = 0;
        nStyle = 0;
        iImage = 0;
        return;
    }
    nID = GetItemID(nIndex);
    nStyle = GetButtonStyle(nIndex);
    iImage = m_buttons[static_cast<size_t>(nIndex)].iBitmap;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    TBBUTTON& b = m_buttons[static_cast<size_t>(nIndex)];
    b.idCommand = static_cast<int>(nID);
    b.iBitmap = iImage;
    SetButtonStyle(nIndex, nStyle);
    // SetButtonStyle notices only a change of style or state, so a new command or picture needs
    // its own repaint.
    Changed(true);
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return 0;
    const TBBUTTON& b = m_buttons[static_cast<size_t>(nIndex)];
    // The style is in the low byte and the state in the third, with the enabled bit turned over so
    // that it reads as TBBS_DISABLED. An enabled, checked button has state 0x05, which becomes
    // 0x01 and gives TBBS_CHECKED. SetButtonStyle undoes this the same way, so both must change
    // together.
    return static_cast<UINT>(b.fsStyle) | (static_cast<UINT>(b.fsState ^ TBSTATE_ENABLED) << 16);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    TBBUTTON& b = m_buttons[static_cast<size_t>(nIndex)];
    const BYTE style = static_cast<BYTE>(nStyle & 0xFF);
    const BYTE state = static_cast<BYTE>(((nStyle >> 16) & 0xFF) ^ TBSTATE_ENABLED);
    // Idle updates set every button's style again and again, and without this test each round
    // would repaint the bar.
    if (b.fsStyle == style && b.fsState == state) return;
    // Only these two changes alter the length of the bar. Others need just a repaint.
    const bool relayout = ((b.fsStyle ^ style) & TBSTYLE_SEP) || ((b.fsState ^ state) & TBSTATE_HIDDEN);
    b.fsStyle = style;
    b.fsState = state;
    Changed(relayout);
}

std::string CToolBar::GetButtonTip(int nIndex) const {
    const UINT id = GetItemID(nIndex);
    if (id == ID_SEPARATOR) return {};
    std::string text;
    AfxLoadString(id, text);
    // A command's string is its status bar prompt, a newline and then the tip; without a newline
    // there is no tip. The byte search is sound because a newline is never the second byte of a
    // Shift-JIS character.
    const size_t nl = text.find('\n');
    return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

int CToolBar::HitTest(POINT pt) const {
    for (int i = 0; i < GetCount(); ++i) {
        RECT rc;
        GetItemRect(i, &rc);
        // Right and bottom edges are left out, so a point on the border of two buttons belongs to
        // one of them only.
        if (pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom)
            return (m_buttons[static_cast<size_t>(i)].fsStyle & TBSTYLE_SEP) ? -1 : i;
    }
    return -1;
}

// Where a button dropped at the point goes: before the button under it, or after the last.
int CToolBar::InsertIndexAt(POINT pt) const {
    const bool vert = Vertical();
    for (int i = 0; i < GetCount(); ++i) {
        RECT rc;
        GetItemRect(i, &rc);
        if (rc.right <= rc.left) continue;
        // The middle decides: for a button at 33 to 56 it is 44, so a drop at 40 goes before the
        // button and one at 50 after it.
        const int middle = vert ? (rc.top + rc.bottom) / 2 : (rc.left + rc.right) / 2;
        if ((vert ? pt.y : pt.x) < middle) return i;
    }
    return GetCount();
}

// Three buttons of 23 by 22 and a separator in a row need 4 + 69 + 8 = 81 by 26.
SIZE CToolBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    int along = 2 * kBorder;
    for (const TBBUTTON& b : m_buttons) {
        if (b.fsState & TBSTATE_HIDDEN) continue;
        along += (b.fsStyle & TBSTYLE_SEP) ? kSepWidth : (bHorz ? m_sizeButton.cx : m_sizeButton.cy);
    }
    // A stretched bar asks for more than any frame has, leaving the layout to cut it to the room
    // there is.
    if (bStretch) along = 32767;
    return bHorz ? SIZE{along, m_sizeButton.cy + 2 * kBorder} : SIZE{m_sizeButton.cx + 2 * kBorder, along};
}

// The wanted length is ignored, as the buttons never wrap. Only LM_VERTDOCK without a horizontal
// flag gives a column.
SIZE CToolBar::CalcDynamicLayout(int, DWORD dwMode) {
    // Floating or docked, the bar keeps one row (or one column at the sides).
    const bool horz = (dwMode & (LM_HORZ | LM_HORZDOCK)) || !(dwMode & LM_VERTDOCK);
    return CalcFixedLayout(FALSE, horz ? TRUE : FALSE);
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    CToolCmdUI state;
    state.m_pOther = this;
    state.m_pBar = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        // A copy, because a handler may change m_buttons and leave a reference dangling.
        const TBBUTTON b = m_buttons[static_cast<size_t>(i)];
        if (b.fsStyle & TBSTYLE_SEP) continue;
        state.m_nIndex = static_cast<UINT>(i);
        state.m_nID = static_cast<UINT>(b.idCommand);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
        if (GetCount() != static_cast<int>(state.m_nIndexMax)) break;  // a handler changed the buttons
    }
}

// Does nothing before the window exists, so buttons and pictures may be set before Create. A
// relayout is for changes in the bar's length, and a bar without a dock site only repaints.
void CToolBar::Changed(bool relayout) {
    if (!m_hWnd) return;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    if (relayout && GetDockSite()) GetDockSite()->RecalcLayout();
}

void CToolBar::OnBarPlaced() { Changed(false); }

// Returns the owner's answer. Without an owner this is 0, which the drag code takes as a refusal.
// The structure lives on the stack, so the owner must copy what it wants to keep. With item -1 the
// button and its rectangle stay zero.
LRESULT CToolBar::Notify(UINT code, int item) {
    CWnd* owner = GetOwner();
    if (!owner) return 0;
    NMTOOLBAR nm{};
    nm.hdr = NMHDR{m_hWnd, GetDlgCtrlID(), code};
    nm.iItem = item;
    if (item >= 0 && item < GetCount()) {
        nm.tbButton = m_buttons[static_cast<size_t>(item)];
        GetItemRect(item, &nm.rcButton);
    }
    return owner->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
}

// Sends a message only when the button under the pointer changes, since each mouse move calls
// this. An index of -1 brings back the idle prompt.
void CToolBar::ShowPrompt(int index) {
    if (!(GetBarStyle() & CBRS_FLYBY) || index == m_prompted || !GetOwner()) return;
    m_prompted = index;
    const UINT id = index >= 0 ? GetItemID(index) : AFX_IDS_IDLEMESSAGE;
    GetOwner()->SendMessage(WM_SETMESSAGESTRING, id, 0);
}

void CToolBar::OnLButtonDown(UINT nFlags, POINT point) {
    const int index = HitTest(point);
    if (index < 0) return;
    if ((nFlags & MK_SHIFT) && (m_dwCtrlStyle & CCS_ADJUSTABLE)) {
        // Moving or removing a button: the owner may refuse to let it go.
        if (!Notify(TBN_QUERYDELETE, index)) return;
        Notify(TBN_BEGINDRAG, index);
        m_dragging = index;
        // With the mouse captured, a release outside the bar still arrives here, and that is how a
        // button is removed.
        SetCapture();
        return;
    }
    // Tested after the drag branch, so a disabled button can still be moved or removed.
    if (!(m_buttons[static_cast<size_t>(index)].fsState & TBSTATE_ENABLED)) return;
    m_pressed = index;
    m_buttons[static_cast<size_t>(index)].fsState |= TBSTATE_PRESSED;
    Changed(false);
    SetCapture();
}

void CToolBar::OnLButtonUp(UINT, POINT point) {
    if (m_dragging >= 0) {
        const int from = m_dragging;
        // Cleared before the capture is released, as OnCaptureChanged treats a drag still set as
        // one to give up. The local copy carries the index on.
        m_dragging = -1;
        if (GetCapture() == this) ::ReleaseCapture();
        Notify(TBN_ENDDRAG, from);
        RECT client;
        GetClientRect(&client);
        const bool inside = point.x >= 0 && point.y >= 0 && point.x < client.right && point.y < client.bottom;
        // The owner may have changed the buttons while handling TBN_ENDDRAG.
        if (from >= GetCount()) return;
        if (!inside) {
            m_buttons.erase(m_buttons.begin() + from);
        } else {
            int to = InsertIndexAt(point);
            // Both places are where the button already is: before itself and before its right or
            // lower neighbour.
            if (to == from || to == from + 1) return;
            if (!Notify(TBN_QUERYINSERT, to)) return;
            TBBUTTON moved = m_buttons[static_cast<size_t>(from)];
            m_buttons.erase(m_buttons.begin() + from);
            // The erase moved later buttons down by one. Moving button 0 to before button 3
            // inserts at 2, which is where the old button 3 now stands.
            if (to > from) --to;
            m_buttons.insert(m_buttons.begin() + to, moved);
        }
        Changed(true);
        Notify(TBN_TOOLBARCHANGE, -1);
        return;
    }
    const int pressed = m_pressed;
    m_pressed = -1;
    if (GetCapture() == this) ::ReleaseCapture();
    if (pressed < 0 || pressed >= GetCount()) return;
    TBBUTTON& b = m_buttons[static_cast<size_t>(pressed)];
    b.fsState &= static_cast<BYTE>(~TBSTATE_PRESSED);
    Changed(false);
    // Letting go anywhere but on the pressed button cancels the click. The enabled bit is tested
    // again because an update may have disabled the button while it was held.
    if (HitTest(point) != pressed || !(b.fsState & TBSTATE_ENABLED)) return;
    // Flipped before the command goes out, so its handler already sees the new state.
    if (b.fsStyle & TBSTYLE_CHECK) b.fsState ^= TBSTATE_CHECKED;
    // Must stay the last step: the command may close the frame and destroy this bar, so no member
    // may be used after it.
    if (CWnd* owner = GetOwner())
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(b.idCommand, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CToolBar::OnMouseMove(UINT, POINT point) { ShowPrompt(HitTest(point)); }

void CToolBar::OnCaptureChanged(CWnd* pWnd) {
    if (pWnd == this) return;
    // Losing the mouse ends a click or a drag without effect.
    if (m_pressed >= 0 && m_pressed < GetCount()) m_buttons[static_cast<size_t>(m_pressed)].fsState &= ~TBSTATE_PRESSED;
    m_pressed = -1;
    m_dragging = -1;
    Changed(false);
}

void CToolBar::Paint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const bool vert = Vertical();
    for (int i = 0; i < GetCount(); ++i) {
        const TBBUTTON& b = m_buttons[static_cast<size_t>(i)];
        RECT rc;
        GetItemRect(i, &rc);
        if (rc.right <= rc.left) continue;
        if (b.fsStyle & TBSTYLE_SEP) {
            if (vert) dc.FillSolidRect(rc.left + 2, (rc.top + rc.bottom) / 2, rc.right - rc.left - 4, 1, shadow);
            else dc.FillSolidRect((rc.left + rc.right) / 2, rc.top + 2, 1, rc.bottom - rc.top - 4, shadow);
            continue;
        }
        const bool down = b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED);
        // A flat bar draws edges only around buttons that are pressed or checked.
        if (down || !(m_dwCtrlStyle & TBSTYLE_FLAT)) {
            // Dark edges at the top left look sunken and light ones raised, so the two colours
            // swap when the button is down.
            const COLORREF tl = down ? shadow : light, br = down ? light : shadow;
            dc.FillSolidRect(rc.left, rc.top, rc.right - rc.left, 1, tl);
            dc.FillSolidRect(rc.left, rc.top, 1, rc.bottom - rc.top, tl);
            dc.FillSolidRect(rc.left, rc.bottom - 1, rc.right - rc.left, 1, br);
            dc.FillSolidRect(rc.right - 1, rc.top, 1, rc.bottom - rc.top, br);
        }
        const int offset = down ? 1 : 0;
        // Centres the picture, and moves it one pixel right and down on a sunken button. A picture
        // of 16 by 15 in a raised button of 23 by 22 starts 3 in from the left and the top.
        const POINT at{rc.left + (rc.right - rc.left - m_sizeImage.cx) / 2 + offset,
                       rc.top + (rc.bottom - rc.top - m_sizeImage.cy) / 2 + offset};
        // Disabled buttons use the same picture, drawn faint. There is no list until SetBitmap or
        // TB_SETIMAGELIST gives one.
        if (m_pImages) m_pImages->Draw(&dc, b.iBitmap, at, ILD_TRANSPARENT, !(b.fsState & TBSTATE_ENABLED));
    }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam is an index for some messages, a count for TB_ADDBUTTONS and a command number for
    // those that call CommandToIndex.
    const int index = static_cast<int>(wParam);
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case TB_BUTTONCOUNT:
        return GetCount();
    case TB_GETBUTTON:
        if (index < 0 || index >= GetCount() || !lParam) return FALSE;
        *reinterpret_cast<TBBUTTON*>(lParam) = m_buttons[static_cast<size_t>(index)];
        return TRUE;
    case TB_ADDBUTTONS:
    case TB_INSERTBUTTON: {
        const auto* add = reinterpret_cast<const TBBUTTON*>(lParam);
        if (!add) return FALSE;
        const int count = message == TB_ADDBUTTONS ? index : 1;
        // An insert position out of range is brought to the nearest end, so one past the last
        // button appends.
        const int at = message == TB_ADDBUTTONS ? GetCount() : std::clamp(index, 0, GetCount());
        if (count < 0) return FALSE;
        m_buttons.insert(m_buttons.begin() + at, add, add + count);
        Changed(true);
        return TRUE;
    }
    case TB_DELETEBUTTON:
        if (index < 0 || index >= GetCount()) return FALSE;
        m_buttons.erase(m_buttons.begin() + index);
        Changed(true);
        return TRUE;
    case TB_COMMANDTOINDEX:
        return CommandToIndex(static_cast<UINT>(wParam));
    case TB_GETITEMRECT:
        if (index < 0 || index >= GetCount() || !lParam) return FALSE;
        GetItemRect(index, reinterpret_cast<RECT*>(lParam));
        return TRUE;
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON: {
        const int i = CommandToIndex(static_cast<UINT>(wParam));
        if (i < 0) return FALSE;
        const UINT bit = message == TB_ENABLEBUTTON ? TBBS_DISABLED : TBBS_CHECKED;
        // A nonzero low word means enable or check. Enabling clears TBBS_DISABLED while checking
        // sets TBBS_CHECKED, so the first test is reversed.
        const bool set = message == TB_ENABLEBUTTON ? !LOWORD(static_cast<DWORD_PTR>(lParam))
                                                    : LOWORD(static_cast<DWORD_PTR>(lParam)) != 0;
        SetButtonStyle(i, set ? GetButtonStyle(i) | bit : GetButtonStyle(i) & ~bit);
        return TRUE;
    }
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
        const int i = CommandToIndex(static_cast<UINT>(wParam));
        if (i < 0) return FALSE;
        const BYTE bit = message == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED;
        return (m_buttons[static_cast<size_t>(i)].fsState & bit) ? TRUE : FALSE;
    }
    case TB_AUTOSIZE:
        Changed(true);
        return 0;
    case TB_CUSTOMIZE:
        return 0;  // no customise dialog
    case TB_SETIMAGELIST: {
        CImageList* old = m_pImages;
        // The list stays the caller's and must live as long as the bar draws from it. Null is
        // allowed and leaves the buttons without pictures.
        m_pImages = reinterpret_cast<CImageList*>(lParam);
        Changed(false);
        return reinterpret_cast<LRESULT>(old);
    }
    default:
        break;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}
