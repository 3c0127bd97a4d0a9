// Reordering whole lines: the ascending and descending line sorts, reversing, and the block sort,
// each one undo step on the line list's permutations (the texts move, the line records stay).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/commands/cmdtarget.h"
#include "zkfind/zkfind.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/app_options.h"
#include "zuka/view/rules/block_sort_dialog.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

// findOptions: the find dialogs' regular-expression box, which the block sort dialog shares.
constexpr DWORD kFindOptionRegexBox = 0x40;

// 検索文字列が不正です。
constexpr const char* kBadPattern =
    "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";

// A line's text without its line end.
std::string_view Body(std::string_view text) {
    return text.substr(0, static_cast<std::size_t>(LengthWithoutNewline(text.data(), static_cast<int>(text.size()))));
}

// The key of a line: its text from the key offset to the line end, without the line end; a line
// shorter than the offset has the empty key. Every byte counts, a NUL as well, so that a line that is
// a prefix of another sorts before it whatever follows in the longer one.
std::string_view KeyOf(std::string_view text, int keyOffset) {
    const std::string_view body = Body(text);
    const std::size_t offset = static_cast<std::size_t>(std::max(keyOffset, 0));
    return offset >= body.size() ? std::string_view() : body.substr(offset);
}

// Unsigned byte order, a prefix first (std::string_view compares through char_traits<char>, whose
// order is unsigned as well, but memcmp states it).
bool KeyLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c != 0 ? c < 0 : a.size() < b.size();
}

struct SortEntry {
    std::uint32_t line;
    std::string_view key;
};

// A stable sort, so that equal keys keep the order they had.
template <class Entry>
void SortEntries(std::vector<Entry>& entries, bool descending) {
    if (descending)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return KeyLess(b.key, a.key); });
    else
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return KeyLess(a.key, b.key); });
}

}  // namespace

// ---- The range and its last line -----------------------------------------------------------------

namespace {

// Keeps every moved line whole. When the range reaches the document's last line: an empty one (the
// row after a final line end) stays out of the range; one with text gets its line end first, inside
// an undo group that the caller closes, so that no line is ever glued to the one after it. Returns
// false when fewer than two lines remain to reorder.
struct LastLineGuard {
    bool groupOpened = false;
    bool lineEndAdded = false;
};

bool PrepareRange(CZukaView& view, CZukaDoc& doc, int& first, int& last, LastLineGuard& guard) {
    CLineList& lines = doc.m_lines;
    const int lastLine = lines.GetLineCount() - 1;
    first = std::max(first, 0);
    last = std::min(last, lastLine);
    if (last == lastLine && lines.GetLineText(lastLine).empty()) --last;
    if (last <= first) return false;
    if (last == lastLine) {
        const std::string_view text = lines.GetLineText(lastLine);
        if (Body(text).size() == text.size()) {
            if (!doc.m_undo.GetOpenGroup()) {
                doc.m_undo.BeginUndoGroup(0);
                guard.groupOpened = true;
            }
            TextPos at{lastLine, static_cast<int>(text.size())};
            if (!view.InsertLogicalAt(&lines, &doc.m_undo, at, "\n", 1, nullptr)) {
                if (guard.groupOpened) doc.m_undo.EndUndoGroup();
                guard.groupOpened = false;
                return false;
            }
            guard.lineEndAdded = true;
        }
    }
    return true;
}

}  // namespace

