// The keys that complete a waiting command: the target of a motion prefix, the character of "r", the
// slot of "#", the line form of "<" and ">" and the place of "z"; and the commands that act on a stream
// selection. The key interpreter (normal.cpp) hands each key here while such a command waits.
#include <algorithm>
#include <cstdio>
#include <string>

#include "zuka/settings/type_prop.h"
#include "zuka/settings/option_bits.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/vi/vi_messages.h"

using namespace vi;

namespace {

// A lead byte of a double-byte target is held back until its trail byte arrives; the target when it
// is complete, else empty.
std::string TakeTarget(unsigned key) {
    CViState& st = State();
    // The second call for a double-byte target: the held lead is joined with this key and cleared,
    // so the next target starts afresh. For example, 0x82 returns empty, and 0xA0 after it returns
    // the two bytes together.
    if (st.m_pendingLead) {
        std::string target{static_cast<char>(st.m_pendingLead), static_cast<char>(key)};
        st.m_pendingLead = 0;
        return target;
    }
    // The bound keeps the table index within a byte. An empty result tells the caller to leave the
    // command waiting, not that it failed.
    if (key < 0x100 && g_sjisCharSize[key] == 2) {
        st.m_pendingLead = static_cast<BYTE>(key);
        return {};
    }
    return std::string(1, static_cast<char>(key));
}

Ending MarkMotion(Command& cmd, BYTE prefix) {
    CZukaView& v = *cmd.view;
    int index;
    // The prefix typed twice names mark 0, the place before the last jump. Letters give 1 to 26 in
    // either case: 'C' is 0x43, with 0x20 set it is 0x63, and less 'a' plus 1 that is 3.
    if (cmd.key == prefix)
        index = 0;
    else if (IsLetter(cmd.key))
        index = (cmd.key | 0x20) - 'a' + 1;
    else
        return Ending::kFail;
    CZukaDoc* doc = v.GetDocument();
    if (!doc) return Ending::kFail;
    // Taken as a copy before SetMark(0) below overwrites mark 0. Without the copy, a doubled
    // prefix would jump to where the cursor already stands instead of going back.
    const TextPos mark = doc->m_lines.GetMark(index);
    if (mark.line < 0) {
        char text[96];
        // Adding 0x60 turns the index back into its lower-case letter, 3 into 'c'; index 0 shows
        // as a backquote.
        std::snprintf(text, sizeof text, kMarkUnset, index + 0x60);
        ViStatusText() = text;
        return Ending::kFail;
    }
    // A mark can name a line the document no longer has; the whole command is then dropped without
    // a message.
    if (mark.line >= doc->m_lines.GetLineCount()) {
        FullReset();
        return Ending::kReturn;
    }
    // Set only once the target is known to exist, so a failed jump keeps the earlier return place.
    v.SetMark(0);
    v.InvalidateCursor();
    const DisplayPos target = v.LogicalToDisplay(mark);
    // The quote goes to the first non-blank of the marked line, the backquote to the marked byte.
    // In layout mode the line has to be converted to a display row first.
    if (prefix == '\'') {
        v.m_cursor.line = v.IsLayoutMode() ? v.LogicalToLayoutLine(mark.line) : mark.line;
        v.m_cursor.offset = 0;
        v.MoveToFirstNonBlank(false);
    } else {
        v.m_cursor = target;
        // The marked offset may lie past the text of its row, so it is held at the row's length
        // without the line end.
        v.m_cursor.offset = std::min(v.m_cursor.offset, v.GetDisplayLineLengthNoEol(v.m_cursor.line));
    }
    // The mark's letter joins the repeat record only after the jump has succeeded, and not during
    // a replay, which would append to the very keys being replayed. PendingOp is asked before
    // ApplyViOperator acts on it.
    if (RecordsChange(PendingOp()) && !State().m_replaying) ZukaAppCore().AppendRepeatKey(cmd.key);
    v.ApplyViOperator(true);
    return Ending::kReturn;
}

Ending FindMotion(Command& cmd, BYTE prefix) {
    CZukaView& v = *cmd.view;
    CViState& st = State();
    const std::string target = TakeTarget(cmd.key);
    // Only the lead byte has arrived; nothing is recorded or moved until the trail byte completes
    // the target.
    if (target.empty()) return Ending::kReturn;
    if (RecordsChange(PendingOp()) && !st.m_replaying) {
        ZukaAppCore().AppendRepeatText(target);
        st.m_viLastChangeCount = static_cast<int>(ZukaAppCore().m_viCount);
    }
    v.InvalidateCursor();
    // Prefix, target and count are stored before the search, so they describe the last find even
    // when it finds nothing.
    st.m_viLastFindCmd = prefix;
    st.m_viLastFindTarget = target;
    st.m_viLastFindCount = static_cast<int>(cmd.count);
    RecordAndCloseIme(&v);
    if (!v.ViFindChar(target.c_str(), prefix, cmd.count)) return Ending::kFail;
    v.ApplyViOperator(true);
    return Ending::kReturn;
}

}  // namespace

