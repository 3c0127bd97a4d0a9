// The normal-mode key interpreter: one key per call, tried in a fixed order (mappings, "@", the
// command line, the argument a waiting command expects, counts, the repeat record, the selection, the
// command's handler), and the four ways a key ends.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/ui/input/ime.h"
#include "zuka/shell/app_core.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/input/queued_keys.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/vi/vi.h"
#include "zuka/vi/vi_internal.h"
#include "zuka/vi/vi_messages.h"


using namespace vi;

namespace {

constexpr DWORD kViOptionVerbose = 0x400;


bool IsDigit(unsigned key) { return key >= '0' && key <= '9'; }

// The pending-command display while a command waits.
Ending Wait() {
    ViStatusText() = ZukaAppCore().m_cmdLineText;
    if (ViOptions() & kViOptionVerbose) Show();
    return Ending::kWait;
}

// The register named after "@" runs as typed keys.
void RunAtRegister(CZukaView* view, unsigned key) {
    PendingOp() = 0;
    ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
    if (ZukaAppCore().m_state & kViStateRunningAt) return Fail(view, kAtTwice);
    if (IsLetter(key)) {
        const int index = (key | 0x20) - 'a' + 1;
        State().m_viAtRegisterText = ZukaAppCore().m_settings.yankText[index];
    } else if (key != '@') {
        return Fail(view, kAtWhat);
    }
    const std::string text = State().m_viAtRegisterText;  // the run may change the register
    if (!text.empty()) {
        // The register's keys are painted once, when they are all done.
        const CQueuedKeys queued;
        ZukaAppCore().m_state |= kViStateRunningAt;
        const char* end = text.c_str() + text.size();
        for (State().m_viAtCursor = text.c_str(); State().m_viAtCursor && State().m_viAtCursor < end;) {
            const auto byte = static_cast<unsigned char>(*State().m_viAtCursor++);
            view->ViProcessKey(byte, 1, 0, nullptr);
            if (State().m_closedView == view || State().m_mappingAborted) break;
        }
        State().m_viAtCursor = nullptr;
        ZukaAppCore().m_state &= ~kViStateRunningAt;
        if (State().m_closedView == view) return;
    }
    ViStatusText().clear();
    Show();
    FullReset();
}

}  // namespace

// ---- The endings ---------------------------------------------------------------------------------------

namespace {

void ShowFrameStatus(const std::string& text) {
    CShellServices& shell = ShellServices();
    // Most keys end with the text the bar already shows (a motion's empty one): drawing the bar again
    // for it would cost each key a synchronous paint of the status bar and change nothing.
    if (shell.FrameStatusShows(text)) return;
    shell.SetFrameStatusMessage(text.c_str());
}

}  // namespace

void vi::Show() {
    CViState& st = State();
    if (ZukaAppCore().m_state & kViStateRunningKeys) {
        // Nothing is painted while a key string runs, so only the text its last key leaves is ever
        // seen: the pending-command texts of the keys before ("3", "d") are not drawn one by one.
        st.m_statusHeld = true;
        st.m_heldStatus = ViStatusText();
        if (!ShellServices().GetFrameStatusText(&st.m_heldOver)) st.m_heldOver.clear();
        return;
    }
    ShowFrameStatus(ViStatusText());
}

void vi::ShowHeldStatus() {
    CViState& st = State();
    if (!st.m_statusHeld) return;
    st.m_statusHeld = false;
    // A message written since by another part (an ex command's) is the newer one and stays.
    std::string shown;
    if (ShellServices().GetFrameStatusText(&shown) && shown != st.m_heldOver) return;
    ShowFrameStatus(st.m_heldStatus);
}

void vi::FullReset() {
    MotionKey() = 0;
    PendingOp() = 0;
    State().m_curRegisterNumber = 0;
    ZukaAppCore().m_state &= ~kViStateAppendRegister;
    ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
    ZukaAppCore().m_viTypedDigits = 0;
    ZukaAppCore().ResetYankRegister();
    ZukaAppCore().EmptyCmdLineText();
    ZukaAppCore().m_viKeyMap.pendingKeys.clear();
    State().m_pendingLead = 0;
    State().m_countRefused = false;
}

void vi::Fail(CZukaView* view, const char* message) {
    if (message) ViStatusText() = message;
    ViBeep();
    if (view) view->InvalidateCursorCell();
    Show();
    FullReset();
}

// ---- One key ---------------------------------------------------------------------------------------------