// The cursor, the layout and the painting after a reordering of logical lines first..last.
static void FinishReorder(CZukaView& view, int first, int last, int firstRow, bool lineAdded,
                          std::uint32_t generationBefore) {
    CZukaDoc* doc = view.GetDocument();
    view.InvalidateCursor();
    view.ClearSelection();
    view.m_logicalLineCount = doc->m_lines.GetLineCount();
    if (view.IsLayoutMode() && view.GetLayout()) {
        int rowsReplaced = 0, rowsWritten = 0;
        view.UpdateLayout(std::max(firstRow, 0), TextPos{last + 1, 0}, TextPos{first, 0}, lineAdded ? 1 : 0,
                          rowsReplaced, rowsWritten, generationBefore);
        const int rowDelta = rowsWritten - rowsReplaced;
        if (rowDelta != 0) {
            view.AddDisplayRows(rowDelta);
            view.ClampTopLine();
        }
        view.m_layoutGeneration = doc->m_generation;
        view.m_cursor = view.LogicalToLayoutPos(TextPos{first, 0});
    } else {
        if (lineAdded) view.AddDisplayRows(1);
        view.m_cursor = DisplayPos{first, 0};
    }
    view.m_cursorColumn = 0;
    view.UpdateDesiredColumn();
    view.EnsureCursorVisible(false);
    view.UpdateCaret(false);
    view.SetModified(true);
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CZukaView::SortLines(bool descending, int first, int last, int keyOffset) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    const std::uint32_t generation = doc->m_generation;
    // Sorting a large text takes a while.
    CWaitCursor wait;
    LastLineGuard guard;
    if (!PrepareRange(*this, *doc, first, last, guard)) return;
    const bool layoutMode = IsLayoutMode() && GetLayout();
    const int firstRow = layoutMode ? LogicalToLayoutLine(first) : first;

    CLineList& lines = doc->m_lines;
    std::vector<SortEntry> entries;
    entries.reserve(static_cast<std::size_t>(last - first + 1));
    for (int line = first; line <= last; ++line)
        entries.push_back({static_cast<std::uint32_t>(line), KeyOf(lines.GetLineText(line), keyOffset)});
    SortEntries(entries, descending);
    std::vector<std::uint32_t> table;
    table.reserve(entries.size());
    for (const SortEntry& e : entries) table.push_back(e.line);
    entries.clear();
    entries.shrink_to_fit();
    lines.PermuteLines(first, last, table, false);
    doc->m_undo.AddUndo(std::make_unique<CUndoSort>(first, last, std::move(table)));
    if (guard.groupOpened) doc->m_undo.EndUndoGroup();
    FinishReorder(*this, first, last, firstRow, guard.lineEndAdded, generation);
}

void CZukaView::ReverseLines(int first, int last) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    const std::uint32_t generation = doc->m_generation;
    const bool layoutMode = IsLayoutMode() && GetLayout();
    const int firstRow = first;
    if (layoutMode) {
        first = LayoutToLogicalLine(first);
        last = LayoutToLogicalLine(last);
    }
    LastLineGuard guard;
    if (!PrepareRange(*this, *doc, first, last, guard)) return;
    doc->m_undo.AddUndo(std::make_unique<CUndoReverse>(first, last));
    doc->m_lines.ReverseLines(first, last);
    if (guard.groupOpened) doc->m_undo.EndUndoGroup();
    FinishReorder(*this, first, last, layoutMode ? LogicalToLayoutLine(first) : firstRow, guard.lineEndAdded,
                  generation);
}

bool CZukaView::BlockSort(const char* pattern, int flags, bool descending, int first, int last) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return true;
    CZkFind finder;
    if (!finder.setup(pattern ? pattern : "", flags)) {
        ViewServices().ShowMessage(finder.m_errorMessage.empty() ? std::string(kBadPattern) : finder.m_errorMessage,
                                   MB_OK);
        return false;
    }
    CWaitCursor wait;
    CLineList& lines = doc->m_lines;
    const int lastLine = lines.GetLineCount() - 1;
    first = std::max(first, 0);
    last = std::min(last, lastLine);
    // The empty row after a final line end belongs to no block.
    if (last == lastLine && lines.GetLineText(lastLine).empty()) --last;

    struct BlockEntry {
        std::uint32_t start;
        std::uint32_t count;
        std::string_view key;
    };
    std::vector<BlockEntry> blocks;
    for (int line = first; line <= last; ++line) {
        const std::string_view text = lines.GetLineText(line);
        if (!finder.doSearch(text.data(), text.data() + text.size(), text.data())) continue;
        if (!blocks.empty()) blocks.back().count = static_cast<std::uint32_t>(line) - blocks.back().start;
        blocks.push_back({static_cast<std::uint32_t>(line), 0, Body(text)});
    }
    if (blocks.size() < 2) return true;
    blocks.back().count = static_cast<std::uint32_t>(last) + 1 - blocks.back().start;
    const int rangeStart = static_cast<int>(blocks.front().start);

    const std::uint32_t generation = doc->m_generation;
    const bool layoutMode = IsLayoutMode() && GetLayout();
    const int firstRow = layoutMode ? LogicalToLayoutLine(rangeStart) : rangeStart;
    SortEntries(blocks, descending);
    std::vector<LineBlock> table;
    table.reserve(blocks.size());
    for (const BlockEntry& b : blocks) table.push_back({b.start, b.count});
    blocks.clear();  // the keys point into texts the line feed below may move

    int rangeLast = last;
    LastLineGuard guard;
    int guardFirst = rangeStart;
    PrepareRange(*this, *doc, guardFirst, rangeLast, guard);
    lines.PermuteBlocks(rangeStart, last, table, false);
    doc->m_undo.AddUndo(std::make_unique<CUndoBlockSort>(rangeStart, last, std::move(table)));
    if (guard.groupOpened) doc->m_undo.EndUndoGroup();
    FinishReorder(*this, rangeStart, last, firstRow, guard.lineEndAdded, generation);
    return true;
}

