// The view's mouse: a click places the cursor, a drag selects (stream, box, whole lines from the
// line-number margin), Shift extends, a drag past the window's edge scrolls on timer 4096, a double
// click selects a word (and a following drag extends by words), opens a link or jumps to a tag, and
// Ctrl with a right double click inserts the word under the pointer.
#include <algorithm>
#include <array>

#include "platform/ui/bars/desktop.h"
#include "platform/ui/input/input.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/window/uitypes.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

// The timer procedure is static and is told no view, so it finds the scrolling one here. Null
// means that no drag is scrolling; StopAutoScroll clears it, also when the view is destroyed.
CZukaView* g_autoScrollView = nullptr;
// Lines moved per timer tick: 1 at the start of a scroll, 4 once it has lasted for 16 ticks.
std::uint32_t g_autoScrollStep = 1;
std::uint32_t g_autoScrollTicks = 0;
bool g_dropInSourceView = false;
// The header of the box being dragged over a view, written by OnDragEnter and read by OnDragOver.
BoxDragHeader g_dragBoxHeader{};

namespace {

// The bytes a link is made of, as the pointer's link test reads them: no blanks or control bytes, no
// double quote, ( ) < > [ \ ] ^, grave accent or braces, nothing from 0x80 up.
constexpr std::array<bool, 256> kLinkBytes = [] {
    std::array<bool, 256> table{};
    // Both ends of a range are included. The zero byte is in none of them, so the scan for a
    // link's end in OnLButtonDblClk stops at the end of the string at the latest.
    constexpr int ranges[][2] = {{0x21, 0x21}, {0x23, 0x27}, {0x2A, 0x3B}, {0x3D, 0x3D}, {0x3F, 0x5A},
                                 {0x5F, 0x5F}, {0x61, 0x7A}, {0x7C, 0x7C}, {0x7E, 0x7E}};
    for (const auto& r : ranges)
        for (int c = r[0]; c <= r[1]; ++c) table[static_cast<std::size_t>(c)] = true;
    return table;
}();

// "ブラウザの起動に失敗してしまいました。"
constexpr const char kBrowserFailed[] =
    "\x83\x75\x83\x89\x83\x45\x83\x55\x82\xcc\x8b\x4e\x93\xae\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xc4\x82\xb5"
    "\x82\xdc\x82\xa2\x82\xdc\x82\xb5\x82\xbd\x81\x42";

// Strict order: two equal positions give false, which GetWordAtPoint relies on to recognise an
// empty word.
bool Before(int line1, int offset1, int line2, int offset2) {
    return line1 < line2 || (line1 == line2 && offset1 < offset2);
}

}  // namespace

// The window column under x, negative anywhere left of the text (the division alone would give 0 for
// the last few pixels of the line-number margin).
static int ColumnUnder(const CZukaView& view, int x) { return x < view.GetTextLeft() ? -1 : view.XToColumn(x); }

// The pointer's place at this moment, not that of a mouse message; the auto-scroll timer needs it,
// as its ticks carry no point.
void CZukaView::GetCursorClientPos(POINT* point) const {
    GetCursorPos(point);
    ScreenToClient(point);
}

// ---- Button down --------------------------------------------------------------------------------------

