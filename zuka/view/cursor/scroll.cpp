// Which part of the text a pane shows: the window events that set up and resize it and move the
// focus, the rule that brings a position into view, scrolling by lines and the partial scrolls after
// an edit changed the number of rows.
#include <algorithm>

#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::Options;
using view_internal::AppOptions;
using view_internal::EditOptions;
using view_internal::HScrollBarOn;
using view_internal::WidestLeftColumn;

constexpr DWORD kAppOptionOpenAtEnd = 0x400000;
constexpr DWORD kAppOptionEnterFolderOnFocus = 0x80000;

// Sets a flag in the application-wide state, not in the view's m_state. With the option on it does
// nothing, so a flag set earlier stays set.
void ApplyRuledProtectDefault() {
    if (!(EditOptions() & kEditOptionNoRuledProtect)) ZukaApp().state |= kAppStateRuledProtect;
}

}  // namespace

// The leftmost column may go no further than this while the horizontal bar is on. maxLineLength
// counts in units of 1024 columns: 4 with an 80-column page gives 4096 - 80 = 4016. Without type
// properties, or when the page is wider than the limit, the result is 0.
int view_internal::WidestLeftColumn(const CZukaView& view) {
    const int widest = view.m_pTypeProp ? view.m_pTypeProp->maxLineLength * 1024 - view.m_columnsPerPage : 0;
    return std::max(widest, 0);
}

// ---- Visibility --------------------------------------------------------------------------------------

bool CZukaView::IsPosVisible(int line, int column) const {
    // The last four columns of the page count as hidden, so that a position near the right edge
    // already causes a scroll. With m_leftColumn 0 and 80 columns per page, columns 0 to 75 are
    // visible. ScrollToShow repeats this margin of 4 in its own tests; change them together.
    return m_topLine <= line && line < m_topLine + m_linesPerPage && m_leftColumn <= column &&
           column < m_leftColumn + m_columnsPerPage - 4;
}

bool CZukaView::IsCursorVisible() const { return IsPosVisible(m_cursor.line, m_cursorColumn); }

// Derived from the top line, the line count and the page size, so it has to be called again after
// a change to one of them. 100 lines with the top at 90 and 30 rows per page give 10; a top line
// beyond the end gives 0.
void CZukaView::UpdateVisibleLineCount() {
    m_visibleLineCount = std::max(std::min(m_displayLineCount - m_topLine, m_linesPerPage), 0);
}

// ---- Scrolling ---------------------------------------------------------------------------------------

bool CZukaView::ScrollBy(int columns, int lines, bool doScroll) {
    // Both targets are clamped first, so callers may ask for more than there is. The right side is
    // bounded only while the horizontal bar is on. m_visibleLineCount is not refreshed here;
    // callers such as OnScroll do that afterwards.
    int left = std::max(m_leftColumn + columns, 0);
    if (HScrollBarOn()) left = std::min(left, WidestLeftColumn(*this));
    // The last line may become the top line, leaving blank rows under it.
    const int top = std::clamp(m_topLine + lines, 0, std::max(m_displayLineCount - 1, 0));
    if (left == m_leftColumn && top == m_topLine) return false;
    // With doScroll false this is a probe: it tells whether the clamped request would move the
    // window and changes nothing.
    if (!doScroll) return true;
    const int dx = -(left - m_leftColumn) * m_charWidth;
    const int dy = -(top - m_topLine) * LinePitch();
    // Computed while m_topLine still has its old value. A vertical move takes the left margin
    // along, since its contents belong to the rows; a purely sideways one starts at the text and
    // leaves the margin standing.
    const RECT area{top != m_topLine ? 0 : GetTextLeft(), LineToY(m_topLine), m_clientWidth,
                    LineToY(m_topLine + m_linesPerPage)};
    // Stopped painting moves nothing on the screen: the repaint when it starts again shows the text.
    if (!m_bNoRedraw) ScrollWindowEx(dx, dy, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    if (left != m_leftColumn) {
        m_leftColumn = left;
        if (HScrollBarOn()) SetScrollPosCached(SB_HORZ, m_leftColumn);
        if (IsRulerShown()) {
            // The scrolled area starts below the ruler, so the ruler has to be repainted for the
            // new left column.
            const RECT ruler{GetTextLeft(), 0, m_clientWidth, LineToY(m_topLine)};
            ::InvalidateRect(m_hWnd, &ruler, FALSE);
        }
    }
    if (top != m_topLine) {
        m_topLine = top;
        SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale));
    }
    return true;
}