void CZukaView::ViProcessKey(UINT key, UINT repeatCount, UINT noAutoIndent, int* failFlag) {
    DWORD& appState = ZukaAppCore().m_state;
    CViState& st = State();
    // Outside vi command mode (insert mode, or vi off), with no command line open and no key string
    // running, the key is typed text.
    if (!(appState & (kViStateCommandMode | kViStateCmdLineOpen | kViStateRunningKeys))) {
        OnChar(key, repeatCount, 0);
        return;
    }
    // Each key starts with no status text and no selected change; the key is kept for the commands
    // that look back at it.
    ViStatusText().clear();
    m_bChangeSelected = 0;
    st.m_viLastKey = static_cast<BYTE>(key);
    // A key that completes a mapping's left side runs its right side, whose keys come back here one
    // by one.
    if (ViExpandMapping(static_cast<BYTE>(key))) return;
    // After "@" the key names the register to run.
    if (PendingOp() == '@') return RunAtRegister(this, key);
    // While the command line is open the key edits it; Enter runs it.
    if (appState & kViStateCmdLineOpen) {
        // CR ends the line as the Enter key's LF does: a script's keys and the outline pane send it.
        if (key == '\n' || key == '\r')
            RunCommandLine(this);
        else if (key == ':' && PendingOp() == ':' && ZukaAppCore().m_cmdLineText == ":" && HasSelection() &&
                 !m_bBoxSelection && !(appState & kViStateRunningKeys))
            InsertSelectionRange(this);
        else
            ZukaAppCore().CmdLineInsertChar(static_cast<char>(key));
        if (st.m_closedView == this) return;
        UpdateImeWindow();
        ZukaAppCore().m_viKeyMap.pendingKeys.clear();
        return;
    }
    // A double-byte character is no command: only "r" and the find motions take one, as their target.
    const BYTE motion = MotionKey();
    const bool findPending = motion == 'f' || motion == 'F' || motion == 't' || motion == 'T';
    if (key > 0x7F && PendingOp() != 'r' && !findPending) return Fail(this, "illegal character.");
    Command cmd{this, static_cast<BYTE>(key), repeatCount, noAutoIndent, failFlag,
                ZukaAppCore().m_viCount ? ZukaAppCore().m_viCount : 1, ZukaAppCore().m_viFirstCount ? ZukaAppCore().m_viFirstCount : 1};
    // A waiting prefix or command takes this key as its argument: a motion's target, the character of
    // "r", the key after "Z", a register name, a short-text slot, a mark name, the place of "z".
    if (motion != 0) return FinishKey(cmd, MotionArgument(cmd));
    switch (PendingOp()) {
    case 'r': return FinishKey(cmd, ReplaceArgument(cmd));
    case 'Z':
        MotionKey() = PendingOp() = 0;
        ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
        if (key == 'Z') {
            ZukaAppCore().EmptyCmdLineText();
            if (ViOptions() & 0x40)
                ZukaAppCore().OnFileSaveAllExit();
            else
                ShellServices().FrameCloseAllWindows(FALSE);
        }
        return;
    case '"':
        if (ZukaAppCore().SelectYankRegister(static_cast<BYTE>(key))) {
            char text[64];
            std::snprintf(text, sizeof text, "yank buffer: '%c'", IsDigit(key) ? key : (key | 0x20));
            ViStatusText() = text;
            Show();
            MotionKey() = PendingOp() = 0;
            // A count typed before the register is the command's ("2\"ayy" yanks two lines).
            ZukaAppCore().m_viTypedCount = 0;
            ZukaAppCore().m_viTypedDigits = 0;
            return;
        }
        return Fail(this, nullptr);
    case '#': return FinishKey(cmd, ShortTextArgument(cmd));
    case 'm':
        if (!IsLetter(key)) return Fail(this, nullptr);
        SetMark((key | 0x20) - 'a' + 1);
        {
            char text[32];
            std::snprintf(text, sizeof text, "marked as '%c'.", key | 0x20);
            ViStatusText() = text;
        }
        if (m_pTypeProp && (m_pTypeProp->option & kTypeOptMarkColumn)) InvalidateLeftMargin();
        return FinishKey(cmd, Ending::kDone);
    case 'z': return FinishKey(cmd, ScrollArgument(cmd));
    default: break;
    }
    // The second key of ">>" or "<<" shifts whole lines.
    const BYTE op = PendingOp();
    if ((op == '<' || op == '>') && key == op) return FinishKey(cmd, ShiftLineForm(cmd));
    // An operator waiting for its motion refuses any key that is not one (its own key, as in "dd", aside).
    if (IsOperator(op) && key != op && !(ViKeyClass(key) & kViClassMotion)) {
        ViStatusText().clear();
        return Fail(this, nullptr);
    }
    // The key joins the pending-command display.
    ZukaAppCore().m_cmdLineText.push_back(static_cast<char>(key));
    // Counts, in 64 bits: a number past the largest count is refused, never wrapped.
    if ((key >= '1' && key <= '9') || (key == '0' && ZukaAppCore().m_viTypedCount != 0)) {
        const std::int64_t typed = static_cast<std::int64_t>(ZukaAppCore().m_viTypedCount) * 10 + (key - '0');
        const std::int64_t product = IsOperator(op) && ZukaAppCore().m_viFirstCount
                                         ? typed * static_cast<std::int64_t>(ZukaAppCore().m_viFirstCount)
                                         : typed;
        if (typed > kViMaxCount || product > kViMaxCount || st.m_countRefused) {
            // The command is refused when it would run; until then its keys are taken and dropped.
            st.m_countRefused = true;
            Wait();
            return;
        }
        ZukaAppCore().m_viTypedCount = static_cast<unsigned>(typed);
        ++ZukaAppCore().m_viTypedDigits;
        if (op == 'c' || op == 'd' || op == 'y') st.m_viOpCountText.push_back(static_cast<char>(key));
        if (!IsOperator(op)) {
            ZukaAppCore().m_viCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viTypedCount;
        } else {
            ZukaAppCore().m_viCount = static_cast<unsigned>(product);
            if (!st.m_replaying && RecordsChange(op)) ZukaAppCore().AppendRepeatKey(static_cast<BYTE>(key));
        }
        Wait();
        return;
    }
    // "z" waits for its place key, for the line the cursor is on now.
    if (key == 'z' && !IsOperator(op)) {
        ZukaAppCore().m_viTypedCount = 0;
        st.m_zLine = m_cursor.line;
        PendingOp() = 'z';
        Wait();
        return;
    }
    // The counts of this command; a count that did not fit refuses it whole, and an operator
    // waits for the rest of the command first.
    if (st.m_countRefused && !(IsOperator(key) && !IsOperator(op) && key != '.')) {
        st.m_countRefused = false;
        return Fail(this, kViBadCount);
    }
    cmd.count = ZukaAppCore().m_viCount ? ZukaAppCore().m_viCount : 1;
    cmd.firstCount = ZukaAppCore().m_viFirstCount ? ZukaAppCore().m_viFirstCount : 1;
    st.m_viCmdCount = cmd.count;
    st.m_viCmdFirstCount = cmd.firstCount;
    // "." runs the last change again from its record.
    if (key == '.') {
        if (ViRepeatLastChange()) {
            if (st.m_closedView != this) FullReset();
        } else {
            Fail(this, nullptr);
        }
        return;
    }
    // The repeat record: an operator's keys join the record its first key started; a change command
    // starts a new one, and its handler, seeing m_recordStarted, does not start it twice.
    st.m_recordStarted = false;
    if (!st.m_replaying) {
        if (IsOperator(op)) {
            if (RecordsChange(op)) ZukaAppCore().AppendRepeatKey(static_cast<BYTE>(key));
        } else if (ViKeyClass(key) & kViClassChange) {
            ZukaAppCore().BeginRepeatRecord(static_cast<BYTE>(key));
            st.m_viLastChangeCount = static_cast<int>(ZukaAppCore().m_viFirstCount);
            st.m_recordStarted = true;
        }
    }
    // A key that edits is refused on a view that cannot be edited, before any handler runs.
    if (key < 0x80 && (ViKeyClass(key) & kViClassEdits) && !CanEdit()) return Fail(this, kNoEdit);
    // With a stream selection the commands that act on it take the key; a box selection goes with any
    // other key unless the option keeps it. ":" and "#" leave either alone: they read the selection.
    if (HasSelection() && !m_bBoxSelection && key != ':' && key != '#') {
        if (SelectionCommand(cmd)) return;
    } else if (HasSelection() && key != ':' && key != '#' && !(ViOptions() & kViOptionKeepSelection)) {
        ClearSelection();
    }
    // Where an operator's range starts, for the motion that ends it.
    st.m_viOpStart = m_cursor;
    // The command's own handler.
    FinishKey(cmd, Dispatch(cmd));
}