void CZukaView::OnLButtonDown(UINT nFlags, POINT point) {
    ViewServices().EndViInsert(this);
    if (m_visibleLineCount == 0) return;
    int row = YToRow(point.y);
    const int col = ColumnUnder(*this, point.x);

    // A press inside the selection starts dragging it and must be caught before the branches
    // below, which would clear the selection. Where the text cannot be edited, the press falls
    // through and begins a new selection.
    if (HasSelection() && col >= 0 && IsInTextArea(point.x, point.y) && CanEdit()) {
        if (!m_bBoxSelection && IsInSelection(point.x, point.y, true, true)) {
            StartStreamDrag();
            return;
        }
        if (m_bBoxSelection && IsInBoxSelection(point.x, point.y)) {
            StartBoxDrag(col, row);
            return;
        }
    }
    if (row < 0) {
        ClearSelection();
        Default();
        return;
    }
    bool endOfLine = false;
    // A press below the last line acts on that line; endOfLine then asks for its end, whatever
    // column the pointer is over.
    if (row >= m_visibleLineCount) {
        row = m_visibleLineCount - 1;
        endOfLine = true;
    }
    // OnMouseMove takes moves as a drag while this bit is set, and the capture keeps them coming
    // when the pointer leaves the window. OnLButtonUp undoes both.
    m_state |= kViewButtonDown;
    SetCapture();
    InvalidateCursor();
    if (m_state & kViewComposing) PaintCursorLine(0);
    // A negative GetKeyState value means that the key is down, so holding Alt gives a box for this
    // one press without switching the box mode on.
    const bool boxMode = (ZukaApp().state & kAppStateBoxSelect) || GetKeyState(VK_MENU) < 0;

    if (nFlags & MK_SHIFT) {
        // With no selection yet, the cursor's old place becomes the fixed end. The click is then
        // handled as a drag to the pointer: with the cursor at column 3, Shift and a click at
        // column 12 select columns 3 to 12.
        if (!HasSelection()) {
            if (boxMode) {
                m_boxAnchorLine = m_boxLine = m_cursor.line;
                m_boxAnchorColumn = m_boxColumn = m_cursorColumn;
                m_bBoxSelection = 1;
            }
            m_selStartLine = m_selEndLine = m_cursor.line;
            m_selStartOffset = m_selEndOffset = m_cursor.offset;
            m_selStartColumn = m_selEndColumn = m_cursorColumn;
        }
        OnMouseMove(nFlags, point);
    } else if (col >= 0) {
        ClearSelection();
        int line = std::min(m_topLine + row, m_displayLineCount - 1);
        int column = endOfLine ? static_cast<int>(kWantedColumnEnd) : m_leftColumn + col;
        int indent = 0;
        const int offset = PositionAtColumn(line, column, indent, false, false);
        m_cursor = DisplayPos{line, offset};
        m_cursorColumn = column;
        UpdateDesiredColumn();
        EnsureCursorVisible(false);
        UpdateCaret(false);
        // Both corners start at the cursor while kViewSelection is not set: the box exists in name
        // only until a drag extends it, and OnLButtonUp drops the flag if none does.
        if (boxMode) {
            m_bBoxSelection = 1;
            InvalidateCursor();
            m_boxAnchorLine = m_boxLine = m_cursor.line;
            m_boxAnchorColumn = m_boxColumn = m_cursorColumn;
        }
    } else {
        // A press in the margin selects whole lines, which a box cannot do, so the box mode ends
        // here.
        ClearSelection();
        ZukaApp().state &= ~kAppStateBoxSelect;
        m_bBoxSelection = 0;
        const int line = std::min(m_topLine + row, m_displayLineCount - 1);
        m_cursor = DisplayPos{line, 0};
        m_cursorColumn = GetDisplayLineIndent(line);
        // m_lineAnchor stays on the pressed line for the whole drag, while m_lineDragLast follows
        // the pointer and lets DragTo skip moves within one line.
        m_lineAnchor = m_lineDragLast = line;
        m_selStartLine = line;
        m_selStartOffset = 0;
        m_selStartColumn = m_cursorColumn;
        if (line < m_displayLineCount - 1) {
            m_selEndLine = line + 1;
            m_selEndOffset = 0;
            m_selEndColumn = GetDisplayLineIndent(line + 1);
            m_cursor = DisplayPos{line + 1, 0};
            m_cursorColumn = m_selEndColumn;
            m_state &= ~kViewCursorAtStart;
        } else {
            // The last line has no next line to stand on: the selection runs to its end and the
            // cursor stays at its start, where bit 0x2 says it is.
            m_selEndLine = line;
            m_selEndOffset = GetDisplayLineLength(line);
            m_selEndColumn = GetDisplayLineWidth(line);
            m_state |= kViewCursorAtStart;
        }
        m_state |= kViewSelection | kViewLineSelection;
        InvalidateSelection();
        UpdateCaret(false);
    }
    InvalidateCursor();
    ShowCursorPosition();
}

