// The view's insert commands: deleting whole lines, the date and time, the short texts (around a
// selection too) and the document's path, with the menu texts that show what they would insert.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "zuka/settings/app_options.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/editcmd_text.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

std::int64_t SystemNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

// Splits at the first unescaped comma, and without one everything goes to before. The walk goes by
// whole Shift_JIS characters, so a trail byte equal to a backslash is not taken for an escape. For
// example, a\,b,c gives "a,b" and "c", while a,b,c gives "a" and "bc".
void SplitShortText(const std::string& text, std::string& before, std::string& after) {
    before.clear();
    after.clear();
    std::string* out = &before;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t size = std::min<std::size_t>(g_sjisCharSize[c], text.size() - i);
        // A backslash that is the text's last byte has nothing to escape, so it falls through and
        // is kept as it stands.
        if (size == 1 && c == '\\' && i + 1 < text.size()) {
            // The next character, whole, as it stands.
            const std::size_t next =
                std::min<std::size_t>(g_sjisCharSize[static_cast<unsigned char>(text[i + 1])], text.size() - i - 1);
            out->append(text, i + 1, next);
            i += 1 + next;
            continue;
        }
        if (size == 1 && c == ',') {
            out = &after;  // a second comma is dropped
            ++i;
            continue;
        }
        out->append(text, i, size);
        i += size;
    }
}

// ---- Deleting lines ----------------------------------------------------------------------------------

int CZukaView::DeleteLines(unsigned count, int toRegister, bool keepRow) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return 0;
    ClearSelection();
    // A count of 0 means the caller gave none: the pending repeat count is taken, and failing that
    // one line is deleted.
    if (count == 0) count = ViewServices().TakeRepeatCount();
    if (count == 0) count = 1;
    const CLineList& lines = doc->m_lines;
    // With logical numbering the count is of logical lines, so a cursor on any row of a wrapped
    // line deletes that line from its first character.
    if (IsLogicalNumbering() && GetLayout()) {
        const int logical = LayoutToLogicalLine(m_cursor.line);
        const int lineCount = lines.GetLineCount();
        TextPos start{logical, 0}, end;
        // Added in 64 bits, since a large unsigned count plus the line number could overflow an
        // int.
        const std::int64_t endLine = static_cast<std::int64_t>(logical) + count;
        if (endLine >= lineCount) {
            const CLineRecord* last = lines.GetLineNode(lineCount - 1);
            end = TextPos{lineCount - 1, last ? static_cast<int>(last->Length()) : 0};
        } else {
            end = TextPos{static_cast<int>(endLine), 0};
        }
        // Nothing to delete, as with the cursor on a last line that has no text.
        if (!(start < end)) return 0;
        const int spanned = static_cast<int>(std::min<std::int64_t>(count, lineCount - logical));
        DeleteRange(LogicalToLayoutPos(start), LogicalToLayoutPos(end), 0, toRegister);
        return spanned;
    }
    const int lastRow = std::max(m_displayLineCount - 1, 0);
    DisplayPos start{m_cursor.line, 0}, end;
    const std::int64_t endRow = static_cast<std::int64_t>(m_cursor.line) + count;
    if (endRow > lastRow)
        end = DisplayPos{lastRow, GetDisplayLineLength(lastRow)};
    else
        end = DisplayPos{static_cast<int>(endRow), 0};
    bool kept = false;
    // Applies when the deletion starts on a continuation row and ends exactly where a logical line
    // ends. The line break is then left in place, or the next logical line would be joined to the
    // rows kept above. With one line on rows 4 to 6, the cursor on row 6 and a count of 1, the end
    // moves from the start of row 7 to the end of row 6's text.
    if (keepRow && IsLayoutMode() && m_cursor.line > 0 && end.offset == 0 && end.line > start.line &&
        LayoutToLogicalLine(m_cursor.line - 1) == LayoutToLogicalLine(m_cursor.line) &&
        (end.line == 0 || LayoutToLogicalLine(end.line - 1) != LayoutToLogicalLine(end.line))) {
        end = DisplayPos{end.line - 1, GetDisplayLineLengthNoEol(end.line - 1)};
        kept = true;
    }
    if (!(start < end)) return 0;
    // Pulling the end back took one row off the difference, so it is added again: in the case of
    // rows 4 to 6 above, 6 - 6 + 1 = 1.
    const int result = end.line - start.line + (kept ? 1 : 0);
    DeleteRange(start, end, 0, toRegister);
    if (kept) {
        // The line break that was kept leaves the following line below the cursor, so one step
        // down reaches it.
        MoveDown(1);
        MoveToFirstNonBlank(false);
    }
    return result;
}

// ---- Dates, short texts, the path --------------------------------------------------------------------

CZukaView::ClockFn& CZukaView::DateClock() {
    // One static shared by all views and returned by reference, so assigning through DateClock()
    // changes the clock for every later caller.
    static ClockFn clock = &SystemNow;
    return clock;
}

void CZukaView::InsertDateText(const std::string& text) {
    if (!CanEdit() || text.empty()) return;
    // While vi insert text is being collected, the date is added to it as well, since it does not
    // come in through typing.
    if (std::string* viText = ViewServices().GetViInsertText()) *viText += text;
    InsertKeepingRules(text.data(), static_cast<int>(text.size()), 1, 0);
}

