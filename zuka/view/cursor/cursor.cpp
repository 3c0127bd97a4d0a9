// Cursor motion by characters, display rows and logical lines, to line and document ends and to the
// matching bracket or #if/#else/#endif line; the selecting motions and commands; the cursor-key
// commands with the program's own repeat of a held key.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/key_assign.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::Options;
using view_internal::AppOptions;
using view_internal::IsBlank;

// When this bit is set in the application options, a timer of the program drives a held cursor
// key. When it is clear, the keyboard's own repeats do.
constexpr DWORD kAppOptionOwnKeyRepeat = 0x2000;

// Rows kept free between the cursor and the window's top or bottom edge before the window scrolls;
// 0 while there are no options.
int ScrollMargin() { return Options() ? Options()->scrollMargin : 0; }

// The pending count when the caller gave none.
unsigned CountOr(unsigned n) { return n ? n : ViewServices().TakeRepeatCountAndClear(); }

// A command line is being typed in the status bar: the cursor keys edit it.
bool TypingCommandLine() {
    // The first pending character decides: a search or an ex command starts with one of these
    // three. Other pending keys, such as a count, leave the cursor keys to the text.
    const std::string pending = ViewServices().GetPendingKeyString();
    return !pending.empty() && (pending[0] == '/' || pending[0] == '?' || pending[0] == ':');
}

bool OutlineHasFocus() {
    CWnd* focus = ZukaViewApp().lastFocusWindow;
    return focus && ViewServices().HasOutlineBar() && ViewServices().IsOutlinePane(focus);
}

// The application state can ask for a box before any exists, so callers go through EnsureBox
// before they touch the moving corner.
bool BoxSelecting(const CZukaView& view) { return (ZukaApp().state & kAppStateBoxSelect) || view.m_bBoxSelection; }

// The display row above continues the same logical line into this one.
bool ContinuesFromAbove(const CZukaView& view, int line) {
    // Outside layout mode each display row is a whole logical line, so no layout means nothing
    // continues from above.
    CLayoutList* layout = view.IsLayoutMode() ? view.GetLayout() : nullptr;
    return layout && layout->GetCount() > 0 && layout->CountSegmentsBefore(line) > 0;
}

int FirstRowOf(const CZukaView& view, int line) {
    CLayoutList* layout = view.IsLayoutMode() ? view.GetLayout() : nullptr;
    return layout && layout->GetCount() > 0 ? layout->GetSegmentStart(line) : line;
}

// Where the row's end puts the cursor: after its last character when the row ends its logical line
// (unless onLastChar), else on that character; a wrapped row's end offset belongs to the next row.
int RowEndOffset(const CursorRow& row, bool onLastChar) {
    // With a text length of 5, a row that ends its line gives 5. A wrapped row gives 4, or 3 when
    // byte 4 is the second half of a double-byte character, so the cursor never stands inside one.
    const int length = row.textLength;
    if (length == 0) return 0;
    if (!onLastChar && row.EndsLine()) return length;
    int at = length - 1;
    if (at > 0 && GetByteKind(row.text, at) == kByteTrail) --at;
    return at;
}

// The cursor at a column of a line where a box corner may stand: right of the text the offset counts
// the free columns on from the text's end.
void PlaceAtColumn(CZukaView& view, int line, int column) {
    // If the line's text ends at offset 10 and column 12, asking for column 15 gives offset 10 +
    // (15 - 12) = 13. The lookup works on a copy, so `column` stays as asked for the comparison
    // and for m_cursorColumn.
    view.m_cursor.line = line;
    int at = column;
    int offset = view.ColumnToOffset(line, at);
    int endOffset, endColumn;
    view.GetDisplayLineEnd(line, endOffset, endColumn);
    if (column > endColumn) offset = endOffset + (column - endColumn);
    view.m_cursor.offset = offset;
    view.m_cursorColumn = column;
}

// The column measured from the text, unless the cursor stands in the free area right of it.
void MeasureCursorColumn(CZukaView& view) {
    // Right of the text there is nothing to measure. The column was counted along with the offset
    // there, and measuring would lose it.
    if (view.m_cursor.offset <= view.GetDisplayLineLengthNoEol(view.m_cursor.line))
        view.m_cursorColumn = view.OffsetToColumn(view.m_cursor.line, view.m_cursor.offset);
}

}  // namespace

// ---- Characters and rows -----------------------------------------------------------------------------

void CZukaView::MoveLeft(unsigned n, bool stopAtLineStart, bool keepWantedColumn) {
    ViewServices().EndViInsert(this);
    n = CountOr(n);
    InvalidateCursor();
    const bool overstrike = GetColumnRules().overstrike;
    // The box flag alone is not enough: only with an actual selection may the cursor walk through
    // the free area right of the text.
    const bool box = m_bBoxSelection && HasSelection();
    for (unsigned i = 0; i < n; ++i) {
        // A reference into m_cursor, so the assignments below move the cursor itself. It stays
        // valid when m_cursor.line changes.
        int& offset = m_cursor.offset;
        if (offset == 0) {
            if (m_cursor.line == 0) break;
            // Only the start of a logical line stops the move. At the start of a wrapped row the
            // text goes on in the row above, and so does the cursor.
            if (stopAtLineStart && !ContinuesFromAbove(*this, m_cursor.line)) break;
            // The window moves back one row before the cursor goes up, so the margin above the
            // cursor is kept while there is text above the window.
            if (m_topLine > 0 && m_cursor.line <= m_topLine + ScrollMargin()) ScrollBack(1);
            --m_cursor.line;
            // Crossing into a row that ends its line lands after its last character, which counts
            // as one step. Crossing into a wrapped row lands on the last character, because the
            // offset after it is the place the cursor just left.
            offset = RowEndOffset(RowOf(*this, m_cursor.line), false);
            m_cursorColumn = OffsetToColumn(m_cursor.line, offset);
            continue;
        }
        const CursorRow row = RowOf(*this, m_cursor.line);
        // In a box, each step through the free area is one column, so offset and column go down
        // together and keep the same distance from the text's end.
        if (box && offset > row.textLength) {
            --offset;
            --m_cursorColumn;
            continue;
        }
        // One byte back, and one more when that byte is a trail byte, so a double-byte character
        // takes a single step.
        offset = std::min(offset, row.textLength) - 1;
        if (offset > 0 && GetByteKind(row.text, offset) == kByteTrail) --offset;
        // A character, a backspace and a second character show as one emphasised character.
        if (overstrike && offset > 1 && row.At(offset - 1) == 0x08) {
            // With a character, 0x08 and a character at offsets 4 to 6, a step from 7 first
            // reaches 6, finds the backspace at 5 and goes on to 4. The trail-byte test then
            // covers a double-byte first character.
            offset -= 2;
            if (offset > 0 && GetByteKind(row.text, offset) == kByteTrail) --offset;
        }
    }
    MeasureCursorColumn(*this);
    if (!keepWantedColumn) UpdateDesiredColumn();
    EnsureCursorVisible(false);
    UpdateCaret(false);
    ShowCursorPosition();
}