// ---- Button up ------------------------------------------------------------------------------------------

void CZukaView::OnLButtonUp(UINT /*nFlags*/, POINT /*point*/) {
    // The timer is stopped first, so no further tick can extend the selection once the button is
    // up.
    if (m_state & kViewAutoScroll) StopAutoScroll();
    if (m_state & kViewButtonDown) {
        m_state &= ~(kViewButtonDown | kViewWordDrag);
        ReleaseCapture();
        // A box click that never became a box leaves no box flag behind for the editing commands.
        if (m_bBoxSelection && !HasSelection()) m_bBoxSelection = 0;
        if (HasSelection() && !m_bBoxSelection) {
            // A stream selection whose two ends meet holds nothing, so its flags go; otherwise
            // HasSelection would send later commands to an empty range.
            if (m_selStartLine == m_selEndLine && m_selStartColumn == m_selEndColumn) {
                m_state &= ~(kViewSelection | kViewLineSelection);
            } else if (m_selEndLine >= m_displayLineCount) {
                m_selEndLine = std::max(m_displayLineCount - 1, 0);
                m_selEndOffset = GetDisplayLineLength(m_selEndLine);
                m_selEndColumn = GetDisplayLineWidth(m_selEndLine);
            }
        }
    }
    Default();
}

void CZukaView::StopAutoScroll() {
    KillTimer(kAutoScrollTimer);
    m_state &= ~kViewAutoScroll;
    // Cleared only when it names this view, so that stopping one view does not cut off a scroll
    // that another has begun.
    if (g_autoScrollView == this) g_autoScrollView = nullptr;
}

void CZukaView::OnDestroy() {
    // Nothing of the program may keep naming a view that is gone.
    if ((m_state & kViewAutoScroll) || g_autoScrollView == this) StopAutoScroll();
    // The document keeps a pointer to the observer base, so this view is cast to the same base for
    // the comparison. Left in place, the pointer would lead DragSourceOf to a destroyed view.
    if (CZukaDoc* doc = GetDocument(); doc && doc->m_pDragSourceView == static_cast<CViewObserver*>(this))
        doc->m_pDragSourceView = nullptr;
    CView::OnDestroy();
}

// ---- Moves --------------------------------------------------------------------------------------------

void CZukaView::OnMouseMove(UINT /*nFlags*/, POINT point) {
    CViewServices& services = ViewServices();
    if (!services.IsMousePointerShown()) {
        // Shown once: a count that went above zero means typing never hid it.
        if (ShowCursor(TRUE) > 0) ShowCursor(FALSE);
        services.SetMousePointerShown(true);
    }
    // Without a press that began in this view a move selects nothing and goes to the default
    // handling.
    if (!(m_state & kViewButtonDown)) {
        Default();
        return;
    }
    const int row = YToRow(point.y);
    const int col = ColumnUnder(*this, point.x);
    const bool lineWise = (m_state & kViewLineSelection) != 0;
    // In a whole-line drag the last row of the page already counts as outside: with 30 lines to a
    // page, row 29 scrolls there, while a stream or box drag still selects on it.
    if (row >= 0 && row < m_linesPerPage && !(lineWise && row >= m_linesPerPage - 1)) {
        DragTo(col, row);
        return;
    }
    // Starts the ticks at 50 ms with the slow step and a fresh count, so a new scroll does not
    // inherit the speed of the one before.
    const auto startTimer = [this] {
        m_state |= kViewAutoScroll;
        g_autoScrollTicks = 0;
        g_autoScrollView = this;
        g_autoScrollStep = 1;
        SetTimer(kAutoScrollTimer, 50, AutoScrollTimerProc);
    };
    if (row >= 0) {
        // The first scroll is made at once and the timer takes over from there. While it runs,
        // further moves outside the window do nothing here; starting it anew would reset the tick
        // count, and a moving pointer would hold the scroll at its slow step.
        if (m_topLine + m_linesPerPage < m_displayLineCount && !(m_state & kViewAutoScroll)) {
            InvalidateCursor();
            g_autoScrollStep = 1;
            AutoScrollDown();
            startTimer();
        }
    } else if (m_topLine >= 1 && !(m_state & kViewAutoScroll)) {
        InvalidateCursor();
        g_autoScrollStep = 1;
        AutoScrollUp();
        startTimer();
    }
}

