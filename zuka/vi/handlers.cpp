// The handlers of the key index: the motions (most end as "motion done", so that a pending operator
// applies over them) and the single-key edits, each as its row describes it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/vi/vi_messages.h"

using namespace vi;

namespace {

// The ViOptions() bit that lets Search reopen the IME for the pattern; FindChar and ReplaceChar
// hand ReopenImeFor the argument bit instead.
constexpr DWORD kViOptionImeForSearch = 0x8000;

// Both the option and a selection are needed. The plain motions then call the view's Select
// functions once, without the count, so "3l" extends the selection by a single call.
bool KeepSelection(const CZukaView& v) { return (ViOptions() & kViOptionKeepSelection) && v.HasSelection(); }
// When true, a change marks the old text as selected and leaves it in place instead of deleting
// it. It is false during a replay, which therefore takes the deleting branch.
bool SelectsChange() { return (ViOptions() & kViOptionSelectChange) && !State().m_replaying; }
bool Browsing() { return (ZukaAppCore().m_state & kViStateBrowse) != 0; }

// The key starts the repeat record, unless the key interpreter already started it for this change key
// (m_recordStarted), so that a handler reached from there does not record the key twice.
void StartRecord(Command& cmd) {
    CViState& st = State();
    if (st.m_replaying || st.m_recordStarted) return;
    ZukaAppCore().BeginRepeatRecord(cmd.key);
    // The count goes with the record and is taken from m_viFirstCount; the flag set next makes a
    // second call for the same change return early.
    st.m_viLastChangeCount = static_cast<int>(ZukaAppCore().m_viFirstCount);
    st.m_recordStarted = true;
}

// A deletion fills the current register anew, except where the register was chosen in upper case:
// the deletion then appends to what it holds.
void EmptyRegister() {
    if (!(ZukaAppCore().m_state & kViStateAppendRegister)) CurrentRegister().clear();
}

// The format has to take a %d and then a %s, in that order. The plural "s" comes from 2 upwards,
// so 1 gives "1 line deleted." and 3 gives "3 lines deleted."; text beyond 95 characters is cut
// off.
std::string CountText(const char* format, int n) {
    char text[96];
    std::snprintf(text, sizeof text, format, n, n >= 2 ? "s" : "");
    return text;
}

// Three conditions must hold together: the option bit is set, the state says the IME was open, and
// no replay is running, since a replay takes its keys from the record and not from the keyboard.
void ReopenImeFor(CZukaView& v, DWORD option) {
    if ((ViOptions() & option) && (ZukaAppCore().m_state & kViStateImeWasOpen) && !State().m_replaying) ReopenIme(&v);
}

// The end of line `line` + n - 1 (its text, without the line end), clamped to the last line.
DisplayPos EndOfLines(const CZukaView& v, int line, DWORD n) {
    const int last = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(line) + n - 1, LineCount(&v) - 1));
    return DisplayPos{last, v.GetDisplayLineLengthNoEol(last)};
}

bool AtTextStart(const CZukaView& v) { return v.m_cursor.line == 0 && v.m_cursor.offset == 0; }

// The empty row behind a final line end is no line of vi's: a downward motion stops on the line above
// it, and fails when it cannot go down at all (on the last line).
bool OnEmptyLastRow(const CZukaView& v, int line) {
    // Row 0 is excluded, so an empty text still has one line to stand on. The length is the one
    // with the line end counted, so an empty line that has a line break does not match.
    return line > 0 && line == LineCount(&v) - 1 && v.GetDisplayLineLength(line) == 0;
}
// The caller passes the cursor as it was before moving down. With rows "a", "b" and an empty row
// 2, a move from row 1 lands on 2, is taken back to 1, equals the start and fails; a move from row
// 0 with a large count also ends on 1, but that is progress and succeeds.
Ending StopAboveEmptyLastRow(CZukaView& v, const DisplayPos& from, bool firstNonBlank) {
    if (OnEmptyLastRow(v, v.m_cursor.line) && v.m_cursor.line > from.line) {
        v.InvalidateCursor();
        v.MoveUp(1);
    }
    // A cursor that started on the empty row itself is let through as a finished motion, since the
    // second test excludes that row.
    if (v.m_cursor.line == from.line && !OnEmptyLastRow(v, from.line)) {
        // Nowhere to go: the cursor stays where it was.
        v.InvalidateCursor();
        // The whole position is put back, offset included, because the downward move may have
        // changed the offset even where the line is the same.
        v.m_cursor = from;
        return Ending::kFail;
    }
    if (firstNonBlank) v.MoveToFirstNonBlank(false);
    return Ending::kMotionDone;
}

// A word motion without an operator that ran onto the empty row behind a final line end stops on the
// last character of the text instead; false when that is where it started (no word left).
bool StopBeforeEmptyLastRow(CZukaView& v, const DisplayPos& from) {
    if (!OnEmptyLastRow(v, v.m_cursor.line)) return true;
    const int line = v.m_cursor.line - 1;
    // An empty line gives -1 here, which is raised to 0 so that the offset stays valid.
    int end = std::max(v.GetDisplayLineLengthNoEol(line) - 1, 0);
    // The last byte may be the second half of a two-byte character, and the cursor must stand on
    // the first. With "a" and one such character the length is 3, end starts at 2 and goes back to
    // 1.
    if (end > 0 && GetByteKind(RowOf(v, line).text, end) == kByteTrail) --end;
    v.InvalidateCursor();
    v.m_cursor = DisplayPos{line, end};
    // The position was assigned directly, so the column and the wanted column have to be worked
    // out again, or the next vertical motion would aim for the old one.
    v.m_cursorColumn = v.OffsetToColumn(line, end);
    v.UpdateDesiredColumn();
    return !(v.m_cursor == from);
}

// ---- Scrolling ----

Ending CtrlB(Command& c) { c.view->OnPrevPage(); return Ending::kReturn; }
Ending CtrlF(Command& c) { c.view->OnNextPage(); return Ending::kReturn; }
// The distance comes from the window height and not from the typed count: 25 lines give 12, and a
// window of one line still gives 1. The view scrolls and the cursor then moves by the same n. It
// ends with kReturn, not as a motion for an operator.
Ending HalfPage(Command& c, bool down) {
    CZukaView& v = *c.view;
    const int n = std::max(v.m_linesPerPage / 2, 1);
    ZukaAppCore().ResetRepeatCount();
    if (down) {
        v.ScrollDownKeepCursor(n);
        v.MoveDown(static_cast<unsigned>(n));
    } else {
        v.ScrollUpKeepCursor(n);
        v.MoveUp(static_cast<unsigned>(n));
    }
    return Ending::kReturn;
}
Ending CtrlD(Command& c) { return HalfPage(c, true); }
Ending CtrlU(Command& c) { return HalfPage(c, false); }
Ending CtrlE(Command& c) { c.view->ScrollDownKeepCursor(1); return Ending::kReturn; }
Ending CtrlY(Command& c) { c.view->ScrollUpKeepCursor(1); return Ending::kReturn; }

