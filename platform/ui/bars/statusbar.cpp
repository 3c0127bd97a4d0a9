// The status bar (statusbar.h): the message strings of command numbers, its panes with their texts,
// widths and styles, the message pane stretched over the room the others leave, the panes updated
// through update-UI handlers while the program is idle, and the bar's own painting.
#include "platform/ui/bars/statusbar.h"

#include <algorithm>
#include <cstring>

#include "platform/base/hooks.h"
#include "zkutil/zkutil.h"

namespace {

// The source is a local static, built on first use, so it can be installed or queried during
// another file's static initialisation without depending on initialisation order.
MessageStringSource& messageSource() {
    static MessageStringSource source;
    return source;
}

constexpr int kGap = 2;        // between panes
constexpr int kTextEdge = 3;   // text to pane border, left and right
constexpr int kTopEdge = 2;    // bar top to panes
constexpr int kTextRoomY = 3;  // text to pane border, above and below

// The pane of a status bar as an update-UI handler sees it.
class CStatusCmdUI : public CCmdUI {
public:
    // Only the disabled bit is changed; the pane's other style bits are read back and kept.
    // SetPaneStyle ignores an unchanged style, so a handler that gives the same answer on every
    // idle pass causes no repaint.
    void Enable(BOOL bOn) override {
        m_bEnableChanged = TRUE;
        UINT style = m_pBar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_DISABLED;
        if (!bOn) style |= SBPS_DISABLED;
        m_pBar->SetPaneStyle(static_cast<int>(m_nIndex), style);
    }
    // A check mark is shown as a raised border. Any nonzero value raises the pane, so an
    // indeterminate check looks the same as a full one.
    void SetCheck(int nCheck) override {
        UINT style = m_pBar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_POPOUT;
        if (nCheck) style |= SBPS_POPOUT;
        m_pBar->SetPaneStyle(static_cast<int>(m_nIndex), style);
    }
    void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
    void SetText(const char* lpszText) override { m_pBar->SetPaneText(static_cast<int>(m_nIndex), lpszText); }
    CStatusBar* m_pBar = nullptr;
};

}  // namespace

// An empty source is allowed: AfxLoadString tests for it and then has only its built-in idle text
// to offer.
void AfxSetMessageStringSource(MessageStringSource source) { messageSource() = std::move(source); }

// The text is cleared a second time because a source may have written to it before reporting
// failure. A FALSE return therefore always leaves the caller with an empty string.
BOOL AfxLoadString(UINT id, std::string& text) {
    text.clear();
    if (messageSource() && messageSource()(id, text)) return TRUE;
    text.clear();
    if (id == AFX_IDS_IDLEMESSAGE) {
        text = "\x83\x8c\x83\x66\x83\x42" /* レディ */;
        return TRUE;
    }
    return FALSE;
}

// Only the part before the first newline is kept: "Open a file\nOpen" gives "Open a file". An
// unknown id gives an empty string, since the load result is not needed here.
std::string AfxGetMessageString(UINT id) {
    std::string text;
    AfxLoadString(id, text);
    if (size_t nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text;
}

// A nonzero wParam is a string id and wins over lParam, which is otherwise taken as a text
// pointer. With both zero an empty text is sent, which clears the message pane. The local string
// outlives the call because SendMessage returns only after the bar has handled it.
LRESULT AfxShowMessageString(CWnd* pMessageBar, WPARAM wParam, LPARAM lParam) {
    if (!pMessageBar) return -1;
    std::string text;
    if (wParam != 0) text = AfxGetMessageString(static_cast<UINT>(wParam));
    else if (lParam) text = reinterpret_cast<const char*>(lParam);
    return pMessageBar->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// ---- CStatusBar ---------------------------------------------------------------------------------------

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
    return CreateBar(pParentWnd, dwStyle, nID);
}

// A font set through WM_SETFONT is held by pointer only, so its owner must keep it alive while the
// bar uses it.
CFont* CStatusBar::GetFont() const {
    if (m_pFont) return m_pFont;
    // The stock font is made when first asked for: a bar given its own font never loads it.
    if (!m_defaultFont.IsValid()) {
        // The negative height asks for a character height of 12, without the internal leading that
        // a positive cell height would include.
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = 400;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        std::strcpy(lf.lfFaceName, "MS UI Gothic");
        m_defaultFont.CreateFontIndirect(&lf);
    }
    return &m_defaultFont;
}

int CStatusBar::TextWidth(const std::string& text) const {
    CClientDC dc(const_cast<CStatusBar*>(this));
    dc.SelectObject(GetFont());
    return dc.GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx;
}

int CStatusBar::TextHeight() const {
    CClientDC dc(const_cast<CStatusBar*>(this));
    dc.SelectObject(GetFont());
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    // The metrics start at zero, so if they can't be read the height is still 1.
    return std::max<int>(1, tm.tmHeight);
}

// Bad arguments are refused before the old panes are touched. After that the whole set is
// replaced, and a FALSE return means only that some id had no string; all the panes exist even so.
// Widths are measured with the font in force at this moment, so a font of the bar's own should be
// set first.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray)) return FALSE;
    BOOL ok = TRUE;
    m_panes.assign(static_cast<size_t>(nIDCount), Pane{});
    for (int i = 0; i < nIDCount; ++i) {
        Pane& pane = m_panes[static_cast<size_t>(i)];
        pane.id = lpIDArray[i];
        if (pane.id == ID_SEPARATOR) {
            // The message pane: as wide as the others leave, without borders when it comes first.
            pane.style = i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_STRETCH;
            continue;
        }
        std::string widthText;
        if (!AfxLoadString(pane.id, widthText)) ok = FALSE;
        // The indicator string serves only to measure the pane and is not stored as its text.
        pane.cxWidth = TextWidth(widthText);
    }
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
    return ok;
}