void CZukaView::DragTo(int col, int row) {
    // The pointer is back over the text, so the drag follows it again and the timer has no more
    // work.
    if (m_state & kViewAutoScroll) StopAutoScroll();
    const int last = std::max(m_displayLineCount - 1, 0);
    int L = m_topLine + row;
    bool endOfLine = false;
    // A stream drag below the text runs to the end of the last line; a box keeps the pointer's
    // column, since its corner may stand beyond a line's end.
    if (L > last) {
        L = last;
        if (!m_bBoxSelection) endOfLine = true;
    }

    if (m_state & kViewLineSelection) {
        bool past = false;
        if (L >= last) {
            L = std::max(last - 1, 0);
            past = true;
        }
        if (L == m_lineDragLast && !past) return;
        InvalidateCursor();
        const auto lineStart = [this](int line, int& offset, int& column) {
            offset = 0;
            column = GetDisplayLineIndent(line);
        };
        // The position after a whole line: the next line's start, or the end of the last line.
        const auto afterLine = [this, last](int line, int& at, int& offset, int& column) {
            if (line + 1 <= last) {
                at = line + 1;
                offset = 0;
                column = GetDisplayLineIndent(at);
            } else {
                at = line;
                offset = GetDisplayLineLength(line);
                column = GetDisplayLineWidth(line);
            }
        };
        const bool atStart = (m_state & kViewCursorAtStart) != 0;
        // Which end the cursor stands on tells whether the drag has crossed the anchor since the
        // last move. On the same side the selection is just extended from the old cursor; on a
        // crossing both ends are set anew around the anchor line.
        if (L < m_lineAnchor) {
            if (atStart) {
                const DisplayPos old = m_cursor;
                const int oldColumn = m_cursorColumn;
                m_cursor = DisplayPos{L, 0};
                m_cursorColumn = GetDisplayLineIndent(L);
                ExtendSelection(old.line, old.offset, oldColumn);
            } else {
                InvalidateSelection();
                m_selStartLine = L;
                lineStart(L, m_selStartOffset, m_selStartColumn);
                afterLine(m_lineAnchor, m_selEndLine, m_selEndOffset, m_selEndColumn);
                m_cursor = DisplayPos{m_selStartLine, m_selStartOffset};
                m_cursorColumn = m_selStartColumn;
                m_state |= kViewCursorAtStart;
                InvalidateSelection();
            }
        } else if (atStart) {
            // The opposite crossing, from above the anchor back to it or below: the anchor's start
            // becomes the fixed end again and the cursor moves to the selection's end.
            InvalidateSelection();
            m_selStartLine = m_lineAnchor;
            lineStart(m_lineAnchor, m_selStartOffset, m_selStartColumn);
            if (past) {
                m_selEndLine = last;
                m_selEndOffset = GetDisplayLineLength(last);
                m_selEndColumn = GetDisplayLineWidth(last);
            } else {
                afterLine(L, m_selEndLine, m_selEndOffset, m_selEndColumn);
            }
            m_cursor = DisplayPos{m_selEndLine, m_selEndOffset};
            m_cursorColumn = m_selEndColumn;
            m_state &= ~kViewCursorAtStart;
            InvalidateSelection();
        } else {
            // Met when the text has a single line, where L was raised to 0 and equals last; there
            // is no line L + 1 to put the cursor on.
            if (L == last) return;
            const DisplayPos old = m_cursor;
            const int oldColumn = m_cursorColumn;
            if (past) {
                m_cursor = DisplayPos{L + 1, GetDisplayLineLength(L + 1)};
                m_cursorColumn = GetDisplayLineWidth(L + 1);
            } else {
                m_cursor = DisplayPos{L + 1, 0};
                m_cursorColumn = GetDisplayLineIndent(L + 1);
            }
            ExtendSelection(old.line, old.offset, oldColumn);
        }
        UpdateCaret(false);
        m_lineDragLast = L;
        return;
    }

    if (m_bBoxSelection) {
        // The pointer's column is just right of the box: its right edge is inclusive.
        const int C = std::max(m_leftColumn + col - 1, 0);
        // A move that stays over the same character cell changes nothing and is dropped. With the
        // left column at 10 and the pointer at window column 6, C is 15, the last column inside
        // the box.
        if (L == m_boxLine && C == m_boxColumn) return;
        if (!HasSelection()) InvalidateCursor();
        const int oldLine = m_boxLine, oldColumn = m_boxColumn;
        int column = C;
        // The offset is that of the text on the line, but the cursor's column stays C even where
        // the line is shorter, because a box keeps straight edges over short lines.
        m_cursor = DisplayPos{L, ColumnToOffset(L, column)};
        m_cursorColumn = C;
        ExtendBoxSelection(oldLine, oldColumn);
        UpdateCaret(false);
        return;
    }

    int line = L;
    // In the margin col is -1, which is cut to column 0 when the text is not scrolled sideways.
    int column = endOfLine ? static_cast<int>(kWantedColumnEnd) : std::max(m_leftColumn + col, 0);
    int indent = 0;
    const int offset = PositionAtColumn(line, column, indent, false, true);
    if (m_state & kViewWordDrag) {
        WordDragTo(line, offset, column);
        return;
    }
    if (m_cursor.line == line && m_cursorColumn == column) return;
    InvalidateCursor();
    const DisplayPos old = m_cursor;
    const int oldColumn = m_cursorColumn;
    // The cursor gets its new place before ExtendSelection, which is handed the old one; the old
    // values must therefore be saved first. The auto-scroll methods keep the same order.
    m_cursor = DisplayPos{line, offset};
    m_cursorColumn = column;
    ExtendSelection(old.line, old.offset, oldColumn);
    UpdateCaret(false);
}

