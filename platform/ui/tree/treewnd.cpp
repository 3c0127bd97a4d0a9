// The tree window: nodes kept by id, drawn row by row into the window's image.
#include "platform/ui/tree/treewnd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTreeWidget>

#include "platform/ui/dialogs/controls.h"
#include "platform/ui/input/input.h"
#include "platform/ui/scrolling/scroll.h"

#include "platform/base/hooks.h"
#include "platform/ui/bars/toolbar.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/paint/dc_internal.h"

namespace {
// Draws and operates a tree of rows in a window of its own, and adds images, insert marks and
// dragging to the Qt tree widget of a dialog. In the first, nodes live in a map by id, where 0 is
// both the hidden root and the value for no node. Painting, hit testing and keyboard moves work
// from a depth-first list of the shown rows, with m_topRow the first in view, and the parent hears
// of events through WM_NOTIFY. The second keeps its state in a helper object that filters the
// mouse events of the widget's viewport.
constexpr int kIndent = 19;      // pixels a level
constexpr int kImageWidth = 16;
constexpr int kDragDistance = 4;  // pixels the pointer moves with the button down before a drag starts
}  // namespace

// Indexing makes the hidden root, node 0, whose children are the top-level items. Const methods
// read it with at(0), which would throw if it were absent.
CTreeWnd::CTreeWnd() { m_nodes[0]; }
CTreeWnd::~CTreeWnd() { delete m_dragImage; }

BOOL CTreeWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    m_id = id;
    // The vertical bar is the tree's own, shown while the rows do not all fit.
    if (!CreateEx((style & ~WS_HSCROLL) | WS_VSCROLL, "", rect, parent)) return FALSE;
    if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

// Does nothing before the window exists or while redrawing is locked. Changes made under a lock
// need no record, since the last unlock repaints the whole window.
void CTreeWnd::Invalidate() {
    if (m_hWnd && m_redrawLocks == 0) InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Locks nest: two calls with FALSE need two with TRUE before the repaint. A TRUE without a lock is
// ignored, so the count does not fall below zero.
void CTreeWnd::SetRedraw(BOOL redraw) {
    if (!redraw) {
        ++m_redrawLocks;
        return;
    }
    if (m_redrawLocks > 0 && --m_redrawLocks == 0) Invalidate();
}

void CTreeWnd::ReserveItems(std::size_t count) { m_nodes.reserve(m_nodes.size() + count); }

// The quick way to add at the end: the text is moved in rather than copied, and the node's place
// is stored at once, so Position need not search for it. A parent handle that names no node gives
// null and adds nothing.
HTREEITEM CTreeWnd::AppendItem(HTREEITEM parent, std::string&& text, int image, int selectedImage, DWORD_PTR data) {
    std::uint32_t parentId = 0;
    if (parent && parent != TVI_ROOT) {
        parentId = IdOfChecked(parent);
        if (!parentId) return nullptr;
    }
    // Ids are handed out upwards and the counter is not set back when the tree is emptied, so an
    // old handle does not come to name a newer node.
    const std::uint32_t id = m_nextId++;
    Node& node = m_nodes[id];
    node.text = std::move(text);
    node.image = image;
    node.selectedImage = selectedImage;
    node.data = data;
    node.parent = parentId;
    // The parent was checked above, or is the root, so this lookup inserts nothing and the
    // reference to the new node stays good.
    std::vector<std::uint32_t>& siblings = m_nodes[parentId].children;
    node.pos = siblings.size();
    siblings.push_back(id);
    Invalidate();
    return Handle(id);
}

// The gate for handles that come from callers: the id is looked up in the map, so a handle of a
// deleted node gives null. The root's id 0 also gives null, which is why methods that accept
// TVI_ROOT test for it first.
const CTreeWnd::Node* CTreeWnd::NodeOf(HTREEITEM item) const {
    const std::uint32_t id = IdOf(item);
    if (id == 0) return nullptr;
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : &it->second;
}
CTreeWnd::Node* CTreeWnd::NodeOf(HTREEITEM item) {
    return const_cast<Node*>(static_cast<const CTreeWnd*>(this)->NodeOf(item));
}
// 0 stands for a handle without a node, so callers can tell a bad handle from a good one in a
// single test.
std::uint32_t CTreeWnd::IdOfChecked(HTREEITEM item) const { return NodeOf(item) ? IdOf(item) : 0; }
bool CTreeWnd::ItemExists(HTREEITEM item) const { return NodeOf(item) != nullptr; }
HTREEITEM CTreeWnd::FromId(std::uint32_t id) const { return ItemExists(Handle(id)) ? Handle(id) : nullptr; }

HTREEITEM CTreeWnd::InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent,
                               HTREEITEM after) {
    std::uint32_t parentId = 0;
    if (parent && parent != TVI_ROOT) {
        parentId = IdOfChecked(parent);
        if (!parentId) return nullptr;
    }
    const std::uint32_t id = m_nextId++;
    Node node;
    node.text = text;
    node.image = image;
    node.selectedImage = selectedImage;
    node.parent = parentId;
    m_nodes[id] = std::move(node);
    std::vector<std::uint32_t>& siblings = m_nodes[parentId].children;
    if (after == TVI_FIRST) {
        siblings.insert(siblings.begin(), id);
    } else if (after == TVI_LAST || !after) {
        siblings.push_back(id);
    } else {
        auto it = std::find(siblings.begin(), siblings.end(), IdOf(after));
        // An after that is not among the parent's children, for example a node of another branch,
        // puts the new item at the end.
        siblings.insert(it == siblings.end() ? siblings.end() : it + 1, id);
    }
    Invalidate();
    return Handle(id);
}

// Erases the nodes below id first and then id itself, and forgets a drop mark or drag item among
// them. It leaves the parent's list of children and the selection alone: the callers take care of
// both.
void CTreeWnd::DeleteBranch(std::uint32_t id) {
    auto it = m_nodes.find(id);
    if (it == m_nodes.end()) return;
    // A copy, because the recursive calls erase from the map while this loop runs.
    const std::vector<std::uint32_t> children = it->second.children;
    for (std::uint32_t child : children) DeleteBranch(child);
    if (m_dropHilite == id) m_dropHilite = 0;
    if (m_dragItem == id) m_dragItem = 0;
    m_nodes.erase(id);
}

