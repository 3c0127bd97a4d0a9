// The view as a drag source: a stream selection dragged as text, a box dragged with its header, and
// what the source does after the drop (the text deleted or blanked for a move into another
// document); the box writes the drop side shares.
#include <algorithm>

#include "platform/ui/clipboard/dragdrop.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/sjis.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::EditOptions;

// "ドラッグ中に文書が変わったため、元の文字列は消しませんでした。"
constexpr const char kChangedDuringDrag[] =
    "\x83\x68\x83\x89\x83\x62\x83\x4f\x92\x86\x82\xc9\x95\xb6\x8f\x91\x82\xaa\x95\xcf\x82\xed\x82\xc1\x82\xbd"
    "\x82\xbd\x82\xdf\x81\x41\x8c\xb3\x82\xcc\x95\xb6\x8e\x9a\x97\xf1\x82\xcd\x8f\xc1\x82\xb5\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

}  // namespace

std::string BlockText(HGLOBAL block, std::size_t skip, bool* cutLead) {
    if (cutLead) *cutLead = false;
    const auto* p = static_cast<const char*>(GlobalLock(block));
    const std::size_t size = p ? GlobalSize(block) : 0;
    if (size <= skip) return {};
    std::string text(p + skip, size - skip);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    // A lead byte left alone at the end would take the document's next byte as its trail.
    if (!text.empty() && GetByteKind(text.data(), static_cast<int>(text.size() - 1)) == kByteLead) {
        text.back() = '?';
        if (cutLead) *cutLead = true;
    }
    return text;
}

// ---- The text of a stream selection ---------------------------------------------------------------------

void CZukaView::StartStreamDrag() {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    const DisplayPos start{m_selStartLine, m_selStartOffset};
    const DisplayPos end{m_selEndLine, m_selEndOffset};
    std::string text;
    GetRangeText(start, end, text, 1);

    COleDataSource source;
    source.CacheGlobalData(CF_TEXT, GlobalFromBytes(text.c_str(), text.size() + 1));
    const std::uint32_t generation = doc->m_generation;
    m_state |= kViewDragSourceBit;
    doc->m_pDragSourceView = this;
    g_dropInSourceView = false;
    const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
    m_state &= ~kViewDragSourceBit;

    if (!g_dropInSourceView) ClearSelection();
    if (effect == DROPEFFECT_MOVE) {
        if (doc->m_generation != generation) {
            // Something edited the text while the drag ran (a script's send): the remembered range
            // no longer names the dragged text.
            ViewServices().SetStatusText(kChangedDuringDrag);
        } else if ((ZukaApp().state & kAppStateOverwrite) && (EditOptions() & kDragMoveLeavesBlanks)) {
            // Line ends stay where they are, so that the lines below keep their places.
            std::string blanks = text;
            for (char& c : blanks)
                if (c != '\n' && c != '\r') c = ' ';
            ReplaceText(blanks.data(), static_cast<int>(blanks.size()), start, end, 1, 1, 0);
        } else {
            DeleteRange(start, end, 0, 0);
        }
    }
    doc->m_pDragSourceView = nullptr;
}

// ---- A box ---------------------------------------------------------------------------------------------

void CZukaView::StartBoxDrag(int col, int row) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    std::string text;
    GetSelectedText(text);
    int top, bottom, left, right;
    GetBoxBounds(top, bottom, left, right);
    const BoxDragHeader header{static_cast<DWORD>(right - left + 1), static_cast<DWORD>(bottom - top + 1),
                               static_cast<DWORD>(std::max(m_leftColumn + col - left, 0)),
                               static_cast<DWORD>(std::max(m_topLine + row - top, 0))};
    COleDataSource source;
    source.CacheGlobalData(RegisterClipboardFormat("CF_BOX_TEXT"), MakeBoxDragBlock(header, text));
    const std::uint32_t generation = doc->m_generation;
    m_state |= kViewDragSourceBit;
    doc->m_pDragSourceView = this;
    const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
    m_state &= ~kViewDragSourceBit;
    if (effect == DROPEFFECT_MOVE) {
        if (doc->m_generation != generation) {
            ViewServices().SetStatusText(kChangedDuringDrag);
        } else {
            doc->m_undo.BeginUndoGroup(0);
            BlankBox(top, bottom, left, right);
            doc->m_undo.EndUndoGroup();
        }
    }
    doc->m_pDragSourceView = nullptr;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CZukaView::BlankBox(int top, int bottom, int left, int right) {
    bottom = std::min(bottom, m_displayLineCount - 1);
    for (int line = bottom; line >= top; --line) {
        int leftColumn = left, rightColumn = right + 1;
        const int from = ColumnToOffset(line, leftColumn);
        const int to = ColumnToOffset(line, rightColumn);
        if (to <= from) continue;
        // Bytes that reach the line end go; others become blanks of the columns they covered, so
        // that the text right of the box keeps its columns.
        const std::string blanks = to < GetDisplayLineLengthNoEol(line) ? Blanks(rightColumn - leftColumn) : std::string();
        ReplaceText(blanks.data(), static_cast<int>(blanks.size()), DisplayPos{line, from}, DisplayPos{line, to}, 0, 1,
                    0);
    }
}

void CZukaView::WriteBoxLines(const std::string& payload, int line, int column, int& height, int& width) {
    height = 0;
    width = 0;
    std::size_t at = 0;
    while (at < payload.size()) {
        const std::size_t lf = payload.find('\n', at);
        if (lf == std::string::npos) break;  // a line without its LF ends the box
        std::string piece = payload.substr(at, lf - at);
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        at = lf + 1;
        const int row = line + height;
        ++height;
        width = std::max(width, MeasureColumns(piece.data(), static_cast<int>(piece.size()),
                                               static_cast<int>(piece.size()), 0));
        if (piece.empty()) continue;
        const int pieceWidth = MeasureColumns(piece.data(), static_cast<int>(piece.size()),
                                              static_cast<int>(piece.size()), column) - column;
        if (row >= m_displayLineCount) {
            // Below the last line: new lines, blanks up to the column.
            const int last = m_displayLineCount - 1;
            const std::string text = "\n" + Blanks(column) + piece;
            const int end = GetDisplayLineLength(last);
            ReplaceText(text.data(), static_cast<int>(text.size()), DisplayPos{last, end}, DisplayPos{last, end}, 0, 1,
                        0);
            continue;
        }
        const int lineWidth = GetDisplayLineWidth(row);
        const int textEnd = GetDisplayLineLengthNoEol(row);
        std::string text;
        int from, to;
        if (lineWidth <= column) {
            from = to = textEnd;
            text = Blanks(column - lineWidth);
        } else {
            int startColumn = column;
            from = ColumnToOffset(row, startColumn);
            text = Blanks(column - startColumn);
            int endColumn = column + pieceWidth;
            to = ColumnToOffset(row, endColumn);
            // A double-byte character cut by the box's right edge goes whole; blanks keep the rest.
            if (endColumn < column + pieceWidth && to < textEnd) {
                to += 2;
                piece += Blanks(endColumn + 2 - (column + pieceWidth));
            }
        }
        text += piece;
        ReplaceText(text.data(), static_cast<int>(text.size()), DisplayPos{row, from}, DisplayPos{row, to}, 0, 1, 0);
    }
}