// ---- The target of a motion prefix: "[", "]", "'", "`", "f", "F", "t", "T" --------------------------------

Ending vi::MotionArgument(Command& cmd) {
    CZukaView& v = *cmd.view;
    const BYTE prefix = MotionKey();
    switch (prefix) {
    case '[':
    case ']': {
        v.SetMark(0);
        // Only the doubled forms "[[" and "]]" are motions.
        if (cmd.key != prefix) return Ending::kFail;
        const int before = v.m_cursor.line;
        if (!(prefix == '[' ? v.ViSectionBackward() : v.ViSectionForward())) return Ending::kFail;
        char text[48];
        std::snprintf(text, sizeof text, "%d lines jumped.", std::abs(v.m_cursor.line - before));
        ViStatusText() = text;
        // Written again just before the operator runs, so that ApplyViOperator sees this prefix
        // whatever the section move left there.
        MotionKey() = prefix;
        v.ApplyViOperator(true);
        return Ending::kReturn;
    }
    case '\'':
    case '`': return MarkMotion(cmd, prefix);
    case 'f':
    case 'F':
    case 't':
    case 'T': return FindMotion(cmd, prefix);
    default: return Ending::kFail;
    }
}

// ---- The character of "r" ---------------------------------------------------------------------------------

Ending vi::ReplaceArgument(Command& cmd) {
    CZukaView& v = *cmd.view;
    CViState& st = State();
    // The cursor must still be where "r" was typed. This is checked for each byte of a double-byte
    // character, since the cursor could move between the two.
    if (v.m_cursor != st.m_viReplaceStart) return Ending::kFail;
    const std::string ch = TakeTarget(cmd.key);
    if (ch.empty()) return Ending::kReturn;
    const CursorRow row = RowOf(v, v.m_cursor.line);
    // On an empty row, or behind its last character, there is nothing to replace.
    if (v.m_cursor.offset >= row.textLength) return Ending::kFail;
    // The range over count characters; the line is measured before any replacement is built, so a
    // count larger than the line never builds a text.
    int end = v.m_cursor.offset;
    // Steps by characters, not bytes. With "abcd" and the cursor at offset 1, a count of 3 moves
    // end to 2, 3 and 4 and succeeds; from offset 2 the third step finds end at 4 and fails with
    // the text unchanged.
    for (DWORD i = 0; i < cmd.count; ++i) {
        if (end >= row.textLength) return Ending::kFail;
        // The minimum keeps a lead byte standing last in the row from carrying end past the text.
        end += std::min<int>(g_sjisCharSize[row.At(end)], row.textLength - end);
    }
    // Reached only when the replacement fits, so a failed "r" leaves the previous change
    // repeatable.
    if (!st.m_replaying) {
        ZukaAppCore().m_vi.m_viChangeKeys = "r" + ch;
        st.m_viLastChangeCount = static_cast<int>(ZukaAppCore().m_viFirstCount);
    }
    const CTypeProp* type = v.m_pTypeProp;
    std::string text;
    // Enter puts one line break in place of all the counted characters; the count is not applied
    // to the break.
    const bool enter = ch == "\n";
    if (enter) {
        std::string indent;
        // The indent of the new line is chosen in order: none when the command forbids it, the
        // matching brace's when a '}' follows the replaced range and so will start the new line,
        // otherwise the automatic indent.
        if (cmd.noAutoIndent) {
            text = "\n";
        } else if (type && (type->editOption & kTypeEditBraceIndent) && row.At(end) == '}' &&
                   v.GetBraceIndent(indent)) {
            text = "\n" + indent;
        } else {
            v.GetCursorAutoIndent(text, GetKeyState(VK_CONTROL) < 0, false, false, 0, false);
            // An empty text here would delete the characters without splitting the line.
            if (text.empty()) text = "\n";
        }
    } else if (ch == "\t" && type && (type->option & kTypeOptSoftTabs)) {
        const int tab = type->TabStop();
        const int column = v.OffsetToColumn(v.m_cursor.line, v.m_cursor.offset);
        // The first tab fills up to the next stop and each further one adds a full width. At
        // column 5 with a width of 4 and a count of 2, that is 4 - 1 + 4 = 7 blanks, ending at
        // column 12.
        text.assign(static_cast<std::size_t>(tab - column % tab + (static_cast<int>(cmd.count) - 1) * tab), ' ');
    } else {
        text = ch;
        RepeatString(&text, cmd.count);
    }
    const DisplayPos from = v.m_cursor;
    const DisplayPos to{v.m_cursor.line, end};
    v.ReplaceKeepingRules(text.data(), static_cast<int>(text.size()), from, to, 1, 0, 0);
    if (enter) {
        v.MoveToFirstNonBlank(false);
    } else {
        // On the last replaced character.
        v.MoveLeft(1, true);
    }
    RecordAndCloseIme(&v);
    return Ending::kDone;
}