// ---- Character and line motions ----

// "h" or "l" that cannot move keeps the column "j" and "k" aim for (the one of the line they came from).
struct KeepWantedColumnUnlessMoved {
    // The position and the wanted column are copied here, so the object has to be built before the
    // selection is cleared and the cursor moves.
    explicit KeepWantedColumnUnlessMoved(CZukaView& v)
        : view(v), from(v.m_cursor), column(v.m_wantedColumn), row(v.m_wantedRow) {}
    // Runs when the caller's block ends, after the move and the scrolling. A changed cursor keeps
    // the new wanted column; an unchanged one gets the old column and row back.
    ~KeepWantedColumnUnlessMoved() {
        if (view.m_cursor != from) return;
        view.m_wantedColumn = column;
        view.m_wantedRow = row;
    }
    CZukaView& view;
    const DisplayPos from;
    const int column, row;
};

Ending Left(Command& c) {
    CZukaView& v = *c.view;
    if (KeepSelection(v)) {
        v.SelectLeft(false);
    } else {
        // Must be a named local: a temporary would be destroyed at the end of this statement,
        // before the move it is meant to watch.
        KeepWantedColumnUnlessMoved keep(v);
        v.ClearSelection();
        v.MoveLeft(c.count, true);
        v.EnsureCursorVisible(false);
    }
    return Ending::kMotionDone;
}

Ending Right(Command& c) {
    CZukaView& v = *c.view;
    if (KeepSelection(v)) {
        v.SelectRight(false);
    } else {
        KeepWantedColumnUnlessMoved keep(v);
        v.ClearSelection();
        // With an operator pending the mode is 1, the one Append uses for its step onto the line
        // end, so that the range can take in the last character; without an operator it is 2.
        v.MoveRight(c.count, IsOperator(PendingOp()) ? 1 : 2);
        v.EnsureCursorVisible(false);
    }
    return Ending::kMotionDone;
}

Ending Down(Command& c) {
    CZukaView& v = *c.view;
    // Taken before anything moves, because StopAboveEmptyLastRow compares the result with it.
    const DisplayPos from = v.m_cursor;
    if (Browsing()) v.OnExposeBottom();
    if (KeepSelection(v)) {
        v.SelectDown();
    } else {
        v.ClearSelection();
        // The flag is up just for the duration of the move. A return added between setting and
        // clearing it would leave later motions marked as vertical.
        ZukaAppCore().m_state |= kViStateVerticalMotion;
        v.MoveDown(c.count, v.IsLogicalNumbering());
        ZukaAppCore().m_state &= ~kViStateVerticalMotion;
        // Browse and layout mode skip the check for the empty last row and so do not fail here.
        // The false leaves the column alone, where Enter and Plus go to the first non-blank.
        if (!Browsing() && !v.IsLayoutMode()) return StopAboveEmptyLastRow(v, from, false);
    }
    return Ending::kMotionDone;
}

Ending Up(Command& c) {
    CZukaView& v = *c.view;
    if (Browsing()) {
        v.OnExposeTop();
        return Ending::kMotionDone;
    }
    // On the first line there is nowhere to go.
    if (v.m_cursor.line == 0 && !v.IsLayoutMode() && !KeepSelection(v)) return Ending::kFail;
    if (KeepSelection(v)) {
        v.SelectUp();
    } else {
        v.ClearSelection();
        ZukaAppCore().m_state |= kViStateVerticalMotion;
        v.MoveUp(c.count, v.IsLogicalNumbering());
        ZukaAppCore().m_state &= ~kViStateVerticalMotion;
    }
    return Ending::kMotionDone;
}

// Works like Plus, but goes down by firstCount where Plus uses count. In layout mode the empty
// last row is not checked, so the motion succeeds even where it cannot go down.
Ending Enter(Command& c) {
    const DisplayPos from = c.view->m_cursor;
    c.view->MoveDown(c.firstCount);
    if (c.view->IsLayoutMode()) {
        c.view->MoveToFirstNonBlank(false);
        return Ending::kMotionDone;
    }
    return StopAboveEmptyLastRow(*c.view, from, true);
}
Ending Plus(Command& c) {
    const DisplayPos from = c.view->m_cursor;
    c.view->MoveDown(c.count);
    if (c.view->IsLayoutMode()) {
        c.view->MoveToFirstNonBlank(false);
        return Ending::kMotionDone;
    }
    return StopAboveEmptyLastRow(*c.view, from, true);
}
Ending Minus(Command& c) {
    // On the first line there is nowhere to go.
    if (c.view->m_cursor.line == 0 && !c.view->IsLayoutMode()) return Ending::kFail;
    // Only a start on the first line fails; a count that reaches above the text is left to MoveUp.
    c.view->MoveUp(c.count);
    c.view->MoveToFirstNonBlank(false);
    return Ending::kMotionDone;
}
Ending Zero(Command& c) {
    // With logical numbering the target is the start of the whole logical line, which may lie
    // several rows above the cursor; otherwise it is the start of the cursor's row.
    if (c.view->IsLogicalNumbering())
        c.view->MoveToLogicalLineStart();
    else
        c.view->OnCursorLineStart();
    return Ending::kMotionDone;
}
Ending FirstNonBlank(Command& c) {
    c.view->MoveToFirstNonBlank(false);
    return Ending::kMotionDone;
}

Ending Dollar(Command& c) {
    CZukaView& v = *c.view;
    // A cursor already on the line end has nothing to cover and ends as done, not as a motion.
    // With logical numbering that holds just on the row that ends the line; on a wrapped row the
    // line goes on below, so the motion still runs.
    if (v.m_cursor.offset >= v.GetDisplayLineLengthNoEol(v.m_cursor.line)) {
        if (!v.IsLogicalNumbering() || RowOf(v, v.m_cursor.line).EndsLine()) return Ending::kDone;
    }
    if (v.IsLogicalNumbering())
        v.MoveToLogicalLineEnd(false, true);
    else
        v.MoveToLineEnd(true, true);
    return Ending::kMotionDone;
}