// Extends the selection by whole words around the double-clicked word, whose ends are kept in the
// m_wordStart and m_wordEnd fields. If that word spans offsets 10 to 15, a drag to a word at 20 to
// 24 selects 10 to 24, and a drag back to one at 3 to 7 selects 3 to 15.
void CZukaView::WordDragTo(int line, int offset, int column) {
    int sLine = line, sOffset = offset, sColumn = column;
    FindWordStart(sLine, sOffset, sColumn);
    int eLine = sLine, eOffset = sOffset, eColumn = sColumn;
    // A result other than 0 means that no next word was found, so the end of the line on which the
    // word starts is used.
    if (FindNextWord(eLine, eOffset, eColumn, false, false, true) != 0) {
        eLine = sLine;
        GetDisplayLineEnd(sLine, eOffset, eColumn);
    }
    const int oldLine = m_cursor.line;
    const bool beforeWord = Before(sLine, sOffset, m_wordStartLine, m_wordStartOffset);
    if (m_state & kViewCursorAtStart) {
        // Still over the same word at the moving end, so there is nothing to change or repaint.
        if (sLine == m_selStartLine && sOffset == m_selStartOffset) return;
        InvalidateCursor();
        if (beforeWord) {
            m_selStartLine = sLine, m_selStartOffset = sOffset, m_selStartColumn = sColumn;
            m_cursor = DisplayPos{sLine, sOffset};
            m_cursorColumn = sColumn;
        } else {
            // The pointer has come back to the first word or beyond it: the start returns to that
            // word's start, and the moving end is now the selection's end.
            m_state &= ~kViewCursorAtStart;
            m_selStartLine = m_wordStartLine, m_selStartOffset = m_wordStartOffset;
            m_selStartColumn = m_wordStartColumn;
            m_selEndLine = eLine, m_selEndOffset = eOffset, m_selEndColumn = eColumn;
            m_cursor = DisplayPos{eLine, eOffset};
            m_cursorColumn = eColumn;
        }
    } else {
        if (eLine == m_selEndLine && eOffset == m_selEndOffset) return;
        InvalidateCursor();
        // The pointer has gone in front of the first word. The fixed end becomes that word's end,
        // not its start, so the word itself stays selected.
        if (beforeWord) {
            m_state |= kViewCursorAtStart;
            m_selEndLine = m_wordEndLine, m_selEndOffset = m_wordEndOffset, m_selEndColumn = m_wordEndColumn;
            m_selStartLine = sLine, m_selStartOffset = sOffset, m_selStartColumn = sColumn;
            m_cursor = DisplayPos{sLine, sOffset};
            m_cursorColumn = sColumn;
        } else {
            m_selEndLine = eLine, m_selEndOffset = eOffset, m_selEndColumn = eColumn;
            m_cursor = DisplayPos{eLine, eOffset};
            m_cursorColumn = eColumn;
        }
    }
    // Just the lines between the old and the new cursor can look different; they are cut to the
    // page, and when they lie wholly outside it first exceeds last and nothing is invalidated.
    const int first = std::max(std::min(oldLine, m_cursor.line), m_topLine);
    const int last = std::min(std::max(oldLine, m_cursor.line), m_topLine + m_linesPerPage);
    if (first <= last) {
        const RECT area{0, LineToY(first), m_clientWidth, LineToY(last + 1)};
        ::InvalidateRect(m_hWnd, &area, FALSE);
    }
    EnsureCursorVisible(false);
    UpdateCaret(false);
}

