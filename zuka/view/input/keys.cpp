// Keys, the mouse pointer and small services of the view: what key-down and key-up do to the pointer
// and to the held cursor key's repeat, the pointer's shape over text, selections and links, finding
// a URL under the pointer, the hit tests of the text area and the selections, and the shared update
// rule of the editing commands.
#include <algorithm>
#include <array>
#include <string_view>

#include "platform/ui/input/input.h"
#include "platform/ui/window/uitypes.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"

namespace {

// m_state: this view is the source of the running drag of its selection (the mouse code sets it).
constexpr std::uint32_t kViewDragSource = 0x10000000;

// The bytes a URL is made of: no blanks or control bytes, no double quote, ( ) < > [ \ ] ^, grave
// accent or braces, and nothing from 0x80 up.
constexpr std::array<bool, 256> kUrlBytes = [] {
    std::array<bool, 256> table{};
    const auto mark = [&table](int first, int last) {
        for (int c = first; c <= last; ++c) table[static_cast<std::size_t>(c)] = true;
    };
    mark(0x21, 0x21);
    mark(0x23, 0x27);
    mark(0x2A, 0x3B);
    mark(0x3D, 0x3D);
    mark(0x3F, 0x5A);
    mark(0x5F, 0x5F);
    mark(0x61, 0x7A);
    mark(0x7C, 0x7C);
    mark(0x7E, 0x7E);
    return table;
}();

bool IsUrlByte(char c) { return kUrlBytes[static_cast<unsigned char>(c)]; }

constexpr std::string_view kUrlSchemes[] = {"http://", "https://", "ftp://", "mailto:", "file://"};

// The looks of the program's pointer resources.
struct CursorResource {
    UINT id;
    CursorLook look;
};
constexpr CursorResource kCursorResources[] = {
    {CZukaView::kCursorLink, CursorLook::Hand},
    {CZukaView::kCursorDragMove, CursorLook::DragMove},
    {CZukaView::kCursorDragCopy, CursorLook::DragCopy},
};

HCURSOR ProgramCursor(UINT id) {
    static const bool defined = [] {
        for (const CursorResource& r : kCursorResources) DefineCursorResource(r.id, r.look);
        return true;
    }();
    (void)defined;
    return LoadCursorResource(id);
}

// The mouse pointer in the view's client coordinates.
POINT PointerClientPos(const CZukaView& view) {
    POINT p{-1, -1};
    if (!GetCursorPos(&p)) return POINT{-1, -1};
    view.ScreenToClient(&p);
    return p;
}

}  // namespace

// ---- Keys --------------------------------------------------------------------------------------------

void CZukaView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar == VK_CONTROL) ::SetCursor(LoadCursor(nullptr, IDC_IBEAM));
    CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CZukaView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // The held cursor key's release ends its repeat at once; any other key but Ctrl lets the timer
    // end at its next tick.
    CursorRepeatKeyUp(nChar);
    if (nChar == VK_CONTROL) {
        if (m_state & kViewDragSource) {
            // Without Ctrl the drag moves the text.
            ::SetCursor(ProgramCursor(kCursorDragMove));
        } else {
            // The link shape comes back without the mouse moving; a pointer outside the text is left
            // to whatever window it is over.
            const POINT p = PointerClientPos(*this);
            const char* start;
            if (IsInTextArea(p.x, p.y) && p.x >= GetTextLeft() && GetUrlAt(p.x, p.y, start))
                ::SetCursor(ProgramCursor(kCursorLink));
        }
    }
    CView::OnKeyUp(nChar, nRepCnt, nFlags);
}

// ---- Pointer shape -----------------------------------------------------------------------------------

BOOL CZukaView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // Scroll bars and borders keep the shapes the window system gives them.
    if (hitTest != HTCLIENT) return CView::OnSetCursor(wnd, hitTest, message);
    const POINT p = PointerClientPos(*this);
    // Over the ruler and the line numbers, and over a selection (where a drag can start): the arrow,
    // as the windows above decide. Their default processing tells the document window too.
    if (p.y < LineToY(m_topLine) || p.x < GetTextLeft()) return CView::OnSetCursor(wnd, hitTest, message);
    if (HasSelection() && IsInTextArea(p.x, p.y)) {
        const bool inside = m_bBoxSelection ? IsInBoxSelection(p.x, p.y) : IsInSelection(p.x, p.y, false, false);
        if (inside) return CView::OnSetCursor(wnd, hitTest, message);
    }
    // The document window records that the pointer is over one of its views while the application
    // is active (a click that then activates the window goes on to the view).
    if (CChildFrame* frame = GetChildFrame())
        frame->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(hitTest, message));
    const char* start;
    const bool link = GetKeyState(VK_CONTROL) >= 0 && GetUrlAt(p.x, p.y, start);
    ::SetCursor(link ? ProgramCursor(kCursorLink) : LoadCursor(nullptr, IDC_IBEAM));
    return TRUE;
}