void CZukaView::OnShortText(UINT id) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit() || !m_pTypeProp || id < kIdShortTextFirst || id > kIdShortTextLast) return;
    const int i = static_cast<int>(id - kIdShortTextFirst);
    if (!HasSelection()) {
        const std::string& text = m_pTypeProp->shortText[i];
        if (!text.empty()) InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, 0);
        return;
    }
    const std::string& pair = m_pTypeProp->shortTextSel[i];
    if (pair.empty() || m_bBoxSelection) return;
    std::string before, after;
    SplitShortText(pair, before, after);
    DisplayPos start{m_selStartLine, m_selStartOffset}, end{m_selEndLine, m_selEndOffset};
    // The end must be the later position, because the insertion order below relies on it.
    if (end < start) std::swap(start, end);
    // The selection goes only after its bounds are copied; if it were still there, InsertAtCursor
    // would replace the selected text instead of adding around it.
    ClearSelection();
    // Groups both insertions, so that one undo takes back the pair.
    doc->m_undo.BeginUndoGroup(0);
    // The end first: the text before it does not move the start.
    if (!after.empty()) {
        m_cursor = end;
        m_cursorColumn = OffsetToColumn(end.line, end.offset);
        InsertAtCursor(after.data(), static_cast<int>(after.size()), 1, 0);
    }
    if (!before.empty()) {
        m_cursor = start;
        m_cursorColumn = OffsetToColumn(start.line, start.offset);
        InsertAtCursor(before.data(), static_cast<int>(before.size()), 1, 0);
    }
    doc->m_undo.EndUndoGroup();
}

void CZukaView::OnUpdateShortText(CCmdUI* cmdUI) {
    // An id below the first wraps around in the unsigned subtraction and comes out negative here,
    // which the range check catches.
    const int i = static_cast<int>(cmdUI->m_nID - kIdShortTextFirst);
    if (i < 0 || i >= kShortTextCount) return;
    const int digit = (i + 1) % 10;
    char prefix[8];
    // The tenth entry shows 10 with the 0 as its access key: i = 0 gives "&1", i = 9 gives "1&0"
    // and Alt+0.
    std::snprintf(prefix, sizeof prefix, i == 9 ? "1&%d" : "&%d", digit);
    std::string text;
    if (m_pTypeProp) {
        char line[1024];
        if (HasSelection()) {
            std::string before, after;
            SplitShortText(m_pTypeProp->shortTextSel[i], before, after);
            std::snprintf(line, sizeof line, "%s \"%s\", \"%s\"\tAlt+%d", prefix, before.c_str(), after.c_str(), digit);
        } else {
            std::snprintf(line, sizeof line, "%s \"%s\"\tAlt+%d", prefix, m_pTypeProp->shortText[i].c_str(), digit);
        }
        text = line;
    }
    if (!text.empty()) cmdUI->SetText(text.c_str());
    cmdUI->Enable(CanEdit() ? TRUE : FALSE);
}

void CZukaView::OnInsertDocPath() {
    const CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    const std::string path = doc->GetPathName();
    if (!path.empty()) InsertAtCursor(path.data(), static_cast<int>(path.size()), 1, 0);
}

void CZukaView::OnUpdateInsertDocPath(CCmdUI* cmdUI) {
    const CZukaDoc* doc = GetDocument();
    const std::string path = doc ? doc->GetPathName() : std::string();
    if (!path.empty()) cmdUI->SetText(("\"" + path + "\"").c_str());
    // The same conditions as in OnInsertDocPath, so the item is enabled only when the command has
    // a path to insert.
    cmdUI->Enable(CanEdit() && !path.empty() ? TRUE : FALSE);
}

void CZukaView::OnUpdateRegisteredTool(CCmdUI* cmdUI) {
    constexpr UINT kFirstTool = 33081, kFirstTypeTool = 33156;
    const UINT id = cmdUI->m_nID;
    const bool typeTool = id >= kFirstTypeTool;
    // The index counts from the start of the id's own range; ids outside either range's entries
    // are left alone by the check that follows.
    const int i = static_cast<int>(id - (typeTool ? kFirstTypeTool : kFirstTool));
    if (i < 0 || i >= kRegisteredScriptCount) return;
    const CAppOptions* options = ZukaApp().options;
    const std::string* title = nullptr;
    const std::string* body = nullptr;
    if (typeTool && m_pTypeProp) {
        title = &m_pTypeProp->regscrTitle[i];
        body = &m_pTypeProp->regscrBody[i];
    } else if (!typeTool && options) {
        title = &options->regscrTitle[i];
        body = &options->regscrBody[i];
    }
    // The title names the entry, or the script's body when the title is empty; with neither, the
    // name stays empty and the item is disabled below.
    std::string name = title && !title->empty() ? *title : body ? *body : std::string();
    // Control characters as '^' and the letter.
    std::string shown;
    for (const char c : name) {
        // A raw tab would start the menu's shortcut column; as 0x09 + 0x40 = 0x49 it shows as ^I.
        if (static_cast<unsigned char>(c) < 0x20) {
            shown += '^';
            shown += static_cast<char>(c + 0x40);
        } else {
            shown += c;
        }
    }
    char prefix[8];
    // The type's own tools get letters from A as access keys, the others 1 to 9 and then 0 for the
    // tenth.
    if (typeTool) std::snprintf(prefix, sizeof prefix, "&%c ", 'A' + i);
    else std::snprintf(prefix, sizeof prefix, "&%d ", (i + 1) % 10);
    std::string text = prefix + shown;
    std::string key;
    if (FindKeyTextForCommand(ViewServices().GetKeyAssignTable(), id, key)) text += "\t" + key;
    cmdUI->SetText(text.c_str());
    cmdUI->Enable(shown.empty() ? FALSE : TRUE);
}
