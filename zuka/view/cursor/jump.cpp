// What moves the window rather than the text position: the scroll-bar requests, sideways scrolls,
// pages, jumps to a line with the jump dialog, the keep-cursor ("expose") scrolls, and the partner of
// a comparison scrolling along with the active view.
#include <algorithm>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/cursor/jump_dialog.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::Options;
using view_internal::AppOptions;
using view_internal::HScrollBarOn;
using view_internal::WidestLeftColumn;

constexpr DWORD kViOptionPageToFirstNonBlank = 0x2000;
constexpr DWORD kFindOptionSyncCompareScroll = 0x40000000;
constexpr int kPreviousContextMark = 0;
constexpr unsigned kNoRequest = 255;

// 不正な行番号です。
constexpr char kBadLineNumber[] = "\x95\x73\x90\xb3\x82\xc8\x8d\x73\x94\xd4\x8d\x86\x82\xc5\x82\xb7\x81\x42";

int CurPosAtScroll() { return Options() ? Options()->curPosAtScroll : 0; }

unsigned PositiveCountOr(int n) { return n > 0 ? static_cast<unsigned>(n) : ViewServices().TakeRepeatCountAndClear(); }

int LastLine(const CZukaView& view) { return std::max(view.m_displayLineCount - 1, 0); }

// The cursor onto `line` at its wanted screen column, the offset taken from the column (which moves
// onto a character boundary).
void PlaceCursorAtColumn(CZukaView& view, int line, int column) {
    view.m_cursor.line = line;
    view.m_cursor.offset = view.ColumnToOffset(line, column);
    view.m_cursorColumn = column;
}

// An offset from outside (a tag, a script, a mark) kept inside the row and off a trail byte.
int ClampOffset(const CZukaView& view, int line, int offset) {
    int length = 0;
    const char* text = view.GetDisplayLineTextLen(line, length);
    length = text ? LengthWithoutNewline(text, length) : 0;
    offset = std::clamp(offset, 0, length);
    if (offset > 0 && offset < length && GetByteKind(text, offset) == kByteTrail) --offset;
    return offset;
}

// The cursor's logical position goes into the previous-context mark, so that a jump can be undone
// with the jump-back command.
void SetPreviousContextMark(CZukaView& view) {
    CZukaDoc* doc = view.GetDocument();
    if (!doc) return;
    doc->m_lines.SetMark(kPreviousContextMark, view.DisplayToLogical(view.m_cursor));
}

}  // namespace

// ---- Sideways --------------------------------------------------------------------------------------