// ---- Auto-scroll ------------------------------------------------------------------------------------------

void CZukaView::AutoScrollUp() {
    // The scroll comes first, since the new cursor line is counted from the m_topLine it leaves
    // behind.
    ScrollBack(static_cast<int>(g_autoScrollStep));
    const int last = std::max(m_displayLineCount - 1, 0);
    if (m_bBoxSelection) {
        const int oldLine = m_boxLine, oldColumn = m_boxColumn;
        int column = m_boxColumn;
        // The box's moving corner goes to the new top line and keeps its column, wherever the
        // pointer is sideways.
        m_cursor = DisplayPos{m_topLine, ColumnToOffset(m_topLine, column)};
        m_cursorColumn = m_boxColumn;
        ExtendBoxSelection(oldLine, oldColumn);
        UpdateCaret(false);
    } else {
        const DisplayPos old = m_cursor;
        const int oldColumn = m_cursorColumn;
        InvalidateLines(old.line - m_topLine, 1);
        // With the cursor at the selection's start it goes to the top line; while it is still at
        // the end, the third line in sight is taken. The limit matters in a text with fewer lines
        // than that.
        const int line = std::min((m_state & kViewCursorAtStart) ? m_topLine : m_topLine + 2, last);
        m_cursor = DisplayPos{line, 0};
        m_cursorColumn = GetDisplayLineIndent(line);
        ExtendSelection(old.line, old.offset, oldColumn);
        InvalidateLines(line - m_topLine, 1);
        UpdateCaret(false);
    }
    ::UpdateWindow(m_hWnd);
}

