// The commands the editing keys are bound to: Backspace and Delete with their word and line forms,
// Insert, the Return forms and the start of the incremental search. Each decides first whether the key
// belongs to the incremental search, the status-bar command line, a script's or a session's input in
// the Output window, or vi, and only then edits the text.
#include <algorithm>
#include <string>

#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::Options;
using view_internal::EditOptions;
using view_internal::ViOptions;
using view_internal::kSearchPrompt;

constexpr DWORD kViOptionBackspaceBeeps = 0x10;      // Backspace at a vi insert's start beeps
constexpr DWORD kViOptionBeepUnlessBlank = 0x20;     // ... unless a blank stands before the cursor

// The number of bytes of the last character of a Shift-JIS text.
std::size_t LastCharSize(const std::string& text) {
    if (text.empty()) return 0;
    const int last = static_cast<int>(text.size()) - 1;
    // A trail byte at the end belongs to the lead byte before it, so "a" plus one double-byte
    // character gives 2. A text of one byte counts as 1 without being classified, since no lead
    // byte can stand before it.
    return last > 0 && GetByteKind(text.data(), last) == kByteTrail ? 2 : 1;
}

}  // namespace

// A count of 0 stands for the pending repeat count. The branches run from the most specific owner
// of the key to the plain text, and each returns, so their order decides who gets the key; only
// the vi command branch and the final deletion use the count.
void CZukaView::OnBackspace(unsigned count) {
    CViewServices& shell = ViewServices();
    DWORD& state = ZukaApp().state;
    if (state & kAppStateIncrementalSearch) {
        IncrementalSearchBackspace();
        return;
    }
    // While a script runs, the key ends here even if no typed input is left, so output already
    // printed is never deleted.
    if (IsOutputView() && shell.GetRunningScriptCount() != 0) {
        // The echo of the typed input goes with it, although the Output window takes no edits.
        if (GetPendingInputLength() > 0 && RemoveLastPendingChar()) {
            MoveToTextEnd();
            DeleteBackward(1, 0, 1);
        }
        return;
    }
    // Fetched only after the two branches above, which leave the repeat count untouched.
    if (count == 0) count = shell.TakeRepeatCount();
    if (state & kAppStateCmdLine) {
        // Copied before the backspace below, because closing the line still depends on how it
        // began.
        const std::string keys = shell.GetPendingKeyString();
        std::size_t promptLength = 0;
        if (!keys.empty() && keys[0] != ':') {
            // Characters may stand before the search prompt: "3/ab" gives a prompt length of 1.
            // Once backspacing leaves "3", its size 1 is no longer above 1 and the line closes; a
            // line starting with "/" or ":" has length 0 and closes when empty.
            const std::size_t at = keys.find_first_of("/?");
            promptLength = at == std::string::npos ? 0 : at;
        }
        shell.CmdLineBackspace();
        if (shell.GetPendingKeyString().size() <= promptLength) {
            // The prompt itself went: the command line closes, and the input method comes back as it was.
            const bool imeOpen = m_hIMC && ImmGetOpenStatus(m_hIMC);
            // For a search line the present input method state decides whether it is reopened; a
            // ':' line keeps the flag set earlier.
            if (keys.empty() || keys[0] != ':') {
                if (imeOpen)
                    state |= kAppStateReopenIme;
                else
                    state &= ~kAppStateReopenIme;
            }
            // A pending restore uses up both flags, so it happens once. Without one, an input
            // method that is still open is closed; imeOpen already implies a non-null m_hIMC
            // there.
            if (state & kAppStateRestoreIme) {
                if ((state & kAppStateReopenIme) && m_hIMC) ImmSetOpenStatus(m_hIMC, TRUE);
                state &= ~(kAppStateRestoreIme | kAppStateReopenIme);
            } else if (imeOpen) {
                ImmSetOpenStatus(m_hIMC, FALSE);
            }
            shell.ClearCmdLine();
            state &= ~kAppStateCmdLine;
            shell.SetStatusText("");
            ClearSelection();
        }
        UpdateImeWindow();
        return;
    }
    if (IsOutputView() && shell.IsTelnetConnected()) {
        shell.SendToTelnet("\x08");
        return;
    }
    // A selection goes as a whole, whatever the count, and is tested before the vi command state,
    // so it takes precedence there too. Without edit rights the key is still consumed.
    if (HasSelection()) {
        if (CanEdit()) DeleteSelection(1, 0);
        return;
    }
    if (state & kAppStateViCommand) {
        shell.ViProcessKey(this, 8, count, false, false);
        return;
    }
    std::string* viInsert = shell.GetViInsertText();
    CZukaDoc* doc = GetDocument();
    // The vi insert text may be null, hence the test here and again below. If any condition of
    // this block fails, control falls through to the ordinary handling.
    if ((state & kAppStateOverwrite) && viInsert && !viInsert->empty() && m_cursor.offset != 0 && doc) {
        // A vi replace takes back its last overwritten character: the record of the overwrite is undone.
        int length;
        const char* row = GetDisplayLineTextLen(m_cursor.line, length);
        // Limits the position to the row's text, so a cursor beyond its end cannot make the
        // lookups below read past it.
        const int end = std::min(m_cursor.offset, length);
        int at = end - 1;
        if (row && at > 0 && GetByteKind(row, at) == kByteTrail) --at;
        const std::size_t last = LastCharSize(*viInsert);
        // The character before the cursor must be the last one typed. With "ab" typed and the
        // cursor at offset 2 of "abX", end is 2, at is 1 and last is 1, and 'b' matches; after a
        // cursor move to other text the comparison normally fails and nothing is undone.
        if (row && at >= 0 && static_cast<std::size_t>(end - at) == last &&
            viInsert->compare(viInsert->size() - last, last, row + at, last) == 0) {
            if (doc->m_undo.IsLastOverwrite()) {
                // Shortened together with the undo, so that the next Backspace compares against
                // the character typed before this one.
                viInsert->resize(viInsert->size() - last);
                TextPos caret, from, to;
                std::uint32_t full = 0, self = 0;
                const bool modified = doc->m_undo.UndoLastAndDrop(&doc->m_lines, &caret, &from, &to, &full, &self);
                // The undo changed the lines, so the layout and the line counts are renewed before
                // the caret, a logical position, is converted to a display position; the column is
                // then derived from that.
                if (IsLayoutMode() && GetLayout()) {
                    RecalcLayout();
                    m_displayLineCount = std::max(GetLayout()->GetCount(), 1);
                } else {
                    m_displayLineCount = doc->m_lines.GetLineCount();
                }
                m_logicalLineCount = doc->m_lines.GetLineCount();
                m_cursor = LogicalToDisplay(caret);
                m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
                UpdateDesiredColumn();
                ::InvalidateRect(m_hWnd, nullptr, FALSE);
                UpdateCaret(false);
                SetModified(modified);
                return;
            }
        }
    }
    if (viInsert && viInsert->empty() && (ViOptions() & kViOptionBackspaceBeeps)) {
        // At offset 0 the value is 0, which is no blank, so the key beeps there even with the
        // exception bit set. After a blank or tab with both bits set, it goes on to the deletion.
        const unsigned char before = m_cursor.offset > 0 ? GetCharAt(m_cursor.line, m_cursor.offset - 1) : 0;
        if (!((ViOptions() & kViOptionBeepUnlessBlank) && (before == ' ' || before == '\t'))) {
            shell.ViBeep();
            return;
        }
    }
    // With this option overwriting never removes text backwards: the cursor steps one character
    // left, whatever the count.
    if ((state & kAppStateOverwrite) && (EditOptions() & kEditOptionOverwriteOnlyMoves)) {
        MoveLeft(1);
        return;
    }
    DeleteBackward(static_cast<int>(count), 0, 0);
}

