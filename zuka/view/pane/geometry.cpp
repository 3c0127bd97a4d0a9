// The character grid of a pane (ruler strip, line-number margin, line pitch, character width), the
// conversions between grid and pixels, the metrics and scroll bars, columns over Shift-JIS text, the
// accessors every walker reads display lines through, the layout conversions, the caret and
// input-method placement, the cursor position in the status bar and the re-application of changed
// type settings.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"
#include "zkutil/zuka_assert.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/input/queued_keys.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"


// ---- Pixels and grid ---------------------------------------------------------------------------------

int CZukaView::PointsToPixels(int points) const { return points * GetScreenLogPixelsY() / 72; }

int CZukaView::LinePitch() const {
    // A pitch of 0 (a damaged setting) would divide by zero in every row computation.
    const int pitch = m_pTypeProp ? PointsToPixels(m_pTypeProp->lineHeight) : 16;
    return std::max(pitch, 1);
}

bool CZukaView::IsRulerShown() const {
    return m_pTypeProp && (m_pTypeProp->option & kTypeOptRuler) && !IsOutputView();
}

int CZukaView::GetRulerHeightPoints() const { return IsRulerShown() ? m_pTypeProp->fontHeightPnt : 0; }

int CZukaView::RulerHeight() const { return IsRulerShown() ? PointsToPixels(m_pTypeProp->fontHeightPnt) + 1 : 0; }

int CZukaView::LineToY(int line) const { return LinePitch() * (line - m_topLine) + RulerHeight(); }

int CZukaView::ColumnToX(int column) const { return GetTextLeft() + (column - m_leftColumn) * m_charWidth; }

int CZukaView::YToRow(int y) const {
    if (IsRulerShown()) y -= PointsToPixels(m_pTypeProp->fontHeightPnt);
    if (y < 0) return -1;
    return y / LinePitch();
}

int CZukaView::XToColumn(int x) const { return (x - GetTextLeft()) / std::max(m_charWidth, 1); }

int CZukaView::MarginColumns() const {
    if (IsOutputView() || !m_pTypeProp) return 2;
    return m_pTypeProp->GetLineNumberColumns();
}

int CZukaView::GetTextLeft() const {
    if (!m_pTypeProp) return 0;
    return MarginColumns() * m_pTypeProp->fontWidthPnt;
}

void CZukaView::RecalcMetrics() {
    if (!m_pTypeProp) return;
    if (m_charWidth == 0 || m_measuredTypeName != m_pTypeProp->GetName()) {
        m_measuredTypeName = m_pTypeProp->GetName();
        CFont font;
        font.CreateFontIndirect(&m_pTypeProp->GetLogFont());
        // Measured on a screen DC: a DC of the window would make its image while it is still hidden
        // and at a size it does not keep.
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont* old = dc.SelectObject(&font);
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        if (old) dc.SelectObject(old);
        m_charWidth = std::max<int>(tm.tmAveCharWidth, 1);
    }
    m_linesPerPage = m_clientHeight / LinePitch();
    m_columnsPerPage = m_clientWidth / m_charWidth;
    if (!IsOutputView()) {
        if (IsRulerShown()) --m_linesPerPage;
        if (m_pTypeProp->option & kTypeOptLineNumbers) m_columnsPerPage -= m_pTypeProp->GetLineNumberColumns();
    }
    m_linesPerPage = std::max(m_linesPerPage, 0);
    m_columnsPerPage = std::max(m_columnsPerPage, 0);
    ClampTopLine();
}

void CZukaView::ClampTopLine() { m_topLine = std::clamp(m_topLine, 0, std::max(m_displayLineCount - 1, 0)); }

void CZukaView::UpdateScrollBars() {
    if (!m_pTypeProp) return;
    int maximum = std::max(m_displayLineCount + m_linesPerPage - 2, 0);
    int page = m_linesPerPage;
    const int screen = std::max(GetSystemMetrics(SM_CYSCREEN), 1);
    if (maximum < screen) {
        m_scrollScale = 1.0;
    } else {
        m_scrollScale = static_cast<double>(maximum) / screen;
        maximum = screen;
        page = static_cast<int>(m_linesPerPage / m_scrollScale);
    }
    // With painting stopped the bars are left as they are; starting again sets them (UM_STARTDRAW).
    if (m_bNoRedraw) return;
    // Within a batch of queued keys only the last key's bars are seen: they are set at its end.
    if (CQueuedKeys::Active()) return CQueuedKeys::Owe(this);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, maximum, static_cast<UINT>(page), 0, 0};
    SetScrollInfo(SB_VERT, &info, TRUE);
    SCROLLINFO h{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, m_pTypeProp->maxLineLength * 1024,
                 static_cast<UINT>(m_columnsPerPage), 0, 0};
    SetScrollInfo(SB_HORZ, &h, TRUE);
    SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale));
    SetScrollPosCached(SB_HORZ, m_leftColumn);
}

