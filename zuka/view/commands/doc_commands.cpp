// The view's document commands: the selection conversions with the tab and blank conversions, the
// blank-line commands, the whole-text code conversions, inserting a file, reloading and tofa.
#include <algorithm>
#include <string>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/paint/dc.h"
#include "zkutil/zkutil.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/layout/columns.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

// Rewrites text on the view's commands, or passes the work to the document and brings the view's
// state into line. ConvertSelection and the blank-line commands work from the last line upwards,
// so an edit does not shift the lines still to be visited, and they open one undo group at the
// first real edit, so a command that finds nothing to do opens none. The tab and blank conversions
// used on a selection measure columns from the start of the line, not of the selected part.
bool IsBlankStop(const ColumnRules& rules, int column) {
    if (column <= 0) return false;
    // The binary search needs tabPositions in ascending order.
    if (rules.tabStop == kTabStopExplicit)
        return std::binary_search(rules.tabPositions.begin(), rules.tabPositions.end(), column);
    // tabStop must not be zero here; CompressBlanks replaces a zero before it calls.
    return column % rules.tabStop == 0;
}

}  // namespace

// Converts the part between from and to; lineStart is needed to find the column at which from
// stands. Returns false if no tab was met, and out then holds a plain copy that the caller can
// ignore.
bool CZukaView::ExpandTabs(const char* lineStart, const char* from, const char* to, int /*startColumn*/,
                           std::string* out) const {
    out->clear();
    const ColumnRules rules = GetColumnRules();
    const int length = static_cast<int>(to - lineStart);
    int column = ::MeasureColumns(rules, lineStart, length, static_cast<int>(from - lineStart), 0);
    bool met = false;
    int offset = static_cast<int>(from - lineStart);
    while (offset < length) {
        int charLength = 1;
        const int next = ColumnAdvance(rules, lineStart, length, offset, column, &charLength);
        // With stops every 8 columns, a tab at column 3 has next at 8 and becomes five blanks. The
        // max keeps a negative difference from turning into a huge unsigned count.
        if (lineStart[offset] == '\t') {
            // Columns of the whole line: a partly selected line keeps its layout.
            out->append(static_cast<std::size_t>(std::max(next - column, 0)), ' ');
            met = true;
        } else {
            out->append(lineStart + offset, static_cast<std::size_t>(charLength));
        }
        column = next;
        offset += charLength;
    }
    return met;
}

