// The new line: the line end at the cursor with the indentation of the next line, a line opened above
// the cursor line, the closing brace kept under its opening brace, and the bookkeeping of the blanks an
// automatic indent inserted, so that a new line left empty loses them again. In the Output window the
// line end goes to the command or session that waits for it instead. The two deletions that end at the
// cursor (to the previous word, to the row start) complete the area.
#include <algorithm>
#include <string>

#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::EditOptions;

constexpr std::uint32_t kViewMouseDrag = 0x20;           // m_state: a mouse drag runs

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void CZukaView::InsertNewLine(bool above, bool hanging) {
    CViewServices& shell = ViewServices();
    const bool shellRuns = shell.IsShellCommandRunning();
    if (IsOutputView() && (shell.GetRunningScriptCount() != 0 || shellRuns)) {
        // The line typed so far is complete: the waiting command reads it; the text stays as it is.
        // A script's console input is echoed, a shell command's is not.
        if (!shellRuns) shell.AppendOutput("\n");
        m_typedInput.AppendRepeated("\n", 1);
        return;
    }
    if (m_state & kViewMouseDrag) return;
    HideMousePointerOverText();
    if (ZukaApp().state & (kAppStateCmdLine | kAppStateViCommand)) {
        shell.ViProcessKey(this, 10, 1, false, false);
        return;
    }
    if (IsOutputView() && shell.IsTelnetConnected()) {
        shell.SendToTelnet("\r\n");
        return;
    }

    std::string text;
    std::string braceIndent;
    if (!above && m_pTypeProp && (m_pTypeProp->editOption & kTypeEditBraceIndent) &&
        GetCharAt(m_cursor.line, m_cursor.offset) == '}' && GetBraceIndent(braceIndent))
        text = "\n" + braceIndent;
    else
        GetCursorAutoIndent(text, false, hanging, above, 0, false);
    if (above) {
        OpenLineAbove(text);
        return;
    }

    if ((ZukaApp().state & kAppStateOverwrite) && (EditOptions() & kEditOptionOverwriteOnlyMoves)) {
        MoveDown(shell.TakeRepeatCount(), IsLogicalNumbering());
        MoveToFirstNonBlank(false);
        return;
    }
    shell.NoteLineInserted(this, m_cursor.line, m_cursor.offset);
    RemoveUnusedAutoIndent(false);
    InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
    if (std::string* viInsert = shell.GetViInsertText()) viInsert->append(text);
    RememberAutoIndent(text);
}

void CZukaView::InsertPlainNewLine() {
    CViewServices& shell = ViewServices();
    if (ZukaApp().state & (kAppStateCmdLine | kAppStateViCommand)) {
        shell.ViProcessKey(this, 10, 1, true, true);
        return;
    }
    if (!CanEdit()) return;
    std::string text;
    GetCursorAutoIndent(text, true, GetKeyState(VK_CONTROL) < 0, false, 0, false);
    InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
    if (std::string* viInsert = shell.GetViInsertText()) viInsert->append(text);
}

void CZukaView::OpenLineAbove(const std::string& indentText) {
    m_cursor.offset = 0;
    m_cursorColumn = 0;
    // The indentation goes before the line end, so that the new line stands above the cursor line.
    std::string text = indentText;
    if (text != "\n" && !text.empty() && text.front() == '\n') {
        text.erase(0, 1);
        text += '\n';
    }
    const int line = m_cursor.line;
    InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
    InvalidateCursor();
    m_cursor.line = std::clamp(line, 0, std::max(m_displayLineCount - 1, 0));
    m_cursor.offset = std::max(static_cast<int>(text.size()) - 1, 0);
    m_cursorColumn = CursorColumnAt(m_cursor.offset);
    UpdateDesiredColumn();
    UpdateCaret(false);
    EnsureCursorVisible(false);
    InvalidateCursor();
}

void CZukaView::RememberAutoIndent(const std::string& text) {
    std::size_t at = !text.empty() && text.front() == '\n' ? 1 : 0;
    std::size_t end = at;
    while (end < text.size() && IsBlankByte(text[end])) ++end;
    m_autoIndentText.assign(text, at, end - at);
    m_autoIndentLine = m_cursor.line;
}

void CZukaView::RemoveUnusedAutoIndent(bool onlyWhenBlank) {
    if (m_cursor.line != m_autoIndentLine || m_cursor.line < 0 || m_cursor.line >= m_displayLineCount) return;
    const int length = GetDisplayLineLengthNoEol(m_cursor.line);
    if (m_cursor.offset != length || length > static_cast<int>(m_autoIndentText.size())) return;
    int dummy;
    const char* text = GetDisplayLineTextLen(m_cursor.line, dummy);
    if (!text || m_autoIndentText.compare(0, static_cast<std::size_t>(length), text,
                                          static_cast<std::size_t>(length)) != 0)
        return;
    int first = length;
    while (first > 0 && IsBlankByte(text[first - 1])) --first;
    if (first == length || (onlyWhenBlank && first != 0)) return;
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    // Only the blanks go, and a box-drawing character further right is none of their business: the
    // deletion keeps ruled-line protection out.
    DeleteRangeNoRules(DisplayPos{m_cursor.line, first}, DisplayPos{m_cursor.line, length}, 0, 0);
    // One undo then takes back the new line together with its removed blanks.
    if (!(EditOptions() & kEditOptionMergeTyping)) doc->m_undo.MergeLastTwo();
}

void CZukaView::DeleteWordBackward() {
    const unsigned count = ViewServices().TakeRepeatCount();
    for (unsigned i = 0; i < std::max(count, 1u); ++i) {
        const DisplayPos old = m_cursor;
        InvalidateCursor();
        int line = m_cursor.line, offset = m_cursor.offset, column = m_cursorColumn;
        if (FindPrevWord(line, offset, column, false) != 0) break;
        const DisplayPos to{line, offset};
        if (!(to < old)) break;
        m_cursor = to;
        m_cursorColumn = column;
        DeleteRange(to, old, 1, 0);
    }
}

void CZukaView::DeleteToRowStart() {
    if (m_cursor.offset != 0) DeleteRange(DisplayPos{m_cursor.line, 0}, m_cursor, 1, 0);
    ViewServices().ResetRepeatCount();
}
