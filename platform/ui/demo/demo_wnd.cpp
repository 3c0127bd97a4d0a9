// The demonstration window (demo_wnd.h): its text on the cell grid, the caret at the end, typed text
// added and taken back, and the scroll bar moving the text.
#include "platform/ui/demo/demo_wnd.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/input/ime.h"
#include "platform/ui/scrolling/caret.h"
#include "zkutil/zkutil.h"

namespace {

// Shows numbered sample lines on a fixed line pitch and lets the user add and delete characters at
// the end of the last one. OnCreate measures the font, and the pitch it stores turns line numbers
// into pixels in Paint, InvalidateLine, ScrollTo and caretPoint. An edit changes m_lines,
// invalidates the touched rows and ends in ShowEnd, which updates the scroll bar, scrolls if
// needed, moves the caret and repaints. Scroll bar messages lead to ScrollTo as well, which keeps
// m_topLine in range. m_lines is never empty, since the constructor fills it and DeleteLast keeps
// its last element, so back() is valid throughout.
const char* const kText[] = {
    "\x82\xb1\x82\xea\x82\xcd zuka \x82\xcc\x95\x5c\x8e\xa6\x82\xcc\x8e\x8e\x82\xb5\x82\xc5\x82\xb7\x81\x42"
    /* これは zuka の表示の試しです。 */,
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8e\x9a\x82\xcd\x93\xf1\x82\xc2\x82\xcc\x83\x5a\x83\x8b\x82\xf0"
    "\x90\xe8\x82\xdf\x82\xdc\x82\xb7\x81\x42" /* 日本語の文字は二つのセルを占めます。 */,
    "\xb6\xc0\xb6\xc5 \x82\xcd\x88\xea\x82\xc2\x81\x41" "ASCII \x82\xe0\x88\xea\x82\xc2\x81\x42"
    /* ｶﾀｶﾅ は一つ、ASCII も一つ。 */,
    "0123456789ABCDEFGHIJ" "\x82\x60\x82\x61\x82\x62\x82\x63\x82\x64" /* ＡＢＣＤＥ */,
    "\x8c\xc3\x92\x72\x82\xe2\x81\x40\x8a\x5e\x82\xd1\x8d\x9e\x82\xde\x90\x85\x82\xcc\x89\xb9"
    /* 古池や　蛙飛び込む水の音 */,
};

// The byte offset where the last character of a Shift-JIS line starts.
size_t lastCharStart(const std::string& line) {
    // Walks from the front because a trail byte can have the same value as a single-byte
    // character, so looking backwards is ambiguous. For "A" followed by a two-byte character the
    // starts are 0 and 1, and 1 is returned; an empty line gives 0.
    size_t start = 0;
    for (size_t i = 0; i < line.size();) {
        start = i;
        const auto b = static_cast<unsigned char>(line[i]);
        // A lead byte with nothing after it counts as one byte, so the walk never steps past the
        // end.
        i += isDBCSLeadByte(b) && i + 1 < line.size() ? 2 : 1;
    }
    return start;
}

}  // namespace

CDemoWnd::CDemoWnd() {
    // Numbered, and enough lines to need the scroll bar.
    const int count = static_cast<int>(std::size(kText));
    for (int i = 0; i < 8 * count; ++i) m_lines.push_back(std::to_string(i + 1) + ": " + kText[i % count]);
}

// m_ownsItself is set only after creation succeeded. Until then PostNcDestroy leaves the object
// alone, so the caller's delete after a failure is the only one.
BOOL CDemoWnd::CreateDemo(const RECT& rect, bool ownsItself) {
    // A window that fails to be made is the caller's to delete.
    if (!CreateEx(WS_VSCROLL, "zuka \x83\x66\x83\x82" /* デモ */, rect)) return FALSE;
    m_ownsItself = ownsItself;
    return TRUE;
}

// Returning -1 makes window creation fail. The pitch and width are kept at 1 or more because
// LinesPerPage divides by the pitch and Paint advances by it.
int CDemoWnd::OnCreate(CREATESTRUCT*) {
    LOGFONT lf{};
    lf.lfHeight = -16;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */);
    if (!m_font.CreateFontIndirect(&lf)) return -1;
    CClientDC dc(this);
    dc.SelectObject(&m_font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    m_pitch = std::max<int>(1, tm.tmHeight);
    m_charWidth = std::max<int>(1, tm.tmAveCharWidth);
    UpdateScrollBar();
    return 0;
}

// Counts whole lines only: 250 pixels at a pitch of 16 give 15. The minimum of 1 keeps paging
// moving in a window lower than one line.
int CDemoWnd::LinesPerPage() const {
    RECT client;
    GetClientRect(&client);
    return std::max(1, static_cast<int>(client.bottom) / m_pitch);
}

// The range ends at the last line's index, so with 40 lines and a page of 15 the highest position
// is 39 - 15 + 1 = 25, the same limit ScrollTo uses. The position the bar settles on is taken back
// into m_topLine.
void CDemoWnd::UpdateScrollBar() {
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(m_lines.size()) - 1,
                    static_cast<UINT>(LinesPerPage()), m_topLine, 0};
    m_topLine = SetScrollInfo(SB_VERT, &info);
}

void CDemoWnd::OnSize(UINT, int, int) {
    UpdateScrollBar();
    PlaceCaret();
}

POINT CDemoWnd::caretPoint() const {
    const std::string& last = m_lines.back();
    CClientDC dc(const_cast<CDemoWnd*>(this));
    dc.SelectObject(const_cast<CFont*>(&m_font));
    const SIZE extent = dc.GetTextExtent(last.data(), static_cast<int>(last.size()));
    return POINT{extent.cx, (static_cast<int>(m_lines.size()) - 1 - m_topLine) * m_pitch};
}