// Mode 0 runs on into the next line. Mode 1 stops once the cursor is behind the row's last
// character, and mode 2 already on the last character of the line. All three carry on from a
// wrapped row into the next.
void CZukaView::MoveRight(unsigned n, int mode) {
    ViewServices().EndViInsert(this);
    n = CountOr(n);
    InvalidateCursor();
    const bool overstrike = GetColumnRules().overstrike;
    const bool box = m_bBoxSelection && HasSelection();
    for (unsigned i = 0; i < n; ++i) {
        const CursorRow row = RowOf(*this, m_cursor.line);
        int& offset = m_cursor.offset;
        const int length = row.textLength;
        if ((mode == 1 || mode == 2) && offset >= length) break;
        if (mode == 2) {
            // Never onto the line end; the end of the text counts as one.
            const int next = offset + g_sjisCharSize[row.At(offset)];
            if (next >= length && (row.IsLineEndAt(next) || next >= row.rest)) break;
        }
        if (offset < length) {
            // The character size can reach past the row when a lead byte stands last, so the
            // result is held to the text length.
            offset = std::min(offset + g_sjisCharSize[row.At(offset)], length);
            // The counterpart of the backspace step in MoveLeft: for a character, 0x08 and a
            // character at offsets 4 to 6, the first step reaches 5, sees the backspace and goes
            // on to 7.
            if (overstrike && offset + 1 < length && row.At(offset) == 0x08 && row.At(offset + 1) != 0)
                offset = std::min(offset + 1 + g_sjisCharSize[row.At(offset + 1)], length);
            // The end of a wrapped row and the start of the next are the same place in the text.
            // The cursor takes the second form, as RowEndOffset expects, and this costs no extra
            // step.
            if (offset >= row.length && !row.EndsLine() && m_cursor.line + 1 < m_displayLineCount) {
                ++m_cursor.line;
                offset = 0;
            }
            continue;
        }
        // Behind the text a box corner goes on by single columns instead of passing to the next
        // line, with no limit on the right here.
        if (box) {
            ++offset;
            ++m_cursorColumn;
            continue;
        }
        if (m_cursor.line >= m_displayLineCount - 1) break;
        if (m_cursor.line >= m_topLine + m_linesPerPage - ScrollMargin() - 1) ScrollForward(1);
        ++m_cursor.line;
        offset = 0;
    }
    MeasureCursorColumn(*this);
    UpdateDesiredColumn();
    EnsureCursorVisible(false);
    UpdateCaret(false);
    ShowCursorPosition();
}

namespace {

// The column a vertical step lands on: the wanted one, or in a box the corner's own column.
void ApplyVerticalColumn(CZukaView& view, bool box) {
    // A box corner keeps its column even where the line is shorter, and the cursor then stands in
    // the free area. A plain cursor goes by the wanted column, which survives short lines on the
    // way.
    if (box)
        PlaceAtColumn(view, view.m_cursor.line, view.m_cursorColumn);
    else
        view.ApplyDesiredColumn(false);
}

// n display rows up (step -1) or down (+1). Inside the scroll margin the window scrolls by the rest
// of the count instead, and the cursor keeps its place on the screen.
void StepRows(CZukaView& view, unsigned n, int step) {
    const int margin = ScrollMargin();
    const int last = view.m_displayLineCount - 1;
    const bool box = view.m_bBoxSelection && view.HasSelection();
    // The rows left in the direction of the move. At 0 both phases stop, so the cursor can't leave
    // the document however large the count is.
    const auto room = [&] { return step < 0 ? view.m_cursor.line : last - view.m_cursor.line; };
    const auto inMargin = [&] {
        return step < 0 ? view.m_topLine > 0 && view.m_cursor.line <= view.m_topLine + margin
                        : view.m_cursor.line >= view.m_topLine + view.m_linesPerPage - margin - 1;
    };
    view.InvalidateCursor();
    unsigned left = n;
    for (; left > 0 && room() > 0 && !inMargin(); --left) {
        view.InvalidateCursor();
        view.m_cursor.line += step;
        ApplyVerticalColumn(view, box);
        view.UpdateCaret(false);
        view.EnsureCursorVisible(false);
    }
    if (left > 0 && room() > 0) {
        // The count is unsigned and may exceed an int, so it is cut to the largest int before the
        // cast; otherwise it could turn negative and reverse the move.
        const int k = std::min(static_cast<int>(std::min(left, 0x7fffffffu)), room());
        if (step < 0)
            view.ScrollBack(k);
        else
            view.ScrollForward(k);
        view.m_cursor.line += step * k;
        ApplyVerticalColumn(view, box);
        view.UpdateCaret(false);
        ::UpdateWindow(view.m_hWnd);
    }
    view.ShowCursorPosition();
}

// The row of a logical line that keeps the cursor's row within its line (or the line's last row).
int RowOfLine(const CLayoutList& layout, int logicalLine, int rowsBefore) {
    // From the third row of a line (rowsBefore 2), a target line of two rows has only one row
    // after its first, so the result is its second row.
    const int first = layout.GetFirstLayoutLine(logicalLine);
    return first + std::min(rowsBefore, layout.CountSegmentsAfter(first));
}

// Ends a move by logical lines once m_cursor.line is set. The column has to be applied first,
// since making the cursor visible and drawing the caret depend on the final position.
void FinishLogicalLineMove(CZukaView& view) {
    view.ApplyDesiredColumn(true);
    view.EnsureCursorVisible(false);
    view.UpdateCaret(false);
    view.ShowCursorPosition();
}

}  // namespace