Ending Column(Command& c) {
    CZukaView& v = *c.view;
    // The typed column counts from 1 and the view's from 0. The count is limited before the cast,
    // since a value above 0x7fffffff would turn negative.
    int column = static_cast<int>(std::min<DWORD>(c.count, 0x7fffffff)) - 1;
    int line = v.m_cursor.line;
    if (v.IsLogicalNumbering()) {
        line = v.LogicalToLayoutLine(v.LayoutToLogicalLine(line));
        // Starts at the first row of the logical line and uses up the width of each wrapped row.
        // With rows 80 wide, "100|" gives column 99, which becomes 19 on the second row. The last
        // row of the line takes whatever is left.
        while (column > v.GetDisplayLineWidth(line) && !RowOf(v, line).EndsLine() && line + 1 < v.m_displayLineCount) {
            column -= v.GetDisplayLineWidth(line);
            ++line;
        }
    }
    v.InvalidateCursor();
    v.m_cursor.line = line;
    // A count of 0 would give column -1, so the lower bound is set here.
    int at = std::max(column, 0);
    v.m_cursor.offset = v.ColumnToOffset(line, at);
    const CursorRow row = RowOf(v, line);
    // A column beyond the text ends at the line end, not inside the line break.
    if (v.m_cursor.offset > row.textLength) v.m_cursor.offset = row.textLength;
    // Without an operator the cursor goes back from the line end to the last character. With one
    // it stays there, so that the range reaches through that character. An empty row stays at
    // offset 0.
    if (v.m_cursor.offset != 0 && v.m_cursor.offset >= row.textLength && !IsOperator(PendingOp())) v.MoveLeft(1, true);
    // The column is worked out from the final offset, as the two steps above may have moved the
    // cursor away from the typed column.
    v.m_cursorColumn = v.OffsetToColumn(line, v.m_cursor.offset);
    v.UpdateDesiredColumn();
    return Ending::kMotionDone;
}

// ---- Words ----

Ending WordRight(Command& c) {
    CZukaView& v = *c.view;
    // With an operator the words are taken one at a time, so that the line end can be tested
    // between them; without one the whole count goes to the view in a single call.
    if (IsOperator(PendingOp())) {
        // Told that an operator waits, the motion ends at the line end whatever words are left.
        for (DWORD i = 0; i < c.count; ++i) {
            // Tested before each word: at the end of a row that ends its line the rest of the
            // count is dropped, so "dw" with a large count does not pull in the next line. A row
            // that merely wraps lets the motion go on.
            if (v.m_cursor.offset >= v.GetDisplayLineLengthNoEol(v.m_cursor.line) && RowOf(v, v.m_cursor.line).EndsLine())
                break;
            v.MoveWordRight(1, false);
        }
    } else {
        const DisplayPos from = v.m_cursor;
        v.MoveWordRight(c.count, true);
        if (!StopBeforeEmptyLastRow(v, from)) return Ending::kFail;
    }
    // Set only on success, after the failing return above, so a failed motion leaves the earlier
    // motion key as it was.
    MotionKey() = 'w';
    return Ending::kMotionDone;
}
// The same steps as WordRight with the view's big-word move; a change to the line-end rule has to
// be made in both.
Ending BigWordRight(Command& c) {
    CZukaView& v = *c.view;
    if (IsOperator(PendingOp())) {
        for (DWORD i = 0; i < c.count; ++i) {
            if (v.m_cursor.offset >= v.GetDisplayLineLengthNoEol(v.m_cursor.line) && RowOf(v, v.m_cursor.line).EndsLine())
                break;
            v.MoveBigWordRight(1, false);
        }
    } else {
        const DisplayPos from = v.m_cursor;
        v.MoveBigWordRight(c.count, true);
        if (!StopBeforeEmptyLastRow(v, from)) return Ending::kFail;
    }
    MotionKey() = 'W';
    return Ending::kMotionDone;
}
Ending WordBack(Command& c) {
    // In browse mode the key turns a page back and still ends as a motion. This comes before the
    // test for the text start, so it does not fail there.
    if (Browsing()) {
        c.view->OnViewPrevPage();
        return Ending::kMotionDone;
    }
    // At the start of the text there is no word before the cursor: the motion has no target and
    // fails, so an operator waiting for it ("cb") does nothing.
    if (AtTextStart(*c.view)) return Ending::kFail;
    c.view->MoveWordLeft(c.count, true);
    return Ending::kMotionDone;
}
Ending BigWordBack(Command& c) {
    if (AtTextStart(*c.view)) return Ending::kFail;
    c.view->MoveBigWordLeft(c.count);
    return Ending::kMotionDone;
}
Ending WordEnd(Command& c) { c.view->MoveWordEnd(c.count, true); return Ending::kMotionDone; }
Ending BigWordEnd(Command& c) { c.view->MoveBigWordEnd(c.count); return Ending::kMotionDone; }

// ---- Jumps ----

Ending Goto(Command& c) {
    CZukaView& v = *c.view;
    // Mark 0 is set while the cursor is still at its starting point, so this has to stay ahead of
    // every change of m_cursor. The other jumps keep the same order.
    v.SetMark(0);
    const unsigned typed = ZukaAppCore().m_viTypedCount;
    // The number counts display rows only when the layout is on and the numbering is not logical;
    // otherwise it names a logical line.
    const bool layoutRows = v.IsLayoutMode() && !v.IsLogicalNumbering();
    if (typed) {
        // Typed lines count from 1, GotoLine's from 0. A line it refuses ends the command as done,
        // so no motion is reported.
        if (!v.GotoLine(static_cast<int>(typed) - 1, layoutRows ? 1 : 0, 0, false)) return Ending::kDone;
        // The number of the empty row behind a final line end names the line above it, as "G" does.
        if (!layoutRows && !IsOperator(PendingOp()) && OnEmptyLastRow(v, v.m_cursor.line)) {
            v.InvalidateCursor();
            v.m_cursor = DisplayPos{v.m_cursor.line - 1, 0};
        }
    } else {
        int last = LineCount(&v) - 1;
        // The empty row after a final line end is no line of its own, except as the end of an
        // operator's range, which must be able to reach it (and then removes nothing above it).
        if (last > 0 && v.GetDisplayLineLength(last) == 0 && !IsOperator(PendingOp())) --last;
        // The old cursor is invalidated before the position is overwritten, because afterwards the
        // view no longer knows where it stood.
        v.InvalidateCursor();
        v.m_cursor = DisplayPos{last, 0};
        v.ClearSelection();
    }
    v.MoveToFirstNonBlank(false);
    return Ending::kMotionDone;
}

Ending Top(Command& c) {
    CZukaView& v = *c.view;
    v.SetMark(0);
    // Counted from the top row shown: with row 10 on top, "3H" goes to row 12. A target past the
    // text fails and is not clamped; 64 bits keep a huge count from wrapping round.
    const std::int64_t target = static_cast<std::int64_t>(v.m_topLine) + c.count - 1;
    if (target >= LineCount(&v)) return Ending::kFail;
    v.JumpTo(DisplayPos{static_cast<int>(target), 0}, false);
    return Ending::kMotionDone;
}

Ending Bottom(Command& c) {
    CZukaView& v = *c.view;
    v.SetMark(0);
    // Counted up from the last row in use. With row 10 on top, 20 visible rows and 100 lines,
    // count 1 gives 29; with just 25 lines, 15 rows are in use and it gives 24, the last line.
    const std::int64_t target =
        static_cast<std::int64_t>(v.m_topLine) + std::min(v.m_visibleLineCount, LineCount(&v) - v.m_topLine) -
        static_cast<std::int64_t>(c.count);
    if (target < 0) return Ending::kFail;
    v.JumpTo(DisplayPos{static_cast<int>(target), 0}, false);
    return Ending::kMotionDone;
}