void CDemoWnd::PlaceCaret() { CWnd::SetCaretPos(caretPoint()); }

void CDemoWnd::OnSetFocus(CWnd*) {
    CreateSolidCaret(2, m_pitch);
    PlaceCaret();
    ShowCaret();
}

void CDemoWnd::OnKillFocus(CWnd*) { DestroyCaret(); }

void CDemoWnd::Paint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));
    int y = 0;
    // Goes on past the last line of text with empty strings, because the opaque row fill is what
    // clears the space below the text. A row cut off by the bottom edge is drawn too.
    for (int line = m_topLine; y < client.bottom; ++line, y += m_pitch) {
        const RECT row{0, y, client.right, y + m_pitch};
        const std::string text = line < static_cast<int>(m_lines.size()) ? m_lines[line] : std::string();
        dc.ExtTextOut(0, y, ETO_OPAQUE, &row, text.data(), static_cast<int>(text.size()), nullptr);
    }
    dc.SelectObject(old);
}

void CDemoWnd::InvalidateLine(int line) {
    RECT client;
    GetClientRect(&client);
    const RECT row{0, (line - m_topLine) * m_pitch, client.right, (line - m_topLine + 1) * m_pitch};
    // No erase is requested, since Paint fills the full width of each row.
    InvalidateRect(m_hWnd, &row, FALSE);
}

void CDemoWnd::ScrollTo(int top) {
    top = std::clamp(top, 0, std::max(0, static_cast<int>(m_lines.size()) - LinesPerPage()));
    if (top == m_topLine) return;
    // The distance needs the old top line: going from 5 to 6 at pitch 16 moves the picture by -16,
    // that is up. m_topLine must be changed before UpdateWindow, because Paint reads it to fill
    // the uncovered row.
    ScrollWindowEx(0, (m_topLine - top) * m_pitch, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    m_topLine = top;
    SetScrollPos(SB_VERT, top);
    PlaceCaret();
    UpdateWindow(m_hWnd);
}

void CDemoWnd::ShowEnd() {
    const int last = static_cast<int>(m_lines.size()) - 1;
    // The bar's range is renewed before scrolling, so that a newly added line is a position it can
    // take.
    UpdateScrollBar();
    if (last >= m_topLine + LinesPerPage()) ScrollTo(last - LinesPerPage() + 1);
    PlaceCaret();
    UpdateWindow(m_hWnd);
}

void CDemoWnd::Append(const std::string& sjis) {
    for (char c : sjis) {
        if (c == '\r') {
            m_lines.emplace_back();
            continue;
        }
        m_lines.back().push_back(c);
    }
    InvalidateLine(static_cast<int>(m_lines.size()) - 1);
    // A Return also leaves the line before the new one changed when text was typed ahead of it in
    // the same string.
    if (sjis.find('\r') != std::string::npos) InvalidateLine(static_cast<int>(m_lines.size()) - 2);
    ShowEnd();
}

void CDemoWnd::DeleteLast() {
    std::string& last = m_lines.back();
    if (!last.empty()) {
        last.erase(lastCharStart(last));
        InvalidateLine(static_cast<int>(m_lines.size()) - 1);
    } else if (m_lines.size() > 1) {
        // The row is invalidated while the line still counts, because its index is gone after
        // pop_back.
        InvalidateLine(static_cast<int>(m_lines.size()) - 1);
        m_lines.pop_back();
    }
    ShowEnd();
}

// Other control characters, such as a tab, are dropped, and so are the lead bytes of two-byte
// characters. Those characters come in through WM_IME_COMPOSITION instead.
void CDemoWnd::OnChar(UINT nChar, UINT, UINT) {
    // Single bytes only: ASCII and half-width katakana; Return starts a line, Backspace takes one back.
    if (nChar == '\b') DeleteLast();
    else if (nChar == '\r') Append("\r");
    else if ((nChar >= 0x20 && nChar < 0x7F) || (nChar >= 0xA1 && nChar <= 0xDF)) Append(std::string(1, static_cast<char>(nChar)));
}

void CDemoWnd::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    const int page = LinesPerPage();
    switch (code) {
    case SB_LINEUP: ScrollTo(m_topLine - 1); break;
    case SB_LINEDOWN: ScrollTo(m_topLine + 1); break;
    case SB_PAGEUP: ScrollTo(m_topLine - page); break;
    case SB_PAGEDOWN: ScrollTo(m_topLine + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(static_cast<int>(pos)); break;
    case SB_TOP: ScrollTo(0); break;
    // The line count is past the last valid top line; ScrollTo clamps it to the last full page.
    case SB_BOTTOM: ScrollTo(static_cast<int>(m_lines.size())); break;
    default: break;
    }
}

LRESULT CDemoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION: return 0;
    case WM_IME_COMPOSITION:
        // Only committed text is added; a composition in progress stays with the input method.
        if (static_cast<DWORD>(lParam) & GCS_RESULTSTR) {
            HIMC himc = ImmGetContext(m_hWnd);
            // The first call, without a buffer, asks for the length in bytes; zero or a negative
            // error code adds nothing.
            const LONG bytes = ImmGetCompositionString(himc, GCS_RESULTSTR, nullptr, 0);
            if (bytes > 0) {
                std::string text(static_cast<size_t>(bytes), '\0');
                ImmGetCompositionString(himc, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
                Append(text);
            }
            ImmReleaseContext(m_hWnd, himc);
        }
        return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CDemoWnd::PostNcDestroy() {
    // Nothing may touch a member after this. An object on the stack must have been created with
    // ownsItself false.
    if (m_ownsItself) delete this;
}
