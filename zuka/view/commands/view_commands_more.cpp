// Further commands of the view: browse mode, comparing with another window and moving
// between and taking over its differences, the smallest font and back, the external help file,
// reserved-word completion, redrawing and the timing commands, the jump back, the context menu, and
// the view's part in closing a split pane.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scrolltypes.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/keyword_rule.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/res_word_set.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/commands/reserved_words.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::Options;
using view_internal::IsWordByte;

// The texts are spelled as Shift_JIS bytes, so the encoding of the source file has no effect on
// them.
constexpr const char* kNoHelpFile =
    "\x8a\x4f\x95\x94\x83\x77\x83\x8b\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x90\xdd\x92\xe8\x82\xb3"
    "\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42\n\x8b\xa4\x92\xca\x83\x76\x83\x8d\x83\x70\x83\x65\x83\x42"
    "\x82\xcc\x82\xbb\x82\xcc\x91\xbc\x83\x5e\x83\x75\x82\xc5\x90\xdd\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81\x42";  // 外部ヘルプファイル名が設定されていません。\n共通プロパティのその他タブで設定してください。
constexpr const char* kHelpFileMissing =
    "\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xe9\x8a\x4f\x95\x94\x83\x77\x83\x8b\x83\x76\x83\x74\x83\x40"
    "\x83\x43\x83\x8b\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42\n\x8b\xa4\x92\xca\x83\x76\x83\x8d"
    "\x83\x70\x83\x65\x83\x42\x82\xcc\x82\xbb\x82\xcc\x91\xbc\x83\x5e\x83\x75\x82\xc5\x90\xdd\x92\xe8\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";  // 設定されている外部ヘルプファイルが存在しません。\n共通プロパティのその他タブで設定してください。
// The desktop's handler takes no keyword: the file opens at its start, and the status bar says so.
constexpr const char* kKeywordNotTaken =
    "\x83\x77\x83\x8b\x83\x76\x83\x72\x83\x85\x81\x5b\x83\x41\x82\xcd\x83\x4c\x81\x5b\x83\x8f\x81\x5b\x83\x68\x82\xf0"
    "\x8e\xf3\x82\xaf\x95\x74\x82\xaf\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0"
    "\x8a\x4a\x82\xab\x82\xdc\x82\xb5\x82\xbd: %s";  // ヘルプビューアはキーワードを受け付けないため、ファイルを開きました: %s

// A line counts as a difference when at least one of these mark bits is set on it.
constexpr std::uint16_t kCompareDifferenceBits = 0x02 | 0x08 | 0x10;
// With this bit set in the find options, stepping through differences leaves the partner's top
// line alone.
constexpr DWORD kFindOptionPaintKeepsPartner = 0x40000000;

// Invalidating only marks the window as needing paint; UpdateWindow makes it paint before the call
// returns. The redraw timing command relies on this, since otherwise repeated invalidations would
// merge into one paint.
void RedrawWindowNow(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
}

// The elapsed seconds on the status line.
void ShowSeconds(std::chrono::steady_clock::time_point start) {
    // The steady clock does not jump when the system time is set, so the difference cannot be
    // distorted or negative.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[64];
    std::snprintf(text, sizeof text, "%5.2f sec.", seconds);
    ViewServices().SetStatusText(text);
}

// The pane of a document window a command acts on: the splitter's active pane, else pane (0, 0).
CZukaView* FrameView(CChildFrame* frame) {
    if (!frame) return nullptr;
    CChildSplitterWnd& splitter = frame->m_wndSplitter;
    // The cast yields null when there is no active pane or when it is not a CZukaView, and the
    // fallback pane goes through the same test. Callers must therefore still expect null.
    auto* view = dynamic_cast<CZukaView*>(splitter.GetActivePane());
    return view ? view : dynamic_cast<CZukaView*>(splitter.GetPane(0, 0));
}

// Appends the entries in order and calls itself for each submenu, so the nesting of the menu
// definition is kept to whatever depth it has.
void ToMenuItems(const std::vector<MenuEntry>& entries, std::vector<MenuItemEntry>& items) {
    for (const MenuEntry& e : entries) {
        MenuItemEntry item;
        item.flags = e.flags;
        item.id = e.id;
        item.text = e.caption;
        if (e.hasSubmenu) ToMenuItems(e.submenu, item.submenu);
        items.push_back(std::move(item));
    }
}

}  // namespace