void CZukaView::MoveUp(unsigned n, bool byLogicalLines) {
    ViewServices().EndViInsert(this);
    n = CountOr(n);
    CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    // Without a layout, rows and logical lines are the same, so a move by logical lines is then a
    // move by rows.
    if (!byLogicalLines || !layout || layout->GetCount() == 0) {
        StepRows(*this, n, -1);
        return;
    }
    int rowsBefore;
    const int logical = layout->GetLogicalLine(m_cursor.line, &rowsBefore);
    if (logical == 0) return;
    InvalidateCursor();
    m_cursor.line = RowOfLine(*layout, std::max(logical - static_cast<int>(std::min(n, 0x7fffffffu)), 0), rowsBefore);
    const int margin = ScrollMargin();
    if (m_cursor.line < m_topLine + margin) ScrollBack(m_topLine - std::max(m_cursor.line - margin, 0));
    FinishLogicalLineMove(*this);
}

void CZukaView::MoveDown(unsigned n, bool byLogicalLines) {
    ViewServices().EndViInsert(this);
    n = CountOr(n);
    CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    if (!byLogicalLines || !layout || layout->GetCount() == 0) {
        StepRows(*this, n, 1);
        return;
    }
    int rowsBefore;
    const int logical = layout->GetLogicalLine(m_cursor.line, &rowsBefore);
    const CZukaDoc* doc = GetDocument();
    // The document knows the number of logical lines; the view's own count serves when there is no
    // document.
    const int lineCount = doc ? doc->m_lines.GetLineCount() : m_logicalLineCount;
    if (logical >= lineCount - 1) return;
    InvalidateCursor();
    // Added as long long, because logical plus a huge count would overflow an int before the limit
    // to the last line could act.
    const int target = static_cast<int>(std::min<long long>(static_cast<long long>(logical) + n, lineCount - 1));
    const int line = RowOfLine(*layout, target, rowsBefore);
    const int margin = ScrollMargin();
    if (line >= m_topLine + m_linesPerPage - margin) {
        int by = line >= m_topLine + m_linesPerPage ? line - m_topLine - m_linesPerPage + 1 : line - m_cursor.line;
        by = std::min(by, m_displayLineCount - line - 1);
        if (by > 0) ScrollForward(by);
    }
    m_cursor.line = line;
    FinishLogicalLineMove(*this);
}

// ---- Line and document positions ---------------------------------------------------------------------

namespace {

// Home and End serve a command line being typed, then the outline pane's tree; true when one of them
// took the key.
bool LineKeyTakenElsewhere(bool toEnd) {
    // The order matters: a command line being typed takes the key even when the outline pane had
    // the focus last.
    CViewServices& services = ViewServices();
    if (TypingCommandLine()) {
        if (toEnd)
            services.CmdLineCursorEnd();
        else
            services.CmdLineCursorHome();
        return true;
    }
    if (OutlineHasFocus()) {
        services.ScrollOutlineTree(toEnd ? 0xFFFF : 0);
        return true;
    }
    return false;
}

}  // namespace

void CZukaView::OnCursorLineStart() {
    if (LineKeyTakenElsewhere(false)) return;
    ViewServices().EndViInsert(this);
    ClearSelection();
    InvalidateCursor();
    m_cursor.offset = 0;
    // A display row need not begin at column 0, so the column at offset 0 is the row's indent.
    // This command goes to the start of the display row, also when that row continues a logical
    // line.
    m_cursorColumn = GetDisplayLineIndent(m_cursor.line);
    UpdateDesiredColumn();
    EnsureCursorVisible(false);
    UpdateCaret(false);
    ShowCursorPosition();
    ViewServices().ResetRepeatCount();
}

void CZukaView::MoveToFirstNonBlank(bool noScroll) {
    InvalidateCursor();
    // With logical numbering the line begins at its first row, so a cursor on a continuation row
    // goes up to it before blanks are skipped. Only that row is searched; if it holds nothing but
    // blanks, the cursor ends behind them.
    if (IsLogicalNumbering()) m_cursor.line = FirstRowOf(*this, m_cursor.line);
    ClearSelection();
    const CursorRow row = RowOf(*this, m_cursor.line);
    int at = 0;
    while (at < row.textLength && IsBlank(row.At(at))) ++at;
    m_cursor.offset = at;
    m_cursorColumn = OffsetToColumn(m_cursor.line, at);
    UpdateDesiredColumn();
    if (!noScroll) EnsureCursorVisible(false);
    UpdateCaret(false);
    ShowCursorPosition();
    ViewServices().ResetRepeatCount();
}

// Goes to the first row of the logical line whenever the view is in layout mode, whatever the
// numbering. Selection and repeat count are left to the caller.
void CZukaView::MoveToLogicalLineStart() {
    InvalidateCursor();
    if (IsLayoutMode()) m_cursor.line = FirstRowOf(*this, m_cursor.line);
    m_cursor.offset = 0;
    m_cursorColumn = GetDisplayLineIndent(m_cursor.line);
    UpdateDesiredColumn();
    EnsureCursorVisible(false);
    UpdateCaret(false);
    ShowCursorPosition();
}

