// Operators over the range a motion crossed, the "." repetition with its record, and the word and line
// helpers the commands share (the range selection and the undo grouping are in zuka/shell/view_shared.cpp).
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/ui/paint/dc.h"
#include "platform/ui/input/ime.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/input/queued_keys.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/shell/search_shared.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/vi/vi_messages.h"

using namespace vi;

// ---- Shared helpers ------------------------------------------------------------------------------------

std::string& vi::CurrentRegister() {
    std::string* reg = State().m_curRegister;
    return reg ? *reg : ZukaAppCore().m_settings.yankText[0];
}

void vi::SetRegisterKind(bool lineWise) {
    CViState& st = State();
    if (st.m_curRegister && !st.m_curRegisterKind) return;  // a short text has no kind
    BYTE* kind = st.m_curRegisterKind ? st.m_curRegisterKind : &ZukaAppCore().m_settings.yankLineWise[0];
    *kind = lineWise ? 1 : 0;
}

int vi::LineCount(const CZukaView* view) { return std::max(view->m_displayLineCount, 1); }

DisplayPos vi::AfterLine(const CZukaView* view, int line) {
    if (line + 1 < LineCount(view)) return DisplayPos{line + 1, 0};
    return DisplayPos{line, view->GetDisplayLineLengthNoEol(line)};
}

void vi::RecordAndCloseIme(CZukaView* view) {
    if (!view->m_hIMC) return;
    if (ImmGetOpenStatus(view->m_hIMC)) {
        ZukaAppCore().m_state |= kViStateImeWasOpen;
        ImmSetOpenStatus(view->m_hIMC, FALSE);
    } else {
        ZukaAppCore().m_state &= ~kViStateImeWasOpen;
    }
}

void vi::ReopenIme(CZukaView* view) {
    if (!view->m_hIMC) return;
    State().m_imeReopened = true;
    ImmSetOpenStatus(view->m_hIMC, TRUE);
}

bool vi::ViewAlive(const CZukaView* view) {
    for (CZukaDoc* doc : ZukaAppCore().Documents())
        for (CViewObserver* observer : doc->GetViews())
            if (dynamic_cast<const CZukaView*>(observer) == view) return true;
    return false;
}

void vi::ClampOntoLastChar(CZukaView* view) {
    CZukaView& v = *view;
    int length = 0;
    const char* row = v.GetDisplayLineTextLen(v.m_cursor.line, length);
    const int noEol = v.GetDisplayLineLengthNoEol(v.m_cursor.line);
    if (!row || noEol <= 0 || v.m_cursor.offset < noEol) return;
    int back = noEol - 1;
    if (back > 0 && GetByteKind(row, back) == kByteTrail) --back;
    v.m_cursor.offset = back;
}

bool vi::StepOffEmptyLastRow(CZukaView* view) {
    CZukaView& v = *view;
    const int line = v.m_cursor.line;
    if (line <= 0 || line != LineCount(&v) - 1 || v.GetDisplayLineLength(line) != 0) return false;
    v.InvalidateCursor();
    v.m_cursor = DisplayPos{line - 1, 0};
    v.m_cursorColumn = v.OffsetToColumn(v.m_cursor.line, 0);
    v.UpdateDesiredColumn();
    return true;
}

int vi::DeleteLines(CZukaView* view, DWORD count) {
    CZukaView& v = *view;
    const int first = v.m_cursor.line;
    const int lastRow = LineCount(&v) - 1;
    const int last = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(first) + count - 1, lastRow));
    DisplayPos from{first, 0};
    DisplayPos to = AfterLine(&v, last);
    std::string text;
    v.GetRangeText(from, to, text, 0);
    const bool hadBreak = !text.empty() && text.back() == '\n';
    if (!hadBreak) {
        // The last line goes with the line break before it, so that no other line loses text and the
        // list keeps at least its empty line.
        if (first > 0) from = DisplayPos{first - 1, v.GetDisplayLineLengthNoEol(first - 1)};
        text.push_back('\n');
    }
    // Taken before the deletion, which in layout mode yanks on its own.
    std::string reg = (ZukaAppCore().m_state & kViStateAppendRegister) ? CurrentRegister() : std::string();
    if (from < to) v.DeleteRange(from, to, 0, 0);
    reg += text;
    CurrentRegister() = std::move(reg);
    v.m_lastDeleted = text;
    v.InvalidateCursor();
    v.m_cursor.line = std::min(first, LineCount(&v) - 1);
    if (v.m_cursor.line > 0 && v.m_cursor.line == LineCount(&v) - 1 && v.GetDisplayLineLength(v.m_cursor.line) == 0 && hadBreak)
        --v.m_cursor.line;
    v.m_cursor.offset = 0;
    v.MoveToFirstNonBlank(false);
    return last - first + 1;
}