void CZukaView::ScrollBack(int n) {
    n = std::min(n, m_topLine);
    if (n <= 0) return;
    InvalidateCursor();
    ScrollBy(0, -n, true);
}

void CZukaView::ScrollForward(int n) {
    // Stops with the last line at the top: 100 lines with the top at 95 allow 4 more.
    n = std::min(n, m_displayLineCount - m_topLine - 1);
    if (n <= 0) return;
    ScrollBy(0, n, true);
}

// Short moves shift the pixels already on the screen, long ones redraw the window. With 40 rows
// and the top at 100, targets 80 to 120 are scrolled to. The long path stores the line unclamped,
// so callers must pass an existing line, as JumpTo and ScrollToShow do by clamping.
void CZukaView::SetTopLine(int line) {
    if (line == m_topLine) return;
    const int half = m_linesPerPage / 2;
    if (m_topLine - half <= line && line <= m_topLine + m_linesPerPage - half) {
        if (line > m_topLine)
            ScrollForward(line - m_topLine);
        else
            ScrollBack(m_topLine - line);
        ::UpdateWindow(m_hWnd);
    } else {
        // The immediate redraw of the whole window below covers a repaint still pending.
        m_bFullRepaintPending = 0;
        m_topLine = line;
        SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale));
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    UpdateImeWindow();
}

void CZukaView::ScrollToShow(int line, int column, bool redrawNow, int leftHint) {
    // A window not yet sized shows nothing; scrolling it would only leave a wrong top line and left
    // column for when it gets its size.
    if (m_linesPerPage <= 0 || m_columnsPerPage <= 4) return;
    // A position already in view leaves the window as it is, so calling this again after a
    // successful scroll costs nothing.
    if (IsPosVisible(line, column)) return;
    const int last = std::max(m_displayLineCount - 1, 0);
    int top;
    if (line == m_topLine + m_linesPerPage)
        top = m_topLine + 1;
    else if (line == last)
        top = line - m_linesPerPage + 2;
    else
        top = line - 4;
    top = std::clamp(top, 0, last);
    const bool lineVisible = m_topLine <= line && line < m_topLine + m_linesPerPage;
    // The column is in view, so the line must be what is hidden, and only the top line changes.
    if (m_leftColumn <= column && column < m_leftColumn + m_columnsPerPage - 4) {
        if (redrawNow) {
            SetTopLine(top);
        } else {
            // Without redrawNow the new position is stored at once and the painting is left to the
            // pending full repaint. Code that runs before the paint already sees the new top line.
            m_topLine = top;
            SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale));
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            m_bFullRepaintPending = 1;
        }
        return;
    }
    // Past the right edge, the column gets some room after it: column 100 with 80 columns per page
    // gives left 32, so columns up to 107 count as visible. Past the left edge, the window starts
    // 8 columns before the column, or 4 before leftHint if that is not negative.
    int left;
    if (column >= m_leftColumn + m_columnsPerPage - 4)
        left = column - m_columnsPerPage + 12;
    else
        left = leftHint >= 0 ? leftHint - 4 : column - 8;
    if (HScrollBarOn()) left = std::min(left, WidestLeftColumn(*this));
    m_leftColumn = std::max(left, 0);
    SetScrollPosCached(SB_HORZ, m_leftColumn);
    // A line already in view keeps its row; only the sideways position changes then.
    if (!lineVisible) {
        m_topLine = top;
        SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale));
    }
    if (redrawNow) {
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    } else {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        m_bFullRepaintPending = 1;
    }
}

// The -1 passes no left hint, so a scroll to the left is measured from the cursor's own column.
void CZukaView::EnsureCursorVisible(bool redrawNow) { ScrollToShow(m_cursor.line, m_cursorColumn, redrawNow, -1); }

// ---- Partial scrolls after an edit -------------------------------------------------------------------