// ---- The slot of "#", which stores the selection as a short text ------------------------------------------

Ending vi::ShortTextArgument(Command& cmd) {
    CZukaView& v = *cmd.view;
    std::string text;
    // GetSelectedText counts the line breaks it copied: a selection inside one line gives 0 with its
    // text, so only the text tells whether there is something to store.
    if (cmd.key < '0' || cmd.key > '9' || !v.HasSelection() || !v.m_pTypeProp) return Ending::kFail;
    v.GetSelectedText(text);
    if (text.empty()) return Ending::kFail;
    // Slots follow the order of the digit keys: '1' to '9' are 0 to 8, and '0' comes last as 9.
    const int index = cmd.key == '0' ? 9 : cmd.key - '1';
    v.m_pTypeProp->shortText[static_cast<std::size_t>(index)] = text;
    char message[48];
    std::snprintf(message, sizeof message, "yanked to '%c' buffer.", cmd.key);
    ViStatusText() = message;
    Show();
    // The command ends here, so the motion key, the operator and all three counts are cleared;
    // otherwise they would apply to the next key typed.
    MotionKey() = PendingOp() = 0;
    ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
    v.m_pTypeProp->SaveToRegistry();
    return Ending::kReturn;
}

// ---- ">>" and "<<": whole lines shifted -------------------------------------------------------------------

Ending vi::ShiftLineForm(Command& cmd) {
    CZukaView& v = *cmd.view;
    if (!State().m_replaying) {
        // Operator and argument are the same key, so the record is that key twice, ">>" or "<<".
        ZukaAppCore().BeginRepeatRecord(cmd.key);
        ZukaAppCore().AppendRepeatKey(cmd.key);
        State().m_viLastChangeCount = static_cast<int>(ZukaAppCore().m_viFirstCount);
    }
    if (!v.CanEdit()) {
        ViStatusText() = kNoEdit;
        return Ending::kFail;
    }
    v.ClearSelection();
    const int cursorLine = v.m_cursor.line;
    int first, last;
    if (!v.IsLayoutMode()) {
        first = cursorLine;
        last = std::min<std::int64_t>(static_cast<std::int64_t>(cursorLine) + cmd.count - 1, LineCount(&v) - 1);
    } else {
        first = v.LayoutToLogicalLine(cursorLine);
        const int logicalLast = v.GetDocument() ? v.GetDocument()->m_lines.GetLineCount() - 1 : first;
        // With logical numbering the count means logical lines. Otherwise it means display rows,
        // and the row it reaches is converted: a count of 3 at the top of a line wrapped over
        // three rows shifts that one line.
        if (v.IsLogicalNumbering()) {
            last = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(first) + cmd.count - 1, logicalLast));
        } else {
            const std::int64_t row = static_cast<std::int64_t>(cursorLine) + cmd.count - 1;
            last = row >= v.m_displayLineCount ? logicalLast : v.LayoutToLogicalLine(static_cast<int>(row));
        }
    }
    const int shifted = v.ShiftLines(cmd.key == '<', first, last, cursorLine, false);
    // A shift can change how lines wrap and leave fewer display rows than before, so the old row
    // is held within the new count.
    v.m_cursor.line = std::min(cursorLine, LineCount(&v) - 1);
    v.MoveToFirstNonBlank(false);
    char text[64];
    std::snprintf(text, sizeof text, "%d line%s shifted.", shifted, shifted >= 2 ? "s" : "");
    ViStatusText() = text;
    return Ending::kDone;
}