// Changes only the position and the wanted column and resets the count. The caller invalidates the
// old cursor beforehand and afterwards scrolls and updates the caret, as MoveToLineEnd does.
void CZukaView::MoveToRowEnd(bool onLastChar) {
    m_cursor.offset = RowEndOffset(RowOf(*this, m_cursor.line), onLastChar);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    ViewServices().ResetRepeatCount();
}

void CZukaView::MoveToLineEnd(bool scroll, bool onLastChar) {
    ViewServices().EndViInsert(this);
    ClearSelection();
    InvalidateCursor();
    // The old cursor place has been invalidated by now, and the line-end marker for vertical moves
    // is set only after this call, because UpdateDesiredColumn in it works on the wanted column
    // too.
    MoveToRowEnd(onLastChar);
    // On the last character the cursor keeps to line ends in vertical moves.
    if (onLastChar) m_wantedColumn = kWantedColumnEnd;
    if (scroll) EnsureCursorVisible(false);
    UpdateCaret(false);
    ShowCursorPosition();
    ViewServices().ResetRepeatCount();
}

// With afterLast the cursor goes behind the last character, otherwise onto it. Unlike
// MoveToLineEnd, it follows wrapped rows down to the one that ends the logical line when numbering
// is logical, and it keeps the selection.
void CZukaView::MoveToLogicalLineEnd(bool afterLast, bool scroll) {
    InvalidateCursor();
    if (IsLogicalNumbering())
        while (m_cursor.line < m_displayLineCount - 1 && !RowOf(*this, m_cursor.line).EndsLine()) ++m_cursor.line;
    const CursorRow row = RowOf(*this, m_cursor.line);
    m_cursor.offset = afterLast ? row.textLength : RowEndOffset(row, true);
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    UpdateCaret(false);
    if (scroll) EnsureCursorVisible(false);
    // Set after UpdateDesiredColumn, so the marker is what remains: later vertical moves keep to
    // line ends, with either value of afterLast.
    m_wantedColumn = kWantedColumnEnd;
    ShowCursorPosition();
}

void CZukaView::MoveToTextEnd() {
    // An empty view has no rows, and the last line is then taken as 0 instead of -1.
    const int last = std::max(m_displayLineCount - 1, 0);
    int offset, column;
    GetDisplayLineEnd(last, offset, column);
    JumpTo(DisplayPos{last, offset}, false);
}

// ---- Brackets and conditionals -----------------------------------------------------------------------

namespace {

struct BracketPair {
    char open, close;
};
constexpr BracketPair kBrackets[] = {{'(', ')'}, {'[', ']'}, {'{', '}'}};

// Returns the pair for either half of it; the caller compares again to learn whether it stands on
// the opening or the closing one.
const BracketPair* BracketAt(const CursorRow& row, int at) {
    for (const BracketPair& pair : kBrackets)
        if (row.At(at) == static_cast<unsigned char>(pair.open) || row.At(at) == static_cast<unsigned char>(pair.close))
            return &pair;
    return nullptr;
}

enum Directive { kDirectiveNone = -1, kDirectiveIf, kDirectiveElse, kDirectiveEndif };

struct DirectiveName {
    const char* text;
    Directive directive;
};
// "#if" also stands for #ifdef and #ifndef.
constexpr DirectiveName kDirectives[] = {{"#if", kDirectiveIf}, {"#else", kDirectiveElse}, {"#endif", kDirectiveEndif}};

// Compares prefixes only, and the name must fit into the row's text as a whole. A directive with
// blanks after the # is not recognised, nor is #elif, which differs from "#else" at its fourth
// character; the search passes over such lines.
Directive DirectiveAt(const CursorRow& row, int at) {
    for (const DirectiveName& name : kDirectives) {
        int i = 0;
        while (name.text[i] && at + i < row.textLength && row.At(at + i) == static_cast<unsigned char>(name.text[i]))
            ++i;
        if (!name.text[i]) return name.directive;
    }
    return kDirectiveNone;
}

}  // namespace

// 0 searches forwards, 1 backwards. JumpToMatch sets it on #if and #endif and only reads it on
// #else, so repeated jumps run from #if over #else to #endif and back the same way. The value is
// static and thus shared by all views.
int& CZukaView::LastConditionalDirection() {
    static int direction = 0;
    return direction;
}

// Expects pos to be on the bracket `found` and changes it only on success. The depth starts at 1
// for that bracket: in "(a(b)c)" from offset 0 it becomes 2 at offset 2, 1 at offset 4 and 0 at
// offset 6, the match.
bool CZukaView::FindMatchingBracket(char found, char partner, bool backward, DisplayPos& pos) {
    int depth = 1;
    int line = pos.line;
    CursorRow row = RowOf(*this, line);
    int at = pos.offset;
    // Forwards the starting bracket must be stepped over, or it would be counted twice. Backwards
    // the loop steps before it reads, so nothing is needed here.
    if (!backward) at += g_sjisCharSize[row.At(at)];
    for (;;) {
        if (backward) {
            // A loop and not a single test, because an empty row leaves the offset at 0 again and
            // the search has to go on to the row above.
            while (at <= 0) {
                if (--line < 0) return false;
                row = RowOf(*this, line);
                at = row.length;
            }
            // Steps back by whole characters. A Shift-JIS trail byte can have the value of a
            // bracket, for example 0x5B for '[', and would be counted if single bytes were read.
            at -= at >= 2 && GetByteKind(row.text, at - 1) == kByteTrail ? 2 : 1;
        } else {
            while (at >= row.length) {
                if (++line >= m_displayLineCount) return false;
                row = RowOf(*this, line);
                at = 0;
            }
        }
        const unsigned char c = row.At(at);
        if (c == static_cast<unsigned char>(partner)) {
            if (--depth == 0) {
                pos = DisplayPos{line, at};
                return true;
            }
        } else if (c == static_cast<unsigned char>(found)) {
            ++depth;
        }
        if (!backward) at += g_sjisCharSize[c];
    }
}