int CZukaView::SetScrollPosCached(int bar, int pos, BOOL redraw) {
    if (m_bNoRedraw) return bar == SB_VERT ? m_vScrollPos : GetScrollPos(bar);
    if (CQueuedKeys::Active()) {
        CQueuedKeys::Owe(this);
        return bar == SB_VERT ? m_vScrollPos : GetScrollPos(bar);
    }
    if (bar == SB_VERT) {
        if (pos == m_vScrollPos) return m_vScrollPos;
        m_vScrollPos = pos;
    }
    return SetScrollPos(bar, pos, redraw);
}

// ---- Columns -----------------------------------------------------------------------------------------

int CZukaView::MeasureColumns(const char* text, int length, int n, int startColumn) const {
    return ::MeasureColumns(GetColumnRules(), text, length, n, startColumn);
}

int CZukaView::OffsetToColumn(int line, int offset) const {
    int length, rest, indent;
    const char* text = GetDisplayLine(line, length, rest, indent);
    if (!text) return 0;
    const ColumnRules rules = GetColumnRules();
    // Explicit tab positions can change in place; their walk is not kept.
    if (rules.tabStop == 255) return ::MeasureColumns(rules, text, length, offset, indent);
    const std::uint32_t generation = GetDocument()->m_generation;
    ColumnMemo& memo = m_columnMemo;
    if (memo.text != text || memo.length != length || memo.indent != indent || memo.generation != generation ||
        memo.tabStop != rules.tabStop || memo.overstrike != rules.overstrike)
        memo = ColumnMemo{text, length, indent, generation, rules.tabStop, rules.overstrike, ColumnPoint{0, indent}};
    return MeasureColumnsFrom(rules, text, length, offset, indent, memo.point);
}

void CZukaView::KeepLineWalks(int line, int offset, const char* oldText, std::uint32_t oldGeneration) {
    const CZukaDoc* doc = GetDocument();
    if (!doc || IsLayoutMode() || line < 0 || line >= doc->m_lines.GetLineCount()) return;
    const std::string_view text = doc->m_lines.GetLineText(line);
    ColumnMemo& columns = m_columnMemo;
    if (columns.text == oldText && columns.generation == oldGeneration && columns.point.offset <= offset) {
        columns.text = text.data();
        columns.length = static_cast<int>(text.size());
        columns.generation = doc->m_generation;
    }
    // A colouring state rests on the bytes its decisions read (the memo keeps none that read as far as
    // the line's end): an edit after them leaves it as it was.
    ColourMemo& colours = m_colourMemo;
    if (colours.text == oldText && colours.line == line && colours.generation == oldGeneration &&
        colours.offset <= offset && colours.state.readUpTo <= offset) {
        colours.text = text.data();
        colours.generation = doc->m_generation;
    }
}

int CZukaView::ColumnToOffset(int line, int& column) const {
    int length, rest, indent;
    const char* text = GetDisplayLine(line, length, rest, indent);
    if (!text) {
        column = 0;
        return 0;
    }
    return OffsetAtColumn(GetColumnRules(), text, length, indent, column);
}

int CZukaView::CursorColumnAt(int n) const { return OffsetToColumn(m_cursor.line, n); }