// ---- The repeat record ---------------------------------------------------------------------------------

void CZukaAppCore::BeginRepeatRecord(BYTE key) {
    CViState& st = m_vi;
    st.m_viPrevChangeKeys = std::move(st.m_viChangeKeys);
    st.m_viPrevChangeCount = st.m_viLastChangeCount;
    st.m_viPrevInsertText = std::move(st.m_viLastInsertText);
    st.m_viChangeKeys.assign(1, static_cast<char>(key));
    st.m_viLastInsertText.clear();
}

void CZukaAppCore::AppendRepeatKey(BYTE key) { m_vi.m_viChangeKeys.push_back(static_cast<char>(key)); }

void CZukaAppCore::AppendRepeatText(const std::string& text) { m_vi.m_viChangeKeys += text; }

void CZukaAppCore::DropRepeatRecord() {
    CViState& st = m_vi;
    st.m_viChangeKeys = std::move(st.m_viPrevChangeKeys);
    st.m_viLastChangeCount = st.m_viPrevChangeCount;
    st.m_viLastInsertText = std::move(st.m_viPrevInsertText);
    st.m_viPrevChangeKeys.clear();
    st.m_viPrevInsertText.clear();
}

void CZukaAppCore::DropRecordOfPendingSearch() {
    if ((MotionKey() == '/' || MotionKey() == '?') && RecordsChange(PendingOp()) && !m_vi.m_replaying) DropRepeatRecord();
}

void CZukaView::OnViRedo2() {
    CViState& st = State();
    if (st.m_viPrevChangeKeys.empty()) return;
    std::swap(st.m_viChangeKeys, st.m_viPrevChangeKeys);
    std::swap(st.m_viLastChangeCount, st.m_viPrevChangeCount);
    std::swap(st.m_viLastInsertText, st.m_viPrevInsertText);
    if (!ViRepeatLastChange()) ViBeep();
}

void CZukaView::OnUpdateViRedo2(CCmdUI* cmdUI) { cmdUI->Enable(!State().m_viPrevChangeKeys.empty()); }

// ---- ApplyViOperator -----------------------------------------------------------------------------------