BOOL CTreeWnd::DeleteItem(HTREEITEM item) {
    if (item == TVI_ROOT) return DeleteAllItems();
    const std::uint32_t id = IdOfChecked(item);
    if (!id) return FALSE;
    // The selection goes to the next sibling, else the previous one, else the parent, when it lies in
    // the deleted branch.
    bool selectionInside = false;
    // Walks from the selected node up to the root. Starting at the node itself means that a
    // selected item counts as inside its own branch.
    for (std::uint32_t s = m_selected; s; s = m_nodes[s].parent)
        if (s == id) selectionInside = true;
    HTREEITEM next = nullptr;
    if (selectionInside) {
        // Chosen while the item is still in its sibling list; once it is erased there, its
        // neighbours could no longer be found from it.
        next = GetNextSiblingItem(item);
        if (!next) next = GetPrevSiblingItem(item);
        if (!next) next = GetParentItem(item);
    }
    const std::uint32_t parent = m_nodes[id].parent;
    std::vector<std::uint32_t>& siblings = m_nodes[parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    DeleteBranch(id);
    if (selectionInside) {
        const std::uint32_t old = m_selected;
        // Cleared before SelectItem so that the notice of the change names no old item: the old
        // one is deleted by now, and its handle would lead nowhere.
        m_selected = 0;
        if (next) {
            SelectItem(next);
        } else if (old) {
            // Nothing is left to select, as when the only top-level item goes, so SelectItem is
            // not called and the parent is told here.
            Notify(TVN_SELCHANGED, nullptr, nullptr);
        }
    }
    Invalidate();
    return TRUE;
}

BOOL CTreeWnd::DeleteChildren(HTREEITEM item) {
    if (item == TVI_ROOT || !item) return DeleteAllItems();
    const std::uint32_t id = IdOfChecked(item);
    if (!id) return FALSE;
    // The selection below the item goes to the item itself.
    bool selectionInside = false;
    // Starts at the parent of the selected node, unlike DeleteItem, because the item itself stays:
    // if it is the selected one, nothing about the selection changes.
    for (std::uint32_t s = m_selected ? m_nodes[m_selected].parent : 0; s; s = m_nodes[s].parent)
        if (s == id) selectionInside = true;
    const std::vector<std::uint32_t> children = std::move(m_nodes[id].children);
    // A moved-from vector has no promised contents, so it is emptied explicitly before the
    // children's nodes are erased.
    m_nodes[id].children.clear();
    for (std::uint32_t child : children) DeleteBranch(child);
    if (selectionInside) {
        // The old selection is among the erased nodes. With 0 here, SelectItem sees a change and
        // reports it without an old item.
        m_selected = 0;
        SelectItem(item);
    }
    ClampScroll();
    Invalidate();
    return TRUE;
}

BOOL CTreeWnd::DeleteAllItems() {
    const bool hadSelection = m_selected != 0;
    m_nodes.clear();
    // Clearing the map took the root as well, and it must be back before the parent is notified,
    // since the parent may query or refill the tree from its handler.
    m_nodes[0];
    m_selected = m_dropHilite = m_dragItem = 0;
    m_topRow = 0;
    if (hadSelection) Notify(TVN_SELCHANGED, nullptr, nullptr);
    Invalidate();
    return TRUE;
}

std::string CTreeWnd::GetItemText(HTREEITEM item) const {
    const Node* node = NodeOf(item);
    return node ? node->text : std::string();
}
// Gives the text without copying it. The pointer leads into the node, so it must not be kept past
// the item's deletion, and SetItemText changes what it shows.
const std::string* CTreeWnd::GetItemTextRef(HTREEITEM item) const {
    const Node* node = NodeOf(item);
    return node ? &node->text : nullptr;
}
BOOL CTreeWnd::SetItemText(HTREEITEM item, const std::string& text) {
    Node* node = NodeOf(item);
    if (!node) return FALSE;
    node->text = text;
    Invalidate();
    return TRUE;
}
BOOL CTreeWnd::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    const Node* node = NodeOf(item);
    if (!node) return FALSE;
    image = node->image;
    selectedImage = node->selectedImage;
    return TRUE;
}
BOOL CTreeWnd::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    Node* node = NodeOf(item);
    if (!node) return FALSE;
    // Setting the same images again succeeds without a repaint.
    if (node->image == image && node->selectedImage == selectedImage) return TRUE;
    node->image = image;
    node->selectedImage = selectedImage;
    Invalidate();
    return TRUE;
}
DWORD_PTR CTreeWnd::GetItemData(HTREEITEM item) const {
    const Node* node = NodeOf(item);
    return node ? node->data : 0;
}
// The data is not drawn, so no repaint follows. It is what the callers' comparisons get when
// children are sorted, and changing it does not move the item.
BOOL CTreeWnd::SetItemData(HTREEITEM item, DWORD_PTR data) {
    Node* node = NodeOf(item);
    if (!node) return FALSE;
    node->data = data;
    return TRUE;
}

HTREEITEM CTreeWnd::GetRootItem() const {
    const Node& root = m_nodes.at(0);
    return root.children.empty() ? nullptr : Handle(root.children.front());
}
HTREEITEM CTreeWnd::GetChildItem(HTREEITEM item) const {
    // Null and TVI_ROOT both mean the hidden root, so this then gives the first top-level item.
    const Node* node = (item == TVI_ROOT || !item) ? &m_nodes.at(0) : NodeOf(item);
    return node && !node->children.empty() ? Handle(node->children.front()) : nullptr;
}
// Gives a node's index among its siblings. The stored pos is only a hint that inserting, deleting
// and sorting may leave outdated, so it is trusted only if the sibling list has this id at that
// index.
std::size_t CTreeWnd::Position(std::uint32_t id, const Node& node) const {
    const std::vector<std::uint32_t>& siblings = m_nodes.at(node.parent).children;
    if (node.pos < siblings.size() && siblings[node.pos] == id) return node.pos;
    // The places of all siblings at once: walking a row of siblings stays linear.
    for (std::size_t i = 0; i < siblings.size(); ++i) m_nodes.at(siblings[i]).pos = i;
    // node refers to the map's own entry, so the loop above has just refreshed the value read
    // here.
    return node.pos;
}
HTREEITEM CTreeWnd::GetNextSiblingItem(HTREEITEM item) const {
    const Node* node = NodeOf(item);
    if (!node) return nullptr;
    const std::vector<std::uint32_t>& siblings = m_nodes.at(node->parent).children;
    const std::size_t at = Position(IdOf(item), *node);
    return at + 1 < siblings.size() ? Handle(siblings[at + 1]) : nullptr;
}
HTREEITEM CTreeWnd::GetPrevSiblingItem(HTREEITEM item) const {
    const Node* node = NodeOf(item);
    if (!node) return nullptr;
    const std::vector<std::uint32_t>& siblings = m_nodes.at(node->parent).children;
    const std::size_t at = Position(IdOf(item), *node);
    return at > 0 && at < siblings.size() ? Handle(siblings[at - 1]) : nullptr;
}
HTREEITEM CTreeWnd::GetParentItem(HTREEITEM item) const {
    const Node* node = NodeOf(item);
    // A top-level item has parent id 0 and so answers null: the hidden root is not handed out.
    return node && node->parent ? Handle(node->parent) : nullptr;
}

// Lists the rows from top to bottom as if the window were tall enough for all of them: an item is
// in it when each of its ancestors is expanded. An index into this list is the row number that
// m_topRow and RowOf use.
std::vector<HTREEITEM> CTreeWnd::VisibleItems() const {
    std::vector<HTREEITEM> rows;
    // Children are pushed in reverse so that the first is popped first. With A expanded over B and
    // C, and D after A, the stack goes from D, A to D, C, B, and the rows come out as A, B, C, D.
    std::vector<std::uint32_t> stack(m_nodes.at(0).children.rbegin(), m_nodes.at(0).children.rend());
    while (!stack.empty()) {
        const std::uint32_t id = stack.back();
        stack.pop_back();
        rows.push_back(Handle(id));
        const Node& node = m_nodes.at(id);
        if (node.expanded) stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
    }
    return rows;
}

HTREEITEM CTreeWnd::GetNextItem(HTREEITEM item, UINT code) const {
    switch (code) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(item);
    case TVGN_PREVIOUS: return GetPrevSiblingItem(item);
    case TVGN_PARENT: return GetParentItem(item);
    case TVGN_CHILD: return GetChildItem(item);
    case TVGN_CARET: return GetSelectedItem();
    case TVGN_DROPHILITE: return GetDropHilightItem();
    case TVGN_FIRSTVISIBLE: {
        const std::vector<HTREEITEM> rows = VisibleItems();
        return m_topRow < static_cast<int>(rows.size()) ? rows[m_topRow] : nullptr;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        const std::vector<HTREEITEM> rows = VisibleItems();
        // Next and previous here are neighbours in the list of shown rows, whatever their level
        // and even when scrolled out of view. An item under a folded parent has no neighbours.
        auto it = std::find(rows.begin(), rows.end(), item);
        if (it == rows.end()) return nullptr;
        if (code == TVGN_NEXTVISIBLE) return it + 1 == rows.end() ? nullptr : *(it + 1);
        return it == rows.begin() ? nullptr : *(it - 1);
    }
    default: return nullptr;
    }
}