int CZukaView::PositionAtColumn(int& line, int& column, int& indentOut, bool keepRow, bool stepToNextRow) {
    CLayoutList* layout = GetLayout();
    const bool layoutMode = IsLayoutMode() && layout && layout->GetCount() > 0;
    if (keepRow && layoutMode) {
        const int before = layout->CountSegmentsBefore(line);
        const int after = layout->CountSegmentsAfter(line);
        if (m_cursorColumn == static_cast<int>(kWantedColumnEnd)) {
            line += after;
        } else if (m_wantedRow > before) {
            const int down = m_wantedRow - before;
            if (down > after) {
                line += after;
                column = kWantedColumnEnd;
            } else {
                line += down;
                m_cursorColumn = m_wantedColumn;
            }
        }
    }
    int length, rest, indent;
    const char* text = GetDisplayLine(line, length, rest, indent);
    indentOut = indent;
    if (!text) {
        column = 0;
        return 0;
    }
    const ColumnRules rules = GetColumnRules();
    int offset = OffsetAtColumn(rules, text, length, indent, column);
    const int textLength = LengthWithoutNewline(text, length);
    const bool endsLogicalLine = !layoutMode || layout->CountSegmentsAfter(line) == 0;
    if (stepToNextRow && offset >= textLength && !endsLogicalLine && line + 1 < m_displayLineCount) {
        ++line;
        column = GetDisplayLineIndent(line);
        indentOut = column;
        return 0;
    }
    if (column > 0 && offset >= textLength && textLength > 0) {
        if (endsLogicalLine && (ZukaApp().state & kAppStateCursorPastEnd)) return offset;
        // Stop on the last character, never inside it.
        offset = textLength - 1;
        if (offset > 0 && GetByteKind(text, offset) == kByteTrail) --offset;
        column = ::MeasureColumns(rules, text, length, offset, indent);
    }
    return offset;
}

void CZukaView::ApplyDesiredColumn(bool keepRow) {
    m_cursorColumn = m_wantedColumn;
    int line = m_cursor.line;
    int indent;
    m_cursor.offset = PositionAtColumn(line, m_cursorColumn, indent, keepRow, false);
    m_cursor.line = line;
}

void CZukaView::UpdateDesiredColumn() {
    m_wantedColumn = m_cursorColumn;
    if (IsLogicalNumbering())
        if (CLayoutList* layout = GetLayout()) m_wantedRow = layout->CountSegmentsBefore(m_cursor.line);
}

// ---- Display lines -----------------------------------------------------------------------------------

const char* CZukaView::GetDisplayLine(int n, int& length, int& restOfLogicalLine, int& indent) const {
    length = restOfLogicalLine = indent = 0;
    const CZukaDoc* doc = GetDocument();
    if (!doc) return nullptr;
    if (IsLayoutMode()) {
        CLayoutList* layout = GetLayout();
        if (!layout || layout->GetCount() == 0) return nullptr;
        if (n < 0 || n >= layout->GetCount()) return g_emptyLine.data();
        const LayoutLine row = layout->GetEntry(n);
        const std::string_view text = doc->m_lines.GetLineText(static_cast<int>(row.logicalLine));
        // A table the document has moved on from must never make a reader step past the line.
        const std::size_t start = std::min<std::size_t>(row.startOffset, text.size());
        length = static_cast<int>(std::min<std::size_t>(row.length, text.size() - start));
        restOfLogicalLine = static_cast<int>(text.size() - start);
        indent = row.indent;
        return text.data() + start;
    }
    const std::string_view text = doc->m_lines.GetLineText(n);
    length = restOfLogicalLine = static_cast<int>(text.size());
    return text.data();
}

const char* CZukaView::GetDisplayLineText(int n) const {
    int length, rest, indent;
    return GetDisplayLine(n, length, rest, indent);
}

const char* CZukaView::GetDisplayLineTextLen(int n, int& length) const {
    int rest, indent;
    return GetDisplayLine(n, length, rest, indent);
}

int CZukaView::GetDisplayLineIndent(int n) const {
    int length, rest, indent;
    GetDisplayLine(n, length, rest, indent);
    return indent;
}

const char* CZukaView::GetRowLogicalText(int n, int& length, int& rowsFromHere) const {
    length = 0;
    rowsFromHere = 1;
    const CZukaDoc* doc = GetDocument();
    if (!doc) return nullptr;
    int line = n;
    if (IsLayoutMode()) {
        CLayoutList* layout = GetLayout();
        if (!layout || layout->GetCount() == 0) return nullptr;
        if (n < 0 || n >= layout->GetCount()) return g_emptyLine.data();
        line = static_cast<int>(layout->GetEntry(n).logicalLine);
        rowsFromHere = layout->CountSegmentsAfter(n) + 1;
    }
    const std::string_view text = doc->m_lines.GetLineText(line);
    length = static_cast<int>(text.size());
    return text.data();
}

int CZukaView::GetBytesToLogicalEnd(int n) const {
    int length, rest, indent;
    GetDisplayLine(n, length, rest, indent);
    return rest;
}

int CZukaView::NextLogicalLineStart(int n) const {
    if (!IsLayoutMode()) return n + 1;
    CLayoutList* layout = GetLayout();
    if (!layout) return n + 1;
    return n + layout->CountSegmentsAfter(n) + 1;
}