void vi::FinishKey(Command& cmd, Ending ending) {
    CZukaView* view = cmd.view;
    switch (ending) {
    case Ending::kReturn: return;
    case Ending::kWait: Wait(); return;
    case Ending::kDone:
        Show();
        FullReset();
        return;
    case Ending::kMotionDone:
        if (MotionKey() == 0) MotionKey() = cmd.key;
        view->ApplyViOperator(false);
        return;
    case Ending::kFail: Fail(view, nullptr); return;
    }
}

// ---- The command line ------------------------------------------------------------------------------------

void vi::InsertSelectionRange(CZukaView* view) {
    CZukaView& v = *view;
    int first = v.m_selStartLine, last = v.m_selEndLine, lastOffset = v.m_selEndOffset;
    if (first > last) std::swap(first, last);
    if (v.m_selStartLine > v.m_selEndLine) lastOffset = v.m_selStartOffset;
    if (last > first && lastOffset == 0) --last;
    if (v.IsLogicalNumbering()) {
        first = v.LayoutToLogicalLine(first);
        last = v.LayoutToLogicalLine(last);
    }
    char text[48];
    if (first == last)
        std::snprintf(text, sizeof text, "%d", first + 1);
    else
        std::snprintf(text, sizeof text, "%d,%d", first + 1, last + 1);
    ZukaAppCore().CmdLineInsertText(text);
}

