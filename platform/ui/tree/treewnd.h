// A tree control as a window of its own (the dialogs' CTreeCtrl lives inside a dialog): nodes with a
// text, a normal and a selected image of an image list, item data, folding, one selected node and one
// drop-highlighted node. It draws itself, takes the arrow keys as the system's tree does and tells its
// parent what happened through WM_NOTIFY (selection change, double click, right click, focus, the
// start of a drag).
//
// Item handles are 32-bit ids, never addresses: an id is given once and never again, so a handle a
// script keeps of a deleted node names nothing. Every operation checks its handle and answers 0, FALSE
// or "" for one not in the tree. TVM_GETNEXTITEM and TVM_GETITEMA (platform/base/messages.h) are
// answered by the window procedure, so another thread may send them; the text is copied into the
// sender's buffer on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/base/messages.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/wnd.h"

class CImageList;
class QWidget;

inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
inline constexpr UINT TVN_BEGINDRAG = static_cast<UINT>(-456);
inline constexpr UINT TVN_ITEMEXPANDED = static_cast<UINT>(-455);

inline constexpr UINT TVGN_FIRSTVISIBLE = 5, TVGN_NEXTVISIBLE = 6, TVGN_PREVIOUSVISIBLE = 7;
inline constexpr UINT TVGN_DROPHILITE = 8, TVGN_CARET = 9;

// Hit-test flags.
inline constexpr UINT TVHT_NOWHERE = 0x0001, TVHT_ONITEMICON = 0x0002, TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008, TVHT_ONITEMBUTTON = 0x0010, TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;

// The begin-drag notification: the node and the point (client coordinates of the tree).
struct NMTVDRAG {
    NMHDR hdr;
    HTREEITEM item;
    POINT pt;
};

// Comparison of two nodes' item data for SortChildrenCB: negative, 0 or positive.
using PFNTVCOMPARE = int (*)(LPARAM data1, LPARAM data2, LPARAM context);

class CTreeWnd : public CWnd {
public:
    CTreeWnd();
    ~CTreeWnd() override;

    // A child window of `parent` with the control id; notifications go to the parent.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    UINT GetDlgCtrlID() const { return m_id; }

    HTREEITEM InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    // A last child of `parent` with its item data, the text taken over: for filling a branch in bulk.
    HTREEITEM AppendItem(HTREEITEM parent, std::string&& text, int image, int selectedImage, DWORD_PTR data);
    // Room for this many further nodes ahead of a bulk insertion.
    void ReserveItems(std::size_t count);
    // FALSE stops repainting (nested: each FALSE needs its TRUE); the last TRUE repaints the window once.
    void SetRedraw(BOOL redraw);
    bool IsRedrawLocked() const { return m_redrawLocks > 0; }
    // The node and everything below it; the selection moves to a neighbour when it was among them.
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    // Every node below the item (TVI_ROOT: the whole tree), in one step.
    BOOL DeleteChildren(HTREEITEM item);
    bool ItemExists(HTREEITEM item) const;

    std::string GetItemText(HTREEITEM item) const;
    // The node's own text, null for a handle not in the tree; valid until the node changes.
    const std::string* GetItemTextRef(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const std::string& text);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);

    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
    // TVGN_* relations; TVGN_CARET the selection, TVGN_DROPHILITE the highlighted drop target.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetSelectedItem() const { return Handle(m_selected); }
    HTREEITEM GetDropHilightItem() const { return Handle(m_dropHilite); }
    // Selects the node (null: none) and tells the parent (TVN_SELCHANGED) when the selection changed;
    // the node's ancestors are unfolded and it is scrolled into view.
    BOOL SelectItem(HTREEITEM item);
    BOOL SelectDropTarget(HTREEITEM item);

    // TVE_EXPAND, TVE_COLLAPSE, TVE_TOGGLE.
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL IsExpanded(HTREEITEM item) const;
    BOOL EnsureVisible(HTREEITEM item);
    // The children of `parent` (TVI_ROOT the root nodes) in the order of the comparison.
    BOOL SortChildrenCB(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM context);
    // Moves `item` among its siblings, which are in the order already, to where SortChildrenCB would
    // put it: a binary search, so that placing each of many children as it comes or changes costs a
    // few comparisons, not a pass over all of them. An unchanged place paints nothing.
    BOOL PlaceChildCB(HTREEITEM item, PFNTVCOMPARE compare, LPARAM context);
    // The children in the byte order of their texts.
    BOOL SortChildrenByText(HTREEITEM parent);

    // The node at a point of the client area, with TVHT_ flags; null for none.
    HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const;
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    // The number of rows that fit the client area whole.
    UINT GetVisibleCount() const;
    // The nodes shown now (their ancestors unfolded), top to bottom.
    std::vector<HTREEITEM> VisibleItems() const;

    // The horizontal scroll position in pixels (0 the left edge; larger values are clamped to the
    // right edge).
    void SetHScroll(int position);
    int GetHScroll() const { return m_xScroll; }

    void SetImageList(CImageList* images) { m_images = images; Invalidate(); }
    CImageList* GetImageList() const { return m_images; }
    void SetTextColor(COLORREF color) { m_textColor = color; Invalidate(); }
    void SetBkColor(COLORREF color) { m_bkColor = color; Invalidate(); }
    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetBkColor() const { return m_bkColor; }
    int GetItemHeight() const;

    // The drag image: the node's row as drawn, in a small window beside the pointer (screen
    // coordinates), until EndDragImage.
    BOOL BeginDragImage(HTREEITEM item, POINT screen);
    void MoveDragImage(POINT screen);
    void EndDragImage();
    bool IsDragImageShown() const { return m_dragImage != nullptr; }
    int GetTopRow() const { return m_topRow; }

    // The node's handle from a script's integer, checked: null when no node has that id.
    HTREEITEM FromId(std::uint32_t id) const;
    static std::uint32_t IdOf(HTREEITEM item) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(item));
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;
    void OnLButtonDblClk(UINT nFlags, POINT point) override;
    void OnRButtonDown(UINT nFlags, POINT point) override;
    void OnMouseMove(UINT nFlags, POINT point) override;
    void OnContextMenu(CWnd* wnd, POINT point) override {}
    void OnSetFocus(CWnd* oldWnd) override;
    // A taller window shows rows that were scrolled away; the bar follows the rows that fit.
    void OnSize(UINT type, int cx, int cy) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    BOOL OnMouseWheel(UINT nFlags, short delta, POINT point) override;
    // A notification to the parent; its result.
    LRESULT Notify(UINT code, HTREEITEM oldItem = nullptr, HTREEITEM newItem = nullptr);
    void Invalidate();
    // The point where the left button went down on a node, while a drag may start from it.
    bool m_bDragArmed = false;