namespace {

// No operator: the motion has moved the cursor, which in command mode does not stay past a line's last
// character (but for "n" and "N", whose match may lie there).
void EndMotionWithoutOperator(CZukaView& v, bool adjustColumn, BYTE motion) {
    v.InvalidateCursor();
    if (adjustColumn) {
        v.m_cursorColumn = v.OffsetToColumn(v.m_cursor.line, v.m_cursor.offset);
        v.UpdateDesiredColumn();
        v.UpdateCaret(false);
        v.EnsureCursorVisible(false);
    }
    const int length = v.GetDisplayLineLengthNoEol(v.m_cursor.line);
    if (length > 0 && v.m_cursor.offset >= length && motion != 'n' && motion != 'N' &&
        RowOf(v, v.m_cursor.line).EndsLine())
        v.MoveLeft(1, true, true);
    UpdateWindow(v.m_hWnd);
}

// "!": the command line opens with the range of lines the motion crossed, for the filter command to
// be typed behind it; the operator stays pending as ":" until the line is done.
void OpenFilterCommandLine(CZukaView& v, DisplayPos start, DisplayPos end, BYTE motion) {
    int first = std::min(start.line, end.line), last = std::max(start.line, end.line);
    if (first == last && motion != 'G') ++last;
    int lastLine = LineCount(&v) - 1;
    if (v.IsLayoutMode() && v.IsLogicalNumbering()) {
        first = v.LayoutToLogicalLine(first);
        last = v.LayoutToLogicalLine(std::min(last, lastLine));
        lastLine = v.GetDocument()->m_lines.GetLineCount() - 1;
    }
    last = std::min(last, lastLine);
    char text[64];
    std::snprintf(text, sizeof text, ":%d,%d!", first + 1, last + 1);
    ZukaAppCore().BeginCmdLine(text);
    MotionKey() = 0;
    ZukaAppCore().m_viTypedCount = 0;
    ZukaAppCore().m_cmdLineEdited = true;
    PendingOp() = ':';
}

// "<" and ">": each line the motion crossed shifted by one step, the cursor on the first one's first
// non-blank.
void ShiftMotionLines(CZukaView& v, BYTE op, DisplayPos start, DisplayPos end) {
    v.ClearSelection();
    int first = std::min(start.line, end.line), last = std::max(start.line, end.line);
    const int firstDisplay = first;
    if (v.IsLayoutMode()) {
        first = v.LayoutToLogicalLine(first);
        last = v.LayoutToLogicalLine(last);
    }
    const int shifted = v.ShiftLines(op == '<', first, last, firstDisplay, false);
    v.InvalidateCursor();
    v.m_cursor = DisplayPos{std::min(firstDisplay, LineCount(&v) - 1), 0};
    v.MoveToFirstNonBlank(false);
    char text[64];
    std::snprintf(text, sizeof text, "%d line%s shifted.", shifted, shifted >= 2 ? "s" : "");
    ViStatusText() = text;
}

// "cw" keeps the blanks behind the word: the end comes back over them, unless the change starts on a
// blank.
void KeepBlanksAfterChangedWord(const CZukaView& v, DisplayPos start, DisplayPos& end) {
    const CursorRow row = RowOf(v, start.line);
    if (ViIsBlankAt(row.text + std::min(start.offset, row.textLength)) && start.offset < row.textLength) return;
    while (end.offset > 0 && end.line >= start.line) {
        const CursorRow endRow = RowOf(v, end.line);
        if (end.offset > endRow.textLength) end.offset = endRow.textLength;
        const unsigned char before = endRow.At(end.offset - 1);
        if (before != ' ' && before != '\t') break;
        if (end.line == start.line && end.offset - 1 <= start.offset) break;
        --end.offset;
    }
}

bool IsInclusiveMotion(BYTE motion) {
    return motion == 'f' || motion == 't' || motion == '|' || motion == 'e' || motion == 'E' || motion == '$';
}

// The range of a character-wise operator, start before end (reversed tells whether the motion went
// back); false when there is nothing to do.
bool CharwiseRange(const CZukaView& v, BYTE op, BYTE motion, DisplayPos& start, DisplayPos& end, bool& reversed) {
    if (!(end < start)) {
        // f, t, |, e, E and $ take the character at their end in.
        if (IsInclusiveMotion(motion)) {
            const CursorRow row = RowOf(v, end.line);
            if (end.offset < row.textLength)
                end.offset += std::min<int>(g_sjisCharSize[row.At(end.offset)], row.textLength - end.offset);
        }
        if (start == end && op != 'c') return false;
    } else {
        std::swap(start, end);
        reversed = true;
    }
    // An exclusive motion that ends at the start of a later line ends with the line before: its line
    // break stays (as "d}" leaves the empty line it stopped at, "d4b" the line it started on).
    const bool inclusive = IsInclusiveMotion(motion) || motion == '%';
    if (op != 'v' && !inclusive && end.offset == 0 && end.line > start.line)
        end = DisplayPos{end.line - 1, v.GetDisplayLineLengthNoEol(end.line - 1)};
    return true;
}

// The range of a line-wise operator: the whole lines the motion crossed with their line breaks (for
// "c" up to the end of the line that stays to type on); false when there is nothing to do.
bool LinewiseRange(const CZukaView& v, BYTE op, BYTE motion, DisplayPos& start, DisplayPos& end, bool& reversed) {
    if (motion == '{' && start.line > 0 && end < start) --start.line;
    reversed = end.line < start.line;
    const int top = std::min(start.line, end.line), bottom = std::max(start.line, end.line);
    const int lastRow = LineCount(&v) - 1;
    DisplayPos from{top, 0};
    DisplayPos to = AfterLine(&v, bottom);
    // "}" stops before the empty line it found.
    bool bottomOut = false;
    if (motion == '}' && !reversed && end.line > start.line && end.offset == 0 &&
        v.GetDisplayLineLengthNoEol(end.line) == 0) {
        to = DisplayPos{end.line, 0};
        bottomOut = true;
    }
    // The empty row after a final line end ends the text without being a line of its own: a range
    // down to it takes the lines above it and their line breaks.
    if (bottom > top && bottom == lastRow && v.GetDisplayLineLength(bottom) == 0) to = DisplayPos{bottom, 0};
    const bool toTextEnd = to.line == bottom && to.line == lastRow && to.offset != 0;
    if (op == 'c') {
        // One line stays to type on: the last line of the range, not the empty line "}" stopped
        // before nor the empty row behind a final line end.
        int keep = to.line == bottom ? bottom : to.line - 1;
        if (keep > top && (bottomOut || (keep == lastRow && v.GetDisplayLineLength(keep) == 0))) --keep;
        to = DisplayPos{keep, 0};
        to.offset = v.GetDisplayLineLengthNoEol(to.line);
    } else if (op == 'd' && toTextEnd && top > 0) {
        // The last line goes with the line break before it.
        from = DisplayPos{top - 1, v.GetDisplayLineLengthNoEol(top - 1)};
    }
    start = from;
    end = to;
    return start < end || op == 'c' || (op == 'd' && toTextEnd);
}

// "c": the range deleted (or selected, with the option that asks for it) and insert mode started
// where it was.
void ChangeRange(CZukaView& v, DisplayPos start, DisplayPos end, bool lineWise) {
    if ((ViOptions() & kViOptionSelectChange) && !State().m_replaying) {
        v.SelectRange(&start, &end, true);
        v.m_bChangeSelected = 1;
    } else if (start < end) {
        v.DeleteRange(start, end, 0, 1);
    } else {
        // Nothing to delete (the empty line "c{" keeps to type on): the typing starts there, not where
        // the motion started.
        v.m_cursor = start;
    }
    if (start.line == end.line && !v.m_bChangeSelected) {
        std::string shown;
        MakeCaretNotation(shown, v.m_lastDeleted);
        ViStatusText() = "deleted: " + shown;
    }
    if (lineWise && !v.m_bChangeSelected) CurrentRegister().push_back('\n');
    v.StartViInsert(1, true);
}

// "d": the range deleted into the register, the cursor onto what follows it.
void DeleteOperatorRange(CZukaView& v, DisplayPos start, DisplayPos end, bool lineWise) {
    v.DeleteRange(start, end, 0, 1);
    if (lineWise) {
        // A line-wise register holds whole lines: the line break taken from before the last line
        // belongs behind it.
        std::string& reg = CurrentRegister();
        if (!reg.empty() && reg.front() == '\n' && start.line < end.line && end.offset != 0) reg.erase(0, 1);
        if (reg.empty() || reg.back() != '\n') reg.push_back('\n');
    }
    v.ViFormatRangeMessage(&ViStatusText(), "deleted", &start, &end);
    const int length = v.GetDisplayLineLengthNoEol(v.m_cursor.line);
    if (lineWise) {
        v.m_cursor.line = std::min(v.m_cursor.line, LineCount(&v) - 1);
        // Not onto the empty row after the final line end while a line stands above it.
        if (v.m_cursor.line > 0 && v.m_cursor.line == LineCount(&v) - 1 && v.GetDisplayLineLength(v.m_cursor.line) == 0)
            --v.m_cursor.line;
        v.MoveToFirstNonBlank(false);
    } else if (length > 0 && v.m_cursor.offset >= length) {
        v.MoveLeft(1, true);
    }
}

// After an operator (or a motion without one): the count kept for ".", the register, operator, motion,
// counts and pending keys cleared, and the status line shown.
void ResetOperatorState(BYTE op, unsigned firstCount) {
    CViState& st = State();
    if (RecordsChange(op)) st.m_viLastChangeCount = static_cast<int>(firstCount);
    st.m_curRegisterNumber = 0;
    MotionKey() = 0;
    PendingOp() = 0;
    ZukaAppCore().m_state &= ~kViStateAppendRegister;
    ZukaAppCore().ResetYankRegister();
    ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
    ZukaAppCore().m_viTypedDigits = 0;
    ZukaAppCore().EmptyCmdLineText();
    if (!ViStatusText().empty()) {
        Show();
        ViStatusText().clear();
    } else if (!g_searchWrapped) {
        Show();
    }
    g_searchWrapped = false;
    ZukaAppCore().m_viKeyMap.pendingKeys.clear();
}

}  // namespace