// Null clears the selection, while a handle that names no node is refused. Selecting the selected
// item again succeeds without scrolling or notifying.
BOOL CTreeWnd::SelectItem(HTREEITEM item) {
    const std::uint32_t id = item ? IdOfChecked(item) : 0;
    if (item && !id) return FALSE;
    if (id == m_selected) return TRUE;
    const std::uint32_t old = m_selected;
    // Set before the notice goes out, so that a parent asking for the selection in its handler
    // gets the new one.
    m_selected = id;
    if (id) EnsureVisible(item);
    Invalidate();
    Notify(TVN_SELCHANGED, Handle(old), Handle(id));
    return TRUE;
}

// Marks the row a drag would drop on, separately from the selection and without telling the
// parent; null removes the mark.
BOOL CTreeWnd::SelectDropTarget(HTREEITEM item) {
    const std::uint32_t id = item ? IdOfChecked(item) : 0;
    if (item && !id) return FALSE;
    if (m_dropHilite != id) {
        m_dropHilite = id;
        Invalidate();
    }
    return TRUE;
}

// An unknown code changes nothing and still gives TRUE. The parent is notified only when the state
// really changes, and the notice is the same for folding and unfolding, so it has to ask
// IsExpanded.
BOOL CTreeWnd::Expand(HTREEITEM item, UINT code) {
    Node* node = NodeOf(item);
    if (!node) return FALSE;
    const bool was = node->expanded;
    if (code == TVE_EXPAND) node->expanded = true;
    else if (code == TVE_COLLAPSE) node->expanded = false;
    else if (code == TVE_TOGGLE) node->expanded = !node->expanded;
    if (was != node->expanded) {
        // A selection hidden by the folding moves to the folded node.
        if (!node->expanded) {
            // Starts above the selected node, so folding the selected item itself leaves the
            // selection where it is.
            for (std::uint32_t s = m_selected ? m_nodes[m_selected].parent : 0; s; s = m_nodes[s].parent)
                if (s == IdOf(item)) {
                    SelectItem(item);
                    break;
                }
        }
        // Folding takes rows away, which could leave the view scrolled past the new last row.
        ClampScroll();
        Invalidate();
        Notify(TVN_ITEMEXPANDED, nullptr, item);
    }
    return TRUE;
}

BOOL CTreeWnd::IsExpanded(HTREEITEM item) const {
    const Node* node = NodeOf(item);
    return node && node->expanded ? TRUE : FALSE;
}

// Counts the ancestors below the hidden root: 0 for a top-level item, 1 for its child. Painting
// and hit testing turn this into pixels with kIndent.
int CTreeWnd::Depth(std::uint32_t id) const {
    int depth = 0;
    for (std::uint32_t p = m_nodes.at(id).parent; p; p = m_nodes.at(p).parent) ++depth;
    return depth;
}

int CTreeWnd::GetItemHeight() const { return 18; }

// Whole rows only: a client height of 77 at 18 pixels a row gives 4. A window lower than one row
// gives 0, so callers that need a page or a fit raise it to 1.
UINT CTreeWnd::GetVisibleCount() const {
    RECT rc{};
    GetClientRect(&rc);
    return static_cast<UINT>(std::max(0, static_cast<int>((rc.bottom - rc.top) / GetItemHeight())));
}

// Counted, not looked for in a list of every row made for it: each document opened selects its node
// (three times), and each selection built and searched the list of all rows. The rows before the
// item are still counted, but nothing is built.
int CTreeWnd::RowOf(std::uint32_t id) const {
    int row = 0;
    for (std::uint32_t at = id; at;) {
        // Climbs one level a turn and adds the rows above at that level. For C in an expanded A
        // with children B and C, B adds one and A's own row another, so C is row 2 if A is first.
        const std::uint32_t parent = m_nodes.at(at).parent;
        // The siblings before it, found in the row of ids itself: each one looked up only for the
        // rows it takes.
        for (const std::uint32_t sibling : m_nodes.at(parent).children) {
            if (sibling == at) break;
            row += ShownRows(sibling);
        }
        at = parent;
        if (at) ++row;  // the parent's own row, above its children
    }
    return row;
}

// The item's own row and, if it is expanded, those of its children in turn; whatever lies under a
// folded item counts for nothing.
int CTreeWnd::ShownRows(std::uint32_t id) const {
    const Node& node = m_nodes.at(id);
    int rows = 1;
    if (node.expanded)
        for (const std::uint32_t child : node.children) rows += ShownRows(child);
    return rows;
}

BOOL CTreeWnd::EnsureVisible(HTREEITEM item) {
    Node* node = NodeOf(item);
    if (!node) return FALSE;
    // Ancestors are unfolded before the row is counted, because RowOf takes the path to the item
    // as open. This sets the flags directly, so no expansion notice goes out.
    for (std::uint32_t p = node->parent; p; p = m_nodes[p].parent) m_nodes[p].expanded = true;
    const int row = RowOf(IdOf(item));
    const int fit = std::max(1, static_cast<int>(GetVisibleCount()));
    // Scrolls as little as possible: a row above the view becomes the top one, a row below it the
    // last. With 4 rows in view from row 0, asking for row 6 gives top 3, which shows rows 3 to 6.
    if (row < m_topRow) m_topRow = row;
    else if (row >= m_topRow + fit) m_topRow = row - fit + 1;
    Invalidate();
    return TRUE;
}

// Keeps the last page full: 10 rows with 4 fitting allow a top row from 0 to 6. When everything
// fits, rows - fit is negative or zero and the outer max gives 0.
void CTreeWnd::ClampScroll() {
    const int rows = static_cast<int>(VisibleItems().size());
    const int fit = std::max(1, static_cast<int>(GetVisibleCount()));
    m_topRow = std::max(0, std::min(m_topRow, rows - fit));
}

// Takes any number, even far out of range; callers pass a negative or huge row and rely on the
// clamp. It repaints only if the top row really moved.
void CTreeWnd::ScrollToRow(int top) {
    const int old = m_topRow;
    m_topRow = top;
    ClampScroll();
    if (m_topRow != old) Invalidate();
}

void CTreeWnd::UpdateScrollBar(int rows) {
    if (!m_hWnd) return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The range is inclusive, so 10 rows end at 9. With a page of 4 the thumb can reach 9 - 4 + 1
    // = 6, the same limit that ClampScroll sets.
    info.nMax = std::max(0, rows - 1);
    info.nPage = std::max(1u, GetVisibleCount());
    info.nPos = m_topRow;
    SCROLLINFO now{};
    now.cbSize = sizeof now;
    now.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // Setting the same values again would only lay the window out again.
    if (GetScrollInfo(SB_VERT, &now) && now.nMin == info.nMin && now.nMax == info.nMax && now.nPage == info.nPage &&
        now.nPos == info.nPos)
        return;
    SetScrollInfo(SB_VERT, &info, TRUE);
}

// In a taller window more rows fit, so a top row near the end may have to go back for the last
// page to stay full.
void CTreeWnd::OnSize(UINT, int, int) {
    ClampScroll();
    Invalidate();
}