bool CZukaView::GetUrlAt(int x, int y, const char*& start) const {
    start = nullptr;
    const int row = YToRow(y);
    if (row < 0 || x < GetTextLeft()) return false;
    const int line = m_topLine + row;
    if (line >= m_displayLineCount) return false;
    CLayoutList* layout = GetLayout();
    const bool layoutMode = IsLayoutMode();
    if (layoutMode && (!layout || layout->GetCount() == 0)) return false;
    const CZukaDoc* doc = GetDocument();
    int length, rest, indent;
    const char* text = doc ? GetDisplayLine(line, length, rest, indent) : nullptr;
    if (!text) return false;
    int column = m_leftColumn + XToColumn(x);
    // The blanks before a continuation row's indent hold no text.
    if (column < indent) return false;
    const int offset = OffsetAtColumn(GetColumnRules(), text, length, indent, column);
    if (offset >= LengthWithoutNewline(text, length) || !IsUrlByte(text[offset])) return false;

    // The run is followed back through its logical line, over the rows it wraps onto.
    const char* base = text;
    const char* end = text + rest;
    if (layoutMode) {
        const LayoutLine entry = layout->GetEntry(line);
        const std::string_view lineText = doc->m_lines.GetLineText(static_cast<int>(entry.logicalLine));
        const char* first = lineText.data();
        const char* last = first + lineText.size();
        if (text >= first && text + length <= last) {
            base = first;
            end = last;
        }
    }
    const char* run = text + offset;
    while (run > text && IsUrlByte(run[-1])) --run;
    if (run == text)
        while (run > base && IsUrlByte(run[-1])) --run;
    // A trail byte that looks like a URL character belongs to the double-byte character before it.
    if (run > base && GetByteKind(base, static_cast<int>(run - base)) == kByteTrail) ++run;

    const std::string_view from(run, static_cast<std::size_t>(end - run));
    for (std::string_view scheme : kUrlSchemes) {
        if (from.substr(0, scheme.size()) == scheme) {
            start = run;
            return true;
        }
    }
    return false;
}

// ---- Hit tests ---------------------------------------------------------------------------------------

bool CZukaView::IsInTextArea(int x, int y) const {
    return x >= 0 && x < m_clientWidth && y >= LineToY(m_topLine) && y < m_clientHeight;
}

bool CZukaView::IsInSelection(int x, int y, bool clampToLine, bool strictEnd) const {
    const int line = std::clamp(m_topLine + YToRow(y), 0, std::max(m_displayLineCount - 1, 0));
    int column = m_leftColumn + XToColumn(x);
    if (clampToLine && !m_bBoxSelection) column = std::min(column, GetDisplayLineWidth(line));
    if (line < m_selStartLine || line > m_selEndLine) return false;
    if (line == m_selStartLine && column < m_selStartColumn) return false;
    if (line < m_selEndLine) {
        // The selected line end counts as part of the selection.
        int length, rest, indent;
        const char* text = GetDisplayLine(line, length, rest, indent);
        const int width = text ? ::MeasureColumns(GetColumnRules(), text, length, length, indent) : 0;
        return column <= width;
    }
    return column < m_selEndColumn || (column == m_selEndColumn && clampToLine && !strictEnd);
}

bool CZukaView::IsInBoxSelection(int x, int y) const {
    const int line = std::clamp(m_topLine + YToRow(y), 0, std::max(m_displayLineCount - 1, 0));
    const int column = m_leftColumn + XToColumn(x);
    const int top = std::min(m_boxAnchorLine, m_boxLine), bottom = std::max(m_boxAnchorLine, m_boxLine);
    const int left = std::min(m_boxAnchorColumn, m_boxColumn), right = std::max(m_boxAnchorColumn, m_boxColumn);
    return line >= top && line <= bottom && column >= left && column <= right;
}

// ---- Update rule -------------------------------------------------------------------------------------

void CZukaView::OnUpdateEditCommand(CCmdUI* cmdUI) { cmdUI->Enable(CanEdit() ? TRUE : FALSE); }