Ending Middle(Command& c) {
    CZukaView& v = *c.view;
    v.SetMark(0);
    v.ClearSelection();
    v.InvalidateCursor();
    // Near the end of the text fewer rows are filled than the window holds, so the middle is taken
    // of the filled ones: 5 rows from row 10 give 10 + 5 / 2 = 12.
    const int rows = std::min(v.m_visibleLineCount, LineCount(&v) - v.m_topLine);
    v.m_cursor = DisplayPos{std::min(v.m_topLine + rows / 2, LineCount(&v) - 1), 0};
    v.m_cursorColumn = 0;
    v.UpdateDesiredColumn();
    v.UpdateCaret(false);
    // The cursor was set by hand and not through JumpTo, so a full repaint that is still waiting
    // is carried out here.
    if (v.m_bFullRepaintPending) v.RedrawNow();
    return Ending::kMotionDone;
}

Ending Percent(Command& c) {
    c.view->SetMark(0);
    // No match ends as done and not as a failure; a motion is reported only once the cursor has
    // reached the matching place.
    if (!c.view->JumpToMatch()) return Ending::kDone;
    return Ending::kMotionDone;
}

// ---- Prefixes that wait for one more key ----

Ending FindChar(Command& c) {
    c.view->ClearSelection();
    ReopenImeFor(*c.view, kViOptionImeForArgument);
    // The key is kept because the target character comes with the next keystroke, when c.key is
    // that character and no longer tells which of the find commands was typed.
    MotionKey() = c.key;
    return Ending::kWait;
}

// Repeats the last find from its stored command and target. The stored pair is read but not
// changed, so reversing once does not turn round the finds that follow.
Ending FindAgain(Command& c, bool reverse) {
    CZukaView& v = *c.view;
    CViState& st = State();
    ViStatusText().clear();
    // 0 means that no find has been made yet, so there is nothing to repeat.
    if (!st.m_viLastFindCmd) return Ending::kFail;
    v.ClearSelection();
    BYTE command = st.m_viLastFindCmd;
    if (reverse) {
        static constexpr char kFrom[] = "fFtT", kTo[] = "FfTt";
        // The same position in the other table swaps the direction: "t" becomes "T" and "F"
        // becomes "f". The stored command has to be one of these four, as a character that is not
        // found would give an index outside the table.
        command = static_cast<BYTE>(kTo[std::string_view(kFrom).find(static_cast<char>(command))]);
    }
    // The flag tells the find that it is a repeat and is up for this one call only; it is cleared
    // before the result is tested, so a failure does not leave it set.
    st.m_findRepeat = true;
    const bool found = v.ViFindChar(st.m_viLastFindTarget.c_str(), command, c.count);
    st.m_findRepeat = false;
    if (!found) return Ending::kFail;
    // The key actually carried out, after a reversal, is what the operator has to see, so it is
    // stored before the operator is applied.
    MotionKey() = command;
    v.ApplyViOperator(true);
    // The operator has just been applied here, so the result is kReturn; ending as a motion would
    // call for it again.
    return Ending::kReturn;
}
Ending FindRepeat(Command& c) { return FindAgain(c, false); }
Ending FindReverse(Command& c) { return FindAgain(c, true); }

Ending MarkLine(Command& c) {
    MotionKey() = c.key;
    return Ending::kWait;
}

Ending Section(Command& c) {
    // The count belongs to this first key, but the jump runs when the second key arrives, so it is
    // stored where it lasts until then.
    ZukaAppCore().m_viCount = c.count;
    MotionKey() = c.key;
    return Ending::kWait;
}

// This and the three motions below follow one pattern: the view's function reports whether there
// was a target, and only then is the cursor scrolled into view.
Ending ParagraphBack(Command& c) {
    if (!c.view->ViParagraphBackward(c.count)) return Ending::kFail;
    c.view->EnsureCursorVisible(false);
    return Ending::kMotionDone;
}
Ending ParagraphForward(Command& c) {
    if (!c.view->ViParagraphForward(c.count)) return Ending::kFail;
    c.view->EnsureCursorVisible(false);
    return Ending::kMotionDone;
}
Ending SentenceBack(Command& c) {
    if (!c.view->ViSentenceBackward(c.count)) return Ending::kFail;
    c.view->EnsureCursorVisible(false);
    return Ending::kMotionDone;
}
Ending SentenceForward(Command& c) {
    if (!c.view->ViSentenceForward(c.count)) return Ending::kFail;
    c.view->EnsureCursorVisible(false);
    return Ending::kMotionDone;
}

// ---- Searching ----

Ending SearchAgain(Command& c, bool reverse) {
    CZukaView& v = *c.view;
    // The two directions combine as an exclusive or: after a backward search "n" goes backward and
    // "N" forward; after a forward search it is the other way round.
    const bool backward = (State().m_lastSearchBackward != 0) != reverse;
    MotionKey() = c.key;
    // A search that finds nothing leaves the cursor where it was, also after the step onto the line
    // end below.
    const DisplayPos from = v.m_cursor;
    // True exactly for a search that will run forward. If the cursor is on the row's last
    // character, it is put on the line end first, so that the search starts behind that character.
    if (State().m_lastSearchBackward == (reverse ? 1u : 0u)) {
        const CursorRow row = RowOf(v, v.m_cursor.line);
        // The character's size counts: in a row of 5 bytes a two-byte character at offset 3
        // reaches 5 and is the last one. An empty row, or a cursor already on the end, is left
        // alone.
        if (row.textLength > 0 && v.m_cursor.offset < row.textLength &&
            v.m_cursor.offset + g_sjisCharSize[row.At(v.m_cursor.offset)] >= row.textLength)
            v.m_cursor.offset = row.textLength;
    }
    const bool found = backward ? ShellServices().FindPreviousInView(&v, c.firstCount, 0x50)
                                : ShellServices().FindNextInView(&v, c.firstCount, 0x50);
    if (!found) {
        v.m_cursor = from;
        return Ending::kDone;
    }
    return Ending::kMotionDone;
}
Ending SearchNext(Command& c) { return SearchAgain(c, false); }
Ending SearchPrev(Command& c) { return SearchAgain(c, true); }

Ending Search(Command& c) {
    CZukaView& v = *c.view;
    ReopenImeFor(v, kViOptionImeForSearch);
    MotionKey() = c.key;
    // Put together before the next line empties m_selectionSearch, so the text taken from the
    // selection serves for one search and does not come back in the next.
    std::string line = ZukaAppCore().m_cmdLineText + State().m_selectionSearch;
    State().m_selectionSearch.clear();
    ZukaAppCore().BeginCmdLine(line.c_str());
    ZukaAppCore().m_state |= kViStateCmdLineOpen;
    ZukaAppCore().m_cmdLineEdited = true;
    ZukaAppCore().m_cmdLineCut.clear();
    return Ending::kReturn;
}

