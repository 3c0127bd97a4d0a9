// The view's editing commands: select all, the box-select and ruled-line modes, alignment, bold and
// underline by overstrike, the line-head and line-end strings with their dialog, the blank and tab
// commands, Escape, the keys that move or draw, and the update rules that belong with them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/input/input.h"
#include "platform/ui/paint/dc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/editcmd_text.h"
#include "zuka/view/edit/line_string_dialog.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/rules/ruled_lines.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::Options;
using view_internal::EditOptions;
using view_internal::ViOptions;
using view_internal::IsBlank;

constexpr DWORD kEditOptionModesExclusive = 0x400;    // box-select and ruled-line mode exclude each other
constexpr DWORD kEditOptionEraseWithCtrl = 0x8;       // Shift+Ctrl+arrows erase ruled lines
constexpr DWORD kEditOptionEscapeOnlyDrops = 0x10000; // vi: Escape only drops a selection
constexpr DWORD kEditOptionEscapeLeavesMode = 0x8000; // Escape leaves box-select or ruled-line mode
// Tested against ViOptions(), while the bits above are tested against EditOptions().
constexpr DWORD kViOptionEscapeBeeps = 0x800;

// The bytes are Shift_JIS. The literals are split where a character that is also a hex digit
// follows an escape, since "\x81B" would be read as one long escape and not as 0x81 and 'B'.
const char kBoxNotDone[] = "\x82" "a\x82n\x82w\x91I\x91\xf0\x83\x82\x81[\x83h\x82\xc5\x82\xb1\x82\xcc\x8b@\x94\\\x82\xcd\x82\xdc\x82\xbe\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81" "B" /* ＢＯＸ選択モードでこの機能はまだ実装されていません。 */;
const char kBoxNoInput[] = "\x82" "a\x82n\x82w\x91I\x91\xf0\x83\x82\x81[\x83h\x82\xc5\x82\xcc\x93\xfc\x97\xcd\x82\xcd\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81" "B" /* ＢＯＸ選択モードでの入力は実装されていません。 */;
// Takes an int for the count and a double for the seconds, in that order.
const char kReplacedFormat[] = "%d \x89\xd3\x8f\x8a\x82\xf0\x92u\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B (%5.2f sec.)" /* %d 箇所を置換しました。 (%5.2f sec.) */;

// A steady clock does not jump when the system time is set. Only the difference of two readings
// has a meaning.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- Texts -------------------------------------------------------------------------------------------

std::string ToggleOverstrikeText(const std::string& text, bool underline) {
    // Underline is stored as "_\b" before a character, and bold as the character, "\b" and the
    // character again. Each character is read with its two styles, one style is flipped and the
    // character is written back. "a" underlined becomes "_\ba", and a second pass gives "a" again;
    // bold on "_\ba" gives "_\ba\ba". A mixed selection therefore flips character by character and
    // does not become uniform.
    std::string out;
    out.reserve(text.size() * 2);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        bool underlined = false, bold = false;
        // The bound makes sure a character follows the backspace; a trailing "_\b" is read as
        // plain characters.
        if (text[i] == '_' && i + 2 < n && text[i + 1] == '\b') {
            underlined = true;
            i += 2;
        }
        // Held to the bytes that are left, so a lead byte at the very end is taken as a single
        // byte.
        const std::size_t size =
            std::min<std::size_t>(g_sjisCharSize[static_cast<unsigned char>(text[i])], n - i);
        const std::string c = text.substr(i, size);
        i += size;
        // The repeat must match all bytes of the character, so a two-byte character counts as bold
        // only when both bytes come again after the backspace.
        if (i + 1 + size <= n && text[i] == '\b' && text.compare(i + 1, size, c) == 0) {
            bold = true;
            i += 1 + size;
        }
        // Tabs and line ends never gain a style, but one already present can still be taken off.
        const bool plain = c == "\t" || c == "\n";
        if (underline) {
            if (underlined) underlined = false;
            else if (!plain) underlined = true;
        } else {
            if (bold) bold = false;
            else if (!plain) bold = true;
        }
        if (underlined) out += "_\b";
        out += c;
        if (bold) {
            out += '\b';
            out += c;
        }
    }
    return out;
}