void CTreeWnd::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    const int page = std::max(1, static_cast<int>(GetVisibleCount()));
    switch (code) {
    case SB_LINEUP: ScrollToRow(m_topRow - 1); break;
    case SB_LINEDOWN: ScrollToRow(m_topRow + 1); break;
    case SB_PAGEUP: ScrollToRow(m_topRow - page); break;
    case SB_PAGEDOWN: ScrollToRow(m_topRow + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollToRow(static_cast<int>(pos)); break;
    case SB_TOP: ScrollToRow(0); break;
    // Larger than any real row count; ScrollToRow brings it down to the last page.
    case SB_BOTTOM: ScrollToRow(1 << 30); break;
    default: break;
    }
}

BOOL CTreeWnd::OnMouseWheel(UINT, short delta, POINT) {
    // Three rows a notch, as the window system's trees scroll; part notches add up.
    constexpr int kNotch = 120, kRowsPerNotch = 3;
    m_wheelRest += delta;
    // Division truncates towards zero, so the rest keeps its sign in both directions: two deltas
    // of 60 make one notch, and -150 makes one notch down with -30 left over.
    const int notches = m_wheelRest / kNotch;
    m_wheelRest -= notches * kNotch;
    // A positive delta, the wheel turned away from the user, lowers the top row.
    if (notches != 0) ScrollToRow(m_topRow - notches * kRowsPerNotch);
    return TRUE;
}

BOOL CTreeWnd::SortChildrenCB(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM context) {
    Node* node = (parent == TVI_ROOT || !parent) ? &m_nodes[0] : NodeOf(parent);
    if (!node || !compare) return FALSE;
    // A stable sort with a comparison that is a strict weak order by contract of the caller.
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        return compare(static_cast<LPARAM>(m_nodes[a].data), static_cast<LPARAM>(m_nodes[b].data), context) < 0;
    };
    std::vector<std::uint32_t>& children = node->children;
    // The common cases cost one pass: children in order already, or in order but for one of them
    // (the one just added or renamed), which moves to where the stable sort would put it.
    const auto descent = std::is_sorted_until(children.begin(), children.end(), less);
    if (descent == children.end()) return TRUE;
    // Tells whether the children are in order once index k is left out, comparing neighbours only.
    // The first flag keeps the starting value of previous, which is no child, out of the
    // comparisons.
    const auto sortedWithout = [&](std::size_t k) {
        std::uint32_t previous = 0;
        bool first = true;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i == k) continue;
            if (!first && less(children[i], previous)) return false;
            previous = children[i];
            first = false;
        }
        return true;
    };
    const auto at = static_cast<std::size_t>(descent - children.begin());  // children[at] < children[at - 1]
    // The size serves as the mark for no single child found. For 10, 20, 50, 30, 40 the descent is
    // at 30; leaving it out still has 40 after 50, but leaving out 50 gives order, so k becomes 2.
    std::size_t k = children.size();
    if (sortedWithout(at)) k = at;
    else if (sortedWithout(at - 1)) k = at - 1;
    if (k == children.size()) {
        std::stable_sort(children.begin(), children.end(), less);
    } else {
        // Among the others, those less than it go before it and those greater after; of those equal
        // to it, the ones that were before it stay before it.
        const std::uint32_t moved = children[k];
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(k));
        const auto lower = std::lower_bound(children.begin(), children.end(), moved, less) - children.begin();
        const auto upper = std::upper_bound(children.begin(), children.end(), moved, less) - children.begin();
        // lower to upper are the places among its equals, and k is how many siblings stood before
        // it. Comparing by tens, in 11, 21, 22, 12, 31 the 12 has k = 3 and the range 0 to 1, so
        // it lands at 1, just after 11.
        const auto place = std::clamp(static_cast<std::ptrdiff_t>(k), lower, upper);
        children.insert(children.begin() + place, moved);
    }
    Invalidate();
    return TRUE;
}

// Puts one child in its place by binary search, which asks for few comparisons. The other siblings
// must already be in the order of the same comparison, or the place found means nothing.
BOOL CTreeWnd::PlaceChildCB(HTREEITEM item, PFNTVCOMPARE compare, LPARAM context) {
    Node* node = NodeOf(item);
    if (!node || !compare) return FALSE;
    const std::uint32_t id = IdOf(item);
    std::vector<std::uint32_t>& children = m_nodes[node->parent].children;
    const auto at = std::find(children.begin(), children.end(), id);
    if (at == children.end()) return FALSE;
    const auto less = [&](std::uint32_t a, std::uint32_t b) {
        return compare(static_cast<LPARAM>(m_nodes[a].data), static_cast<LPARAM>(m_nodes[b].data), context) < 0;
    };
    // Of the siblings equal to it, those before it stay before it, as in the stable sort.
    const std::ptrdiff_t k = at - children.begin();
    // Removed from the list first, so that the search runs over ordered siblings only; its node
    // stays in the map, where the comparison still reads its data.
    children.erase(at);
    const auto lower = std::lower_bound(children.begin(), children.end(), id, less) - children.begin();
    const auto upper = std::upper_bound(children.begin(), children.end(), id, less) - children.begin();
    // When equals surround it, the item stays put: by tens, the 15 in 11, 12, 15, 13, 21 has k = 2
    // and the range 0 to 3. When it has to move, k lies outside and the nearer end is taken.
    const std::ptrdiff_t place = std::clamp(k, lower, upper);
    children.insert(children.begin() + place, id);
    if (place != k) Invalidate();
    return TRUE;
}

BOOL CTreeWnd::SortChildrenByText(HTREEITEM parent) {
    Node* node = (parent == TVI_ROOT || !parent) ? &m_nodes[0] : NodeOf(parent);
    if (!node) return FALSE;
    // Text is compared byte by byte, so in ASCII capitals come before small letters; equal texts
    // keep their order.
    std::stable_sort(node->children.begin(), node->children.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m_nodes[a].text < m_nodes[b].text; });
    Invalidate();
    return TRUE;
}

// The item is returned for a point anywhere across its row, even right of the text or in the
// indent; flags tells which part was hit. Below the last row or above the client area the result
// is null.
HTREEITEM CTreeWnd::HitTest(POINT pt, UINT* flags) const {
    UINT f = TVHT_NOWHERE;
    HTREEITEM found = nullptr;
    const int row = pt.y < 0 ? -1 : pt.y / GetItemHeight() + m_topRow;
    const std::vector<HTREEITEM> rows = VisibleItems();
    if (row >= 0 && row < static_cast<int>(rows.size())) {
        found = rows[row];
        const int x = pt.x + m_xScroll;
        // left is where the image starts. For a top-level item it is 19, so x from 0 to 18 is the
        // button column, 19 to 36 the image, and the label follows. One level down, all of it
        // moves 19 to the right.
        const int left = Depth(IdOf(found)) * kIndent + kIndent;
        if (x < left - kIndent) f = TVHT_ONITEMINDENT;
        else if (x < left) f = ItemHasChildren(found) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
        else if (x < left + kImageWidth + 2) f = TVHT_ONITEMICON;
        else {
            RECT text{};
            GetItemRect(found, &text, TRUE);
            // The text rectangle already has the horizontal scroll taken off, so it is compared
            // with pt.x and not with the scrolled x.
            f = pt.x < text.right ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
        }
    }
    if (flags) *flags = f;
    return found;
}