// Appends to the list without clearing it, so several sets can be gathered in turn. A word held by
// two sets appears twice. The match is case-sensitive: the prefix "wh" takes "while" but neither
// "While" nor the shorter "w". An empty prefix takes every word.
void CollectResWords(const CResWordSet* set, const std::string& prefix, std::vector<std::string>& words) {
    if (!set) return;
    for (const std::string& word : set->Words())
        if (word.compare(0, prefix.size(), prefix) == 0) words.push_back(word);
}

// Gives the context menu from the stored menu definitions, or from the default rows when those
// cannot be loaded. On false the list is empty, and OnContextMenu then uses the fallback menu
// instead.
bool BuildDefinedContextMenu(std::vector<MenuItemEntry>& items) {
    items.clear();
    CMenuDefSet set;
    if (!set.LoadFromRegistry()) set.ResetToDefaults(g_defaultMenuRows);
    std::vector<MenuEntry> built;
    const MenuBuildContext context{Options() ? Options()->appOptions : 0, ViewServices().GetKeyAssignTable()};
    if (!set.BuildMenu(2, built, FALSE, context) || built.empty()) return false;
    ToMenuItems(built, items);
    return true;
}

// ---- Browse mode --------------------------------------------------------------------------

void CZukaView::OnBrowseMode() {
    // The flag belongs to the application and not to this view, so one toggle counts wherever the
    // state is read. It is flipped before the indicator is updated, because GetReadOnlyState is
    // asked for the state that now holds.
    ZukaApp().state ^= kAppStateBrowse;
    ViewServices().UpdateAccessIndicator(GetReadOnlyState());
}

void CZukaView::OnUpdateBrowseMode(CCmdUI* cmdUI) { cmdUI->SetCheck((ZukaApp().state & kAppStateBrowse) ? 1 : 0); }

// ---- Comparing -------------------------------------------------------------------------------------

CZukaView* CZukaView::FindOtherDocumentView() const {
    // Skipping the view's own frame keeps the other pane of a split window from being taken for
    // another window. A second window on the same document can still be returned, which is why the
    // compare commands also check that the documents differ.
    CChildFrame* own = GetChildFrame();
    const CZukaDoc* doc = GetDocument();
    CDocTemplate* docTemplate = doc ? CDocTemplate::FromDocument(doc) : nullptr;
    if (!docTemplate) return nullptr;
    // The windows in their order, the most recently active first: the first other one that shows a
    // document.
    CZukaView* found = nullptr;
    std::uint64_t foundOrder = 0;
    for (CDocument* other : docTemplate->GetDocuments())
        for (CFrameWnd* frame : CDocTemplate::FramesOf(other)) {
            auto* child = dynamic_cast<CChildFrame*>(frame);
            CZukaView* view = FrameView(child);
            if (!view || !view->m_hWnd || view->IsOutputView() || child == own) continue;
            // A larger activation order means a more recent window: of 5, 9 and 7, the one with 9
            // is kept. The first candidate is taken whatever its order, so an order of 0 also
            // counts.
            if (!found || child->m_activationOrder > foundOrder) {
                found = view;
                foundOrder = child->m_activationOrder;
            }
        }
    return found;
}

// Only the most recently active other window is considered. If it shows this same document, the
// command is disabled even when a third window shows a different one.
void CZukaView::OnUpdateCompareDocuments(CCmdUI* cmdUI) {
    const CZukaView* other = IsOutputView() ? nullptr : FindOtherDocumentView();
    cmdUI->Enable(other && other->GetDocument() != GetDocument() ? TRUE : FALSE);
}

void CZukaView::OnCompareDocuments() {
    CZukaView* other = FindOtherDocumentView();
    CZukaDoc* doc = GetDocument();
    if (!other || !doc || other->GetDocument() == doc) return;
    doc->CompareWith(other->GetDocument(), false);
}

void CZukaView::OnClearCompare() {
    if (CZukaDoc* doc = GetDocument(); doc && doc->GetComparePartner()) doc->EndCompare();
}

void CZukaView::OnUpdateHasComparePartner(CCmdUI* cmdUI) {
    const CZukaDoc* doc = GetDocument();
    cmdUI->Enable(doc && doc->GetComparePartner() ? TRUE : FALSE);
}