void CZukaView::ApplyViOperator(bool adjustColumn) {
    CViState& st = State();
    const unsigned firstCount = ZukaAppCore().m_viFirstCount;
    const BYTE op = PendingOp();
    const BYTE motion = MotionKey();
    DisplayPos start = st.m_viOpStart;
    DisplayPos end = m_cursor;
    // "%" takes the far bracket in.
    if (motion == '%' && !adjustColumn && op) {
        if (!(end < start)) {
            ++end.offset;
            m_cursor = end;
        } else {
            ++start.offset;
        }
    }
    switch (op) {
    case 0:
        EndMotionWithoutOperator(*this, adjustColumn, motion);
        break;
    case '!':
        OpenFilterCommandLine(*this, start, end, motion);
        return;
    case '<':
    case '>':
        ShiftMotionLines(*this, op, start, end);
        break;
    case 'c':
    case 'd':
    case 'y':
    case 'v': {
        if (op == 'c' && (motion == 'w' || motion == 'W') && start < end) KeepBlanksAfterChangedWord(*this, start, end);
        if (op == 'c') OpenUndoGroup();
        std::string kept;
        const bool append = (ZukaAppCore().m_state & kViStateAppendRegister) && op != 'v';
        if (op != 'v') {
            if (append) kept = CurrentRegister();
            CurrentRegister().clear();
        }
        InvalidateCursor();
        const DisplayPos motionEnd = m_cursor;
        m_cursor = start;
        const bool lineWise = op != 'v' && !(IsCharwiseMotion(motion, start.offset) && motion != 'G');
        if (op != 'v') SetRegisterKind(lineWise);
        bool reversed = false;
        // An empty range leaves the register as cleared above, without what an append kept.
        if (!(lineWise ? LinewiseRange(*this, op, motion, start, end, reversed)
                       : CharwiseRange(*this, op, motion, start, end, reversed)))
            break;
        if (op == 'c') {
            ChangeRange(*this, start, end, lineWise);
        } else if (op == 'd') {
            DeleteOperatorRange(*this, start, end, lineWise);
        } else if (op == 'v') {
            SelectRange(&start, &end, reversed);
            if (reversed) m_state |= kViewCursorAtStart;
        } else {
            std::string text;
            GetRangeText(start, end, text, 0);
            if (lineWise && (text.empty() || text.back() != '\n')) text.push_back('\n');
            CurrentRegister() = text;
            ViFormatRangeMessage(&ViStatusText(), "yanked", &start, &end);
            m_cursor = start;
            if (lineWise) {
                // A line-wise yank leaves the cursor at the earlier of where it started and where the
                // motion went, columns included: "yk" keeps the column on the line above, "yG" on a
                // single line goes to where "G" went on it.
                const DisplayPos from = st.m_viOpStart;
                DisplayPos to = motionEnd;
                // "G" under an operator reaches the empty row behind a final line end, which is no
                // line of its own: the motion stands for the first non-blank of the line above.
                if (to.line > 0 && to.line == LineCount(this) - 1 && GetDisplayLineLength(to.line) == 0) {
                    const CursorRow row = RowOf(*this, to.line - 1);
                    int blanks = 0;
                    while (blanks < row.textLength && (row.At(blanks) == ' ' || row.At(blanks) == '\t')) ++blanks;
                    to = DisplayPos{to.line - 1, blanks};
                }
                m_cursor = to < from ? to : from;
                // A vertical motion under the operator may keep a column past the end of a shorter line.
                ClampOntoLastChar(this);
            }
            m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
            UpdateDesiredColumn();
            UpdateCaret(false);
            EnsureCursorVisible(false);
        }
        if (append && op != 'v') CurrentRegister() = kept + CurrentRegister();
        break;
    }
    default: break;
    }
    ResetOperatorState(op, firstCount);
}