void CZukaView::ScrollInsertedLine(int line) {
    // Makes room for one new row by moving the rows from `line` down by one pitch; the uncovered
    // row is invalidated and painted later. A line outside the window needs nothing. On the last
    // row there is nothing below to move, so that row is just invalidated.
    if (line < m_topLine || line >= m_topLine + m_linesPerPage) return;
    const int pitch = LinePitch();
    const int bottom = LineToY(m_topLine + m_linesPerPage);
    if (line < m_topLine + m_linesPerPage - 1) {
        const RECT area{GetTextLeft(), LineToY(line), m_clientWidth, bottom};
        ScrollWindowEx(0, pitch, &area, &area, nullptr, nullptr, SW_INVALIDATE);
        // The text area starts right of the margin, so the mark column is moved separately to keep
        // the marks beside their rows. The number column between them stays in place.
        if (m_pTypeProp && (m_pTypeProp->option & kTypeOptMarkColumn)) {
            const RECT marks{0, LineToY(line), m_charWidth + 1, bottom};
            ScrollWindowEx(0, pitch, &marks, &marks, nullptr, nullptr, SW_INVALIDATE);
        }
    } else {
        const RECT area{GetTextLeft(), LineToY(line), m_clientWidth, bottom};
        ::InvalidateRect(m_hWnd, &area, FALSE);
    }
    // The numbers did not move with the text. When the text ends inside the window, the insertion
    // fills one more row, whose number still has to be painted. m_visibleLineCount must already
    // include the new row: top 0 with 12 visible rows repaints the number of row 11.
    if (m_pTypeProp && (m_pTypeProp->option & kTypeOptLineNumbers) && IsLogicalNumbering() && !IsOutputView() &&
        m_displayLineCount - m_topLine <= m_linesPerPage) {
        const int row = m_topLine + m_visibleLineCount - 1;
        const RECT numbers{0, LineToY(row), GetTextLeft(), LineToY(row) + pitch};
        ::InvalidateRect(m_hWnd, &numbers, FALSE);
    }
}

// Closes the gap of one row, whatever the number of lines deleted. A line above the window is
// treated as the top line. Scroll and clip rectangles are the same, so the row moving up past
// `from` is cut off instead of painting over the row above.
void CZukaView::ScrollDeletedLines(int line, bool wholeWidth) {
    const int from = std::max(line, m_topLine);
    const int bottom = LineToY(m_topLine + m_linesPerPage);
    const RECT area{wholeWidth ? 0 : GetTextLeft(), LineToY(from), m_clientWidth, bottom};
    ScrollWindowEx(0, -LinePitch(), &area, &area, nullptr, nullptr, SW_INVALIDATE);
    // With wholeWidth the margin has already moved with the text; moving the marks again would
    // shift them twice.
    if (!wholeWidth && m_pTypeProp && (m_pTypeProp->option & kTypeOptMarkColumn)) {
        const RECT marks{0, LineToY(from), m_pTypeProp->fontWidthPnt, bottom};
        ScrollWindowEx(0, -LinePitch(), &marks, &marks, nullptr, nullptr, SW_INVALIDATE);
    }
}

// Moves the rows from the top line down by one pitch, clipped at the bottom of `line`; the rows
// below stay. With the top at 10 and `line` 12, the pixels of rows 10 and 11 end up on 11 and 12,
// and the old row 12 is overwritten.
void CZukaView::ScrollRowsAbove(int line) {
    if (line < m_topLine || line >= m_topLine + m_linesPerPage) return;
    const RECT area{0, LineToY(m_topLine), m_clientWidth, LineToY(line + 1)};
    ScrollWindow(0, LinePitch(), &area, &area);
    if (m_pTypeProp && (m_pTypeProp->option & kTypeOptLineNumbers) && !IsOutputView()) {
        const RECT numbers{0, LineToY(m_topLine), GetTextLeft(), m_clientHeight};
        ::InvalidateRect(m_hWnd, &numbers, FALSE);
    }
}

// ---- Window events -----------------------------------------------------------------------------------