bool CZukaView::IsDisplayLineEmpty(int n) const {
    int length;
    const char* text = GetDisplayLineTextLen(n, length);
    return !text || LengthWithoutNewline(text, length) == 0;
}

unsigned char CZukaView::GetCharAt(int line, int offset) const {
    int length;
    const char* text = GetDisplayLineTextLen(line, length);
    if (!text || offset < 0 || offset >= length) return 0;
    return static_cast<unsigned char>(text[offset]);
}

int CZukaView::GetDisplayLineLength(int line) const {
    int length;
    GetDisplayLineTextLen(line, length);
    return length;
}

int CZukaView::GetDisplayLineLengthNoEol(int line) const {
    int length;
    const char* text = GetDisplayLineTextLen(line, length);
    return text ? LengthWithoutNewline(text, length) : 0;
}

int CZukaView::GetDisplayLineWidth(int line) const {
    int offset, column;
    GetDisplayLineEnd(line, offset, column);
    return column;
}

void CZukaView::GetDisplayLineEnd(int line, int& offset, int& column) const {
    int length, rest, indent;
    const char* text = GetDisplayLine(line, length, rest, indent);
    if (!text) {
        offset = column = 0;
        return;
    }
    offset = LengthWithoutNewline(text, length);
    column = ::MeasureColumns(GetColumnRules(), text, length, offset, indent);
}

// ---- Layout coordinates ------------------------------------------------------------------------------

TextPos CZukaView::LayoutToLogicalPos(const DisplayPos& display) const {
    CLayoutList* layout = GetLayout();
    return layout ? layout->ToLogicalPos(display) : UnwrappedLogicalPos(display);
}

int CZukaView::LayoutToLogicalLine(int displayLine) const {
    CLayoutList* layout = GetLayout();
    if (!layout || layout->GetCount() == 0) return displayLine;
    int rowsBefore;
    return layout->GetLogicalLine(displayLine, &rowsBefore);
}

int CZukaView::LogicalToLayoutLine(int logicalLine) const {
    CLayoutList* layout = GetLayout();
    if (!layout || layout->GetCount() == 0) return logicalLine;
    return layout->GetFirstLayoutLine(logicalLine);
}

DisplayPos CZukaView::LogicalToLayoutPos(const TextPos& logical) const {
    CLayoutList* layout = GetLayout();
    if (layout && layout->GetCount() > 0) return layout->ToLayoutPos(logical);
    return UnwrappedDisplayPos(logical);
}

void CZukaView::ConvertCursorForLayoutChange() {
    // The cursor's numbers are those of the mode being left: a row of the table entering layout mode
    // is found from the logical position they were; leaving it, the logical position is the new row.
    if (IsLayoutMode())
        m_cursor = LogicalToLayoutPos(UnwrappedLogicalPos(m_cursor));
    else
        m_cursor = UnwrappedDisplayPos(LayoutToLogicalPos(m_cursor));
    m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    UpdateDesiredColumn();
}

// ---- Caret, input method and status ------------------------------------------------------------------

void CZukaView::CheckCursorInRow() const {
    if constexpr (zk::kAssertsOn) {
        const CZukaDoc* doc = GetDocument();
        if (!doc || m_layoutGeneration != doc->m_generation) return;
        const CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
        if (layout && layout->m_generation != doc->m_generation) return;
        const int rows = layout ? layout->GetCount() : doc->m_lines.GetLineCount();
        ZUKA_ASSERT(m_cursor.line >= 0 && m_cursor.line < std::max(rows, 1), "the cursor is on row %d of %d",
                    m_cursor.line, rows);
        // A box's corner may stand in the free area right of a short row.
        if (m_bBoxSelection) return;
        const int length = rows > 0 ? GetDisplayLineLength(m_cursor.line) : 0;
        ZUKA_ASSERT(m_cursor.offset >= 0 && m_cursor.offset <= length, "the cursor is at byte %d of row %d's %d",
                    m_cursor.offset, m_cursor.line, length);
    }
}

void CZukaView::UpdateCaret(bool cellOnly) {
    CheckCursorInRow();
    // With painting stopped there is no caret to show; the repaint when it starts again places it.
    if (m_bNoRedraw) return;
    // Within a batch of queued keys the blink restarts once, at its end; what the caret leaves and
    // reaches is invalidated all the same.
    if (CQueuedKeys::Active()) CQueuedKeys::Owe(this);
    else ViewServices().RestartCaretBlink();
    if (!(m_bBoxSelection && HasSelection())) {
        if (cellOnly) {
            InvalidateRulerColumn(m_cursorColumn);
            InvalidateCursorCell();
        } else {
            InvalidateCursor();
        }
    }
    UpdateImeWindow();
}