// Works on free text that may hold several lines: a line feed sets the column back to 0. Other
// characters count one column per byte, so a double-byte character takes two. With width 8, a tab
// at column 10 becomes six blanks and leads to column 16. The starting column must not be
// negative.
std::string CZukaView::ExpandTabs(const std::string& text, int column, int width) {
    if (width <= 0) width = 8;
    std::string out;
    for (const char c : text) {
        if (c == '\t') {
            const int n = width - column % width;
            out.append(static_cast<std::size_t>(n), ' ');
            column += n;
        } else {
            out.push_back(c);
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

// Replaces runs of blanks that reach a tab stop with tabs and returns whether it replaced any. It
// steps byte by byte, which suits Shift-JIS: a double-byte character counts two columns, and its
// trail byte can be neither a blank nor a tab.
bool CZukaView::CompressBlanks(const char* lineStart, const char* from, const char* to, int /*startColumn*/,
                               std::string* out) const {
    out->clear();
    ColumnRules rules = GetColumnRules();
    // A zero would be a division by zero in IsBlankStop. Only this local copy of the rules
    // changes.
    if (rules.tabStop == 0) rules.tabStop = 8;
    const int length = static_cast<int>(to - lineStart);
    const int begin = static_cast<int>(from - lineStart);
    int column = ::MeasureColumns(rules, lineStart, length, begin, 0);
    bool wrote = false;
    std::size_t blanksFromSelection = 0;  // blanks at the end of out copied from the selected part
    for (int offset = begin; offset < length; ++offset) {
        const char c = lineStart[offset];
        out->push_back(c);
        if (c == '\t') {
            column = NextTabStop(rules, column);
            blanksFromSelection = 0;
            continue;
        }
        ++column;
        if (c != ' ') {
            blanksFromSelection = 0;
            continue;
        }
        ++blanksFromSelection;
        // A lone blank before a stop stays a blank. The preceding byte may lie before the
        // selection: with blanks at offsets 6 and 7, stops every 8 and only offset 7 selected,
        // that one blank becomes a tab, as it is the end of a longer run.
        if (!IsBlankStop(rules, column) || offset == 0 || lineStart[offset - 1] != ' ') continue;
        // The run of blanks up to this stop becomes the tabs that reach the same columns.
        const int runStart = column - static_cast<int>(blanksFromSelection);
        out->resize(out->size() - blanksFromSelection);
        // A run can cross more than one stop. After seven letters, nine blanks with stops every 8
        // first reach column 8 with a single blank, which is kept and counted; at column 16
        // runStart is 7, and the run becomes two tabs, to 8 and to 16. If NextTabStop does not
        // advance, c2 jumps to column so that the loop ends.
        for (int c2 = runStart; c2 < column;) {
            const int stop = NextTabStop(rules, c2);
            out->push_back('\t');
            c2 = stop > c2 ? stop : column;
        }
        blanksFromSelection = 0;
        wrote = true;
    }
    return wrote;
}

namespace {

// The case numbers are the command's distance from kIdConvertFirst, so their order is bound to the
// command ids. False tells ConvertSelection to leave the line as it is.
bool RunConversion(const CZukaView& view, std::uint32_t code, const char* lineStart, const char* from,
                   const char* to, std::string* out) {
    switch (code) {
    case 0: return view.ExpandTabs(lineStart, from, to, 0, out);
    case 1: return view.CompressBlanks(lineStart, from, to, 0, out);
    case 2: return transKanaHira(from, to, *out);
    case 3: return transHiraKana(from, to, *out);
    case 4: return transToZenkakuKana(from, to, *out);
    case 5: return transToHankakuKana(from, to, *out);
    case 6: return transToZenkakuAlnum(from, to, *out);
    case 7: return transToHankakuAlnum(from, to, *out);
    case 8: return transToZenkakuDigit(from, to, *out);
    case 9: return transToHankakuDigit(from, to, *out);
    case 10: return transToUpper(from, to, *out);
    case 11: return transToLower(from, to, *out);
    case 12: return transTextHtml(from, to, *out);
    case 13: return transHtmlText(from, to, *out);
    case 14: return transSpaceZenHan(from, to, *out);
    case 15: return transSpaceHanZen(from, to, *out);
    case 16: return transToZenkaku(from, to, *out);
    case 17: return transToHankaku(from, to, *out);
    case 18: return trans_SJIS_JIS(from, to, *out, 'B');  // always ASCII's escape, whatever the setting
    case 19: return trans_JIS_SJIS(from, to, *out);
    case 20: return trans_SJIS_EUC(from, to, *out);
    case 21: return trans_EUC_SJIS(from, to, *out);
    default: return false;
    }
}

}  // namespace

// Converts the selection line by line and selects the converted text again. Box selections are
// refused, since the loop handles one continuous range. The range is held in logical positions,
// because display rows can shift when an edit changes how a line wraps.
void CZukaView::ConvertSelection(std::uint32_t code) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !HasSelection() || m_bBoxSelection || !CanEdit() || code > 21) return;
    // Only the flags are cleared; the selection's position fields keep their values, so the path
    // without changes can restore the selection by setting kViewSelection alone.
    m_state &= ~(kViewSelection | kViewLineSelection);
    const TextPos start = DisplayToLogical(DisplayPos{m_selStartLine, m_selStartOffset});
    const TextPos end = DisplayToLogical(DisplayPos{m_selEndLine, m_selEndOffset});
    CLineList& lines = doc->m_lines;
    bool changed = false;
    TextPos newEnd = end;
    std::string result;
    for (int line = end.line; line >= start.line; --line) {
        const std::string_view text = lines.GetLineText(line);
        int length = static_cast<int>(text.size());
        while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
        // The first line starts at the selection's start, the last stops at its end, and lines
        // between are taken whole. Clamping to the length without line ends keeps CR and LF away
        // from the converters, so a conversion cannot receive a line break; an empty part is
        // skipped below.
        const int from = std::min(line == start.line ? start.offset : 0, length);
        const int to = std::min(line == end.line ? end.offset : length, length);
        if (from >= to) continue;
        if (!RunConversion(*this, code, text.data(), text.data() + from, text.data() + to, &result)) continue;
        if (!changed) {
            doc->m_undo.BeginUndoGroup(0);
            changed = true;
        }
        const DisplayPos a = LogicalToDisplay(TextPos{line, from}), b = LogicalToDisplay(TextPos{line, to});
        ReplaceKeepingRules(result.data(), static_cast<int>(result.size()), a, b, 0, 0, 0);
        // The converted text may differ in length, so the new end is taken from the cursor, which
        // must stand behind the replaced text at this point. If the last line was not changed, the
        // old end remains valid.
        if (line == end.line) newEnd = DisplayToLogical(m_cursor);
    }
    if (!changed) {
        m_state |= kViewSelection;
        if (m_hWnd) ::UpdateWindow(m_hWnd);
        return;
    }
    if (doc->m_undo.GetOpenGroup()) doc->m_undo.EndUndoGroup();
    // Converted back to display positions only after all edits, when the rows are final.
    const DisplayPos displayStart = LogicalToDisplay(start), displayEnd = LogicalToDisplay(newEnd);
    m_selStartLine = displayStart.line;
    m_selStartOffset = displayStart.offset;
    m_selStartColumn = OffsetToColumn(displayStart.line, displayStart.offset);
    m_selEndLine = displayEnd.line;
    m_selEndOffset = displayEnd.offset;
    m_state |= kViewSelection;
    // The cursor is placed at the end of the selection below, and the flag has to agree with that.
    m_state &= ~kViewCursorAtStart;
    m_cursor = displayEnd;
    m_selEndColumn = m_cursorColumn = OffsetToColumn(displayEnd.line, displayEnd.offset);
    UpdateDesiredColumn();
    m_layoutGeneration = doc->m_generation;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SetModified(true);
}

// An id below the first wraps to a large unsigned value, which the test for codes above 21
// rejects.
void CZukaView::OnConvertSelection(UINT id) { ConvertSelection(id - kIdConvertFirst); }

void CZukaView::OnUpdateConvertSelection(CCmdUI* cmdUI) {
    cmdUI->Enable(HasSelection() && !m_bBoxSelection && CanEdit());
}

// ---- Blank lines -------------------------------------------------------------------------------------

namespace {

// The selection's display lines for the blank-line commands: a selection ending at offset 0 leaves
// that line alone.
bool BlankLineRange(const CZukaView& view, int selStart, int selEnd, int endOffset, int* first, int* last) {
    *first = selStart;
    *last = endOffset == 0 ? selEnd - 1 : selEnd;
    return *last >= *first && view.HasSelection();
}

}  // namespace

void CZukaView::OnDeleteBlankLines() {
    CZukaDoc* doc = GetDocument();
    int first, last;
    if (!doc || m_bBoxSelection || !CanEdit() ||
        !BlankLineRange(*this, m_selStartLine, m_selEndLine, m_selEndOffset, &first, &last))
        return;
    // The range was copied to first and last beforehand, so it does not depend on what clearing
    // does to the selection fields.
    ClearSelection();
    m_state &= ~(kViewSelection | kViewLineSelection);
    bool grouped = false;
    for (int n = last; n >= first; --n) {
        if (IsLayoutMode()) {
            // Jumps to the row where the logical line begins, so a wrapped line is tested once. If
            // that row lies above first, the line is only partly in the range and the loop ends.
            n = LogicalToLayoutLine(LayoutToLogicalLine(n));
            if (n < first) break;
        }
        if (!IsDisplayLineEmpty(n)) continue;
        if (!grouped) {
            doc->m_undo.BeginUndoGroup(0);
            grouped = true;
        }
        // From the start of this line to the start of the next, so the line break goes too.
        DeleteRange(DisplayPos{n, 0}, DisplayPos{n + 1, 0}, 0, 0);
    }
    if (grouped && doc->m_undo.GetOpenGroup()) doc->m_undo.EndUndoGroup();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CZukaView::OnSqueezeBlankLines() {
    CZukaDoc* doc = GetDocument();
    int first, last;
    if (!doc || m_bBoxSelection || !CanEdit() ||
        !BlankLineRange(*this, m_selStartLine, m_selEndLine, m_selEndOffset, &first, &last))
        return;
    ClearSelection();
    m_state &= ~(kViewSelection | kViewLineSelection);
    bool grouped = false;
    for (int e = last; e >= first;) {
        if (IsLayoutMode()) {
            e = LogicalToLayoutLine(LayoutToLogicalLine(e));
            if (e < first) break;
        }
        if (!IsDisplayLineEmpty(e)) {
            --e;
            continue;
        }
        int s = e;
        while (s - 1 >= first && s - 1 >= 0 && IsDisplayLineEmpty(s - 1)) --s;
        if (s < e) {
            if (!grouped) {
                doc->m_undo.BeginUndoGroup(0);
                grouped = true;
            }
            DeleteRange(DisplayPos{s, 0}, DisplayPos{e, 0}, 0, 0);  // the run's last line stays
        }
        e = s - 1;
    }
    if (grouped && doc->m_undo.GetOpenGroup()) doc->m_undo.EndUndoGroup();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- Whole-text conversions ------------------------------------------------------------------------

void CZukaView::OnConvertWholeText(UINT id) {
    static constexpr std::uint32_t kCodes[] = {18, 19, 0, 20, 21};  // 33043, 33044, (33045), 33046, 33047
    // The table is indexed by the id's distance from the first command. Slot 2 only keeps the
    // later ids aligned and is refused, as its 0 is no whole-text code. Ids below the first wrap
    // and fail the size test.
    const UINT index = id - kIdWholeSjisToJis;
    CZukaDoc* doc = GetDocument();
    if (!doc || index >= std::size(kCodes) || index == 2) return;
    doc->ConvertWholeText(kCodes[index]);
}

void CZukaView::OnUpdateConvertWholeText(CCmdUI* cmdUI) {
    const CZukaDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->CanConvertWholeText());
}

// Drops the selection, whose offsets may no longer fit the converted text, and moves the cursor to
// offset 0, which exists even in an empty line. Counting at least one line keeps the upper bound
// of the clamp from falling below 0.
void CZukaView::OnWholeTextConverted() {
    m_state &= ~(kViewSelection | kViewLineSelection);
    m_bBoxSelection = 0;
    const int lines = std::max(m_displayLineCount, 1);
    m_cursor.line = std::clamp(m_cursor.line, 0, lines - 1);
    m_cursor.offset = 0;
    m_wantedColumn = 0;
    m_cursorColumn = 0;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- Inserting a file, reloading, tofa -------------------------------------------------------------

void CZukaView::InsertFile(const char* path, int line, int offset) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    const TextPos at = DisplayToLogical(DisplayPos{line, offset});
    const BYTE code = doc->m_file.m_charCode;
    const BYTE bom = doc->m_file.m_bBom;
    bool added = false;
    const bool noModify = IsOutputView();
    // A null path lets the document ask for the file. Both ways return a negative number when
    // there is nothing more to do here, but the saved code and byte order mark are put back even
    // then.
    const int inserted = path ? doc->InsertFile(path, at.line, at.offset, &added, noModify)
                              : doc->PromptInsertFile(at.line, at.offset, &added, noModify);
    // Inserting a file never changes the code the document is saved in.
    doc->m_file.m_charCode = code;
    doc->m_file.m_bBom = bom;
    if (inserted < 0) return;
    ++doc->m_generation;
    // Wrapped rows must be laid out anew; without layout mode there is one row per document line,
    // and at least one for an empty text. The scroll bars come after this because they depend on
    // the row count.
    if (IsLayoutMode())
        RelayoutNow();
    else
        m_displayLineCount = std::max(doc->m_lines.GetLineCount(), 1);
    UpdateScrollBars();
    doc->UpdateAllViews(nullptr);
    if (!IsOutputView()) SetModified(true);
}

// InsertFile does not replace selected text, so the command is offered only without a selection.
void CZukaView::OnUpdateInsertFileAtCursor(CCmdUI* cmdUI) { cmdUI->Enable(CanEdit() && !HasSelection()); }

void CZukaView::OnReload(UINT id) {
    BYTE code = kCharCodeNone;
    // An unknown id returns before the document is touched; 33104 reloads with kCharCodeNone
    // instead of a particular code.
    switch (id) {
    case 33104: code = kCharCodeNone; break;
    case 33105: code = 0; break;
    case 33106: code = 1; break;
    case 33107: code = 2; break;
    case kIdReloadUtf16: code = 4; break;
    case kIdReloadUtf8: code = 5; break;
    default: return;
    }
    if (CZukaDoc* doc = GetDocument()) doc->ReloadWithCode(code);
}

void CZukaView::OnUpdateDocumentActive(CCmdUI* cmdUI) { cmdUI->Enable(GetDocument() != nullptr); }

void CZukaView::OnBindTofa() {
    if (CZukaDoc* doc = GetDocument()) doc->OnBindTofa();
}

void CZukaView::OnUpdateBindTofa(CCmdUI* cmdUI) {
    const CZukaDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->CanBindTofa());
}

void CZukaView::OnFileSaveAs() {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    doc->OnFileSaveAs();
    // The document may now belong to another file, so the attribute is read again before the
    // indicator shows the state. This also runs if the save did not take place.
    RefreshReadOnlyAttribute();
    ViewServices().UpdateAccessIndicator(GetReadOnlyState());
}

void CZukaView::OnShowInBrowser() {
    if (CZukaDoc* doc = GetDocument()) doc->OnShowInBrowser();
}

void CZukaView::OnUpdateShowInBrowser(CCmdUI* cmdUI) {
    const CZukaDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->CanShowInBrowser());
}

void ConvertViewSelection(CZukaView* view, int code);
// Entry for callers with a signed code: a negative one is dropped before the cast, and
// ConvertSelection checks the upper limit.
void ConvertViewSelection(CZukaView* view, int code) {
    if (view && code >= 0) view->ConvertSelection(static_cast<std::uint32_t>(code));
}