// The first match wins when an id occurs twice. WindowProc relies on this to pick the message
// pane: the first separator takes the window text.
int CStatusBar::CommandToIndex(UINT nIDFind) const {
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == nIDFind) return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].id : 0;
}

// Places are worked out afresh from the client width on each call. For example, in a client 300
// wide with a stretching pane and two of cxWidth 40, the fixed part is 2 * 46 + 4 * 2 = 100 and
// the room is 200. The panes then span 2 to 202, 204 to 250 and 252 to 298, leaving a gap at the
// right end.
void CStatusBar::GetItemRect(int nIndex, RECT* lpRect) const {
    if (!lpRect) return;
    *lpRect = RECT{0, 0, 0, 0};
    if (nIndex < 0 || nIndex >= GetCount()) return;
    RECT client;
    GetClientRect(&client);
    int fixed = 0, stretchCount = 0;
    for (const Pane& p : m_panes) {
        if (p.style & SBPS_STRETCH) ++stretchCount;
        else fixed += p.cxWidth + 2 * kTextEdge;
    }
    fixed += kGap * (GetCount() + 1);
    // In a bar too narrow for its fixed panes the room is 0: stretching panes shrink to nothing
    // and the fixed ones run past the right edge.
    const int room = std::max(0, static_cast<int>(client.right) - fixed);
    int x = kGap, stretchSeen = 0;
    for (int i = 0; i <= nIndex; ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        int width = p.cxWidth + 2 * kTextEdge;
        // stretchCount can't be zero here, since this pane was counted above. A room of 101 shared
        // by two panes gives 50 and 51.
        if (p.style & SBPS_STRETCH) {
            // The room is shared; the last stretching pane takes what division leaves.
            width = room / stretchCount + (++stretchSeen == stretchCount ? room % stretchCount : 0);
        }
        // The bottom is held at or below the top edge, so a bar without height gives an empty
        // rectangle and not an inverted one.
        if (i == nIndex) {
            *lpRect = RECT{x, kTopEdge, x + width, std::max<LONG>(kTopEdge, client.bottom - 1)};
            return;
        }
        x += width + kGap;
    }
}

// A null text counts as empty. An unchanged text returns success without a repaint, which keeps
// idle updates from flickering. The pane's width does not follow its text.
BOOL CStatusBar::SetPaneText(int nIndex, const char* lpszNewText, BOOL bUpdate) {
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    Pane& pane = m_panes[static_cast<size_t>(nIndex)];
    std::string text = lpszNewText ? lpszNewText : "";
    if (pane.text == text) return TRUE;
    pane.text = std::move(text);
    if (bUpdate) InvalidatePane(nIndex);
    return TRUE;
}

std::string CStatusBar::GetPaneText(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].text : std::string();
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = 0;
        nStyle = 0;
        cxWidth = 0;
        return;
    }
    const Pane& p = m_panes[static_cast<size_t>(nIndex)];
    nID = p.id;
    nStyle = p.style;
    cxWidth = p.cxWidth;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
    if (nIndex < 0 || nIndex >= GetCount()) return;
    Pane& p = m_panes[static_cast<size_t>(nIndex)];
    p.id = nID;
    p.style = nStyle;
    // A negative width would pull the later panes to the left in GetItemRect.
    p.cxWidth = std::clamp(cxWidth, 0, 32767);
    // Every pane after this one may move.
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
    return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].style : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
    if (nIndex < 0 || nIndex >= GetCount() || m_panes[static_cast<size_t>(nIndex)].style == nStyle) return;
    // The exclusive-or leaves the bits that differ. Only a change of the stretch bit moves other
    // panes; the rest affect this pane's own look, so repainting it is enough.
    const bool relayout = ((m_panes[static_cast<size_t>(nIndex)].style ^ nStyle) & SBPS_STRETCH) != 0;
    m_panes[static_cast<size_t>(nIndex)].style = nStyle;
    if (relayout && m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
    else InvalidatePane(nIndex);
}

void CStatusBar::InvalidatePane(int nIndex) {
    if (!m_hWnd) return;
    RECT rc;
    GetItemRect(nIndex, &rc);
    InvalidateRect(m_hWnd, &rc, TRUE);
}