// ---- Select all and the two modes --------------------------------------------------------------------

void CZukaView::SelectAll() {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    ClearSelection();
    // The previous context mark keeps where the cursor was.
    doc->m_lines.SetMark(0, DisplayToLogical(m_cursor));
    // The row count is held to at least one, so an empty document gives row 0.
    const int last = std::max(m_displayLineCount - 1, 0);
    int endOffset = 0, endColumn = 0;
    GetDisplayLineEnd(last, endOffset, endColumn);
    m_selStartLine = m_selStartOffset = m_selStartColumn = 0;
    m_selEndLine = last;
    m_selEndOffset = endOffset;
    m_selEndColumn = OffsetToColumn(last, endOffset);
    m_bBoxSelection = 0;
    m_cursor = DisplayPos{last, endOffset};
    m_cursorColumn = m_selEndColumn;
    UpdateDesiredColumn();
    // The cursor stands at the end of the selection, so the flag that puts it at the start is
    // cleared.
    m_state = (m_state | kViewSelection) & ~kViewCursorAtStart;
    InvalidateSelection();
    InvalidateCursor();
    UpdateCaret(false);
}

void CZukaView::OnToggleBoxSelectMode() {
    ClearSelection();
    // The mode bits belong to the application and not to the view, so the change holds for other
    // views as well. With the exclusive option on, the other mode is cleared in either direction
    // of the toggle.
    DWORD& state = ZukaApp().state;
    state ^= kAppStateBoxSelect;
    if (EditOptions() & kEditOptionModesExclusive) state &= ~kAppStateRuledLineMode;
}

void CZukaView::OnToggleRuledLineMode() {
    // Ruled-line mode draws into the text and so needs an editable view; box selection has no such
    // test.
    if (!CanEdit()) return;
    ClearSelection();
    DWORD& state = ZukaApp().state;
    state ^= kAppStateRuledLineMode;
    if (EditOptions() & kEditOptionModesExclusive) state &= ~kAppStateBoxSelect;
}

void CZukaView::OnUpdateBoxSelectMode(CCmdUI* cmdUI) {
    cmdUI->SetCheck((ZukaApp().state & kAppStateBoxSelect) ? 1 : 0);
}

void CZukaView::OnUpdateRuledLineMode(CCmdUI* cmdUI) {
    cmdUI->Enable(CanEdit() ? TRUE : FALSE);
    cmdUI->SetCheck((ZukaApp().state & kAppStateRuledLineMode) ? 1 : 0);
}

// ---- Alignment ---------------------------------------------------------------------------------------

namespace {

// The cell of box-drawing characters around the cursor: the offsets of its left and right characters.
bool FindRuleCell(const CZukaView& view, DisplayPos& left, DisplayPos& right) {
    // Both characters must lie on the cursor's own row. `other` is required by the search but
    // plays no part in finding the cell.
    bool other = false;
    return view.FindPrevRuleChar(view.m_cursor, left) && view.FindNextRuleChar(view.m_cursor, right, other) &&
           left.line == view.m_cursor.line && right.line == view.m_cursor.line;
}

}  // namespace