// Fails for an item under a folded parent, but not for one scrolled out of view: that one gets a
// rectangle above or below the client area, with a negative top if it is above.
BOOL CTreeWnd::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const {
    if (!rect || !ItemExists(item)) return FALSE;
    const std::vector<HTREEITEM> rows = VisibleItems();
    auto it = std::find(rows.begin(), rows.end(), item);
    if (it == rows.end()) return FALSE;
    const int row = static_cast<int>(it - rows.begin()) - m_topRow;
    RECT client{};
    GetClientRect(&client);
    rect->top = row * GetItemHeight();
    rect->bottom = rect->top + GetItemHeight();
    if (!textOnly) {
        rect->left = 0;
        rect->right = client.right;
        return TRUE;
    }
    const int left = Depth(IdOf(item)) * kIndent + kIndent + kImageWidth + 3 - m_xScroll;
    CClientDC dc(const_cast<CTreeWnd*>(this));
    const std::string text = GetItemText(item);
    const SIZE size = dc.GetTextExtent(text.data(), static_cast<int>(text.size()));
    rect->left = left;
    // The same 4 pixels that Paint gives the highlight beyond the text, so the rectangle is the
    // highlighted width.
    rect->right = left + size.cx + 4;
    return TRUE;
}

// Clamps the position so that the view goes no further than the widest shown row, which means
// measuring each shown text; rows under folded items do not count.
void CTreeWnd::SetHScroll(int position) {
    // The left end needs no measuring: it is always in range.
    if (position <= 0) {
        if (m_xScroll == 0) return;
        m_xScroll = 0;
        Invalidate();
        return;
    }
    int widest = 0;
    {
        CClientDC dc(this);
        for (HTREEITEM item : VisibleItems()) {
            const std::string text = GetItemText(item);
            // This is the right edge of a row's highlight, unscrolled. A top-level text 100 wide
            // ends at 19 + 16 + 7 + 100 = 142, so a client width of 100 allows scrolling by 42.
            const int right = Depth(IdOf(item)) * kIndent + kIndent + kImageWidth + 7 +
                              dc.GetTextExtent(text.data(), static_cast<int>(text.size())).cx;
            widest = std::max(widest, right);
        }
    }
    RECT client{};
    GetClientRect(&client);
    const int limit = std::max(0, widest - static_cast<int>(client.right));
    const int scroll = std::max(0, std::min(position, limit));
    if (scroll == m_xScroll) return;
    m_xScroll = scroll;
    Invalidate();
}

void CTreeWnd::Paint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_bkColor);
    const std::vector<HTREEITEM> rows = VisibleItems();
    // The bar is brought up to date here, so the methods that change rows only have to invalidate
    // the window.
    UpdateScrollBar(static_cast<int>(rows.size()));
    const int h = GetItemHeight();
    const COLORREF lineColor = RGB(128, 128, 128);
    CPen linePen(0, 1, lineColor);
    CPen* oldPen = dc.SelectObject(&linePen);
    dc.SetBkMode(1 /* transparent */);
    for (int row = m_topRow; row < static_cast<int>(rows.size()); ++row) {
        const int y = (row - m_topRow) * h;
        if (y > client.bottom) break;
        const HTREEITEM item = rows[row];
        const Node& node = m_nodes.at(IdOf(item));
        const int depth = Depth(IdOf(item));
        const int x0 = depth * kIndent - m_xScroll;
        const int mid = y + h / 2;
        // The lines: from the parent's column to the node, and down to the next sibling.
        dc.MoveTo(x0 + kIndent / 2, mid);
        dc.LineTo(x0 + kIndent, mid);
        dc.MoveTo(x0 + kIndent / 2, y);
        // The vertical line goes on to the bottom of the row only when a sibling follows; the last
        // child's stops halfway and makes a corner.
        dc.LineTo(x0 + kIndent / 2, GetNextSiblingItem(item) ? y + h : mid);
        // Carries on the lines of the ancestors: each that still has a sibling below gets a line
        // right through this row in its own column. d is the level of p, so it starts at depth - 1
        // for the parent.
        for (std::uint32_t p = node.parent, d = depth - 1; p; p = m_nodes.at(p).parent, --d)
            if (GetNextSiblingItem(Handle(p))) {
                dc.MoveTo(static_cast<int>(d) * kIndent + kIndent / 2 - m_xScroll, y);
                dc.LineTo(static_cast<int>(d) * kIndent + kIndent / 2 - m_xScroll, y + h);
            }
        if (!node.children.empty()) {
            // The box is 9 pixels wide and high, with its middle on the crossing of the lines.
            // Filling it first wipes the lines out from under the sign.
            const int bx = x0 + kIndent / 2 - 4, by = mid - 4;
            dc.FillSolidRect(bx, by, 9, 9, m_bkColor);
            dc.MoveTo(bx, by);
            dc.LineTo(bx + 8, by);
            dc.LineTo(bx + 8, by + 8);
            dc.LineTo(bx, by + 8);
            dc.LineTo(bx, by);
            dc.MoveTo(bx + 2, mid);
            dc.LineTo(bx + 7, mid);
            // The horizontal stroke alone is a minus; the vertical one added for a folded node
            // makes it a plus.
            if (!node.expanded) {
                dc.MoveTo(bx + 4, by + 2);
                dc.LineTo(bx + 4, by + 7);
            }
        }
        const bool selected = IdOf(item) == m_selected;
        if (m_images)
            m_images->Draw(&dc, selected ? node.selectedImage : node.image, POINT{x0 + kIndent + 1, y + 1},
                           ILD_TRANSPARENT);
        const int tx = x0 + kIndent + kImageWidth + 3;
        const SIZE size = dc.GetTextExtent(node.text.data(), static_cast<int>(node.text.size()));
        // A drop target is highlighted like the selection but keeps its normal image, since only
        // the selected row takes the selected one.
        const bool hilite = IdOf(item) == m_dropHilite || selected;
        if (hilite) dc.FillSolidRect(tx, y + 1, size.cx + 4, h - 2, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : m_textColor);
        dc.TextOut(tx + 2, y + (h - size.cy) / 2, node.text.data(), static_cast<int>(node.text.size()));
    }
    // The line pen is destroyed before the dc, being declared after it, so it must not still be
    // selected then.
    dc.SelectObject(oldPen);
}

// Calls the parent directly and returns its answer, or 0 without a parent. The structure lives
// only for the call. The parent's handler may change the tree, so callers check an item again
// before they go on using it.
LRESULT CTreeWnd::Notify(UINT code, HTREEITEM oldItem, HTREEITEM newItem) {
    CWnd* parent = GetParent();
    if (!parent || !m_hWnd) return 0;
    NMTREEVIEW nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = m_id;
    nm.hdr.code = code;
    nm.itemOld = oldItem;
    nm.itemNew = newItem;
    return parent->SendMessage(WM_NOTIFY, m_id, reinterpret_cast<LPARAM>(&nm));
}

void CTreeWnd::MoveSelection(int rows) {
    const std::vector<HTREEITEM> items = VisibleItems();
    if (items.empty()) return;
    auto it = std::find(items.begin(), items.end(), GetSelectedItem());
    // With nothing selected among the shown rows, any move goes to the first row instead of
    // counting from a missing place.
    int at = it == items.end() ? 0 : static_cast<int>(it - items.begin()) + rows;
    at = std::max(0, std::min(at, static_cast<int>(items.size()) - 1));
    SelectItem(items[at]);
}

void CTreeWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    const HTREEITEM sel = GetSelectedItem();
    switch (nChar) {
    case VK_UP: MoveSelection(-1); break;
    case VK_DOWN: MoveSelection(1); break;
    // A page is one row less than fits, so that a row of the old view stays in sight; the minimum
    // of 1 keeps the key working in a very low window.
    case VK_PRIOR: MoveSelection(-std::max(1, static_cast<int>(GetVisibleCount()) - 1)); break;
    case VK_NEXT: MoveSelection(std::max(1, static_cast<int>(GetVisibleCount()) - 1)); break;
    case VK_HOME: if (GetRootItem()) SelectItem(GetRootItem()); break;
    // Far more than any row count, yet small enough that adding a row index does not overflow;
    // MoveSelection clamps it to the last row.
    case VK_END: MoveSelection(1 << 30); break;
    case VK_LEFT:
        // Folds an unfolded node, else goes to the parent.
        if (sel && IsExpanded(sel) && ItemHasChildren(sel)) Expand(sel, TVE_COLLAPSE);
        else if (HTREEITEM parent = GetParentItem(sel)) SelectItem(parent);
        break;
    case VK_RIGHT:
        // Unfolds a folded node, else goes to its first child.
        if (sel && ItemHasChildren(sel)) {
            if (!IsExpanded(sel)) Expand(sel, TVE_EXPAND);
            else SelectItem(GetChildItem(sel));
        }
        break;
    default: Default(); break;
    }
}

void CTreeWnd::OnLButtonDown(UINT nFlags, POINT point) {
    // The node under the pointer is found before the focus moves: the parent may scroll the tree
    // when it gets the focus.
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    SetFocus();
    // Taking the focus notifies the parent, which may have deleted the item meanwhile, so its
    // handle is checked again.
    if (!item || !ItemExists(item)) return;
    if (flags & TVHT_ONITEMBUTTON) {
        Expand(item, TVE_TOGGLE);
        return;
    }
    if (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT)) SelectItem(item);
    if (flags & TVHT_ONITEM) {
        // A press on the image or the text may become a drag; OnMouseMove decides. The id is kept
        // rather than a pointer, so a node deleted in between is noticed there.
        m_bDragArmed = true;
        m_dragStart = point;
        m_dragItem = IdOf(item);
    }
}

void CTreeWnd::OnLButtonUp(UINT nFlags, POINT point) { m_bDragArmed = false; }

void CTreeWnd::OnMouseMove(UINT nFlags, POINT point) {
    // A move without the left button means that the release was not seen here, so the pending drag
    // is dropped.
    if (!m_bDragArmed || !(nFlags & MK_LBUTTON)) {
        m_bDragArmed = false;
        return;
    }
    if (std::abs(point.x - m_dragStart.x) < kDragDistance && std::abs(point.y - m_dragStart.y) < kDragDistance)
        return;
    // Disarmed before the parent is told, so one press starts at most one drag, even if more moves
    // arrive from inside the parent's handler.
    m_bDragArmed = false;
    if (!ItemExists(Handle(m_dragItem)) || !GetParent()) return;
    // The drag starts where the button went down, wherever the tree has scrolled since.
    NMTVDRAG nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = m_id;
    nm.hdr.code = TVN_BEGINDRAG;
    nm.item = Handle(m_dragItem);
    nm.pt = m_dragStart;
    GetParent()->SendMessage(WM_NOTIFY, m_id, reinterpret_cast<LPARAM>(&nm));
}

void CTreeWnd::OnLButtonDblClk(UINT nFlags, POINT point) {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (item && (flags & TVHT_ONITEMBUTTON)) {
        Expand(item, TVE_TOGGLE);
        return;
    }
    if (item && (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT))) SelectItem(item);
    // The parent's answer 0 lets the tree fold or unfold the node as well.
    if (Notify(NM_DBLCLK, nullptr, item) == 0 && item && ItemExists(item)) Expand(item, TVE_TOGGLE);
}

void CTreeWnd::OnRButtonDown(UINT nFlags, POINT point) {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    SetFocus();
    if (item && ItemExists(item) && (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT))) SelectItem(item);
    // The notice carries the selection, not the item hit: a click on empty space or in the indent
    // leaves the selection as it was and reports that one.
    Notify(NM_RCLICK, nullptr, GetSelectedItem());
}

void CTreeWnd::OnSetFocus(CWnd* oldWnd) { Notify(NM_SETFOCUS); }

BOOL CTreeWnd::BeginDragImage(HTREEITEM item, POINT screen) {
    const Node* node = NodeOf(item);
    if (!node || !m_hWnd) return FALSE;
    EndDragImage();
    auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    // The picture follows the pointer, so mouse events have to pass through it to the windows
    // below.
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setWindowOpacity(0.7);
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(window);
    // The row as the tree draws it, image and text; the text alone when the row is not shown.
    RECT rect{};
    QPixmap shot;
    if (GetItemRect(item, &rect, TRUE) && rect.bottom > rect.top) {
        // The text rectangle starts 19 pixels after the image column, so this takes in the image
        // too; the max keeps the grab inside the window when the tree is scrolled sideways.
        const int left = std::max(0, static_cast<int>(rect.left) - kImageWidth - 3);
        shot = GetWidget()->grab(QRect(left, rect.top, rect.right - left, rect.bottom - rect.top));
    }
    if (!shot.isNull())
        label->setPixmap(shot);
    else
        label->setText(ui_internal::QtText(node->text));
    row->addWidget(label);
    m_dragImage = window;
    MoveDragImage(screen);
    window->show();
    return TRUE;
}

void CTreeWnd::MoveDragImage(POINT screen) {
    if (m_dragImage) m_dragImage->move(screen.x, screen.y);  // the hot spot is the image's top left
}

// May be called with no picture shown: deleting null does nothing, and the null set here keeps a
// later move or the destructor from touching a deleted window.
void CTreeWnd::EndDragImage() {
    delete m_dragImage;
    m_dragImage = nullptr;
}

// Answers queries that carry plain node ids instead of handles. Each id is checked against the
// tree, and 0 in the answer means no such node.
LRESULT CTreeWnd::ScriptQuery(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TVM_GETNEXTITEM) {
        const HTREEITEM from = FromId(static_cast<std::uint32_t>(lParam));
        // Every relation but the root needs a node of the tree to start from.
        if (wParam != TVGN_ROOT && !from) return 0;
        // Only the relations numbered up to TVGN_CHILD are answered here; GetNextItem knows more,
        // such as the selection and the shown rows.
        if (wParam > TVGN_CHILD) return 0;
        return static_cast<LRESULT>(IdOf(GetNextItem(from, static_cast<UINT>(wParam))));
    }
    auto* item = reinterpret_cast<TVITEM*>(lParam);
    if (!item) return 0;
    const HTREEITEM node = FromId(item->hItem);
    if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        const std::string text = node ? GetItemText(node) : std::string();
        // cchTextMax counts the ending zero: with room for 4, "Hello" is cut to "Hel". An id
        // without a node still gives an empty string, so the buffer is terminated either way.
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, text.data(), n);
        item->pszText[n] = '\0';
    }
    return node ? 1 : 0;
}

LRESULT CTreeWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    case TVM_GETNEXTITEM:
    case TVM_GETITEMA: return ScriptQuery(message, wParam, lParam);
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---- The dialog tree control with images, marks and drags ---------------------------------------------

