// Section editing from the pane: a heading's section runs from its line to the line of the next node
// that is not below it, when that is a heading of the same document, else to the end of the document.
#include <string>

#include "zuka/shell/app_core.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/head_symbol.h"
#include "zuka/view/view.h"

namespace {

// A bit of the application's state word; while it is set, YankSection adds to the register instead
// of replacing its contents.
constexpr DWORD kAppStateAppendRegister = 0x800;

// The next node after `node` that is not below it; null at the end of the tree.
HTREEITEM NextNotBelow(const CTreeWnd& tree, HTREEITEM node) {
    // Looks for a next sibling of the node, then of its parent, and so on upwards. From the last
    // heading under chapter 1 it thus arrives at chapter 2, and from the last branch of the tree
    // at null.
    for (HTREEITEM n = node; n; n = tree.GetParentItem(n))
        if (HTREEITEM next = tree.GetNextSiblingItem(n)) return next;
    return nullptr;
}

// The node after `node` in tree order (each node before its children).
HTREEITEM NextInOrder(const CTreeWnd& tree, HTREEITEM node) {
    // Children come first, so repeated calls visit the node's branch and then everything after it,
    // across document borders. Callers stop the walk themselves.
    if (HTREEITEM child = tree.GetChildItem(node)) return child;
    return NextNotBelow(tree, node);
}

// The nodes store logical lines, but the view's editing and selecting calls take lines as
// displayed, which differ once long lines are wrapped. Every stored line has to pass through here
// before it becomes a DisplayPos.
int DisplayLine(const CZukaView& view, int logical) {
    return view.IsLayoutMode() ? view.LogicalToLayoutLine(logical) : logical;
}

// The line count of the view's document in the view's lines, and the end of the last line.
DisplayPos DocumentEnd(const CZukaView& view) {
    const CLineList& lines = view.GetDocument()->m_lines;
    // The line end is not counted, so the position lies before it: a last line "abc\r\n" gives
    // column 3.
    const int last = lines.GetLineCount() - 1;
    std::string_view text = lines.GetLineText(last);
    std::size_t len = text.size();
    while (len && (text[len - 1] == '\n' || text[len - 1] == '\r')) --len;
    return view.LogicalToDisplay(TextPos{last, static_cast<int>(len)});
}

}  // namespace

BOOL COutlineBar::GetSectionRange(HTREEITEM node, int& startLine, int& endLine, bool& toEnd) const {
    CZukaView* view = GetSelectedView();
    if (!node || !view || !view->GetDocument() || m_tree.GetNodeKind(node) != kNodeHeading) return FALSE;
    startLine = static_cast<int>(m_tree.GetItemData(node));
    HTREEITEM next = NextNotBelow(m_tree, node);
    // The tree holds several documents, so the next node may be another document or a heading in
    // one; its line number would mean nothing here, and the section then runs to the end.
    toEnd = !(next && m_tree.GetNodeKind(next) == kNodeHeading && DocumentItemOf(next) == DocumentItemOf(node));
    // With toEnd the value is the line count, one past the last line, so a caller that needs a
    // position in the text uses DocumentEnd instead.
    endLine = toEnd ? view->GetDocument()->m_lines.GetLineCount() : static_cast<int>(m_tree.GetItemData(next));
    return TRUE;
}