void CZukaView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    // An unchanged size is ignored, which avoids a needless recalculation and repaint.
    if (cx == m_clientWidth && cy == m_clientHeight) return;
    const int oldHeight = m_clientHeight, oldWidth = m_clientWidth;
    m_clientWidth = cx;
    m_clientHeight = cy;
    if (m_pTypeProp) {
        // Both are taken before RecalcMetrics replaces m_linesPerPage; the repaint band and the
        // first-size test need the old count.
        const bool hadNoRows = m_linesPerPage <= 0;
        const int oldRows = m_linesPerPage;
        RecalcMetrics();
        // The view draws whole rows only; below its last whole row lies blank. A change of height moves
        // that edge, so everything from the higher of the two edges down is painted again: a row that
        // becomes whole is drawn whole, one that stops being whole goes.
        // Columns likewise: the cells at the old and the new right edge are drawn whole again.
        if (oldWidth != cx && m_hWnd) {
            // Starts two columns before the smaller width: shrinking from 800 to 700 pixels with
            // 8-pixel characters repaints from 684 to 700.
            const RECT strip{std::max(0, std::min(oldWidth, cx) - 2 * std::max(m_charWidth, 1)), 0, cx, cy};
            if (strip.left < strip.right) ::InvalidateRect(m_hWnd, &strip, FALSE);
        }
        if (oldHeight != cy && m_hWnd) {
            const int top = IsRulerShown() && !IsOutputView() ? RulerHeight() : 0;
            // Going from 30 to 25 rows at a pitch of 16 without a ruler repaints from y = 400
            // down.
            const RECT band{0, top + std::min(oldRows, m_linesPerPage) * LinePitch(), cx, cy};
            if (band.top < band.bottom) ::InvalidateRect(m_hWnd, &band, FALSE);
        }
        UpdateScrollBars();
        UpdateVisibleLineCount();
        // A view set up before its window had a size brings its cursor into view once it has one.
        if (hadNoRows && m_bInitialUpdateDone && m_linesPerPage > 0) EnsureCursorVisible(false);
        // Six columns are held back, and six more when line numbers are shown, with a minimum of
        // 10. A client width of 800 with 8-pixel characters and numbers gives 100 - 6 - 6 = 88.
        int wrap = m_clientWidth / std::max(m_charWidth, 1) - 6;
        if ((m_pTypeProp->option & kTypeOptLineNumbers) && !IsOutputView()) wrap -= 6;
        wrap = std::max(wrap, 10);
        if (wrap != m_wrapWidth) {
            m_wrapWidth = wrap;
            // The table is built from RecalcLayout's own width; only a change of that width needs a new
            // layout, so a resize that leaves it alone (a change of height) keeps the rows.
            CZukaDoc* doc = GetDocument();
            if (m_bInitialUpdateDone && IsLayoutMode() && (m_pTypeProp->option & kTypeOptWrapAtWindow) && doc &&
                LayoutWrapWidth() != m_layoutWrapColumn)
                doc->BumpEditGeneration();
        }
    }
    UpdateImeWindow();
}

void CZukaView::ClearViewState() {
    m_state = 0;
    ApplyRuledProtectDefault();
    m_scrollScale = 1.0;
    m_cursor = DisplayPos{};
    m_cursorColumn = 0;
    m_wantedRow = 0;
    m_wantedColumn = 0;
    m_displayLineCount = m_logicalLineCount = 1;
    m_visibleLineCount = 1;
    m_topLine = m_leftColumn = 0;
    m_vScrollPos = 0;
    SetScrollPos(SB_VERT, 0);
    SetScrollPos(SB_HORZ, 0);
}

// The line list, view flags and type properties are set before the base class call and ResetView,
// which work with them. m_bInitialUpdateDone is set before ResetView as well; until then OnSize
// neither scrolls to the cursor nor asks for a new layout.
void CZukaView::OnInitialUpdate() {
    CZukaDoc* doc = GetDocument();
    CZukaAppState& app = ZukaApp();
    if (app.creatingOutput) {
        app.outputView = this;
        app.outputDoc = doc;
    }
    // The layout list points at the document's own lines and holds no copy, so it depends on the
    // document staying alive.
    if (CLayoutList* layout = GetLayout()) layout->m_pLineList = doc ? &doc->m_lines : nullptr;
    m_viewFlags = (doc && (doc->m_file.m_protect & kProtectSpecial)) ? kViewFlagOutput : 0;
    m_pTypeProp = doc ? doc->GetTypeProp() : nullptr;
    CView::OnInitialUpdate();
    m_bInitialUpdateDone = 1;
    ResetView(doc);
    // The outline is analysed here only if no delayed read is in progress.
    if (m_pTypeProp && (m_pTypeProp->olOption & kTypeOlAnalyseOnOpen) && doc && doc->GetDelayState() == kDelayNone) {
        ViewServices().ShowOutlineBar();
        ViewServices().AnalyzeOutline(this);
    }
}