void CZukaView::OnGoToPartnerLine() {
    CZukaDoc* doc = GetDocument();
    CZukaDoc* partner = doc ? doc->GetComparePartner() : nullptr;
    if (!partner) return;
    // In layout mode the cursor counts wrapped rows, while the comparison works in logical lines,
    // so the row has to be converted first.
    const int logical = IsLayoutMode() ? LayoutToLogicalLine(m_cursor.line) : m_cursor.line;
    const int there = doc->GetPartnerLine(logical);
    auto* view = dynamic_cast<CZukaView*>(partner->GetFirstView());
    // A line without a usable counterpart, negative or past the partner's end, leaves both the
    // cursor and the active window as they are.
    if (!view || there < 0 || there >= partner->m_lines.GetLineCount()) return;
    view->GotoLine(there, 0, 0, false);
    if (CChildFrame* frame = view->GetChildFrame()) frame->MDIActivate();
}

int CZukaView::NextDiffBoundary(const std::vector<CompareBlock>& blocks, int L, int n) {
    if (L == n - 1) return 0;
    for (const CompareBlock& b : blocks) {
        if (L < b.firstLine) return b.firstLine;
        // The end of a block is the line after it. For a block that reaches the end of the text no
        // such line exists, so the last line is used.
        if (L < b.End()) return b.End() >= n ? n - 1 : b.End();
    }
    return n - 1;
}

int CZukaView::PrevDiffBoundary(const std::vector<CompareBlock>& blocks, int L, int n) {
    if (L == 0) return n - 1;
    int F = 0, E = 0;
    for (const CompareBlock& b : blocks) {
        if (L <= b.firstLine) return b.firstLine == E || L == E ? F : E;
        if (L < b.End()) return b.firstLine;
        F = b.firstLine;
        E = b.End();
    }
    return 0;
}

namespace {

// Moves this view's cursor to the boundary and then the partner's cursor to the matching line.
// Unlike OnGoToPartnerLine, it does not activate the partner's window.
void GoToBoundary(CZukaView& view, bool next) {
    CZukaDoc* doc = view.GetDocument();
    CZukaDoc* partner = doc ? doc->GetComparePartner() : nullptr;
    if (!partner) return;
    const int n = view.m_logicalLineCount;
    const int L = view.IsLayoutMode() ? view.LayoutToLogicalLine(view.m_cursor.line) : view.m_cursor.line;
    const std::vector<CompareBlock>& blocks = doc->m_compare.GetBlocks();
    const int target = next ? CZukaView::NextDiffBoundary(blocks, L, n) : CZukaView::PrevDiffBoundary(blocks, L, n);
    // This view moves first: the partner's top line is worked out below from the top line and
    // cursor that result. The move stands even when the target has no counterpart.
    view.GotoLine(target, 0, 0, false);
    const int p = doc->GetPartnerLine(target);
    auto* other = dynamic_cast<CZukaView*>(partner->GetFirstView());
    if (!other || p < 0 || p >= partner->m_lines.GetLineCount()) return;
    const CAppOptions* options = Options();
    if (!options || !(options->findOptions & kFindOptionPaintKeepsPartner)) {
        // The partner's line stands at the height of this view's cursor.
        const int row = other->IsLayoutMode() ? other->LogicalToLayoutLine(p) : p;
        // The partner's top line is its row less the distance of this cursor from the top. With
        // top 100, cursor 110 and partner row 50, the top becomes 40; with row 5 it would be -5,
        // so it is held at 0.
        other->SetTopLine(std::max(0, view.m_topLine - view.m_cursor.line + row));
    }
    other->GotoLine(p, 0, 0, false);
}

}  // namespace

void CZukaView::OnNextDiffBoundary() { GoToBoundary(*this, true); }
void CZukaView::OnPrevDiffBoundary() { GoToBoundary(*this, false); }

// Enabled only in an editable view whose cursor stands on a line marked as different.
void CZukaView::OnUpdateTakeFromPartner(CCmdUI* cmdUI) {
    const CZukaDoc* doc = GetDocument();
    bool enable = false;
    if (doc && CanEdit()) {
        const int logical = IsLayoutMode() ? LayoutToLogicalLine(m_cursor.line) : m_cursor.line;
        const CLineRecord* line = doc->m_lines.GetLineNode(logical);
        enable = line && (line->GetMarkBits() & kCompareDifferenceBits);
    }
    cmdUI->Enable(enable ? TRUE : FALSE);
}