// Deletes the text first and then mends the tree by hand, without a new analysis: later headings
// get their new lines, the node goes, and the change counts are made equal.
void COutlineBar::DeleteSection() {
    HTREEITEM node = m_tree.GetSelectedItem();
    if (!node) return;
    // On a document or folder node the command means closing what is selected, not cutting text.
    if (m_tree.GetNodeKind(node) != kNodeHeading) {
        CloseSelected();
        PostMessage(WM_SETFOCUS);
        return;
    }
    CZukaView* view = GetSelectedView();
    int start = 0, end = 0;
    bool toEnd = false;
    // CanEdit comes before any change, and an end at or before the start, possible when the nodes
    // no longer fit the text, stops here.
    if (!view || !view->CanEdit() || !GetSectionRange(node, start, end, toEnd) || end <= start) return;
    const DisplayPos a{DisplayLine(*view, start), 0};
    const DisplayPos b = toEnd ? DocumentEnd(*view) : DisplayPos{DisplayLine(*view, end), 0};
    if (!(a < b)) return;
    // The count is taken before and after, so the shift is what was really removed. From 20 lines
    // with section 3 to 9 deleted, 14 remain, the shift is 6, and the heading that was at 9 is
    // stored at 3.
    const int lineCount = view->GetDocument()->m_lines.GetLineCount();
    view->DeleteRange(a, b, 0, 0);
    const int removed = lineCount - view->GetDocument()->m_lines.GetLineCount();
    // The node to select next: the next sibling, else the next node not below, else the one before.
    HTREEITEM next = m_tree.GetNextSiblingItem(node);
    // All candidates lie outside the node's branch, so the chosen one is still valid after
    // DeleteItem. It has to be picked before that call, while the node can still be asked for its
    // neighbours.
    if (!next) next = NextNotBelow(m_tree, node);
    bool after = next != nullptr;
    if (!next) {
        const std::vector<HTREEITEM> rows = m_tree.VisibleItems();
        next = m_tree.GetPrevSiblingItem(node);
        if (!next) next = m_tree.GetParentItem(node);
    }
    // Only nodes after the deleted text move. When the selection falls back to an earlier node, or
    // the next node belongs to another document, no line needs changing.
    if (after && DocumentItemOf(next) == DocumentItemOf(node)) {
        // The following headings of the document keep their lines without a new analysis.
        for (HTREEITEM n = next; n && m_tree.GetNodeKind(n) == kNodeHeading; n = NextInOrder(m_tree, n))
            m_tree.SetItemData(n, m_tree.GetItemData(n) - removed);
    }
    // While this is set, selection changes of the tree do not act; otherwise deleting and
    // selecting nodes would move the caret in the view.
    m_bUpdating = 1;
    m_tree.DeleteItem(node);
    // Records that the outline matches the text as it now is, so that the analysis may be skipped.
    if (CChildFrame* frame = view->GetChildFrame()) frame->m_outlineChangeCount = view->GetDocument()->m_changeCount;
    m_tree.SelectItem(next);
    m_hLastSelected = next;
    m_bUpdating = 0;
}

// Changes neither text nor tree, so it does not ask CanEdit, unlike the methods that delete or
// put.
void COutlineBar::YankSection() {
    HTREEITEM node = m_tree.GetSelectedItem();
    CZukaView* view = GetSelectedView();
    int start = 0, end = 0;
    bool toEnd = false;
    if (!view || !GetSectionRange(node, start, end, toEnd)) return;
    std::string text;
    view->GetDocument()->m_lines.GetText(TextPos{start, 0}, TextPos{end, 0}, &text, false);
    // The register belongs to the shell, which may have none current; the text is then dropped.
    std::string* reg = ShellServices().GetCurrentYankRegister();
    if (!reg) return;
    if (ZukaAppCore().m_state & kAppStateAppendRegister) *reg += text;
    else *reg = text;
}