// Rebuilds the view's state from the document: counts and metrics first, then the layout, the
// scroll bars and last the starting position, since each step uses the one before. Without a
// document the view stays in its cleared state.
void CZukaView::ResetView(CZukaDoc* doc) {
    ClearViewState();
    if (!doc) return;
    m_pTypeProp = doc->GetTypeProp();
    // Both counts start as logical lines; in layout mode the number of layout rows then replaces
    // the display count, with at least 1.
    m_displayLineCount = m_logicalLineCount = doc->m_lines.GetLineCount();
    m_state = doc->GetDelayState() != kDelayNone ? kViewDelayedRead : 0;
    ApplyRuledProtectDefault();
    RecalcMetrics();
    if (IsLayoutMode()) {
        RecalcLayout(doc);
        m_state |= kViewLayoutBuilt;
        if (CLayoutList* layout = GetLayout()) m_displayLineCount = std::max(layout->GetCount(), 1);
    }
    // Records which state of the document the rows belong to; GotoLine compares it with the
    // document's generation and resynchronises when they differ.
    m_layoutGeneration = doc->m_generation;
    UpdateScrollBars();
    UpdateVisibleLineCount();
    m_cursor = DisplayPos{};
    m_wantedColumn = m_cursorColumn = m_wantedRow = 0;
    m_topLine = m_leftColumn = 0;
    SetScrollPosCached(SB_VERT, 0);
    SetScrollPos(SB_HORZ, 0);
    // The input context is fetched once and kept in m_hIMC, so later resets skip this block.
    if (!m_hIMC && m_hWnd) {
        m_hIMC = ImmGetContext(m_hWnd);
        if (m_hIMC && m_pTypeProp) {
            LOGFONT font = m_pTypeProp->GetLogFont();
            ImmSetCompositionFont(m_hIMC, &font);
        }
    }
    CViewAppState& app = ZukaViewApp();
    PendingSplit& split = PendingSplitPosition();
    const int last = std::max(m_displayLineCount - 1, 0);
    // A pending split comes first and hands the new pane its cursor and top line. Otherwise
    // pendingStartLine decides: it is 1-based, -1 asks for the last line, and 0 leaves the choice
    // to the options. The split and a positive start line are used up here, so the next view does
    // not inherit them.
    if (split.pending) {
        m_cursor.line = std::clamp(split.cursor.line, 0, last);
        m_cursor.offset = split.cursor.offset;
        m_cursorColumn = m_wantedColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        m_topLine = std::clamp(split.topLine, 0, last);
        SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale));
        split.pending = false;
    } else if (app.pendingStartLine < 1) {
        if (app.pendingStartLine == -1 || (AppOptions() & kAppOptionOpenAtEnd) ||
            (m_pTypeProp && (m_pTypeProp->option & kTypeOptJumpToEnd)))
            m_cursor.line = last;
    } else {
        int line = app.pendingStartLine - 1;
        if (IsLayoutMode())
            line = LogicalToLayoutLine(std::min(line, doc->m_lines.GetLineCount() - 1));
        m_cursor.line = std::clamp(line, 0, last);
        app.pendingStartLine = 0;
    }
    EnsureCursorVisible(false);
}