namespace {
// The indices are stored with the item, apart from the icon made from them, so that the icons can
// be made again when the image list changes.
constexpr int kImageRole = Qt::UserRole + 1;     // the normal image index, -1 for none
constexpr int kSelImageRole = Qt::UserRole + 2;  // the selected image index

QTreeWidgetItem* treeItemOf(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
HTREEITEM treeHandleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// A handle names an item of this tree only: a stale or foreign handle is refused, never followed.
QTreeWidgetItem* checkedItem(QTreeWidget* t, HTREEITEM h) {
    if (!t || !h || h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST) return nullptr;
    QTreeWidgetItem* wanted = treeItemOf(h);
    // Compares addresses along a walk of the whole tree and never reads through the handle, so the
    // cost of a call grows with the number of items.
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if (*it == wanted) return wanted;
    return nullptr;
}

QIcon imageIconOf(CImageList* images, int index) {
    // An index of -1 or past the end gives an empty icon, which clears the picture of an item.
    if (!images || index < 0 || index >= images->GetImageCount()) return {};
    const SIZE size = images->GetImageSize();
    // The picture as the list draws it for each scale the screens have, in their device pixels.
    QIcon icon;
    std::vector<qreal> ratios{1.0};
    for (const QScreen* screen : QGuiApplication::screens())
        if (std::find(ratios.begin(), ratios.end(), screen->devicePixelRatio()) == ratios.end())
            ratios.push_back(screen->devicePixelRatio());
    for (const qreal ratio : ratios) {
        if (ratio < 1.0) continue;
        CBitmap bitmap;
        CDC dc;
        if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateCompatibleBitmap(&dc, size.cx, size.cy)) return {};
        *bitmap.image() = device::MakeImage(size.cx, size.cy, QImage::Format_ARGB32_Premultiplied, ratio);
        bitmap.image()->fill(Qt::transparent);
        CBitmap* old = dc.SelectObject(&bitmap);
        images->Draw(&dc, index, POINT{0, 0}, ILD_TRANSPARENT);
        dc.SelectObject(old);
        icon.addPixmap(QPixmap::fromImage(*bitmap.image()));
    }
    return icon;
}
}  // namespace

// Holds the drag state, the marks and the event filter of a CDragTreeCtrl. Being a QObject, it can
// filter the viewport's events and be the context of the signal connections, so both end when it
// is destroyed.
struct CDragTreeCtrl::Extras : QObject {
    explicit Extras(CDragTreeCtrl* owner) : owner(owner) {}
    ~Extras() override {
        // Both are guarded pointers. The mark is a child of the viewport, so if Qt destroys the
        // tree first, the pointer is null here and nothing is deleted twice.
        delete dragImage.data();
        delete mark.data();
    }

    QTreeWidget* Tree() const { return owner->m_control ? owner->m_control->tree : nullptr; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        QTreeWidget* t = Tree();
        if (!t || watched != t->viewport()) return false;
        // Comes before the tree's own handling, so that during a captured drag the tree neither
        // selects nor starts another drag.
        if (RouteToCapture(event)) return true;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint at = e->position().toPoint();
            // Kept for any button and before the notice below, so that the parent's right-click
            // handler can ask where the click was.
            lastPress = at;
            if (e->button() == Qt::LeftButton) {
                armed = t->itemAt(at);
                pressPoint = at;
            } else if (e->button() == Qt::RightButton) {
                armed = nullptr;
                owner->m_control->Notify(NM_RCLICK);
                // Swallowed, so the right press does not reach the tree's own handling.
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint at = e->position().toPoint();
            if (armed && (e->buttons() & Qt::LeftButton) &&
                (at - pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
                QTreeWidgetItem* item = armed;
                armed = nullptr;
                // The item may have been deleted since the press, so the pointer is looked up in
                // the tree before it is used.
                if (!checkedItem(t, treeHandleOf(item))) break;
                NMTVDRAG nm{};
                nm.item = treeHandleOf(item);
                nm.pt = POINT{pressPoint.x(), pressPoint.y()};
                owner->m_control->Notify(TVN_BEGINDRAG, &nm.hdr);
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: armed = nullptr; break;
        default: break;
        }
        return false;
    }

    // The viewport keeps the pointer while the button that began a drag is held; a window that took
    // the capture for the drag gets the pointer's events at its own coordinates instead.
    bool RouteToCapture(QEvent* event) {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonPress)
            return false;
        const HWND capture = ::GetCapture();
        CWnd* wnd = capture ? CWnd::FromHandle(capture) : nullptr;
        QWidget* target = wnd ? wnd->GetWidget() : nullptr;
        QTreeWidget* t = Tree();
        if (!target || !t || target == t->viewport() || (owner->m_control->host && capture == owner->m_control->hwnd()))
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        // The event's position is in the viewport's coordinates; it goes through screen
        // coordinates into those of the capturing window.
        const QPointF global = t->viewport()->mapToGlobal(e->position());
        QMouseEvent routed(type, target->mapFromGlobal(global), global, e->button(), e->buttons(), e->modifiers());
        QCoreApplication::sendEvent(target, &routed);
        return true;
    }

    // Places the insert line at the marked item, or hides it when there is none or the item has
    // left the tree. The line is made on first use. Called again after folding or unfolding,
    // because rows below have moved.
    void ShowMark() {
        QTreeWidget* t = Tree();
        QTreeWidgetItem* item = t ? checkedItem(t, markItem) : nullptr;
        if (!item) {
            if (mark) mark->hide();
            return;
        }
        if (!mark) {
            mark = new QFrame(t->viewport());
            mark->setFrameShape(QFrame::NoFrame);
            mark->setAutoFillBackground(true);
            QPalette palette = mark->palette();
            palette.setColor(QPalette::Window, Qt::black);
            mark->setPalette(palette);
        }
        const QRect r = t->visualItemRect(item);
        const int y = markAfter ? r.bottom() : r.top();
        // Two pixels high, across the edge of the row: with the top at 20 it covers 19 and 20. For
        // a row at the very top the max keeps the line inside the viewport.
        mark->setGeometry(r.left(), std::max(0, y - 1), std::max(8, r.width()), 2);
        mark->show();
        mark->raise();
    }

    CDragTreeCtrl* owner;
    // Not owned: it is not deleted here, and it is used again whenever an item's image is set, so
    // it must stay alive until another list or null takes its place.
    CImageList* images = nullptr;
    QTreeWidgetItem* armed = nullptr;
    QPoint pressPoint;
    QPoint lastPress;
    // This and markItem may outlive their items; they are checked against the tree each time
    // before use.
    HTREEITEM dropTarget = nullptr;
    HTREEITEM markItem = nullptr;
    bool markAfter = false;
    QPointer<QFrame> mark;
    QPointer<QWidget> dragImage;
};

CDragTreeCtrl::CDragTreeCtrl() : m_x(std::make_unique<Extras>(this)) {}
// Defined here because the unique pointer needs the complete Extras type to delete it.
CDragTreeCtrl::~CDragTreeCtrl() = default;

BOOL CDragTreeCtrl::Attach(UINT id, CWnd* dialog) {
    if (!SubclassDlgItem(id, dialog)) return FALSE;
    QTreeWidget* t = m_x->Tree();
    if (!t || m_control->def.kind != CtlKind::Tree) return FALSE;
    // The mouse events of a Qt item view arrive at its viewport, so the filter sits there and not
    // on the tree itself.
    t->viewport()->installEventFilter(m_x.get());
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A tree one drags between shows enough rows to aim at: about ten, unless its template gives it a
    // height of its own (and so the room a dialog measured from its template keeps for it).
    if (m_control->def.cy <= 0)
        t->setMinimumHeight(std::max(t->minimumHeight(), 10 * std::max(16, t->fontMetrics().height() + 4)));
    auto expanded = [this](QTreeWidgetItem* item) {
        NMTREEVIEW nm{};
        nm.itemNew = treeHandleOf(item);
        if (m_control) m_control->Notify(TVN_ITEMEXPANDED, &nm.hdr);
        m_x->ShowMark();
    };
    QObject::connect(t, &QTreeWidget::itemExpanded, m_x.get(), expanded);
    QObject::connect(t, &QTreeWidget::itemCollapsed, m_x.get(), expanded);
    return TRUE;
}

void CDragTreeCtrl::SetImageList(CImageList* images) {
    m_x->images = images;
    // The icons are copies drawn from the former list, so each item's is made anew from its stored
    // index. A null list empties the icons but keeps the indices for a later one.
    for (HTREEITEM h : AllItems()) {
        int image = -1, selected = -1;
        GetItemImage(h, image, selected);
        SetItemImage(h, image, selected);
    }
}
CImageList* CDragTreeCtrl::GetImageList() const { return m_x->images; }

HTREEITEM CDragTreeCtrl::InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent,
                                    HTREEITEM after) {
    HTREEITEM item = CTreeCtrl::InsertItem(text.c_str(), parent, after);
    if (item) SetItemImage(item, image, selectedImage);
    return item;
}