// Replaces the block at the cursor with the partner's text, then brings undo, layout, line counts
// and cursor into line with it. The document changes first, so everything that describes the old
// text must be read before that call.
void CZukaView::OnTakeFromPartner() {
    CZukaDoc* doc = GetDocument();
    if (!doc || !CanEdit()) return;
    CLineList& lines = doc->m_lines;
    const int L = IsLayoutMode() ? LayoutToLogicalLine(m_cursor.line) : m_cursor.line;
    auto lastLineLength = [&lines]() {
        const int last = lines.GetLineCount() - 1;
        const std::string_view text = lines.GetLineText(last);
        return TextPos{last, LengthWithoutNewline(text.data(), static_cast<int>(text.size()))};
    };
    // The old line count and last position cannot be recovered once the text is replaced, and the
    // undo record needs them.
    const int oldCount = lines.GetLineCount();
    const TextPos oldLast = lastLineLength();
    int start = 0, end = 0, delta = 0;
    std::string replaced;
    if (!doc->TakeFromPartner(L, &start, &end, &delta, &replaced)) return;
    // A range that ran to the end of the text ends at the end of its last line, not past it.
    TextPos oldEnd{end - delta, 0}, newEnd{end, 0};
    if (oldEnd.line >= oldCount) oldEnd = oldLast;
    // The lambda reads the list afresh, so here it gives the last line of the changed text.
    if (newEnd.line >= lines.GetLineCount()) newEnd = lastLineLength();
    doc->m_undo.AddUndo(std::make_unique<CUndoReplace>(0, TextPos{start, 0}, oldEnd, newEnd, std::move(replaced)));
    if (IsLayoutMode() && GetLayout()) {
        int rowsReplaced = 0, rowsWritten = 0;
        // One logical line may fill several rows, so the display count must change by the
        // difference in rows, not by delta. Equal row counts leave the scroll bars as they were.
        UpdateLayout(LogicalToLayoutLine(start), newEnd, TextPos{start, 0}, delta, rowsReplaced, rowsWritten);
        if (rowsReplaced != rowsWritten) {
            m_displayLineCount += rowsWritten - rowsReplaced;
            UpdateScrollBars();
            ClampTopLine();
        }
    } else {
        // Without wrapping, each display line is one logical line, so both counts change by the
        // same amount.
        m_displayLineCount += delta;
    }
    m_logicalLineCount += delta;
    // A cursor whose lines went stands on the nearest line that is left.
    if (m_cursor.line >= m_displayLineCount) {
        m_cursor.line = std::max(0, m_displayLineCount - 1);
        m_cursor.offset = GetDisplayLineLengthNoEol(m_cursor.line);
    } else {
        // The cursor's line may now hold shorter text, so the offset is cut back to its length.
        m_cursor.offset = std::min(m_cursor.offset, GetDisplayLineLengthNoEol(m_cursor.line));
    }
    SetModified(true);
    RedrawWindowNow(m_hWnd);
}

// The partner is looked up before the text is taken, and the comparison runs again even if nothing
// was taken, for instance in a view that cannot be edited.
void CZukaView::OnTakeFromPartnerAndCompare() {
    CZukaDoc* doc = GetDocument();
    CZukaDoc* partner = doc ? doc->GetComparePartner() : nullptr;
    OnTakeFromPartner();
    if (doc && partner) doc->CompareWith(partner, false);
}

// ---- Font size --------------------------------------------------------------------------------------

void CZukaView::OnFontMinimum() {
    if (!m_pTypeProp) return;
    // The height is saved before it changes. The update handler disables the command at height 2
    // or less, which keeps a second use from replacing the saved height with the minimum.
    m_savedFontHeight = m_pTypeProp->fontHeightPnt;
    ChangeFontHeight(2, false);
}

void CZukaView::OnUpdateFontMinimum(CCmdUI* cmdUI) { cmdUI->Enable(m_pTypeProp && m_pTypeProp->fontHeightPnt > 2 ? TRUE : FALSE); }

void CZukaView::OnFontRestore() {
    // Zero means that no height is saved. It is set back to zero after restoring, which disables
    // the command again.
    if (m_savedFontHeight <= 0) return;
    ChangeFontHeight(m_savedFontHeight, false);
    m_savedFontHeight = 0;
}