// ---- The place of "z": the cursor's line to the top, middle or bottom -------------------------------------

Ending vi::ScrollArgument(Command& cmd) {
    CZukaView& v = *cmd.view;
    const int line = State().m_zLine;
    int top;
    switch (cmd.key) {
    case '\n': top = line; break;
    case '-': top = line - v.m_linesPerPage + 1; break;
    case '.': top = line - v.m_linesPerPage / 2 + 1; break;
    default: return Ending::kFail;
    }
    top = std::max(top, 0);
    // The cursor keeps its column when it is already on the line.
    if (v.m_cursor.line != line) {
        v.m_cursor.line = line;
        v.MoveToFirstNonBlank(true);
    }
    v.SetTopLine(top);
    return Ending::kDone;
}

// ---- The commands that act on a stream selection ----------------------------------------------------------

bool vi::SelectionCommand(Command& cmd) {
    CZukaView& v = *cmd.view;
    const BYTE key = cmd.key;
    DisplayPos a{v.m_selStartLine, v.m_selStartOffset}, b{v.m_selEndLine, v.m_selEndOffset};
    // A selection made backwards has its start after its end; everything below relies on a being
    // the earlier place.
    if (b < a) std::swap(a, b);
    // The selected lines whole: from the start of the first to the start of the line after the last.
    const DisplayPos linesStart{a.line, 0};
    const DisplayPos linesEnd = AfterLine(&v, b.line);
    switch (key) {
    case '/':
    case '?':
        // A selection within one line becomes the search text; one over several lines leaves the
        // stored text as it was. False lets the key go on as an ordinary command.
        if (a.line == b.line) v.GetSelectedText(State().m_selectionSearch);
        return false;
    case 'd':
    case 'x':
    case 'c':
    case 's':
        v.DeleteSelection(0, 0);
        // False marks the register as holding a run of characters, true whole lines.
        SetRegisterKind(false);
        if (key == 'c' || key == 's') v.StartViInsert(cmd.firstCount, true);
        // Left out for 'c' and 's', where an insertion has just been started and must not be
        // reset.
        if (key == 'd' || key == 'x') FullReset();
        return true;
    case 'D':
    case 'X':
        SetRegisterKind(true);
        v.DeleteRange(linesStart, linesEnd, 0, 1);
        FullReset();
        return true;
    case 'C':
    case 'S':
        SetRegisterKind(true);
        // Stops before the last line's line end, unlike 'D', so that a line remains to type into.
        v.DeleteRange(linesStart, DisplayPos{b.line, v.GetDisplayLineLengthNoEol(b.line)}, 0, 1);
        v.StartViInsert(cmd.firstCount, true);
        return true;
    case 'y': {
        std::string text;
        v.GetSelectedText(text);
        CurrentRegister() = text;
        SetRegisterKind(false);
        ZukaAppCore().EmptyCmdLineText();
        char message[48];
        std::snprintf(message, sizeof message, "%d bytes yanked.", static_cast<int>(text.size()));
        ViStatusText() = message;
        Show();
        FullReset();
        return true;
    }
    case 'Y': {
        std::string text;
        v.GetRangeText(linesStart, linesEnd, text, 0);
        CurrentRegister() = text;
        SetRegisterKind(true);
        FullReset();
        return true;
    }
    default:
        // Keys that do not act on the selection drop it unless this option bit is set, and are
        // then handled as usual.
        if (!(ViOptions() & 0x10000)) v.ClearSelection();
        return false;
    }
}