void CZukaView::AutoScrollDown() {
    ScrollForward(static_cast<int>(g_autoScrollStep));
    const int last = std::max(m_displayLineCount - 1, 0);
    if (m_bBoxSelection) {
        const int oldLine = m_boxLine, oldColumn = m_boxColumn;
        const int line = std::min(m_topLine + m_linesPerPage - 1, last);
        int column = m_boxColumn;
        m_cursor = DisplayPos{line, ColumnToOffset(line, column)};
        m_cursorColumn = m_boxColumn;
        ExtendBoxSelection(oldLine, oldColumn);
        UpdateCaret(false);
    } else {
        const DisplayPos old = m_cursor;
        const int oldColumn = m_cursorColumn;
        InvalidateLines(old.line - m_topLine, 1);
        const int target = (m_state & kViewCursorAtStart) ? m_topLine + m_linesPerPage - 3
                                                          : m_topLine + m_linesPerPage - 1;
        const int line = std::clamp(target, 0, last);
        m_cursor = DisplayPos{line, 0};
        m_cursorColumn = GetDisplayLineIndent(line);
        ExtendSelection(old.line, old.offset, oldColumn);
        InvalidateLines(line - m_topLine, 1);
        UpdateCaret(false);
    }
    ::UpdateWindow(m_hWnd);
}

void CZukaView::AutoScrollTimerProc(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*tick*/) {
    // The timer procedure may be called once more after the scroll has stopped; with no view named
    // there is nothing to do.
    if (id != kAutoScrollTimer || !g_autoScrollView) return;
    CZukaView* view = g_autoScrollView;
    POINT p{};
    view->GetCursorClientPos(&p);
    // The pointer is read anew at each tick, so the scroll goes on while the mouse is held still
    // outside the window, and turns round if it has moved to the other side.
    const int row = static_cast<short>(view->YToRow(p.y));
    if (row < 0 && view->m_topLine > 0)
        view->AutoScrollUp();
    else if (row >= view->m_linesPerPage && view->m_topLine + view->m_linesPerPage < view->m_displayLineCount)
        view->AutoScrollDown();
    // The 16th tick, after about 0.8 seconds at 50 ms, raises the step to 4 lines. It stays there
    // until the next start of the timer, and the count stops with it.
    if (g_autoScrollStep == 1 && ++g_autoScrollTicks >= 16) g_autoScrollStep = 4;
}

// ---- Double clicks ------------------------------------------------------------------------------------------