Ending Escape(Command& c) {
    ZukaAppCore().CancelMode(c.view);
    return Ending::kMotionDone;
}

// ---- Operators ----

Ending DeleteLineForm(Command& c) {
    CZukaView& v = *c.view;
    // True marks the register as holding whole lines; the line commands pass true, the character
    // edits false.
    SetRegisterKind(true);
    State().m_viLastChangeCount = static_cast<int>(ZukaAppCore().m_viFirstCount);
    // The message uses the number DeleteLines returns, not the typed count, which may ask for more
    // lines than there are.
    const int n = DeleteLines(&v, c.count);
    ViStatusText() = CountText("%d line%s deleted.", n);
    return Ending::kDone;
}

// The text of count lines from the cursor is replaced by the indentation; their line breaks but the
// last go with it, so the line below (and the final line end) stay as they were. The register gets the
// lines whole.
void ChangeLinesText(CZukaView& v, DWORD count, const std::string& indent) {
    const int first = v.m_cursor.line;
    const DisplayPos from{first, 0};
    // Ends before the last line's line break. For rows "  a" and "  b" and count 2 the range is
    // row 0 offset 0 to row 1 offset 3: one empty line stays and then gets its two blanks back.
    DisplayPos to = EndOfLines(v, first, count);
    // Not on into the empty row behind a final line end: that line end stays.
    if (to.line > first && OnEmptyLastRow(v, to.line))
        to = DisplayPos{to.line - 1, v.GetDisplayLineLengthNoEol(to.line - 1)};
    std::string text;
    v.GetRangeText(from, to, text, 0);
    // The range stops before the final line break, so one is added to make the register hold whole
    // lines.
    text.push_back('\n');
    // Taken before the deletion, which in layout mode yanks on its own.
    std::string reg = (ZukaAppCore().m_state & kViStateAppendRegister) ? CurrentRegister() : std::string();
    // A single empty line gives an empty range; nothing is deleted then, but the register still
    // gets its line break.
    if (from < to) v.DeleteRange(from, to, 0, 0);
    reg += text;
    // Assigned after the deletion, so that it replaces whatever the deletion put there: the old
    // text when appending, then the lines.
    CurrentRegister() = std::move(reg);
    v.m_lastDeleted = text;
    v.InvalidateCursor();
    v.m_cursor = from;
    std::string blanks = indent;
    // A line break inside the indentation would split the line that is to stay, so both kinds are
    // removed before it is inserted.
    blanks.erase(std::remove(blanks.begin(), blanks.end(), '\n'), blanks.end());
    blanks.erase(std::remove(blanks.begin(), blanks.end(), '\r'), blanks.end());
    if (!blanks.empty()) v.InsertAtCursor(blanks.data(), static_cast<int>(blanks.size()), 1, 0);
    v.m_cursorColumn = v.OffsetToColumn(v.m_cursor.line, v.m_cursor.offset);
    v.UpdateDesiredColumn();
}

// "cc" and "S": the lines' text goes, one line with the indentation stays for the insert.
Ending ChangeLines(Command& c, DWORD count) {
    CZukaView& v = *c.view;
    SetRegisterKind(true);
    EmptyRegister();
    v.OpenUndoGroup();
    std::string indent;
    // The indentation has to be read before the text goes, as it comes from the line about to be
    // emptied.
    v.ViGetLineIndent(&indent);
    if (SelectsChange()) {
        v.MoveToFirstNonBlank(false);
        // Taken after the move to the first non-blank, so that the indentation stays outside the
        // selection and survives the change.
        DisplayPos from = v.m_cursor;
        DisplayPos to = EndOfLines(v, v.m_cursor.line, count);
        v.SelectRange(&from, &to, true);
        v.m_bChangeSelected = 1;
    } else {
        ChangeLinesText(v, count, indent);
    }
    // The insert count is 1, since the typed count has already been used up as the number of
    // lines.
    v.StartViInsert(1, true);
    std::string shown;
    MakeCaretNotation(shown, v.m_lastDeleted);
    ViStatusText() = "deleted: " + shown;
    return Ending::kDone;
}

Ending YankLines(Command& c, DWORD count) {
    CZukaView& v = *c.view;
    SetRegisterKind(true);
    int first = v.m_cursor.line;
    DisplayPos from{first, 0};
    DisplayPos to;
    if (v.IsLogicalNumbering()) {
        const int logical = v.LayoutToLogicalLine(first);
        CZukaDoc* doc = v.GetDocument();
        const int lastLogical = static_cast<int>(
            std::min<std::int64_t>(static_cast<std::int64_t>(logical) + count - 1, doc->m_lines.GetLineCount() - 1));
        // The range starts at the first row of the logical line, so a cursor on a wrapped row
        // still yanks the line from its beginning.
        from = DisplayPos{v.LogicalToLayoutLine(logical), 0};
        to = AfterLine(&v, v.LogicalToLayoutLine(lastLogical) + 0);
        // The end of the logical line: its last row.
        int row = v.LogicalToLayoutLine(lastLogical);
        while (row + 1 < v.m_displayLineCount && !RowOf(v, row).EndsLine()) ++row;
        to = AfterLine(&v, row);
    } else {
        const int last = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(first) + count - 1, LineCount(&v) - 1));
        to = AfterLine(&v, last);
    }
    std::string text;
    v.GetRangeText(from, to, text, 0);
    // The last line of the text may have no line break. It gets one here, so that the register
    // ends in a line break whatever line was yanked.
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    if (ZukaAppCore().m_state & kViStateAppendRegister)
        CurrentRegister() += text;
    else
        CurrentRegister() = text;
    v.ViFormatRangeMessage(&ViStatusText(), "yanked", &from, &to);
    return Ending::kDone;
}

Ending Operator(Command& c) {
    CZukaView& v = *c.view;
    const BYTE op = PendingOp();
    // The same key twice is the line form, such as "dd". A different key goes on to the end of the
    // function and takes the place of the pending operator.
    if (op == c.key) {
        switch (c.key) {
        case 'd': return DeleteLineForm(c);
        case 'c':
            if (!State().m_replaying) {
                // "cc" is remembered as "S", whose handler makes the same change through
                // ChangeLines, so that the repeat needs one key. A replay must not overwrite the
                // record it is running from.
                ZukaAppCore().m_vi.m_viChangeKeys = "S";
                State().m_viLastChangeCount = static_cast<int>(ZukaAppCore().m_viCount);
            }
            return ChangeLines(c, c.count);
        case 'y': return YankLines(c, c.count);
        case 'v':
            v.SelectWordAtCursor();
            ViStatusText().clear();
            return Ending::kDone;
        default: return Ending::kFail;
        }
    }
    PendingOp() = c.key;
    // Digits typed after the operator form a count of their own, so the typed number starts again
    // from nothing; m_viFirstCount is left untouched.
    ZukaAppCore().m_viTypedCount = 0;
    ZukaAppCore().m_viTypedDigits = 0;
    State().m_viOpCountText.clear();
    return Ending::kWait;
}