// Takes over the counts and layout after the text has grown and ends the delayed-read state. The
// cursor and top line stay where they are unless opening at the end was asked for; the last line
// is known only now, so the jump is made again.
void CZukaView::OnTextAppended() {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    if (IsLayoutMode()) {
        RecalcLayout(doc);
        if (CLayoutList* layout = GetLayout()) m_displayLineCount = std::max(layout->GetCount(), 1);
    } else {
        m_displayLineCount = m_logicalLineCount = doc->m_lines.GetLineCount();
    }
    m_logicalLineCount = doc->m_lines.GetLineCount();
    m_layoutGeneration = doc->m_generation;
    m_state &= ~kViewDelayedRead;
    UpdateScrollBars();
    UpdateVisibleLineCount();
    if ((AppOptions() & kAppOptionOpenAtEnd) || (m_pTypeProp && (m_pTypeProp->option & kTypeOptJumpToEnd)) ||
        ZukaViewApp().pendingStartLine == -1) {
        m_cursor = DisplayPos{std::max(m_displayLineCount - 1, 0), 0};
        m_cursorColumn = 0;
        EnsureCursorVisible(false);
    }
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CZukaView::OnSetFocus(CWnd* oldWnd) {
    CView::OnSetFocus(oldWnd);
    if (!m_pTypeProp) return;
    CZukaDoc* doc = GetDocument();
    CViewAppState& app = ZukaViewApp();
    // Returning to the document most recently left drops it from the front of the list, so that
    // entry 0 names a different file where one is known.
    if (doc && doc->GetPathName() == app.recentPaths[0]) app.recentPaths[0] = app.recentPaths[1];
    if (doc && (AppOptions() & kAppOptionEnterFolderOnFocus)) ViewServices().EnterFileFolder(doc);
    UpdateCaret(false);
    if (HasSelection())
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    else
        InvalidateCursor();
    m_state |= kViewFocus;
    ShowCursorPosition();
    RefreshReadOnlyAttribute();
    ViewServices().UpdateAccessIndicator(GetReadOnlyState());
    // From here on this view may scroll its comparison partner; ScrollComparePartner ignores views
    // that are not the active one.
    app.activeView = this;
    app.activeDoc = doc;
    CChildSplitterWnd* splitter = GetSplitter();
    if (splitter) {
        int row, col;
        if (splitter->IsChildPane(this, &row, &col)) splitter->SetActivePane(row, col, this);
    }
    // In vi command mode, outside the command line, the IME is closed so that keys arrive as
    // commands. m_bReopenIme is left untouched then and takes effect at a later focus outside that
    // mode.
    if ((ZukaApp().state & kAppStateViCommand) && !(ZukaApp().state & kAppStateCmdLine)) {
        if (m_hIMC && ImmGetOpenStatus(m_hIMC)) ImmSetOpenStatus(m_hIMC, FALSE);
    } else if (m_bReopenIme) {
        m_bReopenIme = 0;
        if (m_hIMC) ImmSetOpenStatus(m_hIMC, TRUE);
    }
    if (splitter && splitter->GetRowCount() == 2)
        for (int row = 0; row < 2; ++row)
            if (auto* other = dynamic_cast<CZukaView*>(splitter->GetPane(row, 0)); other && other != this)
                other->InvalidateCursor();
    ViewServices().UpdateModeIndicator();
    app.lastFocusWindow = this;
    UpdateImeWindow();
    if (ViewServices().HasOutlineBar()) ViewServices().SelectDocumentNode(GetChildFrame());
}

void CZukaView::OnKillFocus(CWnd* newWnd) {
    if (!m_pTypeProp) {
        CView::OnKillFocus(newWnd);
        return;
    }
    // A composition still running is ended first, while the view has the focus flag.
    if (m_state & kViewComposing) {
        m_state &= ~kViewComposing;
        PaintCursorLine(0);
        HideCompositionWindow();
    }
    InvalidateCursor();
    InvalidateLines(m_cursor.line - m_topLine, 1);
    ViewServices().SetIndicatorText(kIndicatorPosition, "");
    CView::OnKillFocus(newWnd);
    m_state &= ~kViewFocus;
    if (HasSelection()) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    CViewAppState& app = ZukaViewApp();
    // Cleared only if this view is still the registered one, so that a view which has already
    // taken over is not wiped out.
    if (app.activeView == this) {
        app.activeView = nullptr;
        app.activeDoc = nullptr;
    }
    if (app.lastFocusWindow == this) app.lastFocusWindow = nullptr;
    CZukaDoc* doc = GetDocument();
    // Keeps the two files last left, newest first. Unnamed documents are not recorded, and moving
    // to the outline pane does not count as leaving.
    if (doc && !doc->GetPathName().empty() && !ViewServices().IsOutlinePane(newWnd)) {
        app.recentPaths[1] = app.recentPaths[0];
        app.recentPaths[0] = doc->GetPathName();
    }
    // Ends a running key repeat, which would otherwise go on in a view without the focus.
    if (m_repeatTimer) KillTimer(m_repeatTimer);
    m_repeatTimer = 0;
    m_repeatKey = 0;
}