// Mode 0 is left, 1 centre, any other value right. With protection on and no selection, the text
// of the ruled cell around the cursor is aligned within the cell; otherwise whole rows are aligned
// to the line width, which needs layout mode and a type setting.
void CZukaView::AlignLines(int mode) {
    CViewServices& shell = ViewServices();
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    if (HasSelection() && m_bBoxSelection) {
        shell.ShowMessage(kBoxNotDone, MB_OK);
        return;
    }
    if ((ZukaApp().state & kAppStateRuledProtect) && !HasSelection()) {
        DisplayPos left, right;
        if (FindRuleCell(*this, left, right)) {
            const char* text = GetDisplayLineText(m_cursor.line);
            // The cell's inside starts after the left rule character, which is two bytes long.
            const int from = left.offset + 2, to = right.offset;
            if (!text || from > to) return;
            int start = from, end = to;
            while (start < end && text[start] == ' ') ++start;
            while (end > start && text[end - 1] == ' ') --end;
            // Blanks are only shared out anew, so the cell keeps its width and the right rule its
            // column. Two before and four after make six: centring puts three on each side,
            // aligning right puts all six in front.
            const int blanks = (start - from) + (to - end);
            const int before = mode == 0 ? 0 : mode == 1 ? blanks / 2 : blanks;
            // Text that already stands in the right place is left alone, which avoids an undo
            // record for no change.
            if (before == start - from) return;
            std::string cell(static_cast<std::size_t>(before), ' ');
            cell.append(text + start, text + end);
            cell.append(static_cast<std::size_t>(blanks - before), ' ');
            ReplaceText(cell.data(), static_cast<int>(cell.size()), DisplayPos{m_cursor.line, from},
                        DisplayPos{m_cursor.line, to}, 1, 1, 0);
            return;
        }
    }
    if (!IsLayoutMode() || !m_pTypeProp) return;
    const int width = (m_pTypeProp->option & kTypeOptWrapAtWindow) ? GetWrapColumn() : m_pTypeProp->lineLength;
    int first = m_cursor.line, last = m_cursor.line;
    if (HasSelection()) {
        first = std::min(m_selStartLine, m_selEndLine);
        last = std::max(m_selStartLine, m_selEndLine);
        // The offset of whichever end lies lower. When the selection stops at offset 0 of that row
        // nothing in the row is selected, so the row is left out.
        const int endOffset = m_selEndLine >= m_selStartLine ? m_selEndOffset : m_selStartOffset;
        if (last > first && endOffset == 0) --last;
        ClearSelection();
    }
    last = std::min(last, m_displayLineCount - 1);
    const ColumnRules rules = GetColumnRules();
    // One group, so that a single undo brings all the rows back.
    doc->m_undo.BeginUndoGroup(0);
    // From the bottom up: a rebuilt row never moves the rows above it.
    for (int row = last; row >= first; --row) {
        // Only rows that end their logical line; a wrapped row stays as it is.
        if (row + 1 < m_displayLineCount && LayoutToLogicalLine(row + 1) == LayoutToLogicalLine(row)) continue;
        int length = 0;
        const char* text = GetDisplayLineTextLen(row, length);
        if (!text) continue;
        const int textLength = LengthWithoutNewline(text, length);
        int start = 0, end = textLength;
        while (start < end && IsBlank(text[start])) ++start;
        while (end > start && IsBlank(text[end - 1])) --end;
        const int indent = GetDisplayLineIndent(row);
        // Measured in columns from the row's indent, since the width to fill is also in columns
        // and a byte count would not allow for tabs.
        const int columns = MeasureColumns(text + start, end - start, end - start, indent);
        // Only the padding gives way when the text is wider than the width: text is never dropped.
        const int free = std::max(width - indent - columns, 0);
        // With width 40, indent 2 and text of 18 columns, 20 columns are free: left pads 0, centre
        // 10, right 20.
        const int pad = mode == 0 ? 0 : mode == 1 ? free / 2 : free;
        std::string line(static_cast<std::size_t>(pad), ' ');
        line.append(text + start, text + end);
        // Rows that would come out the same are skipped, so they get no undo record.
        if (line == std::string(text, text + textLength)) continue;
        // The range stops at textLength, before the line end, so the line count stays the same.
        ReplaceText(line.data(), static_cast<int>(line.size()), DisplayPos{row, 0}, DisplayPos{row, textLength}, 1, 1,
                    0);
    }
    (void)rules;
    doc->m_undo.EndUndoGroup();
    // The aligned lines selected, the cursor at their end.
    last = std::min(last, m_displayLineCount - 1);
    // The end is looked up after the replacements, as padding has changed the length of the rows.
    int endOffset = 0, endColumn = 0;
    GetDisplayLineEnd(last, endOffset, endColumn);
    m_selStartLine = first;
    m_selStartOffset = m_selStartColumn = 0;
    m_selEndLine = last;
    m_selEndOffset = endOffset;
    m_selEndColumn = OffsetToColumn(last, endOffset);
    m_bBoxSelection = 0;
    m_state = (m_state | kViewSelection) & ~kViewCursorAtStart;
    m_cursor = DisplayPos{last, endOffset};
    m_cursorColumn = m_selEndColumn;
    UpdateDesiredColumn();
    UpdateCaret(false);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Any id other than those for left and centre aligns right.
void CZukaView::OnAlign(UINT id) { AlignLines(id == kIdAlignLeft ? 0 : id == kIdAlignCentre ? 1 : 2); }

void CZukaView::OnUpdateAlign(CCmdUI* cmdUI) {
    // Follows the conditions of AlignLines, so the command is offered where it can act. The search
    // for a ruled cell is made only outside layout mode, with protection on and nothing selected.
    bool possible = IsLayoutMode();
    if (!possible && (ZukaApp().state & kAppStateRuledProtect) && !HasSelection()) {
        DisplayPos left, right;
        possible = FindRuleCell(*this, left, right);
    }
    cmdUI->Enable(CanEdit() && possible && !(HasSelection() && m_bBoxSelection) ? TRUE : FALSE);
}

// ---- Overstrike --------------------------------------------------------------------------------------

void CZukaView::ToggleOverstrike(bool underline) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit() || !HasSelection()) return;
    if (m_bBoxSelection) {
        ViewServices().ShowMessage(kBoxNotDone, MB_OK);
        return;
    }
    std::string text;
    // The text and both ends are taken before ClearSelection, and the replacement below depends on
    // them.
    GetSelectionText(&doc->m_lines, GetLayout(), text, 0);
    const std::string rewritten = ToggleOverstrikeText(text, underline);
    DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
    if (end < start) std::swap(start, end);
    ClearSelection();
    // A selection of nothing but unstyled tabs and line ends comes back unchanged. It is dropped
    // without an edit or undo record.
    if (rewritten == text) return;
    // The rewritten text stays selected, the cursor after it.
    ReplaceText(rewritten.data(), static_cast<int>(rewritten.size()), start, end, 1, 0, 0);
    // The new end is read from the cursor that ReplaceText leaves after the inserted text, because
    // the rewritten text has a different length. Selecting it again lets the same command take the
    // style off at once.
    m_selStartLine = start.line;
    m_selStartOffset = start.offset;
    m_selStartColumn = OffsetToColumn(start.line, start.offset);
    m_selEndLine = m_cursor.line;
    m_selEndOffset = m_cursor.offset;
    m_selEndColumn = m_cursorColumn;
    m_bBoxSelection = 0;
    m_state = (m_state | kViewSelection) & ~kViewCursorAtStart;
    InvalidateSelection();
}