void CZukaView::OnUpdateFontRestore(CCmdUI* cmdUI) { cmdUI->Enable(m_savedFontHeight > 0 ? TRUE : FALSE); }

// ---- External help, reserved words -----------------------------------------------------------------

void CZukaView::OnExternalHelp() {
    const CAppOptions* options = Options();
    const std::string file = options ? options->extHelpFile : std::string();
    if (file.empty()) {
        AfxMessageBox(kNoHelpFile, MB_OK);
        return;
    }
    std::string os;
    // The configured name is Shift_JIS and must be converted before the system can test it. A name
    // that cannot be converted gets the same message as a file that cannot be read.
    if (!SjisToOs(file, os) || ::access(os.c_str(), R_OK) != 0) {
        AfxMessageBox(kHelpFileMissing, MB_OK);
        return;
    }
    // No help viewer of the desktop looks a keyword up: both forms hand the file alone to the desktop's
    // handler, as one argument of an argument list.
    const bool keyword = HasSelection() && !m_bBoxSelection && m_selStartLine == m_selEndLine;
    std::string word;
    if (keyword) GetSelectedText(word);
    ShellExecute(m_hWnd, "open", file.c_str(), nullptr, nullptr, SW_SHOW);
    if (keyword) {
        char text[1024];
        // The buffer limits the message to 1023 bytes, so a long selection is cut short on the
        // status line.
        std::snprintf(text, sizeof text, kKeywordNotTaken, word.c_str());
        ViewServices().SetStatusText(text);
    }
}

// Gathers matches in the order of the type's keyword rules. Rules that are regular expressions are
// passed over, and repeated words are kept.
void CZukaView::GatherReservedWords(const std::string& prefix, std::vector<std::string>& words) {
    if (!m_pTypeProp) return;
    // Rules are bound to the sets of their names first; a name without a set gives no words.
    if (Options()) m_pTypeProp->BindKeywordRuleSets(&ZukaApp().options->resWordSets);
    for (const CKeywordRule& rule : m_pTypeProp->GetKeywordRules().rules())
        if (!rule.isRegexp) CollectResWords(rule.boundSet, prefix, words);
}

// A single match is taken at once and the list is shown only for two or more. On FALSE, whether
// nothing matched or the list was cancelled, the caller's word is unchanged.
BOOL CZukaView::PickReservedWord(std::string& word, const std::string& prefix) {
    std::vector<std::string> words;
    GatherReservedWords(prefix, words);
    if (words.empty()) return FALSE;
    if (words.size() == 1) {
        word = words.front();
        return TRUE;
    }
    std::string chosen;
    if (ViewServices().PickWordFromList(this, prefix, words, &chosen) != IDOK) return FALSE;
    word = chosen;
    return TRUE;
}

// Walks back from the offset over word characters and then takes in at most one leading # or
// backslash. In "  #inc" with offset 6, the run starts at 3 and the # moves it to 2. With no word
// before the offset, the offset itself comes back, and the empty prefix then matches all words.
int CZukaView::ReservedWordPrefixStart(const char* text, int offset) {
    int start = offset;
    // ASCII letters can be the second byte of a double-byte character: those end the run.
    while (start > 0 && IsWordByte(static_cast<unsigned char>(text[start - 1])) && GetByteKind(text, start - 1) != kByteTrail)
        --start;
    // The backslash value can also be the second byte of a double-byte character, so the byte kind
    // is checked here too.
    if (start > 0 && (text[start - 1] == '#' || text[start - 1] == '\\') && GetByteKind(text, start - 1) != kByteTrail)
        --start;
    return start;
}

void CZukaView::OnInsertReservedWord() {
    if (!CanEdit()) return;
    int length = 0, rest = 0, indent = 0;
    const char* text = GetDisplayLine(m_cursor.line, length, rest, indent);
    if (!text) return;
    // The cursor's offset is held to the text before the newline, so the prefix never includes
    // line-end bytes.
    const int offset = std::min(m_cursor.offset, LengthWithoutNewline(text, length));
    const int start = ReservedWordPrefixStart(text, offset);
    const std::string prefix(text + start, text + offset);
    std::string word;
    if (!PickReservedWord(word, prefix)) return;
    // The whole prefix is replaced by the chosen word, not just completed with the missing
    // letters. An empty prefix makes this a plain insertion at the cursor.
    ReplaceText(word.data(), static_cast<int>(word.size()), DisplayPos{m_cursor.line, start},
                DisplayPos{m_cursor.line, offset}, 1, 0, 0);
}