// Puts the yanked text before the section, or after it when `after` is set. The target is worked
// out as a logical line first and turned into a display line only at the end.
void COutlineBar::PutSection(bool after) {
    HTREEITEM node = m_tree.GetSelectedItem();
    CZukaView* view = GetSelectedView();
    int start = 0, end = 0;
    bool toEnd = false;
    if (!view || !view->CanEdit() || !GetSectionRange(node, start, end, toEnd)) return;
    int target = start;
    if (after) {
        target = end;
        if (toEnd) {
            // The section ends inside the last line: a line end first, the caret left where it was.
            const CLineList& lines = view->GetDocument()->m_lines;
            const int last = lines.GetLineCount() - 1;
            std::string_view text = lines.GetLineText(last);
            // Without a line end on the last line, the put text would continue that line instead
            // of starting one of its own.
            const bool ended = !text.empty() && (text.back() == '\n' || text.back() == '\r');
            if (!ended) {
                const DisplayPos caret = view->m_cursor;
                const DisplayPos e = DocumentEnd(*view);
                view->JumpTo(e, true);
                view->InsertAtCursor("\r\n", 2, 1, 0);
                view->JumpTo(caret, true);
            }
            // `lines` is a reference to the document's own list, so the count read here already
            // includes what the inserted line end added.
            target = lines.GetLineCount() - (ended ? 0 : 1);
            if (ended) target = lines.GetLineCount();
        }
    }
    const int lineCount = view->GetDocument()->m_lines.GetLineCount();
    // No line exists at the target, so there is nothing to put the text before; it is inserted at
    // the end of the text instead, and an empty register inserts nothing.
    if (target >= lineCount) {
        // After the last line end: the caret at the end of the text, which then starts a line.
        const DisplayPos e = DocumentEnd(*view);
        view->JumpTo(e, true);
        std::string* reg = ShellServices().GetCurrentYankRegister();
        if (reg && !reg->empty()) view->InsertAtCursor(reg->data(), static_cast<int>(reg->size()), 1, 0);
    } else {
        // The caret has to be on the target line first, since the put works from the caret's line.
        view->GotoLine(DisplayLine(*view, target), 1, 0, false);
        ShellServices().PutBeforeInView(view, 1);
    }
    // The new text may hold headings of its own, so the branch is analysed again and the selection
    // then set from the view. The node handle taken at the start must not be used after this.
    view->AnalyzeOutline();
    SyncSelection(view, false);
}

void COutlineBar::SelectSection() {
    HTREEITEM node = m_tree.GetSelectedItem();
    CZukaView* view = GetSelectedView();
    if (!node || !view) return;
    DisplayPos a{0, 0}, b{0, 0};
    if (m_tree.GetNodeKind(node) == kNodeHeading) {
        int start = 0, end = 0;
        bool toEnd = false;
        if (!GetSectionRange(node, start, end, toEnd)) return;
        a = DisplayPos{DisplayLine(*view, start), 0};
        b = toEnd ? DocumentEnd(*view) : DisplayPos{DisplayLine(*view, end), 0};
    } else if (node == m_tree.GetRootItem() && m_tree.GetNodeKind(node) == kNodeDocument) {
        b = DocumentEnd(*view);
    } else {
        return;
    }
    view->SelectRange(&a, &b, false);
    // The focus moves to the text, so that the next key acts on the new selection.
    view->SetFocus();
}

void COutlineBar::UndoInView(bool redo) {
    CZukaView* view = GetSelectedView();
    if (!view) return;
    const bool did = redo ? view->Redo() : view->Undo();
    // When there was nothing to undo or redo, the text is unchanged and the outline still fits it.
    if (!did) return;
    if (!redo) m_bUpdating = 1;
    view->AnalyzeOutline();
    // Cleared before SyncSelection, so that the selection is set with the tree working normally
    // again.
    m_bUpdating = 0;
    SyncSelection(view, false);
}