void CZukaView::OnUpdateUnderline(CCmdUI* cmdUI) {
    cmdUI->Enable(CanEdit() && HasSelection() && !m_bBoxSelection ? TRUE : FALSE);
}

void CZukaView::OnUpdateBold(CCmdUI* cmdUI) {
    // Bold is also unavailable in the Output view, which the underline rule does not test.
    cmdUI->Enable(CanEdit() && !IsOutputView() && HasSelection() && !m_bBoxSelection ? TRUE : FALSE);
}

// ---- Line-head and line-end strings ------------------------------------------------------------------

CLineStringDlg::CLineStringDlg(CWnd* parent) : CDialog(g_lineStringDialogTemplate, parent) {}

void CLineStringDlg::DoDataExchange(CDataExchange* dx) {
    // The radio group is exchanged as a zero-based index from its first button: 0 is the line
    // head, 1 the line end.
    DDX_Text(dx, kLineStringEdit, m_text);
    DDX_Radio(dx, kLineStringHeadRadio, m_position);
}

void CZukaView::OnLineString(UINT id) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    if (HasSelection() && m_bBoxSelection) {
        ViewServices().ShowMessage(kBoxNoInput, MB_OK);
        return;
    }
    CLineStringDlg dlg(this);
    // The command only sets the position the dialog opens with. The user may change it, so
    // ReplaceAll is given the dialog's value and not the id.
    dlg.m_position = id == kIdLineEndString ? 1 : 0;
    if (dlg.DoModal() != IDOK || dlg.m_text.empty()) return;
    int first, end;
    if (HasSelection()) {
        DisplayPos a{m_selStartLine, m_selStartOffset}, b{m_selEndLine, m_selEndOffset};
        if (b < a) std::swap(a, b);
        // The column belonging to the later end, whichever way the selection was made.
        const int endColumn = a == DisplayPos{m_selStartLine, m_selStartOffset} ? m_selEndColumn : m_selStartColumn;
        const TextPos la = DisplayToLogical(a), lb = DisplayToLogical(b);
        first = la.line;
        end = (endColumn == 0 && lb.line > la.line) ? lb.line : lb.line + 1;
        ClearSelection();
    } else {
        // ReplaceAll works on logical lines, so a display row is converted first. A wrapped line
        // gets the string once, whichever of its rows holds the cursor.
        first = IsLayoutMode() ? LayoutToLogicalLine(m_cursor.line) : m_cursor.line;
        end = first + 1;
    }
    ReplaceAll(first, end, dlg.m_text, dlg.m_position == 1, false);
}