// Looks at the first nonblank text of each row from the one next to pos.line, and changes pos only
// on success. Going forwards from an #if, a nested #if raises the depth to 2, its #else is ignored
// there, its #endif brings the depth back to 1, and the next #else or #endif is the match.
bool CZukaView::FindMatchingConditional(bool backward, DisplayPos& pos) {
    int depth = 1;
    const int step = backward ? -1 : 1;
    for (int line = pos.line + step; line >= 0 && line < m_displayLineCount; line += step) {
        const CursorRow row = RowOf(*this, line);
        int at = 0;
        while (at < row.textLength && IsBlank(row.At(at))) ++at;
        const Directive directive = DirectiveAt(row, at);
        if (directive == kDirectiveNone) continue;
        // The far end of the block closes it; a nested block's near end opens one more level.
        const Directive farEnd = backward ? kDirectiveIf : kDirectiveEndif;
        bool match = false;
        if (directive == farEnd) {
            // Tested before the depth goes down: the far end matches only when it closes the block
            // the search began in.
            match = depth == 1;
            --depth;
        } else if (directive == kDirectiveElse) {
            match = depth == 1;
        } else {
            ++depth;
        }
        if (match) {
            pos = DisplayPos{line, 0};
            return true;
        }
    }
    return false;
}

bool CZukaView::JumpToMatch() {
    DisplayPos start = m_cursor;
    // With a stream selection the search begins at the selection's start instead of at the cursor.
    // The start is read here because ClearSelection follows, and the selection is gone even when
    // no match turns up.
    if (HasSelection() && !m_bBoxSelection) start = DisplayPos{m_selStartLine, m_selStartOffset};
    ClearSelection();
    const CursorRow row = RowOf(*this, start.line);
    DisplayPos target = start;
    const auto conditional = [&](Directive directive) {
        // An #else has a partner on both sides, so it goes on in the direction last remembered.
        // The other two directives have one possible direction and store it.
        int& remembered = LastConditionalDirection();
        if (directive == kDirectiveIf) remembered = 0;
        if (directive == kDirectiveEndif) remembered = 1;
        target = DisplayPos{start.line, 0};
        return FindMatchingConditional(remembered == 1, target);
    };
    // Directives count in the first column only.
    const Directive directive = DirectiveAt(row, 0);
    bool found;
    // At offset 0 a directive comes before any bracket; elsewhere a bracket at or right of the
    // cursor comes first, and the directive serves only if there is none. On "#if (A)" the cursor
    // at offset 0 jumps to the #else or #endif, while at offset 1 it goes to the closing bracket.
    if (start.offset == 0 && directive != kDirectiveNone) {
        found = conditional(directive);
    } else {
        const BracketPair* pair = nullptr;
        // The search to the right goes by character sizes, so a trail byte that looks like a
        // bracket is not taken for one.
        int at = start.offset;
        while (at < row.textLength && !(pair = BracketAt(row, at))) at += g_sjisCharSize[row.At(at)];
        if (pair) {
            // A closing bracket has its partner before it, so the search runs backwards with the
            // roles of the two characters exchanged.
            const bool closing = row.At(at) == static_cast<unsigned char>(pair->close);
            target = DisplayPos{start.line, at};
            found = closing ? FindMatchingBracket(pair->close, pair->open, true, target)
                            : FindMatchingBracket(pair->open, pair->close, false, target);
        } else if (directive != kDirectiveNone) {
            found = conditional(directive);
        } else {
            return false;
        }
    }
    if (!found) return false;
    char message[64];
    // Counts display rows, and must be worked out before m_cursor takes the target, or the
    // difference would be 0.
    std::snprintf(message, sizeof message, "%d lines jumped.", std::abs(m_cursor.line - target.line));
    ViewServices().SetViStatusMessage(message);
    InvalidateCursor();
    m_cursor = target;
    m_cursorColumn = OffsetToColumn(target.line, target.offset);
    UpdateDesiredColumn();
    EnsureCursorVisible(false);
    UpdateCaret(false);
    ShowCursorPosition();
    ViewServices().ResetRepeatCount();
    return true;
}

// ---- The cursor keys and their repeat ----------------------------------------------------------------