namespace {

// The leading part, number and tail of a numbered head symbol at p (leading blanks skipped).
struct SymbolParts {
    std::size_t start = 0;      // of the symbol in the line
    std::size_t numberAt = 0;   // of the last number component
    std::size_t numberEnd = 0;
    std::size_t tailEnd = 0;    // after the blanks that follow the symbol
    // 1 for plain digits, 2 for full-width digits, 0 for none found.
    int style = 0;
    long value = 0;
    int width = 0;              // digits of the number (for zero padding)
};

bool IsFullWidthDigit(const std::string& s, std::size_t i) {
    // A full-width digit takes two bytes in Shift_JIS, the lead byte 0x82 and a second from 0x4F
    // for 0 to 0x58 for 9. The length test keeps a lead byte at the end of the string from being
    // read past.
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x82 &&
           static_cast<unsigned char>(s[i + 1]) >= 0x4F && static_cast<unsigned char>(s[i + 1]) <= 0x58;
}

// A decimal (style 1) or full-width decimal (style 2) head symbol: digit runs separated by '.' (or
// the full-width full stop), the whole followed by an optional '.' or ')' and blanks.
bool ParseNumbered(const std::string& line, SymbolParts& out) {
    // For "  1.2. Title" the result is start 2, numberAt 4, numberEnd 5, tailEnd 7, value 2 and
    // width 1: only the last number is split off, since it is the one that gets renumbered. On
    // false, `out` may be partly filled and must not be used.
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    out.start = i;
    int style = 0;
    std::size_t lastAt = i, lastEnd = i;
    for (;;) {
        const std::size_t runAt = i;
        if (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            // Plain and full-width digits in one symbol are refused, since the symbol is written
            // back in a single style.
            if (style == 2) return false;
            style = 1;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        } else if (IsFullWidthDigit(line, i)) {
            if (style == 1) return false;
            style = 2;
            while (IsFullWidthDigit(line, i)) i += 2;
        } else {
            break;
        }
        lastAt = runAt;
        lastEnd = i;
        const bool dot = i < line.size() && line[i] == '.';
        const bool wideDot = i + 1 < line.size() && static_cast<unsigned char>(line[i]) == 0x81 &&
                             static_cast<unsigned char>(line[i + 1]) == 0x44;
        if (!dot && !wideDot) break;
        const std::size_t after = i + (dot ? 1 : 2);
        // A dot belongs to the number only if a digit follows. In "1.2. Title" the first dot leads
        // on to 2, while the second ends the loop and is left for the tail.
        if (!(after < line.size() && ((line[after] >= '0' && line[after] <= '9') || IsFullWidthDigit(line, after)))) {
            break;
        }
        i = after;
    }
    if (!style) return false;
    out.style = style;
    out.numberAt = lastAt;
    out.numberEnd = lastEnd;
    std::size_t t = lastEnd;
    if (t < line.size() && (line[t] == '.' || line[t] == ')')) ++t;
    else if (t + 1 < line.size() && static_cast<unsigned char>(line[t]) == 0x81 &&
             static_cast<unsigned char>(line[t + 1]) == 0x44)
        t += 2;
    // A symbol stands before a blank or the line end.
    if (t < line.size() && line[t] != ' ' && line[t] != '\t' && line[t] != '\r' && line[t] != '\n') {
        if (!(t + 1 < line.size() && static_cast<unsigned char>(line[t]) == 0x81 &&
              static_cast<unsigned char>(line[t + 1]) == 0x40))
            return false;
    }
    while (t < line.size() && (line[t] == ' ' || line[t] == '\t')) ++t;
    while (t + 1 < line.size() && static_cast<unsigned char>(line[t]) == 0x81 &&
           static_cast<unsigned char>(line[t + 1]) == 0x40)
        t += 2;
    out.tailEnd = t;
    // Value and width are kept apart because leading zeros vanish in the value: "012" gives 12
    // with width 3.
    long v = 0;
    int w = 0;
    for (std::size_t k = lastAt; k < lastEnd;) {
        if (style == 1) {
            v = v * 10 + (line[k] - '0');
            ++k;
        } else {
            v = v * 10 + (static_cast<unsigned char>(line[k + 1]) - 0x4F);
            k += 2;
        }
        ++w;
    }
    out.value = v;
    out.width = w;
    return true;
}

std::string FormatNumber(long n, int style, int width) {
    // Zeros are added only when the width is above 1, and to at most 9 digits: 7 in width 2
    // becomes "07", 10 stays "10", and a number longer than the width is not cut.
    std::string digits = std::to_string(n);
    while (static_cast<int>(digits.size()) < width && width > 1 && digits.size() < 9) digits.insert(0, "0");
    if (style == 1) return digits;
    std::string wide;
    for (char c : digits) {
        wide += '\x82';
        wide += static_cast<char>(0x4F + (c - '0'));
    }
    return wide;
}

// Digit runs of the prefix match any digit run; other bytes must be equal.
bool MatchesPrefix(const std::string& text, std::size_t from, const std::string& prefix, std::size_t& end) {
    // The digits are not compared because a parent is renumbered before its children, which still
    // carry its old number. Prefix "10" matches the start of "9.1" and sets `end` to 1, just after
    // the 9.
    std::size_t i = from, k = 0;
    auto digitAt = [](const std::string& s, std::size_t p) {
        return p < s.size() && ((s[p] >= '0' && s[p] <= '9') || IsFullWidthDigit(s, p));
    };
    auto skipDigits = [&](const std::string& s, std::size_t& p) {
        while (p < s.size()) {
            if (s[p] >= '0' && s[p] <= '9') ++p;
            else if (IsFullWidthDigit(s, p)) p += 2;
            else break;
        }
    };
    while (k < prefix.size()) {
        if (digitAt(prefix, k)) {
            if (!digitAt(text, i)) return false;
            skipDigits(prefix, k);
            skipDigits(text, i);
            continue;
        }
        if (i >= text.size() || text[i] != prefix[k]) return false;
        ++i;
        ++k;
    }
    end = i;
    return true;
}

}  // namespace