void CZukaView::ScrollLeft(int n) {
    n = std::min(n, m_leftColumn);
    if (n <= 0) return;
    m_bFullRepaintPending = 0;
    // The whole window is redrawn from the view's state, a box's highlight with it.
    m_leftColumn -= n;
    SetScrollPosCached(SB_HORZ, m_leftColumn);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CZukaView::ScrollRight(int n) {
    if (HScrollBarOn()) n = std::min(n, WidestLeftColumn(*this) - m_leftColumn);
    if (n <= 0) return;
    m_bFullRepaintPending = 0;
    m_leftColumn += n;
    SetScrollPosCached(SB_HORZ, m_leftColumn);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---- Scroll-bar requests ---------------------------------------------------------------------------

bool CZukaView::OnScroll(unsigned codes, unsigned position, bool doScroll) {
    const int mode = CurPosAtScroll();
    const bool keepPlace = mode == 2 && !m_bBoxSelection;
    const int placeLine = m_cursor.line - m_topLine, placeColumn = m_cursorColumn - m_leftColumn;

    int left = m_leftColumn;
    switch (codes & 0xFF) {
    case SB_LINELEFT: left = m_leftColumn - 1; break;
    case SB_LINERIGHT: left = m_leftColumn + 1; break;
    case SB_PAGELEFT: left = m_leftColumn + 1 - m_columnsPerPage; break;
    case SB_PAGERIGHT: left = m_leftColumn + m_columnsPerPage - 1; break;
    case SB_THUMBTRACK: left = static_cast<int>(position & 0xFFFF); break;
    case SB_LEFT: left = 0; break;
    case SB_RIGHT: left = 0x7fffffff; break;
    default: break;
    }
    int top = m_topLine;
    switch ((codes >> 8) & 0xFF) {
    case SB_LINEUP: top = m_topLine - 1; break;
    case SB_LINEDOWN: top = m_topLine + 1; break;
    case SB_PAGEUP: top = m_topLine + 1 - m_linesPerPage; break;
    case SB_PAGEDOWN: top = m_topLine + m_linesPerPage - 1; break;
    // The bar counts in units of m_scrollScale lines when the lines outnumber the screen's pixels.
    case SB_THUMBTRACK: top = static_cast<int>((position & 0xFFFF) * m_scrollScale); break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = LastLine(*this); break;
    default: break;
    }
    InvalidateCursor();
    // ScrollBy clamps; the wide requests are cut here so that the difference cannot overflow.
    const long long dx = static_cast<long long>(left) - m_leftColumn;
    const bool scrolled = ScrollBy(static_cast<int>(std::clamp<long long>(dx, -0x3fffffff, 0x3fffffff)),
                                   top - m_topLine, doScroll);
    if (!doScroll) return scrolled;
    UpdateVisibleLineCount();

    int line = m_cursor.line, column = m_cursorColumn;
    if (mode == 1) {
        line = std::clamp(line, m_topLine, m_topLine + std::max(m_linesPerPage - 1, 0));
        column = std::clamp(column, m_leftColumn, m_leftColumn + std::max(m_columnsPerPage - 1, 0));
    } else if (keepPlace) {
        line = m_topLine + placeLine;
        column = m_leftColumn + placeColumn;
    }
    line = std::clamp(line, 0, LastLine(*this));
    column = std::max(column, 0);
    if (line != m_cursor.line || column != m_cursorColumn) PlaceCursorAtColumn(*this, line, column);
    m_wantedColumn = m_cursorColumn;
    if (IsCursorVisible()) InvalidateCursor();
    UpdateCaret(false);
    if (scrolled) {
        ::UpdateWindow(m_hWnd);
        UpdateImeWindow();
        ShowCursorPosition();
    }
    return scrolled;
}

void CZukaView::OnVScroll(UINT code, UINT pos, CScrollBar*) { OnScroll(code * 256 + kNoRequest, pos & 0xFFFF, true); }

void CZukaView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // A sideways request from the wheel comes without a bar; it belongs to no bar of the window.
    if (!bar || !bar->m_hWnd || !HScrollBarOn()) return;
    OnScroll(0xFF00 + (code & 0xFF), pos & 0xFFFF, true);
}

// ---- Pages -----------------------------------------------------------------------------------------

int CZukaView::GetPrevPageTop(int& top) const {
    if (m_topLine <= 0) return -1;
    top = std::max(0, m_topLine - std::max(1, m_linesPerPage - 2));
    return 0;
}

int CZukaView::GetNextPageTop(int& top) const {
    const int last = LastLine(*this);
    if (m_topLine >= last) return -1;
    top = std::min(m_topLine + std::max(1, m_linesPerPage - 2), last);
    return 0;
}

void CZukaView::PageMove(bool down) {
    EnsureCursorVisible(false);
    ClearSelection();
    const int last = LastLine(*this);
    int top = m_topLine;
    if ((down ? GetNextPageTop(top) : GetPrevPageTop(top)) == 0) {
        SetScrollPosCached(SB_VERT, static_cast<int>(top / m_scrollScale));
        m_cursor.line = std::clamp(m_cursor.line + top - m_topLine, 0, last);
        m_topLine = top;
        UpdateVisibleLineCount();
    } else {
        m_cursor.line = down ? last : 0;
    }
    ApplyDesiredColumn(false);
    m_bFullRepaintPending = 0;
    UpdateCaret(false);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ShowCursorPosition();
}

void CZukaView::OnNextPage() {
    const unsigned n = PositiveCountOr(0);
    for (unsigned i = 0; i < n && m_cursor.line < LastLine(*this); ++i) PageMove(true);
}

void CZukaView::OnPrevPage() {
    const unsigned n = PositiveCountOr(0);
    for (unsigned i = 0; i < n && m_cursor.line > 0; ++i) PageMove(false);
}

void CZukaView::OnViewNextPage() {
    OnNextPage();
    if (!(Options() && (Options()->viOptions & kViOptionPageToFirstNonBlank))) return;
    InvalidateCursor();
    m_cursor.line = m_topLine;
    MoveToFirstNonBlank(false);
}

void CZukaView::OnViewPrevPage() {
    OnPrevPage();
    if (!(Options() && (Options()->viOptions & kViOptionPageToFirstNonBlank))) return;
    InvalidateCursor();
    m_cursor.line = std::min(m_topLine + m_visibleLineCount - 1, LastLine(*this));
    MoveToFirstNonBlank(false);
}

// ---- Jumps -----------------------------------------------------------------------------------------

void CZukaView::JumpTo(const DisplayPos& at, bool noScroll) {
    ClearSelection();
    InvalidateCursor();
    const int line = std::clamp(at.line, 0, LastLine(*this));
    m_cursor = DisplayPos{line, ClampOffset(*this, line, at.offset)};
    m_cursorColumn = OffsetToColumn(line, m_cursor.offset);
    if (!noScroll && !IsCursorVisible()) {
        const bool lineInWindow = m_topLine <= line && line < m_topLine + m_linesPerPage;
        if (!lineInWindow || m_cursor.offset != 0) {
            const int last = LastLine(*this);
            const int top = line == last ? line - m_linesPerPage + 2 : line - 4;
            SetTopLine(std::clamp(top, 0, last));
            EnsureCursorVisible(true);
        } else {
            m_leftColumn = 0;
            SetScrollPosCached(SB_HORZ, 0);
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        // The requested offset stands: the remembered column follows the jump rather than moving the
        // cursor off the position the caller (a tag, a search hit, the document end) asked for.
        EnsureCursorVisible(true);
    }
    UpdateDesiredColumn();
    UpdateCaret(false);
    InvalidateCursor();
    ShowCursorPosition();
}

bool CZukaView::GotoLine(int line, int kind, int offset, bool noScroll) {
    if (line == -1) line = 0;
    if (line >= 0) {
        if (!IsLayoutMode() || kind == 1 || kind == 2) {
            if (kind == 2) {
                // Callers count rows they have not checked (ex ranges, scripts): past the end is the end.
                JumpTo(DisplayPos{std::min(line, LastLine(*this)), offset}, noScroll);
                return true;
            }
            const int count = kind == 0 ? m_logicalLineCount : m_displayLineCount;
            if ((kind == 0 || kind == 1) && line < count) {
                JumpTo(DisplayPos{line, offset}, noScroll);
                return true;
            }
        } else if (kind == 0) {
            CZukaDoc* doc = GetDocument();
            if (doc && m_layoutGeneration != doc->m_generation) SyncLayoutGeneration();
            if (line < m_logicalLineCount) {
                // The offset counts in the logical line: it may lie in a later row of it.
                const DisplayPos pos = LogicalToLayoutPos(TextPos{line, std::max(offset, 0)});
                JumpTo(pos, noScroll);
                return true;
            }
        }
    }
    ViewServices().ShowMessage(kBadLineNumber, MB_OK);
    return false;
}

void CZukaView::GotoNextLine() {
    if (m_cursor.line < LastLine(*this)) GotoLine(m_cursor.line + 1, 1, 0, false);
}

void CZukaView::OnJump() {
    CZukaDoc* doc = GetDocument();
    if (!doc || !Options()) return;
    CAppOptions& options = *Options();
    CJumpDlg dlg(this);
    dlg.m_kind = (options.editOptions & kEditOptionJumpByLogicalLines) ? 1 : 0;
    // The number offered is the cursor's line as the dialog counts it: its logical line when the
    // numbers shown and the choice are logical.
    int shown = m_cursor.line;
    if (IsLogicalNumbering() && dlg.m_kind == 1) shown = LayoutToLogicalLine(m_cursor.line);
    dlg.m_lineNumber = shown + 1;
    if (dlg.DoModal() != IDOK) return;
    // Only a choice the dialog offered is remembered; a view without logical numbers offers none.
    if (IsLogicalNumbering()) {
        if (dlg.m_kind == 1)
            options.editOptions |= kEditOptionJumpByLogicalLines;
        else
            options.editOptions &= ~kEditOptionJumpByLogicalLines;
    }
    SetPreviousContextMark(*this);
    const bool logical = IsLogicalNumbering() && dlg.m_kind == 1;
    GotoLine(dlg.m_lineNumber - 1, IsLayoutMode() && !logical ? 1 : 0, 0, false);
}

// ---- Keep-cursor scrolls ---------------------------------------------------------------------------

void CZukaView::ScrollDownKeepCursor(int n) {
    if (m_topLine >= LastLine(*this)) return;
    InvalidateCursor();
    ScrollForward(static_cast<int>(PositiveCountOr(n)));
    UpdateVisibleLineCount();
    if (m_cursor.line < m_topLine) PlaceCursorAtColumn(*this, m_topLine, m_cursorColumn);
    UpdateCaret(false);
    ShowCursorPosition();
}

void CZukaView::ScrollUpKeepCursor(int n) {
    if (m_topLine <= 0) return;
    InvalidateCursor();
    ScrollBack(static_cast<int>(PositiveCountOr(n)));
    UpdateVisibleLineCount();
    if (m_cursor.line >= m_topLine + m_visibleLineCount)
        PlaceCursorAtColumn(*this, m_topLine + m_visibleLineCount - 1, m_cursorColumn);
    UpdateCaret(false);
    ShowCursorPosition();
}

void CZukaView::OnExposeTop() { ScrollUpKeepCursor(static_cast<int>(ViewServices().TakeRepeatCountAndClear())); }

void CZukaView::OnExposeBottom() {
    ScrollDownKeepCursor(static_cast<int>(ViewServices().TakeRepeatCountAndClear()));
}

void CZukaView::OnExposeLeft() {
    if (m_leftColumn == 0) return;
    InvalidateCursor();
    ScrollLeft(2);
    if (!IsCursorVisible()) {
        for (int step = 0; step < 2 && !IsCursorVisible() && m_cursorColumn >= 2; ++step)
            PlaceCursorAtColumn(*this, m_cursor.line, m_cursorColumn - 2);
        m_wantedColumn = m_cursorColumn;
    }
    UpdateCaret(false);
    ShowCursorPosition();
}

void CZukaView::OnUpdateExposeLeft(CCmdUI* cmdUI) { cmdUI->Enable(m_leftColumn > 0); }

void CZukaView::OnExposeRight() {
    InvalidateCursor();
    ScrollRight(2);
    if (!IsCursorVisible()) {
        PlaceCursorAtColumn(*this, m_cursor.line, m_cursorColumn + 2);
        if (!IsCursorVisible() && m_cursor.offset < GetDisplayLineLengthNoEol(m_cursor.line)) {
            int length = 0;
            const char* text = GetDisplayLineTextLen(m_cursor.line, length);
            const int size = text ? g_sjisCharSize[static_cast<unsigned char>(text[m_cursor.offset])] : 1;
            m_cursor.offset = std::min(m_cursor.offset + size, length);
            m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        }
        m_wantedColumn = m_cursorColumn;
    }
    UpdateCaret(false);
    ShowCursorPosition();
}

// ---- Comparison scrolling --------------------------------------------------------------------------

void CZukaView::ScrollComparePartner() {
    CZukaDoc* doc = GetDocument();
    if (!doc || ZukaViewApp().activeView != this || !Options() ||
        !(Options()->findOptions & kFindOptionSyncCompareScroll))
        return;
    CZukaDoc* partner = doc->GetComparePartner();
    if (!partner || partner == doc || partner->GetComparePartner() != doc) return;
    auto* other = dynamic_cast<CZukaView*>(partner->GetFirstView());
    if (!other || !other->m_hWnd || other->m_linesPerPage <= 0 || m_linesPerPage <= 0) return;
    const int logical = IsLayoutMode() ? LayoutToLogicalLine(m_cursor.line) : m_cursor.line;
    const int there = doc->GetPartnerLine(logical);
    // The partner's own line count bounds the line: a stale answer must not raise the bad-line message
    // in the middle of a paint.
    if (there < 0 || there >= partner->m_lines.GetLineCount()) return;
    if (!other->GotoLine(there, 0, 0, false)) return;
    const int d = (other->m_cursor.line - other->m_topLine) -
                  other->m_linesPerPage * (m_cursor.line - m_topLine) / m_linesPerPage;
    if (d > 0)
        other->ScrollForward(d);
    else if (d < 0)
        other->ScrollBack(-d);
    other->UpdateVisibleLineCount();
    other->UpdateCaret(false);
}