BOOL CDragTreeCtrl::SetItemText(HTREEITEM h, const std::string& text) {
    QTreeWidgetItem* item = checkedItem(m_x->Tree(), h);
    if (!item) return FALSE;
    item->setText(0, ui_internal::QtText(text));
    return TRUE;
}

BOOL CDragTreeCtrl::SetItemImage(HTREEITEM h, int image, int selectedImage) {
    QTreeWidgetItem* item = checkedItem(m_x->Tree(), h);
    if (!item) return FALSE;
    item->setData(0, kImageRole, image);
    item->setData(0, kSelImageRole, selectedImage);
    // The icon shows the normal image; the selected index is only stored, for GetItemImage to give
    // back.
    item->setIcon(0, imageIconOf(m_x->images, image));
    return TRUE;
}

BOOL CDragTreeCtrl::GetItemImage(HTREEITEM h, int& image, int& selectedImage) const {
    QTreeWidgetItem* item = checkedItem(m_x->Tree(), h);
    if (!item) return FALSE;
    const QVariant i = item->data(0, kImageRole), s = item->data(0, kSelImageRole);
    // An item that had no image set holds no such data and reports -1.
    image = i.isValid() ? i.toInt() : -1;
    selectedImage = s.isValid() ? s.toInt() : -1;
    return TRUE;
}

HTREEITEM CDragTreeCtrl::GetPrevSiblingItem(HTREEITEM h) const {
    QTreeWidget* t = m_x->Tree();
    QTreeWidgetItem* item = checkedItem(t, h);
    if (!item) return nullptr;
    // A top-level item has no parent in Qt; its siblings are the children of the invisible root.
    QTreeWidgetItem* p = item->parent() ? item->parent() : t->invisibleRootItem();
    const int i = p->indexOfChild(item);
    return i > 0 ? treeHandleOf(p->child(i - 1)) : nullptr;
}

std::vector<HTREEITEM> CDragTreeCtrl::AllItems() const {
    std::vector<HTREEITEM> items;
    if (QTreeWidget* t = m_x->Tree())
        for (QTreeWidgetItemIterator it(t); *it; ++it) items.push_back(treeHandleOf(*it));
    return items;
}

// pt is in viewport coordinates. The item's rectangle begins after the indent, so the fold sign
// counts as indent and there is no separate flag for it.
HTREEITEM CDragTreeCtrl::HitTest(POINT pt, UINT* flags) const {
    QTreeWidget* t = m_x->Tree();
    QTreeWidgetItem* item = t ? t->itemAt(QPoint(pt.x, pt.y)) : nullptr;
    if (flags) {
        *flags = TVHT_NOWHERE;
        if (item) {
            const QRect r = t->visualItemRect(item);
            const int iconEnd = r.left() + t->iconSize().width() + 4;
            *flags = pt.x < r.left() ? TVHT_ONITEMINDENT : pt.x < iconEnd ? TVHT_ONITEMICON : TVHT_ONITEMLABEL;
        }
    }
    return treeHandleOf(item);
}

BOOL CDragTreeCtrl::GetItemRect(HTREEITEM h, RECT* rect, BOOL) const {
    QTreeWidget* t = m_x->Tree();
    QTreeWidgetItem* item = checkedItem(t, h);
    if (!item || !rect) return FALSE;
    const QRect r = t->visualItemRect(item);
    if (!r.isValid()) return FALSE;
    *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

void CDragTreeCtrl::TreeToScreen(POINT* pt) const {
    QTreeWidget* t = m_x->Tree();
    if (!t || !pt) return;
    const QPoint g = t->viewport()->mapToGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{g.x(), g.y()};
}

void CDragTreeCtrl::ScreenToTree(POINT* pt) const {
    QTreeWidget* t = m_x->Tree();
    if (!t || !pt) return;
    const QPoint l = t->viewport()->mapFromGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{l.x(), l.y()};
}

POINT CDragTreeCtrl::GetLastPressPoint() const { return POINT{m_x->lastPress.x(), m_x->lastPress.y()}; }

BOOL CDragTreeCtrl::SelectDropTarget(HTREEITEM h) {
    QTreeWidget* t = m_x->Tree();
    if (!t) return FALSE;
    QTreeWidgetItem* item = checkedItem(t, h);
    // Null is a request to clear the mark; a handle that is not in the tree is refused and leaves
    // the old mark standing.
    if (h && !item) return FALSE;
    // The old row is reset first, so marking the same row again still ends with it coloured. If
    // the old item is gone, there is nothing to reset.
    if (QTreeWidgetItem* old = checkedItem(t, m_x->dropTarget)) old->setBackground(0, QBrush());
    m_x->dropTarget = h;
    if (item) item->setBackground(0, t->palette().brush(QPalette::Highlight).color().lighter(150));
    return TRUE;
}

HTREEITEM CDragTreeCtrl::GetDropHilightItem() const {
    return checkedItem(m_x->Tree(), m_x->dropTarget) ? m_x->dropTarget : nullptr;
}

BOOL CDragTreeCtrl::SetInsertMark(HTREEITEM h, BOOL after) {
    if (h && !checkedItem(m_x->Tree(), h)) return FALSE;
    m_x->markItem = h;
    m_x->markAfter = after != FALSE;
    // With a null item this hides the line.
    m_x->ShowMark();
    return TRUE;
}

HTREEITEM CDragTreeCtrl::GetInsertMark() const {
    return checkedItem(m_x->Tree(), m_x->markItem) ? m_x->markItem : nullptr;
}

BOOL CDragTreeCtrl::BeginDragImage(HTREEITEM h, POINT screen) {
    QTreeWidget* t = m_x->Tree();
    QTreeWidgetItem* item = checkedItem(t, h);
    if (!item) return FALSE;
    EndDragImage();
    auto* window = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    window->setWindowOpacity(0.7);
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(2, 1, 2, 1);
    if (!item->icon(0).isNull()) {
        auto* icon = new QLabel(window);
        icon->setPixmap(item->icon(0).pixmap(t->iconSize()));
        row->addWidget(icon);
    }
    row->addWidget(new QLabel(item->text(0), window));
    m_x->dragImage = window;
    MoveDragImage(screen);
    window->show();
    return TRUE;
}

void CDragTreeCtrl::MoveDragImage(POINT screen) {
    // Set off from the pointer so that it does not cover the place aimed at: a pointer at 100, 200
    // puts the picture at 112, 208.
    if (m_x->dragImage) m_x->dragImage->move(screen.x + 12, screen.y + 8);
}

// The guarded pointer turns null by itself when the window is deleted, which is what
// IsDragImageShown reads.
void CDragTreeCtrl::EndDragImage() { delete m_x->dragImage.data(); }

bool CDragTreeCtrl::IsDragImageShown() const { return m_x->dragImage != nullptr; }