// ---- "." -----------------------------------------------------------------------------------------------

bool CZukaView::ViRepeatLastChange() {
    CViState& st = State();
    if (st.m_viChangeKeys.empty()) return false;
    // The replayed keys are painted once, when they are all done.
    const CQueuedKeys queued;
    ClearSelection();
    st.m_moveLeftAfterReplay = false;
    st.m_replaying = true;
    // The replay is one undo step, never merged with the insert before it (closed at the end).
    OpenUndoGroup();
    const bool newCount = ZukaAppCore().m_viTypedCount != 0;
    if (!newCount) ZukaAppCore().m_viFirstCount = static_cast<unsigned>(std::max(st.m_viLastChangeCount, 0));
    ZukaAppCore().m_viCount = ZukaAppCore().m_viFirstCount;
    std::string keys = st.m_viChangeKeys;
    // A new count replaces the whole count of the change, also the digits typed after its operator
    // ("c4l" repeated by "2." changes two characters, not eight).
    if (newCount && keys.size() > 2 && RecordsChange(static_cast<BYTE>(keys[0])) && keys[1] >= '1' && keys[1] <= '9') {
        std::size_t digits = 1;
        while (digits < keys.size() && keys[digits] >= '0' && keys[digits] <= '9') ++digits;
        keys.erase(1, digits - 1);
    }
    // A new count replaces the recorded one for the repeats after this one too ("dw3.." deletes
    // seven words): the record loses the digits it replaced and takes the new count.
    const int newRecordCount = static_cast<int>(ZukaAppCore().m_viFirstCount);
    if (newCount) st.m_viChangeKeys = keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto key = static_cast<unsigned char>(keys[i]);
        // The register of the last put, a short text included (unnamed when it was the unnamed one).
        if ((key == 'p' || key == 'P') && PendingOp() == 0) ZukaAppCore().SelectYankRegisterNumber(st.m_lastPutRegister);
        int fail = 0;
        ViProcessKey(key, 1, 0, &fail);
        if (st.m_closedView == this || st.m_mappingAborted) break;
        if (key == 'r' && PendingOp() == 'r' && i + 1 < keys.size()) {
            ++i;
            ViProcessKey(static_cast<unsigned char>(keys[i]), 1, 0, &fail);
            // A double-byte replacement has its trail byte too.
            if (st.m_pendingLead && i + 1 < keys.size()) ViProcessKey(static_cast<unsigned char>(keys[++i]), 1, 0, &fail);
        } else if (key == 'r' && fail) {
            break;
        }
    }
    // A record that ends inside a command line never ran whole: the line is given up, nothing repeated.
    const bool whole = st.m_closedView == this || !(ZukaAppCore().m_state & kViStateCmdLineOpen);
    if (!whole) ZukaAppCore().CancelMode(this);
    st.m_replaying = false;
    if (newCount) st.m_viLastChangeCount = newRecordCount;
    if (st.m_closedView == this) return true;
    if (st.m_moveLeftAfterReplay && m_cursor.offset > 0) MoveLeft(1, true);
    ZukaAppCore().m_viCount = 1;
    if (m_hIMC) {
        if (!(ZukaAppCore().m_state & kViStateCommandMode)) RecordAndCloseIme(this);
        if (ImmGetOpenStatus(m_hIMC)) ImmSetOpenStatus(m_hIMC, FALSE);
    }
    CloseUndoGroup();
    return whole;
}