void CZukaView::UpdateImeWindow() {
    if (!m_hIMC || ZukaViewApp().activeView != this) return;
    if (CQueuedKeys::Active()) return CQueuedKeys::Owe(this);
    COMPOSITIONFORM form{};
    const DWORD state = ZukaApp().state;
    if (!(state & (kAppStateCmdLine | kAppStateIncrementalSearch)) && IsCursorVisible()) {
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = POINT{ColumnToX(m_cursorColumn), LineToY(m_cursor.line)};
    } else if (state & kAppStateCmdLine) {
        POINT caret;
        if (ViewServices().GetCmdLineCaretPoint(&caret)) {
            ScreenToClient(&caret);
            form.dwStyle = CFS_POINT;
            form.ptCurrentPos = caret;
        }
    }
    ImmSetCompositionWindow(m_hIMC, &form);
}

void CZukaView::ShowCursorPosition() {
    // Shown when painting starts again (UM_STARTDRAW), not for every key meanwhile; within a batch
    // of queued keys, once at its end.
    if (m_bNoRedraw) return;
    if (CQueuedKeys::Active()) return CQueuedKeys::Owe(this);
    int line = m_cursor.line;
    int column = m_cursorColumn;
    if (IsLogicalNumbering()) {
        // The column of the cursor in its whole logical line: earlier rows may break early or carry
        // a continuation indent, so it is measured, not multiplied out.
        const TextPos logical = LayoutToLogicalPos(m_cursor);
        line = logical.line;
        const CZukaDoc* doc = GetDocument();
        if (doc) {
            const std::string_view text = doc->m_lines.GetLineText(logical.line);
            column = ::MeasureColumns(GetColumnRules(), text.data(), static_cast<int>(text.size()), logical.offset, 0);
        }
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%6d,%4d", line + 1, column + 1);
    ViewServices().SetIndicatorText(kIndicatorPosition, buffer);
}

void CZukaView::ClearSelection() {
    if (HasSelection()) {
        if (m_bBoxSelection) {
            CClientDC dc(this);
            InvertBox(&dc, m_boxAnchorLine, m_boxAnchorColumn, m_boxLine, m_boxColumn);
        } else {
            InvalidateSelection();
            InvalidateLines(m_cursor.line - m_topLine, 1);
        }
    }
    m_state &= ~(kViewSelection | kViewLineSelection);
    m_bBoxSelection = 0;
}

void CZukaView::ApplyTypeSettings(CLineList* /*lineList*/, CLayoutList* layout) {
    if (!m_pTypeProp) return;
    RecalcMetrics();
    UpdateScrollBars();
    bool changed = false;
    if (IsLayoutMode()) {
        const int wrap = GetWrapColumn();
        const bool current = (m_state & kViewLayoutBuilt) && m_layoutWrapColumn == wrap &&
                             m_layoutTabWidth == m_pTypeProp->tabStop;
        if (!current) {
            changed = true;
            // Without a table built the cursor's row is its logical line.
            TextPos logical =
                (m_state & kViewLayoutBuilt) ? LayoutToLogicalPos(m_cursor) : UnwrappedLogicalPos(m_cursor);
            RecalcLayout(nullptr);
            const CZukaDoc* doc = GetDocument();
            const int lines = doc ? doc->m_lines.GetLineCount() : 1;
            if (logical.line >= lines) logical = TextPos{std::max(lines - 1, 0), 0};
            m_cursor = LogicalToLayoutPos(logical);
            m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
            if (layout) m_displayLineCount = std::max(layout->GetCount(), 1);
            UpdateScrollBars();
            ClampTopLine();
            m_state |= kViewLayoutBuilt;
            EnsureCursorVisible(false);
            m_state &= ~(kViewSelection | kViewLineSelection);
        }
    } else if (m_state & kViewLayoutBuilt) {
        changed = true;
        // Out of layout mode a row is its logical line again.
        m_cursor = UnwrappedDisplayPos(LayoutToLogicalPos(m_cursor));
        m_displayLineCount = m_logicalLineCount;
        UpdateScrollBars();
        ClampTopLine();
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        EnsureCursorVisible(false);
        m_state &= ~(kViewLayoutBuilt | kViewLineSelection | kViewSelection);
    }
    if (changed) m_bBoxSelection = 0;
    if (m_state & kViewFocus) UpdateCaret(false);
    UpdateVisibleLineCount();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CZukaView::RefreshReadOnlyAttribute() {
    CZukaDoc* doc = GetDocument();
    if (!doc || doc->GetPathName().empty()) return;
    std::string os;
    if (!SjisToOs(doc->GetPathName(), os)) return;
    struct stat st;
    if (::stat(os.c_str(), &st) != 0) return;
    // The permission bits, not access(): root may write anything.
    if (st.st_mode & S_IWUSR)
        doc->m_file.m_protect &= static_cast<std::uint8_t>(~kProtectReadOnlyRequest);
    else
        doc->m_file.m_protect |= kProtectReadOnlyRequest;
}

void CZukaView::RedrawOtherPanes() {
    CChildSplitterWnd* splitter = GetSplitter();
    if (!splitter) return;
    for (int row = 0; row < splitter->GetRowCount(); ++row) {
        CWnd* pane = splitter->GetPane(row, 0);
        if (pane && pane != this) pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

void CZukaView::SetModified(bool modified) {
    RedrawOtherPanes();
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    // Every edit of a modified document calls this: the title, the flag, the frame's title and the
    // outline node are set again only when the state or the title shown changed. The Output window
    // is never modified: only its title can have changed.
    bool changed = false;
    if (!IsOutputView()) {
        if (doc->GetComparePartner()) doc->EndCompare();
        const std::string& original = doc->GetTitle();
        const bool marked = original.size() >= 2 && original.compare(original.size() - 2, 2, " *") == 0;
        const bool mark = modified && !marked, unmark = !modified && original.size() >= 3 && marked;
        changed = mark || unmark || (doc->IsModified() != FALSE) != modified;
        if (mark || unmark) {
            const std::string title = mark ? original + " *" : original.substr(0, original.size() - 2);
            doc->SetTitle(title.c_str());
        }
        if (changed) doc->SetModifiedFlag(modified);
    }
    ++doc->m_changeCount;
    // Views of the document in other windows lay out again (their tables are their own) or repaint.
    if (IsLayoutMode())
        doc->RelayoutOtherFrames(this);
    else
        doc->RedrawOtherFrames(this);
    if (CChildFrame* frame = GetChildFrame()) {
        if (!changed && frame->GetWindowText() == frame->ComposeTitle()) return;
        frame->OnUpdateFrameTitle(TRUE);
        if (!IsOutputView()) ViewServices().UpdateDocumentNode(frame, doc, doc->GetTitle(), doc->GetPathName());
    }
}

// ---- A batch of queued keys --------------------------------------------------------------------------

namespace {

std::vector<HWND> g_owingViews;  // handles, so that a view closed by the keys is simply not found
bool g_settling = false;  // the upkeep at the end of the batch runs: it is done at once

// The end of the batch, before its one paint: each view does the upkeep it left, once.
void SettleOwingViews() {
    g_settling = true;
    std::vector<HWND> owing;
    owing.swap(g_owingViews);
    for (HWND hwnd : owing) {
        auto* view = dynamic_cast<CZukaView*>(CWnd::FromHandle(hwnd));
        // A view stopped meanwhile does its upkeep when it starts again (UM_STARTDRAW).
        if (!view || !view->m_hWnd || view->m_bNoRedraw) continue;
        view->UpdateScrollBars();
        if (ZukaViewApp().activeView != view) continue;
        view->ShowCursorPosition();
        ViewServices().RestartCaretBlink();
        view->UpdateImeWindow();
    }
    g_settling = false;
}

}  // namespace

CQueuedKeys::CQueuedKeys() = default;

CQueuedKeys::~CQueuedKeys() = default;

// Every hold of the paint is a batch: the scoped ones of key strings and registers, and the one that
// keys delivered together by the window system (a held-down key, fast typing) are handled under.
bool CQueuedKeys::Active() { return !g_settling && IsPaintDeferred(); }

void CQueuedKeys::Owe(CZukaView* view) {
    if (!view || !view->m_hWnd) return;
    if (std::find(g_owingViews.begin(), g_owingViews.end(), view->m_hWnd) != g_owingViews.end()) return;
    g_owingViews.push_back(view->m_hWnd);
    AtEndOfPaintHold(SettleOwingViews);
}