void CZukaView::OnLButtonDblClk(UINT nFlags, POINT point) {
    if (m_visibleLineCount == 0) return;
    const int row = YToRow(point.y);
    const int col = ColumnUnder(*this, point.x);
    // In the margin, and anywhere on a line of the Output window, a double click means a jump by
    // the tag on that line, so it is settled before links and words are looked at.
    if (row >= 0 && (col < 0 || IsOutputView())) {
        if (m_topLine + row < m_displayLineCount) ViewServices().TagJumpAtLine(this, m_topLine + row);
        return;
    }
    const char* start = nullptr;
    // Ctrl passes over the link test, so a word inside a link can still be selected and copied.
    if (!(nFlags & MK_CONTROL) && GetUrlAt(point.x, point.y, start)) {
        // The link goes to the desktop's handler as one argument, exactly as it stands in the text.
        const char* end = start;
        while (kLinkBytes[static_cast<unsigned char>(*end)]) ++end;
        const std::string link(start, end);
        const HINSTANCE result =
            ShellExecute(ZukaApp().mainWindow, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecute reports success by a value above 32; lower values are error codes, not
        // handles.
        if (reinterpret_cast<INT_PTR>(result) <= 32) ViewServices().ShowMessage(kBrowserFailed, MB_OK);
        return;
    }
    if (!(ZukaApp().state & kAppStateBoxSelect) && !m_bBoxSelection && col >= 0 && row >= 0 &&
        row < m_visibleLineCount) {
        ClearSelection();
        InvalidateCursor();
        int line = std::min(m_topLine + row, m_displayLineCount - 1);
        int column = m_leftColumn + col;
        int indent = 0;
        int offset = PositionAtColumn(line, column, indent, false, false);
        // At offset 0 the line's start is taken as the word's start and no search backwards is
        // made.
        if (offset != 0) FindWordStart(line, offset, column);
        int eLine = line, eOffset = offset, eColumn = column;
        FindNextWord(eLine, eOffset, eColumn, false, false, false);
        // When the end is not past the start there is no word under the pointer, and the click
        // leaves no selection.
        if (line < eLine || (line == eLine && column < eColumn)) {
            // The word's ends are stored twice: the m_sel fields change as the drag goes on, while
            // the m_word fields stay as the fixed word that WordDragTo builds around.
            m_selStartLine = m_wordStartLine = line;
            m_selStartOffset = m_wordStartOffset = offset;
            m_selStartColumn = m_wordStartColumn = column;
            m_selEndLine = m_wordEndLine = eLine;
            m_selEndOffset = m_wordEndOffset = eOffset;
            m_selEndColumn = m_wordEndColumn = eColumn;
            m_cursor = DisplayPos{eLine, eOffset};
            m_cursorColumn = eColumn;
            m_state &= ~kViewCursorAtStart;
            m_state |= kViewSelection;
            InvalidateSelection();
            UpdateCaret(false);
            // The second press of a double click arrives as this message instead of a button-down,
            // so the drag is set up here: the following moves reach DragTo, which hands them to
            // WordDragTo, until OnLButtonUp clears both bits.
            m_state |= kViewWordDrag | kViewButtonDown;
            SetCapture();
            // The word is selected by now, so Ctrl or the middle-button paste setting copies it,
            // and Shift without either pastes.
            if ((nFlags & MK_CONTROL) || ViewServices().IsMiddleButtonPasteOn())
                ViewServices().CopyToClipboard(this);
            else if (nFlags & MK_SHIFT)
                ViewServices().Paste(this);
        }
        InvalidateCursor();
        return;
    }
    if (m_bBoxSelection) ClearSelection();
    Default();
}

// Finds the word by the same steps as a double click but leaves cursor and selection alone. On
// false, word is empty.
bool CZukaView::GetWordAtPoint(std::string& word, int x, int y) {
    word.clear();
    const int row = YToRow(y);
    const int col = ColumnUnder(*this, x);
    // A point in the margin, outside the rows in use or past the last line has no word under it.
    if (col < 0 || row < 0 || row >= m_visibleLineCount || m_topLine + row >= m_displayLineCount) return false;
    int line = m_topLine + row;
    int column = m_leftColumn + col;
    int indent = 0;
    int offset = PositionAtColumn(line, column, indent, false, false);
    if (offset != 0) FindWordStart(line, offset, column);
    int eLine = line, eOffset = offset, eColumn = column;
    FindNextWord(eLine, eOffset, eColumn, false, false, false);
    // Start and end coincide when there is no word at the point, and no text is fetched then.
    if (!Before(line, offset, eLine, eOffset)) return false;
    GetRangeText(DisplayPos{line, offset}, DisplayPos{eLine, eOffset}, word, 0);
    return !word.empty();
}

void CZukaView::OnRButtonDblClk(UINT nFlags, POINT point) {
    std::string word;
    // The word is looked up last, when the text may be edited and Ctrl is down. It goes in at the
    // cursor, which this click does not move to the pointer; without a word the click gets the
    // default handling.
    if (CanEdit() && (nFlags & MK_CONTROL) && GetWordAtPoint(word, point.x, point.y)) {
        InsertKeepingRules(word.data(), static_cast<int>(word.size()), 1, 0);
        return;
    }
    Default();
}