// ---- The commands ----------------------------------------------------------------------------------

bool CZukaView::HasMultiLineSelection() const {
    if (!HasSelection()) return false;
    const bool layoutMode = IsLayoutMode() && GetLayout();
    if (m_bBoxSelection) {
        if (!layoutMode) return m_selStartLine != m_selEndLine;
        return LayoutToLogicalLine(m_selStartLine) != LayoutToLogicalLine(m_selEndLine);
    }
    const TextPos start = DisplayToLogical(DisplayPos{m_selStartLine, m_selStartOffset});
    const TextPos end = DisplayToLogical(DisplayPos{m_selEndLine, m_selEndOffset});
    int endLine = end.line;
    if (end.offset == 0 && endLine != 0) --endLine;
    return endLine > start.line;
}

namespace {

// The selection's lines as display lines: a box's two corner lines, or a stream selection's lines
// without the line its end reaches at offset 0. *keyOffset receives the box's left column (0 for a
// stream selection).
void SelectedRows(const CZukaView& view, int& first, int& last, int* keyOffset) {
    if (view.m_bBoxSelection) {
        first = std::min(view.m_selStartLine, view.m_selEndLine);
        last = std::max(view.m_selStartLine, view.m_selEndLine);
        if (keyOffset) *keyOffset = std::min(view.m_selStartColumn, view.m_selEndColumn);
        return;
    }
    first = view.m_selStartLine;
    last = view.m_selEndLine;
    if (view.m_selEndOffset == 0 && last > first) --last;
    if (keyOffset) *keyOffset = 0;
}

}  // namespace

static void SortSelection(CZukaView& view, bool descending) {
    if (!view.HasMultiLineSelection() || !view.CanEdit()) return;
    int first = 0, last = 0, keyOffset = 0;
    SelectedRows(view, first, last, &keyOffset);
    if (view.IsLayoutMode() && view.GetLayout()) {
        first = view.LayoutToLogicalLine(first);
        last = view.LayoutToLogicalLine(last);
    }
    // The sort leaves the selection as it was.
    const auto state = view.m_state;
    const DisplayPos selStart{view.m_selStartLine, view.m_selStartOffset};
    const DisplayPos selEnd{view.m_selEndLine, view.m_selEndOffset};
    const int startColumn = view.m_selStartColumn, endColumn = view.m_selEndColumn;
    const std::uint8_t box = view.m_bBoxSelection;
    const std::uint32_t generation = view.GetDocument()->m_generation;
    view.SortLines(descending, first, last, keyOffset);
    if (view.GetDocument()->m_generation == generation) return;
    view.m_bBoxSelection = box;
    view.m_selStartLine = selStart.line;
    view.m_selStartOffset = selStart.offset;
    view.m_selStartColumn = startColumn;
    view.m_selEndLine = selEnd.line;
    view.m_selEndOffset = selEnd.offset;
    view.m_selEndColumn = endColumn;
    view.m_state = state;
    view.InvalidateSelection();
}

void CZukaView::OnSortAscending() { SortSelection(*this, false); }

void CZukaView::OnSortDescending() { SortSelection(*this, true); }

void CZukaView::OnReverseLines() {
    if (!HasMultiLineSelection() || !CanEdit()) return;
    int first = 0, last = 0;
    SelectedRows(*this, first, last, nullptr);
    ReverseLines(first, last);
}

void CZukaView::OnBlockSort() {
    if (!HasMultiLineSelection() || !CanEdit()) return;
    CAppOptions* options = ZukaApp().options;
    CBlockSortDlg dlg(this);
    dlg.m_bRegex = options && (options->findOptions & kFindOptionRegexBox) ? 1 : 0;
    dlg.m_order = 0;
    if (dlg.DoModal() != IDOK) return;
    if (options) {
        if (dlg.m_bRegex)
            options->findOptions |= kFindOptionRegexBox;
        else
            options->findOptions &= ~kFindOptionRegexBox;
    }
    int first = 0, last = 0;
    SelectedRows(*this, first, last, nullptr);
    ClearSelection();
    if (IsLayoutMode() && GetLayout()) {
        first = LayoutToLogicalLine(first);
        last = LayoutToLogicalLine(last);
    }
    const bool regex = options && (options->findOptions & kFindOptionRegexBox);
    BlockSort(dlg.m_pattern.c_str(), regex ? FIND_REGEX : 0, dlg.m_order == 1, first, last);
}

void CZukaView::OnUpdateLineOrderCommand(CCmdUI* cmdUI) { cmdUI->Enable(CanEdit() && HasMultiLineSelection()); }