Ending Filter(Command& c) {
    CZukaView& v = *c.view;
    // The first "!" only waits for a motion or a second "!"; the code below is the doubled form,
    // which turns lines into a range for the command line.
    if (PendingOp() != '!') {
        PendingOp() = '!';
        State().m_viOpCountText.clear();
        return Ending::kWait;
    }
    int first = v.m_cursor.line + 1;
    int lastLine = LineCount(&v);
    // The range has to be given in the numbers the user sees: with logical numbering in layout
    // mode both ends are logical lines, otherwise rows.
    if (v.IsLayoutMode() && v.IsLogicalNumbering()) {
        first = v.LayoutToLogicalLine(v.m_cursor.line) + 1;
        lastLine = v.GetDocument()->m_lines.GetLineCount();
    }
    // The numbers count from 1. With the cursor on index 4 in a text of 6 lines, count 3 gives
    // first 5 and last min(7, 6) = 6, so the command line opens with ":5,6!".
    const int last = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(first) + c.count - 1, lastLine));
    char text[64];
    std::snprintf(text, sizeof text, ":%d,%d!", first, last);
    ZukaAppCore().BeginCmdLine(text);
    ZukaAppCore().m_cmdLineEdited = true;
    PendingOp() = ':';
    // The count now stands in the range, so all three counters are cleared; otherwise it could act
    // a second time on the command line.
    ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
    return Ending::kReturn;
}

Ending Shift(Command& c) {
    PendingOp() = c.key;
    // Clears the number typed before the operator, so that a count typed with the motion is read
    // by itself.
    ZukaAppCore().m_viTypedCount = 0;
    return Ending::kWait;
}

// ---- Single-key edits ----

Ending DeleteChar(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    SetRegisterKind(false);
    EmptyRegister();
    v.ClearSelection();
    ViStatusText().clear();
    const CursorRow row = RowOf(v, v.m_cursor.line);
    // On an empty row, or with the cursor on the line end, there is no character to delete.
    if (v.m_cursor.offset >= row.textLength) return Ending::kDone;
    if (c.firstCount == 1) {
        v.DeleteChars(0, 1);
    } else {
        // Over first count characters: stops at a line end with a line break and at the end of the
        // text, and runs on into the next row only where a long line wraps.
        DisplayPos end = v.m_cursor;
        // Each pass takes one character, not one byte. In a row of "ab" and a two-byte character,
        // count 2 from offset 1 moves the end to 2 and then to 4.
        for (DWORD i = 0; i < c.firstCount; ++i) {
            CursorRow r = RowOf(v, end.line);
            if (end.offset >= r.textLength) {
                if (r.EndsLine() || end.line + 1 >= v.m_displayLineCount) break;
                end = DisplayPos{end.line + 1, 0};
                r = RowOf(v, end.line);
                if (r.textLength == 0) break;
            }
            // The limit keeps the end inside the row even if its last byte claims a second one.
            end.offset += std::min<int>(g_sjisCharSize[r.At(end.offset)], r.textLength - end.offset);
        }
        v.DeleteRange(v.m_cursor, end, 0, 1);
    }
    const CursorRow after = RowOf(v, v.m_cursor.line);
    // Deleting the last character leaves the cursor on the line end, where command mode does not
    // rest: "x" on the "c" of "abc" leaves length 2 and offset 2, and the cursor goes back to 1.
    if (after.textLength > 0 && v.m_cursor.offset >= after.textLength) v.MoveLeft(1, true);
    return Ending::kDone;
}

Ending DeleteBack(Command& c) {
    StartRecord(c);
    SetRegisterKind(false);
    EmptyRegister();
    // DeleteBackward takes an int, so a larger count is limited first and cannot arrive as a
    // negative number.
    c.view->DeleteBackward(static_cast<int>(std::min<DWORD>(c.firstCount, 0x7fffffff)), 1, 0);
    ViStatusText().clear();
    return Ending::kDone;
}

Ending DeleteToEnd(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    SetRegisterKind(false);
    EmptyRegister();
    const int n = v.DeleteToLineEnd(1);
    // The cursor now stands behind the remaining text and goes back onto its last character; a
    // line left empty has none, so it stays at offset 0.
    if (v.GetDisplayLineLengthNoEol(v.m_cursor.line) > 0 && v.m_cursor.offset >= v.GetDisplayLineLengthNoEol(v.m_cursor.line))
        v.MoveLeft(1, true);
    ViStatusText() = CountText("%d byte%s deleted.", n);
    return Ending::kDone;
}

Ending ChangeToEnd(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    SetRegisterKind(false);
    EmptyRegister();
    v.OpenUndoGroup();
    // The selecting branch removes nothing itself: it marks the text up to the line end, leaving
    // the line break out, and sets m_bChangeSelected before the insert starts.
    if (SelectsChange()) {
        DisplayPos from = v.m_cursor;
        DisplayPos to = EndOfLines(v, v.m_cursor.line, c.firstCount);
        v.SelectRange(&from, &to, true);
        v.m_bChangeSelected = 1;
    } else {
        v.DeleteToLineEnd(1);
    }
    v.StartViInsert(c.firstCount, true);
    return Ending::kWait;
}

Ending Substitute(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    SetRegisterKind(false);
    EmptyRegister();
    const CursorRow row = RowOf(v, v.m_cursor.line);
    // With no character under the cursor there is nothing to replace, so the command becomes a
    // plain insert and opens no undo group.
    if (row.textLength == 0 || v.m_cursor.offset >= row.textLength) {
        v.StartViInsert(1, true);
        return Ending::kWait;
    }
    v.OpenUndoGroup();
    DisplayPos end = v.m_cursor;
    const int last = LineCount(&v) - 1;
    for (DWORD i = 0; i < c.firstCount; ++i) {
        const CursorRow r = RowOf(v, end.line);
        // Unlike in DeleteChar, crossing to the next row is allowed and uses up one of the count.
        // With lines "ab" and "cd", "3s" on the "b" covers "b", the line break and "c".
        if (end.offset >= r.textLength) {
            if (end.line >= last) break;
            end = DisplayPos{end.line + 1, 0};
            continue;
        }
        end.offset += std::min<int>(g_sjisCharSize[r.At(end.offset)], r.textLength - end.offset);
    }
    if (v.m_cursor < end) {
        if (SelectsChange()) {
            DisplayPos from = v.m_cursor;
            v.SelectRange(&from, &end, true);
            v.m_bChangeSelected = 1;
        } else {
            v.DeleteRange(v.m_cursor, end, 0, 1);
        }
    }
    // The count was spent on the characters to replace, so the typed text is inserted once.
    v.StartViInsert(1, true);
    return Ending::kWait;
}