private:
    struct Node {
        std::string text;
        int image = 0;
        int selectedImage = 0;
        DWORD_PTR data = 0;
        std::uint32_t parent = 0;
        std::vector<std::uint32_t> children;
        mutable std::size_t pos = 0;  // among the parent's children, checked before use
        bool expanded = false;
    };
    static HTREEITEM Handle(std::uint32_t id) {
        return reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(id));
    }
    const Node* NodeOf(HTREEITEM item) const;
    Node* NodeOf(HTREEITEM item);
    std::uint32_t IdOfChecked(HTREEITEM item) const;
    void DeleteBranch(std::uint32_t id);
    int Depth(std::uint32_t id) const;
    // The node's place among its parent's children.
    std::size_t Position(std::uint32_t id, const Node& node) const;
    int RowOf(std::uint32_t id) const;       // among the rows shown, its parents all expanded
    int ShownRows(std::uint32_t id) const;   // the node's row and those of what shows under it
    void Paint();
    void MoveSelection(int rows);
    void ClampScroll();
    // The first row shown moved to `top` (clamped), the window repainted.
    void ScrollToRow(int top);
    // The vertical bar set from the rows there are, the rows that fit and the first row shown.
    void UpdateScrollBar(int rows);
    LRESULT ScriptQuery(UINT message, WPARAM wParam, LPARAM lParam);

    std::unordered_map<std::uint32_t, Node> m_nodes;  // id 0: the invisible root
    std::uint32_t m_nextId = 1;
    std::uint32_t m_selected = 0;
    std::uint32_t m_dropHilite = 0;
    int m_topRow = 0;      // the first row shown
    int m_wheelRest = 0;   // wheel movement short of a whole notch
    int m_xScroll = 0;     // pixels scrolled to the left
    CImageList* m_images = nullptr;  // not owned
    COLORREF m_textColor = RGB(0, 0, 0);
    COLORREF m_bkColor = RGB(255, 255, 255);
    UINT m_id = 0;
    POINT m_dragStart{};
    std::uint32_t m_dragItem = 0;
    int m_redrawLocks = 0;
    QWidget* m_dragImage = nullptr;  // owned; a window of its own
};

// A dialog's tree control (a template's CtlKind::Tree) taken over with Attach, with what a tree that
// shows images and takes drags needs beyond CTreeCtrl: item images from an image list (the normal one
// shown), text and image changes, the previous sibling, a hit test, a drop highlight, an insertion mark
// and a drag image. It tells the dialog, through WM_NOTIFY, of the start of a drag with the left button
// (TVN_BEGINDRAG with an NMTVDRAG), of a right button press (NM_RCLICK) and of an item unfolded or
// folded (TVN_ITEMEXPANDED with an NMTREEVIEW whose itemNew is the item). Items cannot be renamed in
// place. Handles are the control's own and checked like CTreeCtrl's.
class CDragTreeCtrl : public CTreeCtrl {
public:
    CDragTreeCtrl();
    ~CDragTreeCtrl() override;
    // SubclassDlgItem and the mouse handling above; FALSE when the dialog has no tree of that number.
    BOOL Attach(UINT id, CWnd* dialog);

    // The list is not owned; it must outlive the control's use of it.
    void SetImageList(CImageList* images);
    CImageList* GetImageList() const;
    HTREEITEM InsertItem(const std::string& text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL SetItemText(HTREEITEM item, const std::string& text);
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    // Every item below `item` in display order (folded ones too): for searches and tests.
    std::vector<HTREEITEM> AllItems() const;

    // Points in the tree's client coordinates (the area the items are drawn in).
    HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const;
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
    // Screen and tree client coordinates.
    void TreeToScreen(POINT* pt) const;
    void ScreenToTree(POINT* pt) const;
    // Where the last mouse button went down in the tree (client coordinates).
    POINT GetLastPressPoint() const;

    // One item drawn as a drop target (null: none).
    BOOL SelectDropTarget(HTREEITEM item);
    HTREEITEM GetDropHilightItem() const;
    // A line before (or after) the item showing where a drop inserts; null removes it.
    BOOL SetInsertMark(HTREEITEM item, BOOL after = FALSE);
    HTREEITEM GetInsertMark() const;

    // The drag image: the item's image and text in a small window beside the pointer (screen
    // coordinates), until EndDragImage.
    BOOL BeginDragImage(HTREEITEM item, POINT screen);
    void MoveDragImage(POINT screen);
    void EndDragImage();
    bool IsDragImageShown() const;

    struct Extras;

private:
    std::unique_ptr<Extras> m_x;
};