// The parts match GetItemRect and DoPaint: a text height of 12 gives 12 + 6 + 2 + 1 = 21, and the
// panes then run from 2 to 20, which is the text with 3 above and below. The orientation is
// ignored.
SIZE CStatusBar::CalcFixedLayout(BOOL bStretch, BOOL) {
    RECT client;
    GetClientRect(&client);
    const int height = TextHeight() + 2 * kTextRoomY + kTopEdge + 1;
    return SIZE{bStretch ? 32767 : client.right, height};
}

// One state object serves all the panes, so id and index must both be set before each DoUpdate:
// the id selects the handler and the index tells CStatusCmdUI which pane to change.
void CStatusBar::OnUpdateCmdUI(CCmdTarget* pTarget, BOOL) {
    CStatusCmdUI state;
    state.m_pOther = this;
    state.m_pBar = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        state.m_nID = m_panes[static_cast<size_t>(i)].id;
        state.m_nIndex = static_cast<UINT>(i);
        // The message pane is the frame's, not a command's; a pane without a handler stays enabled.
        if (state.m_nID != ID_SEPARATOR) state.DoUpdate(pTarget, FALSE);
    }
}

void CStatusBar::DoPaint(CDC* pDC) {
    RECT client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    pDC->SelectObject(GetFont());
    pDC->SetBkMode(TRANSPARENT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    for (int i = 0; i < GetCount(); ++i) {
        const Pane& p = m_panes[static_cast<size_t>(i)];
        RECT rc;
        GetItemRect(i, &rc);
        // A stretching pane that got no room has nothing to draw.
        if (rc.right <= rc.left) continue;
        if (!(p.style & SBPS_NOBORDERS)) {
            // Sunken, or raised for a pane that pops out.
            const COLORREF topLeft = (p.style & SBPS_POPOUT) ? light : shadow;
            const COLORREF bottomRight = (p.style & SBPS_POPOUT) ? shadow : light;
            // Each edge is one pixel thick. The bottom and right edges come last and so own the
            // corners they share with the other two.
            pDC->FillSolidRect(rc.left, rc.top, rc.right - rc.left, 1, topLeft);
            pDC->FillSolidRect(rc.left, rc.top, 1, rc.bottom - rc.top, topLeft);
            pDC->FillSolidRect(rc.left, rc.bottom - 1, rc.right - rc.left, 1, bottomRight);
            pDC->FillSolidRect(rc.right - 1, rc.top, 1, rc.bottom - rc.top, bottomRight);
        }
        // A disabled pane keeps its border and its stored text; the text is merely not drawn, and
        // it returns once the pane is enabled.
        if (p.text.empty() || (p.style & SBPS_DISABLED)) continue;
        pDC->SetTextColor(GetSysColor(COLOR_BTNTEXT));
        RECT textRect{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
        pDC->ExtTextOut(rc.left + kTextEdge, rc.top + kTextRoomY - 1, ETO_CLIPPED, &textRect, p.text.c_str(),
                        static_cast<int>(p.text.size()), nullptr);
    }
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        CPaintDC dc(this);
        DoPaint(&dc);
        return 0;
    }
    // The window text is the message pane's text, which is how AfxShowMessageString reaches it.
    // Without a separator pane the result is -1.
    case WM_SETTEXT: {
        const int index = CommandToIndex(ID_SEPARATOR);
        if (index < 0) return -1;
        return SetPaneText(index, reinterpret_cast<const char*>(lParam)) ? 0 : -1;
    }
    case WM_GETTEXTLENGTH: {
        const int index = CommandToIndex(ID_SEPARATOR);
        return index < 0 ? 0 : static_cast<LRESULT>(m_panes[static_cast<size_t>(index)].text.size());
    }
    case WM_GETTEXT: {
        // wParam: the buffer's size with its end byte.
        auto* buffer = reinterpret_cast<char*>(lParam);
        // A zero size must be caught here, because wParam - 1 below is unsigned and would wrap to
        // a huge length.
        if (!buffer || wParam == 0) return 0;
        const int index = CommandToIndex(ID_SEPARATOR);
        const std::string text = index < 0 ? std::string() : m_panes[static_cast<size_t>(index)].text;
        size_t n = std::min<size_t>(text.size(), wParam - 1);
        // A double-byte character is never cut in half.
        size_t whole = 0;
        // With two double-byte characters and a buffer of 4, n is 3: the first character fits and
        // whole becomes 2, the second would end at 4 and stops the loop. Two bytes and the end
        // byte are written.
        for (size_t i = 0; i < n;) {
            const size_t len = isDBCSLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
            if (i + len > n) break;
            i += len;
            whole = i;
        }
        std::memcpy(buffer, text.data(), whole);
        buffer[whole] = '\0';
        return static_cast<LRESULT>(whole);
    }
    // Here wParam carries a CFont pointer, not a font handle. Null or an invalid font brings back
    // the stock font.
    case WM_SETFONT: {
        auto* font = reinterpret_cast<CFont*>(wParam);
        m_pFont = font && font->IsValid() ? font : nullptr;
        if (lParam && m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(GetFont());
    // The stretching panes depend on the client width, so a new size can move every pane, not just
    // uncover new area.
    case WM_SIZE:
        if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
        break;
    default:
        break;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}