// ---- Ranges, words, indentation ------------------------------------------------------------------------

bool CZukaView::SelectWordAtCursor() {
    ClearSelection();
    ZukaAppCore().m_state &= ~kAppStateBoxSelect;
    int line = m_cursor.line, offset = m_cursor.offset, column = m_cursorColumn;
    if (ViCursorAtLineEnd()) {
        if (offset == 0 || FindPrevWord(line, offset, column, true) != 0) return false;
    } else if (offset != 0) {
        FindWordStart(line, offset, column);
    }
    const DisplayPos start{line, offset};
    if (FindNextWord(line, offset, column, false, false, true) != 0) return false;
    DisplayPos end{line, offset};
    const bool otherLine = IsLayoutMode() ? LayoutToLogicalLine(end.line) != LayoutToLogicalLine(start.line)
                                          : end.line != start.line;
    if (otherLine || !(start < end)) return false;
    SelectRange(&start, &end, false);
    return true;
}

void CZukaView::ViGetLineIndent(std::string* out) {
    *out = "\n";
    if (!m_pTypeProp || !(m_pTypeProp->option & kTypeOptAutoIndent)) return;
    const CursorRow row = RowOf(*this, m_cursor.line);
    int at = 0;
    while (at < row.textLength && (row.At(at) == ' ' || row.At(at) == '\t')) ++at;
    out->append(row.text, static_cast<std::size_t>(at));
}

void RepeatString(std::string* s, std::uint32_t n) {
    if (n < 2 || s->empty()) return;
    const std::string one = *s;
    s->reserve(one.size() * n);
    for (std::uint32_t i = 1; i < n; ++i) s->append(one);
}