void vi::RunCommandLine(CZukaView* view) {
    CZukaView& v = *view;
    CViState& st = State();
    v.SetFocus();
    ZukaAppCore().m_state &= ~kViStateCmdLineOpen;
    const std::string line = ZukaAppCore().m_cmdLineText;
    ZukaAppCore().EmptyCmdLineText();
    ZukaAppCore().ShowCmdLine("");
    if (PendingOp() == ':') {
        MotionKey() = PendingOp() = 0;
        if (v.m_hIMC && ImmGetOpenStatus(v.m_hIMC)) ImmSetOpenStatus(v.m_hIMC, FALSE);
        const std::string command = line.empty() ? std::string() : line.substr(1);
        if (st.m_recordHistory) {
            ZukaAppCore().m_settings.exCommandHistory.Add(command);
            ZukaAppCore().m_settings.SaveExCommandHistory();
            ZukaAppCore().m_historyIndex = -1;
        }
        RunExLine(view, command);
        return;
    }
    RecordAndCloseIme(view);
    const std::size_t prompt = line.find_first_of("/?");
    const bool backward = prompt != std::string::npos && line[prompt] == '?';
    v.SetMark(0);
    ZukaAppCore().m_state &= ~kViStatePlainSearch;
    st.m_lastSearchBackward = backward ? 1 : 0;
    const int savedOffset = v.m_cursor.offset;
    if (!backward) {
        const CursorRow row = RowOf(v, v.m_cursor.line);
        if (row.textLength > 0 && v.m_cursor.offset < row.textLength &&
            v.m_cursor.offset + g_sjisCharSize[row.At(v.m_cursor.offset)] >= row.textLength)
            v.m_cursor.offset = row.textLength;
    }
    const std::string typed = prompt == std::string::npos ? std::string() : line.substr(prompt + 1);
    if (!typed.empty()) st.m_lastSearchPattern = typed;
    const std::string pattern = st.m_lastSearchPattern;
    const BYTE findLoop = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->findLoop : 0;
    const DWORD mode = 0x50u | (1u << std::min<BYTE>(findLoop, 3));
    const int result = pattern.empty() ? 0
                                       : ShellServices().SearchViewText(&v, pattern.c_str(), backward, 1, mode, nullptr,
                                                                        nullptr, nullptr);
    if (result == 2) {
        if (IsOperator(PendingOp())) {
            // The record holds the pattern once and the Enter that ran it, so "." searches again.
            if (!st.m_replaying && RecordsChange(PendingOp())) ZukaAppCore().AppendRepeatText(typed + "\n");
            st.m_lastSubstPattern = pattern;
            v.ApplyViOperator(false);
        } else {
            if (v.m_cursor.offset != 0 && v.m_cursor.offset == v.GetDisplayLineLengthNoEol(v.m_cursor.line)) v.MoveLeft(1, true);
            ZukaAppCore().m_viTypedCount = ZukaAppCore().m_viFirstCount = ZukaAppCore().m_viCount = 0;
            st.m_lastSubstPattern = pattern;
        }
    } else {
        if (result != -1) {
            ViBeep();
            ZukaAppCore().ShowCmdLine(kNotFound);
        }
        v.m_cursor.offset = savedOffset;
        // The record holds the operator and the prompt only: no change ran, none is repeated.
        ZukaAppCore().DropRecordOfPendingSearch();
    }
    if (st.m_recordHistory && !pattern.empty()) ZukaAppCore().m_settings.findHistory.Add(pattern);
    v.InvalidateCursor();
    MotionKey() = PendingOp() = 0;
    ZukaAppCore().m_state &= ~kViStateCmdLineOpen;
    if (result != 2 || !IsOperator(PendingOp())) {
        ZukaAppCore().m_viKeyMap.pendingKeys.clear();
    }
}

void vi::RunExLine(CZukaView* view, const std::string& command) {
    int result = 0;
    ViewServices().ExecuteExCommand(view, command, result);
    if (!ViewAlive(view)) State().m_closedView = view;
}