// Renumbers the selected heading together with its siblings and what lies below them, by rewriting
// the numbers in the text and the nodes' texts alongside.
void COutlineBar::RenumberHeadings() {
    HTREEITEM node = m_tree.GetSelectedItem();
    CZukaView* view = GetSelectedView();
    if (!node || !view || !view->CanEdit() || m_tree.GetNodeKind(node) != kNodeHeading) return;
    HTREEITEM parent = m_tree.GetParentItem(node);
    if (!parent) return;
    CZukaDoc* doc = view->GetDocument();
    // All replacements form one undo step. The group must be closed again, so no return may come
    // between here and CloseUndoGroup.
    view->OpenUndoGroup();
    // Renumbers the children of `under` with the prefix; recursive for children with children.
    struct Renumber {
        COutlineBar& bar;
        CZukaView& view;
        // An empty prefix marks the level where the renumbering starts; there each heading keeps
        // its own leading part. Deeper levels get the parent's new symbol, which replaces the old
        // one at the front of each child.
        void Run(HTREEITEM under, const std::string& prefix) {
            CTreeWnd& tree = bar.m_tree;
            bool started = false;
            long counter = 0;
            std::string lead, tail;
            int style = 0, width = 0;
            std::string localPrefix = prefix;
            for (HTREEITEM child = tree.GetChildItem(under); child; child = tree.GetNextSiblingItem(child)) {
                // A heading passed over by any `continue` in this loop keeps its number, takes
                // none from the counter, and its children are not visited either.
                if (bar.m_tree.GetNodeKind(child) != kNodeHeading) continue;
                const int lineNo = static_cast<int>(tree.GetItemData(child));
                // A copy of the line, needed because the replacement below changes the document
                // the view of the text points into. Replacing a symbol adds no line, so the line
                // numbers stored in the nodes stay right throughout.
                std::string line(view.GetDocument()->m_lines.GetLineText(lineNo));
                SymbolParts parts;
                if (!ParseNumbered(line, parts)) continue;
                std::string usePrefix;
                if (!prefix.empty()) {
                    std::size_t end = 0;
                    if (!MatchesPrefix(line, parts.start, localPrefix, end)) continue;
                    // After the prefix the symbol stands at its last number, or at the separator
                    // before it, which then joins the prefix.
                    if (end != parts.numberAt) {
                        const std::string sep = line.substr(end, parts.numberAt - end);
                        if (sep != "." && sep != "\x81\x44") continue;
                        // Added once, by the first heading that is numbered. Later siblings then
                        // match up to their last number directly, with prefix "2" grown to "2.".
                        if (!started) localPrefix += sep;
                    }
                    usePrefix = localPrefix;
                }
                const std::string childLead = line.substr(parts.start, parts.numberAt - parts.start);
                // The first numbered heading sets the pattern for its siblings: number style, zero
                // padding and tail. It also sets the start, 0 if it was 0 and otherwise 1, so "3.
                // A" and "7. B" become "1. A" and "2. B".
                if (!started) {
                    started = true;
                    lead = childLead;
                    tail = line.substr(parts.numberEnd, parts.tailEnd - parts.numberEnd);
                    style = parts.style;
                    width = parts.width;
                    counter = parts.value == 0 ? 0 : 1;
                } else if (parts.style != style || (prefix.empty() && childLead != lead)) {
                    continue;
                }
                // With parent prefix "2", the child "1.3 Foo" as first of its level gets
                // localPrefix "2.", number 1 and tail " ", which gives "2.1 Foo".
                const std::string symbol =
                    (prefix.empty() ? childLead : usePrefix) + FormatNumber(counter, style, width) + tail;
                ++counter;
                const std::string old = line.substr(parts.start, parts.tailEnd - parts.start);
                // Lines whose symbol is already right are not touched, so they add nothing to the
                // undo group.
                if (symbol != old) {
                    // Converted for each line just before its use, because an earlier replacement
                    // may have changed how lines wrap.
                    const DisplayPos a = view.LogicalToDisplay(TextPos{lineNo, static_cast<int>(parts.start)});
                    const DisplayPos b = view.LogicalToDisplay(TextPos{lineNo, static_cast<int>(parts.tailEnd)});
                    view.ReplaceText(symbol.data(), static_cast<int>(symbol.size()), a, b, 0, 1, 0);
                }
                // The node's text: the changed line from its first non-blank byte, tabs as blanks.
                std::string now(view.GetDocument()->m_lines.GetLineText(lineNo));
                while (!now.empty() && (now.back() == '\n' || now.back() == '\r')) now.pop_back();
                std::size_t first = now.find_first_not_of(" \t");
                now = first == std::string::npos ? std::string() : now.substr(first);
                for (char& c : now)
                    if (c == '\t') c = ' ';
                tree.SetItemText(child, now);
                if (tree.ItemHasChildren(child)) {
                    // The counter has already moved on, so this heading's own number is one less.
                    // Trailing blanks are cut, since they do not occur inside a child's symbol:
                    // "2. " becomes "2.", which then matches the start of "2.1".
                    std::string childPrefix = (prefix.empty() ? childLead : usePrefix) +
                                              FormatNumber(counter - 1, style, width) + tail;
                    while (!childPrefix.empty() && (childPrefix.back() == ' ' || childPrefix.back() == '\t'))
                        childPrefix.pop_back();
                    Run(child, childPrefix);
                }
            }
        }
    } renumber{*this, *view};
    renumber.Run(parent, std::string());
    view->CloseUndoGroup();
    InvalidateRect(view->GetSafeHwnd(), nullptr, FALSE);
    // The node texts were updated in the loop, so the outline counts as matching the changed text.
    if (CChildFrame* frame = view->GetChildFrame()) frame->m_outlineChangeCount = doc->m_changeCount;
    m_bUpdating = 1;
    // The selection goes to the first sibling, with the flag set so that the view does not follow
    // it. m_hLastSelected is set by hand to agree with the tree.
    m_tree.SelectItem(m_tree.GetChildItem(parent));
    m_hLastSelected = m_tree.GetSelectedItem();
    m_bUpdating = 0;
}