namespace {

// The order is shared with kDirectionKeys and with the timer ids, from which CursorRepeatTimerProc
// works the direction out again; the three have to change together.
enum Direction { kLeft, kRight, kUp, kDown };
// Indexed by direction; the timer of a direction is direction + 1 for moving, + 5 for selecting.
constexpr BYTE kDirectionKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
// Up has the value 2, so its timer is 3 for moving and 5 + 2 = 7 for selecting. The ids from 1 to
// 8 are thus all in use.
constexpr UINT_PTR kFirstSelectTimer = 5;

// An n of 0 makes the motions take the pending repeat count, so callers that want a single step
// must pass 1.
void Step(CZukaView& view, int direction, unsigned n) {
    switch (direction) {
    case kLeft: view.MoveLeft(n); break;
    case kRight: view.MoveRight(n, 0); break;
    case kUp: view.MoveUp(n, false); break;
    default: view.MoveDown(n, false); break;
    }
}

// The settings count in tens of milliseconds: the fallback 30 for the first delay is 300 ms, the
// fallback 1 for the interval is 10 ms. The member pointer chooses which of the two settings is
// read.
UINT RepeatPeriod(BYTE CAppOptions::*setting, BYTE fallback) {
    const CAppOptions* options = Options();
    return (options ? options->*setting : fallback) * 10u;
}

// A cursor key goes down with the own repeat on: one move now, the timer after the long delay.
void StartCursorRepeat(CZukaView& view, int direction, bool select) {
    // A view has one repeat timer at most, so the one of an earlier key is stopped before the new
    // key takes over.
    if (view.m_repeatTimer) view.KillTimer(view.m_repeatTimer);
    view.m_repeatTimer = 0;
    // 0 marks the long first delay; the first tick finds it and changes to the short interval.
    view.m_repeatCount = 0;
    view.m_repeatKey = kDirectionKeys[direction];
    CZukaView::AccelerationCounter() = 0;
    // The position before the step is kept as the place from which ExtendSelection extends.
    const int oldLine = view.m_cursor.line, oldOffset = view.m_cursor.offset, oldColumn = view.m_cursorColumn;
    Step(view, direction, CountOr(0));
    ViewServices().RestartCaretBlink();
    if (select) view.ExtendSelection(oldLine, oldOffset, oldColumn);
    ::UpdateWindow(view.m_hWnd);
    const UINT_PTR id = static_cast<UINT_PTR>(direction) + (select ? kFirstSelectTimer : 1);
    view.m_repeatTimer =
        view.SetTimer(id, RepeatPeriod(&CAppOptions::curTillRepeat, 30), &CZukaView::CursorRepeatTimerProc);
}

// The key goes to the first taker: the outline pane, then an open command line, then the text.
// Only the last case clears the selection and takes part in the repeat.
void CursorKeyCommand(CZukaView& view, int direction) {
    CViewServices& services = ViewServices();
    if (OutlineHasFocus()) {
        switch (direction) {
        case kLeft: services.OutlineCursorLeft(); break;
        case kRight: services.OutlineCursorRight(); break;
        case kUp: services.OutlineCursorUp(); break;
        default: services.OutlineCursorDown(); break;
        }
        return;
    }
    if (direction == kLeft || direction == kRight) {
        if (TypingCommandLine()) {
            if (direction == kLeft)
                services.CmdLineCursorLeft();
            else
                services.CmdLineCursorRight();
            return;
        }
    } else if (ZukaApp().state & kAppStateCmdLine) {
        // Up and down step through the history of the open command line.
        const bool ex = services.GetCmdLinePrompt() == ':';
        if (direction == kUp)
            ex ? services.CmdLineExHistoryOlder() : services.CmdLineFindHistoryOlder();
        else
            ex ? services.CmdLineExHistoryNewer() : services.CmdLineFindHistoryNewer();
        view.UpdateImeWindow();
        return;
    }
    view.ClearSelection();
    const BYTE key = kDirectionKeys[direction];
    if (!(AppOptions() & kAppOptionOwnKeyRepeat)) {
        // The keyboard's own repeat: a held key comes again and takes the accelerated step.
        unsigned step;
        // m_repeatKey keeps the key until CursorRepeatKeyUp clears it, so the same key arriving
        // again means it is still held. The first press takes the pending count instead and starts
        // the acceleration anew.
        if (view.m_repeatKey == key) {
            step = CZukaView::AcceleratedStep();
        } else {
            view.m_repeatKey = key;
            CZukaView::AccelerationCounter() = 0;
            step = CountOr(0);
        }
        Step(view, direction, step);
        view.EnsureCursorVisible(false);
        ::UpdateWindow(view.m_hWnd);
        return;
    }
    // The timer drives a held key; the keyboard's repeats are ignored meanwhile.
    if (view.m_repeatKey == key) return;
    StartCursorRepeat(view, direction, false);
}

}  // namespace

// Counts the single steps of the held key. It is static and so shared by all views; a new key
// press and the release of a key other than Ctrl set it back to 0.
int& CZukaView::AccelerationCounter() {
    static int counter = 0;
    return counter;
}

unsigned CZukaView::AcceleratedStep() {
    const CAppOptions* options = Options();
    int& counter = AccelerationCounter();
    // With the fallback values the first 15 repeats move by 1 and each later one by 2. The counter
    // stops at the limit, so a long hold can't overflow it.
    if (counter < (options ? options->startAccelLine : 15)) {
        ++counter;
        return 1;
    }
    // A step of 0 would take the pending count instead of moving.
    return std::max<unsigned>(options ? options->accelCurLine : 2, 1);
}

void CZukaView::OnCursorLeft() { CursorKeyCommand(*this, kLeft); }
void CZukaView::OnCursorRight() { CursorKeyCommand(*this, kRight); }
void CZukaView::OnCursorUp() { CursorKeyCommand(*this, kUp); }
void CZukaView::OnCursorDown() { CursorKeyCommand(*this, kDown); }

void CZukaView::CursorRepeatTimerProc(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*tick*/) {
    // The timer callback is static and gets no view, so the active one is taken. A tick that
    // arrives after the timer was stopped finds m_repeatTimer at 0 and does nothing.
    CZukaView* view = ZukaViewApp().activeView;
    if (!view || !view->m_repeatTimer) return;
    if (!view->m_repeatKey) {
        // Another key went up: the repeat ends here.
        view->KillTimer(view->m_repeatTimer);
        view->m_repeatTimer = 0;
        return;
    }
    if (id < 1 || id > 8) return;
    // Undoes the numbering of StartCursorRepeat: id 7 gives (7 - 1) % 4 = 2, up, and as 7 is not
    // below 5 the step selects.
    const int direction = static_cast<int>((id - 1) % 4);
    const bool select = id >= kFirstSelectTimer;
    const unsigned step = AcceleratedStep();
    const int oldLine = view->m_cursor.line, oldOffset = view->m_cursor.offset, oldColumn = view->m_cursorColumn;
    Step(*view, direction, step);
    ViewServices().RestartCaretBlink();
    if (select) {
        view->ExtendSelection(oldLine, oldOffset, oldColumn);
        view->ShowCursorPosition();
    } else {
        ::UpdateWindow(view->m_hWnd);
    }
    // Only the first tick gets here with a count of 0; StartRepeatInterval sets it to 1, so the
    // timer is not set anew on each tick.
    if (view->m_repeatCount == 0) view->StartRepeatInterval();
}

void CZukaView::StartRepeatInterval() {
    // The id is used again, because the callback reads the direction and the selecting mode from
    // it; only the period changes.
    const UINT_PTR id = m_repeatTimer;
    KillTimer(id);
    m_repeatTimer = SetTimer(id, RepeatPeriod(&CAppOptions::curRepeatInt, 1), &CZukaView::CursorRepeatTimerProc);
    m_repeatCount = 1;
}