// Passing 0 makes OnBackspace fetch the repeat count itself.
void CZukaView::OnBackspaceKey() { OnBackspace(0); }

void CZukaView::OnDeleteKey() {
    CViewServices& shell = ViewServices();
    const std::string keys = shell.GetPendingKeyString();
    if (!keys.empty() && (keys[0] == '/' || keys[0] == '?' || keys[0] == ':')) {
        shell.CmdLineDelete();
        return;
    }
    // Must precede the CanEdit test, which would drop the key in the Output window before the
    // session got it.
    if (IsOutputView() && shell.IsTelnetConnected()) {
        shell.SendToTelnet("\x7f");
        return;
    }
    if (!CanEdit()) return;
    // No repeat count means one deletion, hence the minimum of 1.
    const unsigned count = std::max(shell.TakeRepeatCount(), 1u);
    for (unsigned i = 0; i < count; ++i) DeleteChars(0, 0);
}

void CZukaView::OnDeleteWordBack() {
    if ((ZukaApp().state & kAppStateCmdLine) || !CanEdit()) return;
    DeleteWordBackward();
}

void CZukaView::OnDeleteToRowStart() {
    if (ZukaApp().state & kAppStateCmdLine) return;
    if (CanEdit()) {
        DeleteToRowStart();
        return;
    }
    // The repeat count is reset here only when no deletion runs, while OnDeleteToEnd resets it in
    // both cases.
    ViewServices().ResetRepeatCount();
}