CZukaView::SecondsFn& CZukaView::ReplaceAllClock() {
    // Returned by reference, so a caller can put another clock function in its place. ReplaceAll
    // asks for it at both ends of its timing.
    static SecondsFn clock = &SteadySeconds;
    return clock;
}

// Inserts `text` at the head or the end of every logical line from `first` up to but not including
// `end`. The lines are edited directly, so the view's counts, layout and cursor are brought up to
// date once after the loop and not for each line.
void CZukaView::ReplaceAll(int first, int end, const std::string& text, bool atEnd, bool showTime) {
    CZukaDoc* doc = GetDocument();
    if (!doc || text.empty()) return;
    CLineList& lines = doc->m_lines;
    const double started = ReplaceAllClock()();
    // Held to the lines that exist, so a range reaching beyond the document is cut short.
    first = std::max(first, 0);
    end = std::min(end, lines.GetLineCount());
    // The cursor stays on its character: a head string in front of it moves it on.
    TextPos cursor = DisplayToLogical(m_cursor);
    // A 2-byte head string moves a cursor at offset 5 to offset 7. A string at the line end lies
    // behind the cursor and needs no shift.
    if (!atEnd && cursor.line >= first && cursor.line < end) cursor.offset += static_cast<int>(text.size());
    int changed = 0;
    doc->m_undo.BeginUndoGroup(0);
    for (int n = first; n < end; ++n) {
        const CLineRecord* node = lines.GetLineNode(n);
        if (!node) continue;
        // The end position leaves out the newline, so the string lands in front of it and stays on
        // its line.
        const TextPos at{n, atEnd ? static_cast<int>(node->TextWithoutNewline().size()) : 0};
        TextPos after;
        if (InsertLogicalAt(&lines, &doc->m_undo, at, text.data(), static_cast<int>(text.size()), &after)) ++changed;
    }
    doc->m_undo.EndUndoGroup();
    // The layout has to be rebuilt before LogicalToDisplay is asked for the cursor, or its row
    // would be looked up in rows that no longer match the text. The cursor is kept as a logical
    // position in the meantime.
    m_logicalLineCount = lines.GetLineCount();
    if (IsLayoutMode() && GetLayout()) {
        RelayoutNow();
    } else {
        m_displayLineCount = m_logicalLineCount;
    }
    m_layoutGeneration = doc->m_generation;
    m_cursor = LogicalToDisplay(cursor);
    // The row is clamped first, because the limit for the offset is the length of that row.
    m_cursor.line = std::clamp(m_cursor.line, 0, std::max(m_displayLineCount - 1, 0));
    m_cursor.offset = std::clamp(m_cursor.offset, 0, GetDisplayLineLengthNoEol(m_cursor.line));
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
    if (changed) SetModified(true);
    if (showTime) {
        char status[160];
        // The time includes the relayout as well as the insertions.
        std::snprintf(status, sizeof status, kReplacedFormat, changed, ReplaceAllClock()() - started);
        ViewServices().SetStatusText(status);
    }
    UpdateScrollBars();
    UpdateCaret(false);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---- Blanks and tab ----------------------------------------------------------------------------------

void CZukaView::OnWideBlank() {
    if (CanEdit()) TypeText("\x81\x40", 2);  // 　
}

void CZukaView::OnBlank() {
    if (CanEdit()) TypeText(" ", 1);
}

void CZukaView::OnTab() {
    // A tab goes through OnChar like a typed key, while the blanks are inserted as text with
    // TypeText.
    if (CanEdit()) OnChar('\t', 1, 0);
}

// ---- Escape ------------------------------------------------------------------------------------------

void CZukaView::OnCancelMode() {
    // Escape goes to the first context that claims it, so the order of the steps decides what a
    // single press does. Letting go of the mouse, hiding the pointer and putting the cursor on its
    // column do not use up the key. Each path that ends the method calls restoreIme first.
    CViewServices& shell = ViewServices();
    DWORD& state = ZukaApp().state;
    const auto restoreIme = [&] {
        // Acts only when a restore has been asked for, and clears both flags, so the input method
        // is reopened at most once for each request.
        if (!(state & kAppStateRestoreIme)) return;
        if ((state & kAppStateReopenIme) && m_hIMC) ImmSetOpenStatus(m_hIMC, TRUE);
        state &= ~(kAppStateRestoreIme | kAppStateReopenIme);
    };
    const auto recordAndCloseIme = [&] {
        // The open state is recorded before the input method is closed, since restoreIme decides
        // by that flag whether to reopen it.
        const bool open = m_hIMC && ImmGetOpenStatus(m_hIMC);
        state = open ? (state | kAppStateReopenIme) : (state & ~kAppStateReopenIme);
        if (open) ImmSetOpenStatus(m_hIMC, FALSE);
    };
    // 1. A selecting mouse capture is let go.
    if (CWnd::GetCapture() == this) ::ReleaseCapture();
    // 2. The next character as it is: Escape goes into the command line.
    if ((state & kAppStateCmdLine) && (state & kAppStateNextCharAsIs)) {
        shell.CmdLineInsertText(std::string(1, '\x1b'));
        state &= ~kAppStateNextCharAsIs;
        shell.SetStatusText(std::string());
        restoreIme();
        return;
    }
    // 3. A command reading the Output window takes Escape as input; a script's prompt starts again.
    if (IsOutputView() && shell.IsShellCommandRunning()) {
        QueueRepeatedInput('\x1b', 1, false);
        restoreIme();
        return;
    }
    if (IsOutputView() && shell.GetRunningScriptCount() != 0) {
        // The prompt is written afresh and input typed so far is discarded, so the script does not
        // get a half-finished line.
        AppendText("\n> ", 3);
        ClearPendingInput();
        restoreIme();
        return;
    }
    // 4. The pointer hides while it is over the text.
    HideMousePointerOverText();
    // 5. A session in the Output window.
    if (IsOutputView() && shell.IsTelnetConnected()) {
        shell.SendToTelnet(std::string(1, '\x1b'));
        restoreIme();
        return;
    }
    // 6. The cursor on its column.
    {
        // The column is the starting point and the offset follows from it. ColumnToOffset may
        // change the column it is given, so it is stored back and the two agree.
        int column = m_cursorColumn;
        m_cursor.offset = ColumnToOffset(m_cursor.line, column);
        m_cursorColumn = column;
        EnsureCursorVisible(false);
        UpdateDesiredColumn();
        UpdateCaret(false);
    }
    // 7. The incremental search keeps going.
    if (state & kAppStateIncrementalSearch) {
        shell.ResetRepeatCount();
        restoreIme();
        return;
    }
    // 8. An open command line closes.
    if (state & kAppStateCmdLine) {
        // Under a ':' prompt the input method is closed without recording its state; under other
        // prompts the state is kept so that restoreIme can bring it back.
        if (shell.GetCmdLinePrompt() != ':') recordAndCloseIme();
        else if (m_hIMC) ImmSetOpenStatus(m_hIMC, FALSE);
        shell.ClearCmdLine();
        state &= ~kAppStateCmdLine;
        shell.SetStatusText(std::string());
        restoreIme();
        return;
    }
    // 9. The idle Output window gives way to the next document window.
    if (IsOutputView() && !HasSelection() && shell.GetRunningScriptCount() == 0 && !shell.IsShellCommandRunning()) {
        // With vi keys on, only command mode switches windows. In insert mode Escape goes on to
        // step 10 and ends the insert.
        if (!(ViOptions() & kViOptionAvailable) || (state & kAppStateViCommand)) {
            shell.CycleDocuments(true);
            restoreIme();
            return;
        }
    }
    // 10. vi: a change's selection goes, insert mode ends.
    if (ViOptions() & kViOptionAvailable) {
        bool toStep11 = false;
        // The selection is deleted for good here and the flag is reset, and the method then goes
        // on to the checks below.
        if (m_bViSuppressChar && HasSelection()) {
            DeleteSelection(0, 0);
            m_bViSuppressChar = 0;
        } else if (HasSelection() && (EditOptions() & kEditOptionEscapeOnlyDrops)) {
            ClearSelection();
            restoreIme();
            return;
        }
        // Only in command mode, with no command pending and at most one key held, is there nothing
        // for vi to cancel. Escape then falls through to step 11; otherwise the interpreter gets
        // it and the method ends.
        if ((state & kAppStateViCommand) && shell.GetPendingViCommand() == 0 &&
            shell.GetPendingKeyString().size() <= 1)
            toStep11 = true;
        if (!toStep11) {
            shell.SetStatusText(std::string());
            // The interpreter leaves insert mode and clears what is pending.
            shell.CancelMode(this);
            InvalidateCursor();
            restoreIme();
            return;
        }
    }
    // 11. Nothing selected: out of a mode, or the current folder shown; else the selection goes.
    if (!HasSelection()) {
        if ((EditOptions() & kEditOptionEscapeLeavesMode) && (state & (kAppStateBoxSelect | kAppStateRuledLineMode))) {
            // One mode is left for each press. If both are on, box selection goes first and a
            // second Escape leaves ruled-line mode.
            if (state & kAppStateBoxSelect) state &= ~kAppStateBoxSelect;
            else state &= ~kAppStateRuledLineMode;
            restoreIme();
            return;
        }
        if ((ViOptions() & kViOptionAvailable) && (ViOptions() & kViOptionEscapeBeeps)) shell.ViBeep();
        char folder[4096];
        // The status line keeps its text when the folder cannot be read.
        if (::getcwd(folder, sizeof folder)) shell.SetStatusText("[" + std::string(folder) + "]");
    } else {
        ClearSelection();
    }
    restoreIme();
}

// ---- Keys that move or draw, select or erase ---------------------------------------------------------

void CZukaView::OnMoveOrDraw(UINT id) {
    CViewServices& shell = ViewServices();
    // While the outline pane has the focus the scroll keys step through its branches; the others
    // do nothing.
    if (shell.OutlineHasFocus()) {
        if (id == kIdScrollDownOrDraw || id == kIdScrollUpOrDraw) shell.OutlineSelectBranch(id == kIdScrollDownOrDraw);
        return;
    }
    // Taken only after the outline check, so keys that go to the outline do not use up the repeat
    // count.
    const unsigned count = shell.TakeRepeatCount();
    if (ZukaApp().state & kAppStateRuledLineMode) {
        // The id gives the direction through the key table; an id without an entry draws nothing.
        if (const RuledLineKeyRow* key = FindRuledLineKey(id))
            for (unsigned i = 0; i < count; ++i) RuledLineKey(key->direction, false);
        EnsureCursorVisible(false);
        return;
    }
    switch (id) {
    // Word moves drop the selection first, while the scroll commands do not clear it here.
    case kIdWordRightOrDraw: ClearSelection(); MoveWordRight(count, true); break;
    case kIdWordLeftOrDraw: ClearSelection(); MoveWordLeft(count, false); break;
    case kIdScrollDownOrDraw: ScrollDownKeepCursor(static_cast<int>(count)); break;
    case kIdScrollUpOrDraw: ScrollUpKeepCursor(static_cast<int>(count)); break;
    default: break;
    }
    EnsureCursorVisible(false);
}

void CZukaView::OnSelectOrErase(UINT id) {
    CViewServices& shell = ViewServices();
    if (shell.OutlineHasFocus() || (ZukaApp().state & kAppStateCmdLine)) return;
    const bool ruled = (ZukaApp().state & kAppStateRuledLineMode) != 0;
    const bool ctrlErases = (EditOptions() & kEditOptionEraseWithCtrl) != 0;
    const RuledLineKeyRow* key = FindRuledLineKey(id);
    // One erasing step, not repeated by the count.
    if (ruled && key && key->ctrlErases == ctrlErases) {
        RuledLineKey(key->direction, true);
        return;
    }
    switch (id) {
    case kIdSelectLeftOrErase: SelectLeft(false); break;
    case kIdSelectRightOrErase: SelectRight(false); break;
    case kIdSelectUpOrErase: SelectUp(); break;
    case kIdSelectDownOrErase: SelectDown(); break;
    case kIdSelectWordLeftOrErase: SelectLeft(true); break;
    case kIdSelectWordRightOrErase: SelectRight(true); break;
    default: break;
    }
}

// ---- Update rules of commands handled elsewhere ------------------------------------------------------

void CZukaView::OnUpdateShift(CCmdUI* cmdUI) {
    // Unavailable only for a box selection or a view that cannot be edited; with no selection the
    // command stays enabled.
    cmdUI->Enable(CanEdit() && !(HasSelection() && m_bBoxSelection) ? TRUE : FALSE);
}

// Disabled while kViewDelayedRead is set on the view.
void CZukaView::OnUpdateRunsWhenRead(CCmdUI* cmdUI) { cmdUI->Enable((m_state & kViewDelayedRead) ? FALSE : TRUE); }

// ---- The right button --------------------------------------------------------------------------------

void CZukaView::OnRButtonDown(UINT nFlags, POINT point) {
    CViewServices& services = ViewServices();
    // ShowCursor changes a counter and not a plain on/off state, so it is called only when the
    // pointer is recorded as hidden, and the record is updated along with it.
    if (!services.IsMousePointerShown()) {
        ShowCursor(TRUE);
        services.SetMousePointerShown(true);
    }
    services.ResetRepeatCount();
    ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (m_state & kViewButtonDown) {
        // The left button's selection under way ends here, without a selection.
        if (m_state & kViewAutoScroll) StopAutoScroll();
        // The button and word-drag flags are cleared before the capture is released, so the view
        // is no longer in a drag at that point.
        m_state &= ~(kViewButtonDown | kViewWordDrag);
        ReleaseCapture();
        // m_bBoxSelection is tested before ClearSelection, while it still describes the selection
        // on screen. For a box the whole window is repainted.
        if (m_bBoxSelection) ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ClearSelection();
        ::SetCursor(LoadCursor(nullptr, IDC_IBEAM));
        // The press is used up by ending the drag and is not passed on to CView.
        return;
    }
    CView::OnRButtonDown(nFlags, point);
}