// ---- Redrawing, timing, jump back --------------------------------------------------------------------

void CZukaView::OnRedraw() {
    // The block on drawing is lifted before the scroll bars, cursor position and window are
    // brought up to date.
    m_bNoRedraw = 0;
    UpdateScrollBars();
    if (ZukaViewApp().activeView == this) ShowCursorPosition();
    RedrawWindowNow(m_hWnd);
    ViewServices().ViewDrawingResumed(this);
}

void CZukaView::OnRedrawTiming() {
    const auto start = std::chrono::steady_clock::now();
    // The time shown is the total for 1000 forced repaints, so 2.50 sec. means 2.5 milliseconds
    // for each.
    for (int i = 0; i < 1000; ++i) RedrawWindowNow(m_hWnd);
    ShowSeconds(start);
}

void CZukaView::OnScrollToEndTiming() {
    const auto start = std::chrono::steady_clock::now();
    while (m_cursor.line < m_displayLineCount - 1) {
        const int before = m_cursor.line;
        MoveDown(1, false);
        // Painting is forced after each step, so the measured time includes drawing and not just
        // cursor movement.
        UpdateWindow(m_hWnd);
        if (m_cursor.line <= before) break;  // a cursor that cannot move would loop for ever
    }
    ShowSeconds(start);
}

void CZukaView::OnJumpBack() {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    // The mark must be read before it is overwritten below. Because the two places change over,
    // repeating the command goes back and forth between them. The mark is kept with the document's
    // lines, so views of one document share it.
    const TextPos saved = doc->m_lines.GetMark(0);
    // The mark may be unset or lie beyond the end of the text, and then neither it nor the cursor
    // changes.
    if (saved.line < 0 || saved.line >= m_logicalLineCount) return;
    // The cursor's place goes into the previous-context mark first, as a logical position.
    doc->m_lines.SetMark(0, DisplayToLogical(m_cursor));
    GotoLine(saved.line, 0, 0, false);
}

// ---- The outline focus, the context menu, destruction ----------------------------------------------

BOOL CZukaView::IsOutlineFocusView() const {
    CViewServices& services = ViewServices();
    CWnd* focus = ZukaViewApp().lastFocusWindow;
    // The tests run left to right: the focus window is checked for null before it is passed on,
    // and the selected view is asked for only when an outline pane has the focus.
    return services.HasOutlineBar() && focus && services.IsOutlinePane(focus) && services.GetOutlineSelectedView() == this
               ? TRUE
               : FALSE;
}

void CZukaView::OnContextMenu(CWnd* /*window*/, POINT point) {
    // A negative key state means the key is down, so no menu appears while Ctrl is held.
    if (GetKeyState(VK_CONTROL) < 0) return;
    if (point.x == -1 && point.y == -1) {
        // Asked for from the keyboard: near the view's top-left corner.
        POINT corner{0, 0};
        // The popup is placed in screen coordinates, so the client corner has to be converted.
        ClientToScreen(&corner);
        point = POINT{corner.x + 5, corner.y + 5};
    }
    std::vector<MenuItemEntry> items;
    if (!BuildDefinedContextMenu(items)) items = FallbackContextMenu();
    CMenu menu;
    if (!menu.CreateFromEntries(items, false)) return;
    // The chosen command goes to the main frame and takes the normal routing from there.
    CWnd* owner = this;
    while (owner->GetParent() && (owner->GetStyle() & WS_CHILD)) owner = owner->GetParent();
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, owner);
}

// The hand-over comes before the base class destroys the window, so that the splitter is not left
// pointing at a pane that is gone. If there is no other pane in the column, the main pane stays as
// it is.
BOOL CZukaView::DestroyWindow() {
    // Closing the main pane hands that part to the pane left in the other row of its column.
    if (CChildSplitterWnd* splitter = GetSplitter(); splitter && splitter->GetMainPane() == this) {
        // Both rows of column 0 are tried because the closing pane may be the upper or the lower
        // one.
        for (int row = 0; row < 2; ++row) {
            auto* pane = dynamic_cast<CZukaView*>(splitter->GetPane(row, 0));
            if (pane && pane != this) {
                splitter->m_pMainPane = pane;
                splitter->SetActivePane(row, 0);
                break;
            }
        }
    }
    return CView::DestroyWindow();
}