void CZukaView::OnDeleteWord() {
    if ((ZukaApp().state & kAppStateCmdLine) || !CanEdit()) return;
    const unsigned count = std::max(ViewServices().TakeRepeatCount(), 1u);
    for (unsigned i = 0; i < count; ++i) DeleteToNextWord();
}

void CZukaView::OnDeleteToEnd() {
    if (ZukaApp().state & kAppStateCmdLine) return;
    if (CanEdit()) DeleteToLineEnd(0);
    ViewServices().ResetRepeatCount();
}

void CZukaView::OnInsertMode() {
    DWORD& state = ZukaApp().state;
    if (state & kAppStateCmdLine) return;
    // From vi command state the key leads to plain insertion, with overwrite cleared as well;
    // otherwise it toggles between insert and overwrite.
    if (state & kAppStateViCommand)
        state &= ~(kAppStateViCommand | kAppStateOverwrite);
    else
        state ^= kAppStateOverwrite;
    ViewServices().UpdateModeIndicator();
    InvalidateCursor();
}

void CZukaView::OnNewLineKey() {
    CViewServices& shell = ViewServices();
    if (shell.OutlineHasFocus()) {
        if (m_hIMC) ImmSetOpenStatus(m_hIMC, FALSE);
        shell.OutlineOnNewline();
        return;
    }
    DWORD& state = ZukaApp().state;
    // The Output window takes no edits, yet its Return feeds a waiting command.
    const bool feedsOutput = IsOutputView() && (shell.GetRunningScriptCount() != 0 || shell.IsShellCommandRunning());
    // The vi command state passes even without edit rights, leaving the key to InsertNewLine.
    if (!CanEdit() && !(state & kAppStateViCommand) && !feedsOutput) return;
    InsertNewLine(false, false);
    // state is a reference, so flags changed during InsertNewLine are seen here.
    if (state & kAppStateRestoreIme) {
        if ((state & kAppStateReopenIme) && m_hIMC) ImmSetOpenStatus(m_hIMC, TRUE);
        state &= ~(kAppStateRestoreIme | kAppStateReopenIme);
    }
}

// In the InsertNewLine calls the first argument opens the line above and the second asks for the
// hanging form.
void CZukaView::OnNewLineHanging() {
    if (CanEdit()) InsertNewLine(false, true);
}

void CZukaView::OnOpenLineAbove() {
    if (CanEdit()) InsertNewLine(true, false);
}

void CZukaView::OnOpenHangingAbove() {
    if (CanEdit()) InsertNewLine(true, true);
}

void CZukaView::OnPlainNewLine() { InsertPlainNewLine(); }

void CZukaView::OnIncrementalSearch() {
    CViewServices& shell = ViewServices();
    DWORD& state = ZukaApp().state;
    // A search already running keeps its string; only the repeat count is dropped.
    if (state & kAppStateIncrementalSearch) {
        shell.ResetRepeatCount();
        return;
    }
    // The command line is closed first, so that its flag and the search flag are not both set.
    if (state & kAppStateCmdLine) {
        shell.ClearCmdLine();
        state &= ~kAppStateCmdLine;
    }
    shell.ResetRepeatCount();
    state |= kAppStateIncrementalSearch;
    shell.SetStatusText(kSearchPrompt);
    ZukaViewApp().incrementalSearch.clear();
}