void CZukaView::CursorRepeatKeyUp(UINT key) {
    // The limit on the key protects the table access, as the map is indexed by key codes below
    // 256.
    if (m_repeatTimer && key < 256) {
        const CKeyAssignTable* keys = ViewServices().GetKeyAssignTable();
        // Another key can be assigned to a cursor motion, so the released key is translated to its
        // arrow before it is compared with the held one. Without a table nothing matches.
        const BYTE arrow = keys ? keys->arrowKeyMap[key] : 0;
        if (arrow != 0 && arrow == m_repeatKey) {
            KillTimer(m_repeatTimer);
            m_repeatTimer = 0;
            m_repeatKey = 0;
        }
    }
    // Ctrl may be let go while a cursor key is held (Ctrl+arrow keys); the repeat runs on.
    if (key != VK_CONTROL) {
        // For any other key the timer may still be running here. Clearing the held key is enough,
        // as the next tick sees the 0 and stops the timer.
        AccelerationCounter() = 0;
        m_repeatKey = 0;
    }
}

// ---- Selecting motions -------------------------------------------------------------------------------

namespace {

// A box from the cursor unless one exists; a stream selection gives way to it.
void EnsureBox(CZukaView& view) {
    // Only one kind of selection exists at a time. A new box starts with both corners at the
    // cursor, so the callers can rely on m_boxLine and m_boxColumn afterwards.
    if (view.HasSelection() && !view.m_bBoxSelection) view.ClearSelection();
    if (!view.HasSelection()) view.ExtendBoxSelection(view.m_cursor.line, view.m_cursorColumn);
}

// The moving corner, and the cursor with it, to a line and column; the changed strips redrawn and the
// corner brought into view.
void MoveBoxCorner(CZukaView& view, int line, int column) {
    // The old corner has to be read first, since ExtendBoxSelection needs it to find the changed
    // strips. The cursor is invalidated twice, once at its old and once at its new place.
    const int oldLine = view.m_boxLine, oldColumn = view.m_boxColumn;
    view.InvalidateCursor();
    PlaceAtColumn(view, line, column);
    view.InvalidateCursor();
    view.ExtendBoxSelection(oldLine, oldColumn);
    view.ScrollToShow(view.m_boxLine, view.m_boxColumn, false, -1);
    view.UpdateCaret(false);
    view.ShowCursorPosition();
}

// A stream selection extended by one step in a direction.
void SelectStep(CZukaView& view, int direction, bool byWord) {
    // Word steps take this path even with the own repeat on, because the timer knows only the four
    // plain directions.
    if (byWord || !(AppOptions() & kAppOptionOwnKeyRepeat)) {
        const int oldLine = view.m_cursor.line, oldOffset = view.m_cursor.offset, oldColumn = view.m_cursorColumn;
        unsigned step;
        // Here an existing selection stands for a held key: the first step starts the acceleration
        // anew and takes the pending count, later ones accelerate.
        if (view.HasSelection()) {
            step = CZukaView::AcceleratedStep();
        } else {
            CZukaView::AccelerationCounter() = 0;
            step = CountOr(0);
        }
        if (byWord) {
            // The word search works on copies, so the cursor stays where it was unless the search
            // returns 0, which means a word was found.
            int line = oldLine, offset = oldOffset, column = oldColumn;
            const int moved = direction == kLeft ? view.FindPrevWord(line, offset, column, false)
                                                 : view.FindNextWord(line, offset, column, false, true, false);
            if (moved == 0) {
                view.InvalidateCursor();
                view.m_cursor = DisplayPos{line, offset};
                view.m_cursorColumn = column;
                view.UpdateDesiredColumn();
                view.UpdateCaret(false);
            }
        } else {
            Step(view, direction, step);
        }
        view.ExtendSelection(oldLine, oldOffset, oldColumn);
        view.ShowCursorPosition();
        return;
    }
    // The timer already drives this key, so the keyboard's own repeats of it are dropped.
    if (view.m_repeatKey == kDirectionKeys[direction]) return;
    StartCursorRepeat(view, direction, true);
}

}  // namespace

namespace {

// The box's moving corner one column left (-1) or right (+1); the first step only starts the box.
void StepBoxColumn(CZukaView& view, int step) {
    // Asked before EnsureBox, which would make the answer true in every case. The column can't go
    // below 0 and has no limit on the right.
    const bool had = view.HasSelection() && view.m_bBoxSelection;
    EnsureBox(view);
    if (had && view.m_boxColumn + step >= 0) MoveBoxCorner(view, view.m_boxLine, view.m_boxColumn + step);
}

// The corner one line up (-1) or down (+1), the window keeping the scroll margin around it; a corner
// off screen first comes one row nearer.
void StepBoxLine(CZukaView& view, int step) {
    EnsureBox(view);
    // Unlike a column step, the first line step moves the corner at once. At the first or last
    // line the box stays as it is.
    const int line = view.m_boxLine + step;
    if (line < 0 || line >= view.m_displayLineCount) return;
    const auto scroll = [&](int rows) {
        if (rows < 0) view.ScrollBack(-rows);
        if (rows > 0) view.ScrollForward(rows);
    };
    if (view.m_boxLine < view.m_topLine || view.m_boxLine >= view.m_topLine + view.m_linesPerPage) scroll(step);
    const int margin = ScrollMargin();
    if (line < view.m_topLine + margin)
        scroll(line - (view.m_topLine + margin));
    else if (line >= view.m_topLine + view.m_linesPerPage - margin)
        scroll(line - (view.m_topLine + view.m_linesPerPage - margin) + 1);
    MoveBoxCorner(view, line, view.m_boxColumn);
}

}  // namespace

// A box moves by columns only, so byWord has no effect on it.
void CZukaView::SelectLeft(bool byWord) {
    if (BoxSelecting(*this))
        StepBoxColumn(*this, -1);
    else
        SelectStep(*this, kLeft, byWord);
}

void CZukaView::SelectRight(bool byWord) {
    if (BoxSelecting(*this))
        StepBoxColumn(*this, 1);
    else
        SelectStep(*this, kRight, byWord);
}