Ending SubstituteLine(Command& c) {
    StartRecord(c);
    // ChangeLines is shared with "cc", which returns its kDone; here that result is dropped and
    // the command ends as waiting, like the other changes that lead into an insert.
    ChangeLines(c, c.firstCount);
    return Ending::kWait;
}

Ending Insert(Command& c) {
    StartRecord(c);
    // The count is handed on for the inserted text; it does not move the cursor.
    c.view->StartViInsert(c.firstCount, true);
    return Ending::kReturn;
}

Ending Append(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    // A cursor already on the line end, as on an empty line, must not move, or the text would be
    // inserted in the wrong place.
    if (!v.ViCursorAtLineEnd()) {
        // Out of command mode for a moment, so that the cursor may stand on the line end.
        ZukaAppCore().m_state &= ~kViStateCommandMode;
        v.MoveRight(1, 1);
        // The mode bit is set again before the insert starts, so StartViInsert finds the same
        // state as it does from the other insert commands.
        ZukaAppCore().m_state |= kViStateCommandMode;
    }
    v.StartViInsert(c.firstCount, true);
    return Ending::kReturn;
}

Ending AppendEnd(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    // In layout mode a line may wrap, and the text belongs behind its last row, so the end of the
    // logical line is used there.
    if (v.IsLayoutMode())
        v.MoveToLogicalLineEnd(true, true);
    else
        v.MoveToLineEnd(true, false);
    v.StartViInsert(c.firstCount, true);
    return Ending::kReturn;
}

Ending InsertFirst(Command& c) {
    StartRecord(c);
    c.view->MoveToFirstNonBlank(false);
    c.view->StartViInsert(c.firstCount, true);
    return Ending::kReturn;
}

Ending OpenBelow(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    v.MoveToLineEnd(true, false);
    v.OpenUndoGroup();
    // Worked out after the move to the line end. It decides between inserting ahead of the next
    // line and adding to the end of the text, where there is no next line.
    const bool lastRow = v.m_cursor.line >= v.m_displayLineCount - 1;
    std::string indent;
    v.GetCursorAutoIndent(indent, false, false, false, 0, !lastRow);
    if (!lastRow) {
        // The indentation and a line break at the start of the next line.
        const int next = v.NextLogicalLineStart(v.m_cursor.line);
        v.m_cursor = DisplayPos{std::min(next, v.m_displayLineCount - 1), 0};
        v.InsertAtCursor(indent.data(), static_cast<int>(indent.size()), 1, 2);
    } else {
        v.InsertAtCursor(indent.data(), static_cast<int>(indent.size()), 1, 0);
    }
    std::string blanks = indent;
    blanks.erase(std::remove(blanks.begin(), blanks.end(), '\n'), blanks.end());
    blanks.erase(std::remove(blanks.begin(), blanks.end(), '\r'), blanks.end());
    v.RememberAutoIndent(indent);
    // Without the option the opened line is an undo step of its own; with it the group stays open
    // as the insert begins.
    if (!(EditOptions() & kEditOptionOneUndoPerInsert)) v.CloseUndoGroup();
    v.StartViInsert(c.firstCount, true);
    return Ending::kReturn;
}

Ending OpenAbove(Command& c) {
    CZukaView& v = *c.view;
    StartRecord(c);
    v.OpenUndoGroup();
    std::string indent;
    // The indentation is taken while the cursor is still on its own row, before the next line may
    // move it up.
    v.GetCursorAutoIndent(indent, false, false, true, 0, false);
    // Goes to the first row of the logical line, as a line opened above a wrapped row would
    // otherwise split the text.
    if (v.IsLogicalNumbering()) v.m_cursor.line = v.LogicalToLayoutLine(v.LayoutToLogicalLine(v.m_cursor.line));
    v.OpenLineAbove(indent);
    v.RememberAutoIndent(indent);
    if (!(EditOptions() & kEditOptionOneUndoPerInsert)) v.CloseUndoGroup();
    v.StartViInsert(c.firstCount, true);
    return Ending::kReturn;
}

Ending ReplaceInsert(Command& c) {
    StartRecord(c);
    // Pending before the insert starts: a replay, a key string or a register overwrites at once, and
    // the text it covers is no yank (the insert clears the mark again when it ends there).
    PendingOp() = 'R';
    // False starts the insert in overwriting mode; the other insert commands pass true.
    c.view->StartViInsert(c.firstCount, false);
    return Ending::kWait;
}

Ending ReplaceChar(Command& c) {
    CZukaView& v = *c.view;
    const CursorRow row = RowOf(v, v.m_cursor.line);
    if (row.textLength == 0 || v.m_cursor.offset >= row.textLength) {
        // The caller may pass no flag, so the pointer is tested before the failure is noted.
        if (c.failFlag) *c.failFlag = 1;
        ViStatusText() = kReplaceAtEnd;
        return Ending::kFail;
    }
    PendingOp() = 'r';
    // The position is kept because the replacement happens when the next key arrives.
    State().m_viReplaceStart = v.m_cursor;
    ReopenImeFor(v, kViOptionImeForArgument);
    return Ending::kWait;
}

Ending Join(Command& c) {
    StartRecord(c);
    c.view->JoinLines(c.firstCount);
    ViStatusText().clear();
    return Ending::kDone;
}

Ending ToggleCase(Command& c) {
    StartRecord(c);
    c.view->ToggleCase(c.firstCount);
    ViStatusText().clear();
    return Ending::kDone;
}

Ending PutCommand(Command& c, bool after) {
    CZukaView& v = *c.view;
    // Remembered before the put and whatever its result, so it names the register last asked for.
    State().m_lastPutRegister = State().m_curRegisterNumber;
    StartRecord(c);
    const bool ok = after ? v.PutAfter(c.firstCount) : v.PutBefore(c.firstCount);
    // A put that the view refuses is reported as a bad count and fails; the status text is cleared
    // only after a successful one.
    if (!ok) {
        ViStatusText() = kViBadCount;
        return Ending::kFail;
    }
    ViStatusText().clear();
    return Ending::kDone;
}
Ending Put(Command& c) { return PutCommand(c, true); }
Ending PutBefore(Command& c) { return PutCommand(c, false); }

Ending Undo(Command& c) {
    c.view->Undo();
    ViStatusText().clear();
    return Ending::kDone;
}
Ending Redo(Command& c) {
    c.view->Redo();
    ViStatusText().clear();
    return Ending::kDone;
}

Ending SelectLines(Command& c) {
    CZukaView& v = *c.view;
    DisplayPos from{v.m_cursor.line, 0};
    DisplayPos to;
    if (v.IsLogicalNumbering()) {
        // The selection starts at the first row of the logical line, even if the cursor is on one
        // of its later rows.
        from.line = v.LogicalToLayoutLine(v.LayoutToLogicalLine(from.line));
        int row = from.line;
        // Each pass walks to the row that ends the logical line and steps on only if another line
        // is wanted. With a line on rows 0 and 1 and the next on row 2, count 2 goes 0, 1, 2 and
        // ends behind row 2.
        for (DWORD n = 0; n < c.count && row < v.m_displayLineCount; ++n) {
            while (row + 1 < v.m_displayLineCount && !RowOf(v, row).EndsLine()) ++row;
            if (n + 1 < c.count && row + 1 < v.m_displayLineCount) ++row;
        }
        to = AfterLine(&v, row);
    } else {
        to = AfterLine(&v, static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(from.line) + c.count,
                                                                    LineCount(&v) - 1)));
    }
    v.SelectRange(&from, &to, false);
    return Ending::kDone;
}

Ending Ampersand(Command& c) {
    // A copy, so that the command keeps its text even if running it changes the stored one.
    const std::string command = State().m_viLastSubstCmd;
    if (command.empty()) {
        ViStatusText() = kNoSubst;
        return Ending::kDone;
    }
    RunExLine(c.view, command);
    // The command may have closed this view. The pointer is only compared then, and kReturn ends
    // the key without the motion handling that would need the view.
    if (State().m_closedView == c.view) return Ending::kReturn;
    return Ending::kMotionDone;
}

Ending Register(Command&) {
    PendingOp() = '"';
    ZukaAppCore().m_viTypedCount = 0;
    ViStatusText() = kRegPrompt;
    // The prompt has to be drawn now, because the command ends with kReturn and waits for the
    // register's name.
    Show();
    ZukaAppCore().EmptyCmdLineText();
    return Ending::kReturn;
}

Ending ToShortText(Command& c) {
    // The command needs an ordinary selection; a box selection is refused with the same message as
    // none at all.
    if (!c.view->HasSelection() || c.view->m_bBoxSelection) {
        ViStatusText() = kHashNoSel;
        return Ending::kFail;
    }
    PendingOp() = '#';
    ViStatusText() = kHashPrompt;
    Show();
    return Ending::kReturn;
}

// Shared by several keys of the table; the stored key is what tells the next keystroke whose
// argument it is.
Ending WaitForArgument(Command& c) {
    PendingOp() = c.key;
    ZukaAppCore().m_viTypedCount = 0;
    return Ending::kWait;
}

Ending Colon(Command&) {
    ZukaAppCore().m_viTypedCount = 0;
    PendingOp() = ':';
    ZukaAppCore().BeginCmdLine(":");
    ZukaAppCore().m_state |= kViStateCmdLineOpen;
    ZukaAppCore().m_cmdLineEdited = true;
    // The text is set to the colon alone, so nothing left from an earlier command line appears
    // behind it; Search, in contrast, starts from the text that is there.
    ZukaAppCore().m_cmdLineText = ":";
    ZukaAppCore().m_cmdLineCut.clear();
    return Ending::kReturn;
}

Ending Tab(Command& c) {
    CZukaView& v = *c.view;
    const CTypeProp* type = v.m_pTypeProp;
    const CursorRow row = RowOf(v, v.m_cursor.line);
    int offset = v.m_cursor.offset;
    // On a two-byte character the column is measured at its second byte, so that the chosen stop
    // lies beyond the whole character and the cursor does not stay on it.
    if (offset < row.textLength && g_sjisCharSize[row.At(offset)] == 2) ++offset;
    const int column = v.OffsetToColumn(v.m_cursor.line, offset);
    int target = column + 1;
    if (type && type->tabStop == kTabStopExplicit) {
        target = column + 1;
        // Takes the first stop beyond the column and so relies on the stops being in ascending
        // order. With stops 4 and 12, column 4 goes to 12; past the last stop the target is just
        // one column on.
        for (int stop : type->TabPositions())
            if (stop > column) {
                target = stop;
                break;
            }
    } else {
        const int width = type ? type->TabStop() : 8;
        // The next multiple of the width, and never the column itself: with width 8, column 5 goes
        // to 8 and column 8 to 16. The width must not be 0.
        target = (column / width + 1) * width;
    }
    v.InvalidateCursor();
    int at = target;
    v.m_cursor.offset = v.ColumnToOffset(v.m_cursor.line, at);
    v.m_cursorColumn = at;
    v.UpdateDesiredColumn();
    v.UpdateCaret(false);
    v.EnsureCursorVisible(false);
    ViStatusText().clear();
    return Ending::kDone;
}

Ending Outline(Command& c) {
    CViewServices& services = ShellServices();
    // The bar is shown first, so that the selection is set in an outline that is already there.
    if (!services.IsOutlineBarVisible()) services.ShowOutlineBar();
    services.SyncOutlineSelection(c.view, false);
    return Ending::kDone;
}

Ending OutlineToggle(Command&) {
    CViewServices& services = ShellServices();
    if (services.IsOutlineBarVisible())
        services.HideOutlineBar();
    else
        services.ShowOutlineBar();
    ViStatusText().clear();
    return Ending::kDone;
}

// The last entry of the table, for keys that have no command; it fails with a message and changes
// nothing else.
Ending Refuse(Command&) {
    ViStatusText() = "invalid command";
    return Ending::kFail;
}

using HandlerFn = Ending (*)(Command&);

// In the order of vi::Handler.
constexpr HandlerFn kHandlers[kHandlerCount] = {
    CtrlB, CtrlD, CtrlE, CtrlF, Left, Tab, Enter, CtrlU, CtrlY, Escape,
    Right, Filter, Register, ToShortText, Dollar, Percent, Ampersand, MarkLine, SentenceBack,
    SentenceForward, Plus, FindReverse, Minus, Search, Zero, Colon, FindRepeat, Shift,
    WaitForArgument, AppendEnd, BigWordBack, ChangeToEnd, DeleteToEnd, BigWordEnd, FindChar, Goto, Top,
    InsertFirst, Join, Bottom, Middle, SearchNext, OpenAbove, PutBefore, OutlineToggle,
    ReplaceInsert, SubstituteLine, BigWordRight, DeleteBack, [](Command& c) {
        // Unlike "yy", which comes through Operator with count, this single key starts the repeat
        // record itself and yanks firstCount lines.
        StartRecord(c);
        return YankLines(c, c.firstCount);
    },
    WaitForArgument, Section, FirstNonBlank,
    Append, WordBack, Operator, WordEnd, Down, Up, Insert, WaitForArgument, OpenBelow, Put, Outline,
    ReplaceChar, Substitute, Undo, Redo, SelectLines, WordRight, DeleteChar, ParagraphBack,
    Column, ParagraphForward, ToggleCase, SearchPrev, Refuse,
};

}  // namespace

// The one function visible outside; the handlers are reached through the table alone. The index is
// not checked, so HandlerOf has to return a value below kHandlerCount for every key, and the table
// has to keep the order of the enumeration.
Ending vi::Dispatch(Command& cmd) { return kHandlers[HandlerOf(cmd.key)](cmd); }