void CZukaView::SelectUp() {
    if (BoxSelecting(*this))
        StepBoxLine(*this, -1);
    else
        SelectStep(*this, kUp, false);
}

void CZukaView::SelectDown() {
    if (BoxSelecting(*this))
        StepBoxLine(*this, 1);
    else
        SelectStep(*this, kDown, false);
}

// ---- Commands ----------------------------------------------------------------------------------------

void CZukaView::OnWordRight() { MoveWordRight(0, false); }
void CZukaView::OnWordLeft() { MoveWordLeft(0, false); }

void CZukaView::OnCursorLineEnd() {
    if (!LineKeyTakenElsewhere(true)) MoveToLineEnd(true, false);
}

void CZukaView::OnTextStart() {
    ViewServices().EndViInsert(this);
    JumpTo(DisplayPos{0, 0}, false);
}

void CZukaView::OnTextEnd() {
    ViewServices().EndViInsert(this);
    MoveToTextEnd();
    ViewServices().ResetRepeatCount();
}

namespace {

// Moves the cursor with `move` and extends the stream selection from where it stood.
template <typename Move>
void SelectTo(CZukaView& view, Move move) {
    // The old position is taken before `move` runs. `move` only has to set the cursor, its column
    // and the wanted column; invalidating, scrolling, extending and redrawing happen here in the
    // order all callers share.
    const int oldLine = view.m_cursor.line, oldOffset = view.m_cursor.offset, oldColumn = view.m_cursorColumn;
    view.InvalidateCursor();
    move();
    view.EnsureCursorVisible(false);
    view.ExtendSelection(oldLine, oldOffset, oldColumn);
    view.UpdateCaret(false);
    view.ShowCursorPosition();
}

}  // namespace

void CZukaView::OnSelectToLineStart() {
    if (BoxSelecting(*this)) {
        EnsureBox(*this);
        MoveBoxCorner(*this, m_boxLine, GetDisplayLineIndent(m_boxLine));
        return;
    }
    // At the start of the row there is nothing to add, so no selection is begun.
    if (m_cursor.offset != 0)
        SelectTo(*this, [this] {
            m_cursor.offset = 0;
            m_cursorColumn = GetDisplayLineIndent(m_cursor.line);
            UpdateDesiredColumn();
        });
    ViewServices().ResetRepeatCount();
}

void CZukaView::OnSelectToLineEnd() {
    if (BoxSelecting(*this)) {
        EnsureBox(*this);
        // The corner goes to the width of its own line, so lines of the box that are longer are
        // cut off at that column.
        MoveBoxCorner(*this, m_boxLine, GetDisplayLineWidth(m_boxLine));
        return;
    }
    if (m_cursor.offset != GetDisplayLineLengthNoEol(m_cursor.line))
        SelectTo(*this, [this] {
            m_cursor.offset = GetDisplayLineLengthNoEol(m_cursor.line);
            m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
            UpdateDesiredColumn();
        });
    ViewServices().ResetRepeatCount();
}

void CZukaView::OnSelectToTextStart() {
    if (m_bBoxSelection) return;
    // The column is compared as well as the offset, so the cursor counts as being at the start
    // only when all three values are 0.
    if (m_cursor.line != 0 || m_cursor.offset != 0 || m_cursorColumn != 0)
        SelectTo(*this, [this] {
            m_cursor = DisplayPos{};
            m_cursorColumn = 0;
            UpdateDesiredColumn();
        });
    ViewServices().ResetRepeatCount();
}

void CZukaView::OnSelectToTextEnd() {
    if (m_bBoxSelection) return;
    SelectTo(*this, [this] {
        m_cursor.line = std::max(m_displayLineCount - 1, 0);
        // Fills in offset and column together, so both describe the same end of the last line.
        GetDisplayLineEnd(m_cursor.line, m_cursor.offset, m_cursorColumn);
        UpdateDesiredColumn();
    });
    ViewServices().ResetRepeatCount();
}

namespace {

// One page with the selection kept and extended: the cursor line (or the box's moving corner) moves
// as far as the top line, to the first or last line when the window cannot move.
void SelectPage(CZukaView& view, bool down) {
    const int last = std::max(view.m_displayLineCount - 1, 0);
    const bool box = BoxSelecting(view);
    if (box) EnsureBox(view);
    const int from = box ? view.m_boxLine : view.m_cursor.line;
    // Without a box, a cursor already on the last or first line has nowhere to go, and the window
    // stays as it is too.
    if (!box && from == (down ? last : 0)) return;
    int top;
    int line;
    // A result of 0 means the window can move and `top` holds its new first line; otherwise `top`
    // is not used.
    if ((down ? view.GetNextPageTop(top) : view.GetPrevPageTop(top)) == 0) {
        line = std::clamp(from + top - view.m_topLine, 0, last);
        view.m_topLine = top;
        // The scroll bar counts in units of m_scrollScale lines, so the top line is divided by it.
        view.SetScrollPosCached(SB_VERT, static_cast<int>(view.m_topLine / view.m_scrollScale));
        view.UpdateVisibleLineCount();
    } else {
        line = down ? last : 0;
    }
    if (box) {
        MoveBoxCorner(view, line, view.m_boxColumn);
    } else {
        const int oldLine = view.m_cursor.line, oldOffset = view.m_cursor.offset, oldColumn = view.m_cursorColumn;
        view.m_cursor.line = line;
        view.ApplyDesiredColumn(false);
        view.ExtendSelection(oldLine, oldOffset, oldColumn);
        view.UpdateCaret(false);
        view.ShowCursorPosition();
    }
    // The top line was set directly and not by the scrolling methods, so the whole window is
    // redrawn at once.
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

}  // namespace

void CZukaView::OnSelectNextPage() { SelectPage(*this, true); }
void CZukaView::OnSelectPrevPage() { SelectPage(*this, false); }

// As a command it has no use for the result; on failure the cursor stays where it is.
void CZukaView::OnJumpToMatch() { JumpToMatch(); }
