// The customise sheet's menus page and its menu tree.
#include "zuka/app/customise/menu_customize_page.h"

#include <cstring>

#include "platform/base/hooks.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/input/input.h"
#include "zuka/app/customise/menu_item_dialog.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/menu_def.h"

namespace {

using app_internal::kCommandRoot;

constexpr const char kMenuRoot[] = "\x83\x81\x83\x6a\x83\x85\x81\x5b";      // メニュー
constexpr const char kEndMarker[] = "\x83\xd3";           // φ
constexpr const char kSeparatorLabel[] = "----------------";
constexpr const char kBarBreakLabel[] = "\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa";  // ━━━━━━━━
// Shown for a popup without text; it is a label only and is not stored in the node.
constexpr const char kNewPopup[] = "new popup";
constexpr const char kResetMenusQuestion[] =
    "\x8c\xbb\x8d\xdd\x82\xcc\x83\x81\x83\x6a\x83\x85\x81\x5b\x90\xdd\x92\xe8\x82\xf0\x82\xb7\x82\xd7\x82\xc4\x94\x6a\x8a\xfc\x82\xb5\x81\x41\x83\x66\x83\x74\x83\x48\x83\x8b\x83\x67\x8f\xf3\x91\xd4\x82\xc9\x96\xdf\x82\xb5\x82\xdc\x82\xb7\x81\x42\n\x8c\xe3\x89\xf7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xa9\x81\x48";
// 現在のメニュー設定をすべて破棄し、デフォルト状態に戻します。\n後悔しませんか？

// Image numbers of bitmap 200.
constexpr int kImgGroup = 0, kImgGroupOpen = 1, kImgCommand = 2, kImgMenuCommand = 4, kImgEndMarker = 5;
constexpr int kImgSeparator = 6, kImgPopup = 7, kImgPopupOpen = 8, kImgBarBreak = 9;
constexpr COLORREF kImageMask = RGB(0, 0, 255);

// Item data of the menu tree is one of three things: 0 for the root, kEndMarkerData for the end of
// a popup, or the address of a node. Both special values come back as null, so callers can test
// for a real node with one check.
CMenuDefItem* NodeOf(DWORD_PTR data) {
    return data == 0 || data == kEndMarkerData ? nullptr : reinterpret_cast<CMenuDefItem*>(data);
}

// A node taken out of its list whole (its children go with it), for putting it somewhere else: the
// lists own their nodes, so the node's contents move into a fresh one and the old one is deleted.
std::unique_ptr<CMenuDefItem> TakeOut(CMenuDefItem* node) {
    auto moved = std::make_unique<CMenuDefItem>();
    moved->type = node->type;
    moved->accessKey = node->accessKey;
    moved->id = node->id;
    moved->children = std::move(node->children);
    moved->text = std::move(node->text);
    // The list deletes the old node here, so its address is dead from now on. A tree item still
    // holding it must be deleted before its data is used again, as DropMove does with the dragged
    // item.
    if (node->owner) node->owner->DeleteItem(node);
    return moved;
}

// Before `before` in `list`, or at its end when before is null.
void PutInto(CMenuDefList& list, CMenuDefItem* before, std::unique_ptr<CMenuDefItem> node) {
    // The list takes over the bare pointer. If the insertion before `before` is refused, the node
    // is appended instead, so it still ends up with an owner.
    CMenuDefItem* raw = node.release();
    if (!before || !list.InsertItemBefore(before, raw)) list.AddItem(raw);
}

}  // namespace

// The text a node shows in the tree: its own text first, else the catalogue name of its command.
// Separators and bar breaks return at once and never get an access key mark.
std::string MenuNodeLabel(const CMenuDefItem& node) {
    std::string label;
    switch (node.type) {
    case kMenuSeparator: return kSeparatorLabel;
    case kMenuBarBreak: return kBarBreakLabel;
    case kMenuPopup: label = node.text && !node.text->empty() ? *node.text : kNewPopup; break;
    default:
        if (node.text && !node.text->empty()) label = *node.text;
        else if (const char* name = GetCommandName(node.id)) label = name;
        break;
    }
    const unsigned key = node.accessKey;
    // The printable ASCII codes and the single-byte half-width katakana of Shift-JIS (0xA6 to
    // 0xDD). Anything else, including 0 for no key, adds no mark.
    if ((key >= 32 && key <= 126) || (key >= 166 && key <= 221)) {
        const std::string mark = std::string("(") + static_cast<char>(key) + ")";
        // The mark goes before a trailing ellipsis: "Open..." with key 79 becomes "Open(O)...",
        // while "Open" becomes "Open(O)". A label that is nothing but "..." is too short for this
        // and gets the mark at its end.
        if (label.size() > 3 && label.compare(label.size() - 3, 3, "...") == 0)
            label.insert(label.size() - 3, mark);
        else
            label += mark;
    }
    return label;
}

// Picture for a node. Nodes directly under the root use the group pictures whether they are popups
// or plain items; deeper popups have their own folded and unfolded pair. Separators and bar breaks
// look the same at any level.
int MenuNodeImage(const CMenuDefItem& node, bool topLevel, bool expanded) {
    switch (node.type) {
    case kMenuSeparator: return kImgSeparator;
    case kMenuBarBreak: return kImgBarBreak;
    case kMenuPopup:
        if (topLevel) return expanded ? kImgGroupOpen : kImgGroup;
        return expanded ? kImgPopupOpen : kImgPopup;
    default: return topLevel ? (expanded ? kImgGroupOpen : kImgGroup) : kImgMenuCommand;
    }
}

// ---- The menu tree's own drag -----------------------------------------------------------------------

bool CMenuDragTree::IsTopLevelNode(const CMenuDefItem* node) const { return node && node->owner == m_topLevel; }

// The point is passed by value, so the conversion to tree coordinates leaves the caller's screen
// point as it was.
HTREEITEM CMenuDragTree::TargetAt(POINT screen) const {
    ScreenToTree(&screen);
    return HitTest(screen);
}

// Starts moving an item inside the menu tree. The root, the end markers and the top-level menus
// can't be moved and give false.
bool CMenuDragTree::BeginMove(HTREEITEM item, POINT screen) {
    CMenuDefItem* node = NodeOf(GetItemData(item));
    if (!item || !node || IsTopLevelNode(node)) return false;
    m_dragSource = item;
    m_dropTarget = nullptr;
    m_dragging = true;
    BeginDragImage(item, screen);
    // The page, not the tree, takes the capture: its OnMouseMove and OnLButtonUp pass the pointer
    // on to MoveOver and DropMove.
    if (m_page) ::SetCapture(m_page->GetSafeHwnd());
    return true;
}

// A node can't go onto itself, onto the root or into its own subtree. The walk up the parents
// matters most: TakeOut deletes the source node, and a target inside it would leave the moved
// branch without a place in the tree. End markers are valid and mean the end of their popup.
bool CMenuDragTree::IsValidMoveTarget(HTREEITEM target) const {
    if (!target || target == m_dragSource || target == GetRootItem()) return false;
    for (HTREEITEM up = GetParentItem(target); up; up = GetParentItem(up))
        if (up == m_dragSource) return false;
    return true;
}

void CMenuDragTree::MoveOver(POINT screen) {
    if (!m_dragging) return;
    MoveDragImage(screen);
    m_dropTarget = TargetAt(screen);
    SelectDropTarget(m_dropTarget);
    SetCursor(IsValidMoveTarget(m_dropTarget) ? LoadCursor(nullptr, IDC_ARROW) : LoadCursorResource(kCursorNoDropHere));
}

// Shared by a drop and a cancel. It ends the drag's visible state but leaves m_dragSource set;
// DropMove takes its own copies of source and target before calling it.
void CMenuDragTree::EndMove() {
    m_dragging = false;
    EndDragImage();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    ::ReleaseCapture();
    SelectDropTarget(nullptr);
}

void CMenuDragTree::CancelMove() {
    if (m_dragging) EndMove();
}

// Finishes the move in both the node lists and the tree. A target with child items takes the node
// as its first child; any other target gets it placed directly before itself. Returns false, with
// nothing moved, when the drop is refused.
bool CMenuDragTree::DropMove(POINT screen) {
    if (!m_dragging) return false;
    const HTREEITEM target = TargetAt(screen);
    const HTREEITEM source = m_dragSource;
    EndMove();
    if (!m_page || !IsValidMoveTarget(target)) return false;
    CMenuDefItem* sourceNode = NodeOf(GetItemData(source));
    const DWORD_PTR targetData = GetItemData(target);
    if (!sourceNode) return false;
    HTREEITEM moved = nullptr;
    // BuildChildren gives even an empty popup an end marker, so having a child item is what tells
    // a popup from a plain item here.
    if (GetChildItem(target)) {
        // First into the target's own list.
        CMenuDefItem* popup = NodeOf(targetData);
        if (!popup) return false;
        std::unique_ptr<CMenuDefItem> node = TakeOut(sourceNode);
        CMenuDefItem* raw = node.get();
        if (!popup->children) popup->children = std::make_unique<CMenuDefList>();
        // The first child is looked up after TakeOut on purpose. If the source was itself the
        // popup's first node, an earlier lookup would give a deleted node.
        PutInto(*popup->children, popup->children->Count() ? popup->children->At(0) : nullptr, std::move(node));
        // The current node is let go before its item disappears, since m_currentData may hold the
        // address TakeOut has just made invalid.
        m_page->SelectQuietly(nullptr);
        DeleteItem(source);
        moved = m_page->InsertNodeItem(*raw, target, TVI_FIRST);
    } else {
        // The source already stands directly before the target, so the drop would change nothing.
        if (GetPrevSiblingItem(target) == source) return false;
        const HTREEITEM parent = GetParentItem(target);
        CMenuDefItem* parentNode = NodeOf(GetItemData(parent));
        // The root's data is 0, so a drop beside a childless top-level item ends here and the top
        // level can't gain nodes this way.
        if (!parentNode) return false;
        // Null when the target is an end marker, which makes PutInto append. The new last node
        // then sits just above the marker in the tree as well.
        CMenuDefItem* before = NodeOf(targetData);
        std::unique_ptr<CMenuDefItem> node = TakeOut(sourceNode);
        CMenuDefItem* raw = node.get();
        if (!parentNode->children) parentNode->children = std::make_unique<CMenuDefList>();
        PutInto(*parentNode->children, before, std::move(node));
        m_page->SelectQuietly(nullptr);
        // The old item goes first, so that the target's previous sibling is never the source.
        DeleteItem(source);
        const HTREEITEM prev = GetPrevSiblingItem(target);
        moved = m_page->InsertNodeItem(*raw, parent, prev ? prev : TVI_FIRST);
    }
    // A plain SelectItem, unlike SelectQuietly above, so that the selection notice reaches
    // OnMenuSelChanged, which sets the current node and refreshes the buttons.
    SelectItem(moved);
    return true;
}

// ---- The page -----------------------------------------------------------------------------------------

CMenuCustomizePage::CMenuCustomizePage() : CPropertyPage(g_menuPageTemplate) { m_menuTree.m_page = this; }
CMenuCustomizePage::~CMenuCustomizePage() = default;

// Only the check box goes through the data exchange. The menu commands change the nodes of
// m_pMenuSet at once, without waiting for OK.
void CMenuCustomizePage::DoDataExchange(CDataExchange* dx) { DDX_Check(dx, kMcpHalfWidthKana, m_bHalfWidthKana); }

// The order counts: the cursors are defined before a drag can load them, and the trees are
// attached and given their pictures before they are filled.
BOOL CMenuCustomizePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    DefineCursorResource(kCursorDropCommand, CursorLook::DragCopy);
    DefineCursorResource(kCursorNoDropHere, CursorLook::Forbidden);
    m_menuTree.Attach(kMcpMenuTree, this);
    m_commandTree.Attach(kMcpCommandTree, this);
    // The picture strip is loaded once and kept if the dialog is initialised again.
    if (m_images.GetImageCount() == 0) {
        CBitmap strip;
        m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 11, 7);
        if (LoadCustomiseTreeBitmap(strip)) m_images.Add(&strip, kImageMask);
    }
    m_menuTree.SetImageList(&m_images);
    m_commandTree.SetImageList(&m_images);
    BuildCommandTree();
    BuildMenuTree();
    UpdateButtons();
    return TRUE;
}

// The catalogue is walked by its terminators: a group with null rows ends the groups, a row with
// id 0 ends a group. Only command items get item data; the root and the groups keep none, and the
// drag, the prompt and the picture change rely on that to tell them apart.
void CMenuCustomizePage::BuildCommandTree() {
    m_commandTree.DeleteAllItems();
    const HTREEITEM root = m_commandTree.InsertItem(kCommandRoot, kImgGroupOpen, kImgGroupOpen);
    for (const CommandGroupDef* group = g_commandGroups; group->rows; ++group) {
        const HTREEITEM g = m_commandTree.InsertItem(group->name ? group->name : "", kImgGroup, kImgGroup, root);
        for (const CommandDef* row = group->rows; row->id; ++row) {
            const HTREEITEM item = m_commandTree.InsertItem(row->name ? row->name : "", kImgCommand, kImgCommand, g);
            m_commandTree.SetItemData(item, reinterpret_cast<DWORD_PTR>(row));
        }
    }
    m_commandTree.Expand(root, TVE_EXPAND);
}

// Items without a catalogue row are skipped. If a command is listed in several groups, the first
// item met is returned.
HTREEITEM CMenuCustomizePage::FindCommandItem(UINT id) const {
    for (HTREEITEM item : m_commandTree.AllItems()) {
        const auto* row = reinterpret_cast<const CommandDef*>(m_commandTree.GetItemData(item));
        if (row && row->id == id) return item;
    }
    return nullptr;
}

// Creates the item for a node and, for a popup, everything below it by way of BuildChildren, which
// calls back here. The node must already be in its final list, because IsTopLevelNode compares its
// owner. The item keeps the bare address of the node, so the two must be removed together.
HTREEITEM CMenuCustomizePage::InsertNodeItem(const CMenuDefItem& node, HTREEITEM parent, HTREEITEM after) {
    const bool top = m_menuTree.IsTopLevelNode(&node);
    const int image = MenuNodeImage(node, top, false);
    const HTREEITEM item = m_menuTree.InsertItem(MenuNodeLabel(node), image, image, parent, after);
    m_menuTree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&node));
    if (node.type == kMenuPopup) BuildChildren(item, node.children.get());
    return item;
}

void CMenuCustomizePage::BuildChildren(HTREEITEM parent, const CMenuDefList* list) {
    if (list)
        for (int i = 0; i < list->Count(); ++i) InsertNodeItem(*list->At(i), parent, TVI_LAST);
    // The marker is added even when the list is null or empty. It gives an empty popup something
    // to select and insert before, and stands for the position after its last node.
    const HTREEITEM marker = m_menuTree.InsertItem(kEndMarker, kImgEndMarker, kImgEndMarker, parent);
    m_menuTree.SetItemData(marker, kEndMarkerData);
}

// Fills an empty tree, so a rebuild has to call EmptyMenuTree first. The top-level list is set
// before any insertion, as InsertNodeItem asks for it to choose pictures. The root gets no end
// marker, which is why nothing can be appended to the top level.
void CMenuCustomizePage::BuildMenuTree() {
    CMenuDefList* top = m_pMenuSet ? m_pMenuSet->Root() : nullptr;
    m_menuTree.SetTopLevel(top);
    const HTREEITEM root = m_menuTree.InsertItem(kMenuRoot, kImgGroupOpen, kImgGroupOpen);
    m_menuTree.SetItemData(root, 0);
    if (top)
        for (int i = 0; i < top->Count(); ++i) InsertNodeItem(*top->At(i), root, TVI_LAST);
    m_menuTree.Expand(root, TVE_EXPAND);
    m_menuTree.SelectItem(root);
    m_currentItem = root;
    m_currentData = 0;
}

// Selection notices are held back while the items go, since their nodes may already be deleted:
// OnLoad calls this after the set was replaced. The node addresses are dropped here without being
// followed.
void CMenuCustomizePage::EmptyMenuTree() {
    m_suppressSelection = true;
    m_menuTree.DeleteAllItems();
    m_suppressSelection = false;
    m_currentItem = nullptr;
    m_currentData = 0;
}

// Selects without going through OnMenuSelChanged and sets the current item and data by hand. The
// buttons are not refreshed; callers do that when their change is complete. The flag is cleared at
// the end, not restored, so a call inside a suppressed stretch would end it early.
void CMenuCustomizePage::SelectQuietly(HTREEITEM item) {
    m_suppressSelection = true;
    m_menuTree.SelectItem(item);
    m_suppressSelection = false;
    m_currentItem = item;
    m_currentData = item ? m_menuTree.GetItemData(item) : 0;
}

CMenuDefItem* CMenuCustomizePage::CurrentNode() const { return m_currentItem ? NodeOf(m_currentData) : nullptr; }

// True for a node below a top-level menu, the kind that can be deleted, moved or edited. The root,
// the end markers and the top-level menus all give false.
bool CMenuCustomizePage::CurrentIsNested() const {
    const CMenuDefItem* node = CurrentNode();
    return node && !m_menuTree.IsTopLevelNode(node);
}

// With an end marker current, inserting is allowed but deleting, moving and properties are not;
// with the root or a top-level menu, all seven buttons are off. In the table `nested` comes first,
// because it guarantees that node is not null before its owner is read.
void CMenuCustomizePage::UpdateButtons() {
    const bool nested = CurrentIsNested();
    const bool marker = CurrentIsMarker();
    const CMenuDefItem* node = CurrentNode();
    const struct {
        int id;
        bool enable;
    } rules[] = {
        {kMcpAdd, (marker || nested) && m_selectedCommand},
        {kMcpDelete, nested},
        {kMcpSeparator, marker || nested},
        {kMcpPopup, marker || nested},
        {kMcpMoveUp, nested && !node->owner->IsFirst(node)},
        {kMcpMoveDown, nested && !node->owner->IsLast(node)},
        {kMcpProperties, nested},
    };
    for (const auto& rule : rules)
        if (CDlgCtrl* c = GetDlgItem(rule.id)) c->EnableWindow(rule.enable);
}

void CMenuCustomizePage::OnMenuSelChanged(HTREEITEM item) {
    // While the tree is being changed the current node may be gone; the change sets it afterwards.
    if (m_suppressSelection) return;
    m_currentItem = item;
    m_currentData = item ? m_menuTree.GetItemData(item) : 0;
    UpdateButtons();
}

// A group or the root has no catalogue row, so choosing one clears the prompt and disables Add.
void CMenuCustomizePage::OnCommandSelChanged(HTREEITEM item) {
    m_selectedCommand = item ? reinterpret_cast<const CommandDef*>(m_commandTree.GetItemData(item)) : nullptr;
    SetDlgItemText(kMcpPrompt, m_selectedCommand ? AfxGetMessageString(m_selectedCommand->id).c_str() : "");
    UpdateButtons();
}

// Puts a node before the current item, in the list and in the tree, and returns the new item or
// null. The current item stays current, so repeated adding keeps its order: on the marker after A,
// adding B and then C gives A, B, C. When nothing can be inserted, the node is destroyed with its
// unique_ptr.
HTREEITEM CMenuCustomizePage::InsertAtCurrent(std::unique_ptr<CMenuDefItem> node) {
    if (!m_currentItem) return nullptr;
    const HTREEITEM parent = m_menuTree.GetParentItem(m_currentItem);
    const HTREEITEM prev = m_menuTree.GetPrevSiblingItem(m_currentItem);
    CMenuDefItem* raw = node.get();
    if (CurrentIsMarker()) {
        CMenuDefItem* popup = NodeOf(m_menuTree.GetItemData(parent));
        if (!popup) return nullptr;
        if (!popup->children) popup->children = std::make_unique<CMenuDefList>();
        // Appending to the list matches inserting before the marker in the tree.
        popup->children->AddItem(node.release());
    } else if (CurrentIsNested()) {
        CMenuDefItem* current = CurrentNode();
        if (!current->owner->InsertItemBefore(current, raw)) return nullptr;
        // Ownership is given up only after the list has accepted the node; on a refusal the
        // unique_ptr still deletes it.
        node.release();
    } else {
        return nullptr;
    }
    return InsertNodeItem(*raw, parent, prev ? prev : TVI_FIRST);
}

void CMenuCustomizePage::OnAdd() {
    if (!m_selectedCommand || !(CurrentIsMarker() || CurrentIsNested())) return;
    InsertAtCurrent(std::make_unique<CMenuDefItem>(m_selectedCommand, nullptr));
    // The current item didn't change, but it may no longer be the first of its list, which turns
    // Move Up on.
    UpdateButtons();
}

// No check of the current item is needed here or in OnPopup: InsertAtCurrent refuses an unsuitable
// place and the new node is dropped.
void CMenuCustomizePage::OnSeparator() {
    auto node = std::make_unique<CMenuDefItem>();
    node->type = kMenuSeparator;
    InsertAtCurrent(std::move(node));
    UpdateButtons();
}

void CMenuCustomizePage::OnPopup() {
    auto node = std::make_unique<CMenuDefItem>();
    node->type = kMenuPopup;
    InsertAtCurrent(std::move(node));
    UpdateButtons();
}

void CMenuCustomizePage::OnDelete() {
    if (!CurrentIsNested()) return;
    CMenuDefItem* node = CurrentNode();
    const HTREEITEM item = m_currentItem;
    // The following sibling becomes current; the end marker always follows the last node.
    const HTREEITEM next = m_menuTree.GetNextSiblingItem(item);
    // Cleared before the node is deleted, so that nothing can reach it through CurrentNode in
    // between.
    m_currentItem = nullptr;
    m_currentData = 0;
    node->owner->DeleteItem(node);
    m_suppressSelection = true;
    m_menuTree.DeleteItem(item);
    m_suppressSelection = false;
    SelectQuietly(next);
    UpdateButtons();
}

// Moves the node in its list, inserts a second item for it at the new place and then deletes the
// old item. For A, B, C, moving C up inserts after A and leaves A, C, B; moving B up finds nothing
// before A and uses TVI_FIRST.
void CMenuCustomizePage::OnMove(bool up) {
    if (!CurrentIsNested()) return;
    CMenuDefItem* node = CurrentNode();
    if (up ? node->owner->IsFirst(node) : node->owner->IsLast(node)) return;
    const HTREEITEM item = m_currentItem;
    const HTREEITEM parent = m_menuTree.GetParentItem(item);
    HTREEITEM after;
    if (up) {
        const HTREEITEM prev = m_menuTree.GetPrevSiblingItem(item);
        after = prev ? m_menuTree.GetPrevSiblingItem(prev) : nullptr;
        node->owner->MoveUp(node);
    } else {
        // IsLast was ruled out above, so the next sibling is a real node and not the end marker.
        after = m_menuTree.GetNextSiblingItem(item);
        node->owner->MoveDown(node);
    }
    const HTREEITEM moved = InsertNodeItem(*node, parent, after ? after : TVI_FIRST);
    m_suppressSelection = true;
    m_menuTree.DeleteItem(item);
    m_suppressSelection = false;
    SelectQuietly(moved);
    UpdateButtons();
}

// Edits the access key of any nested node, but the text of commands and popups only. A command
// without its own text is shown with its catalogue name.
void CMenuCustomizePage::OnProperties() {
    if (!CurrentIsNested()) return;
    CMenuDefItem* node = CurrentNode();
    CMenuItemDlg dlg(this);
    if (node->type == kMenuItem) {
        const char* name = GetCommandName(node->id);
        dlg.m_strCommand = name ? name : "";
        dlg.m_strText = node->text ? *node->text : dlg.m_strCommand;
    } else if (node->type == kMenuPopup) {
        dlg.m_strText = node->text ? *node->text : "";
    }
    if (node->accessKey) dlg.m_strAccessKey = std::string(1, static_cast<char>(node->accessKey));
    if (dlg.DoModal() != IDOK) return;
    // The cast to unsigned char keeps half-width katakana positive: byte 0xB1 is stored as 177,
    // within the range MenuNodeLabel accepts, and not as a negative value. An empty field stores
    // 0, no key.
    node->accessKey = dlg.m_strAccessKey.empty() ? 0 : static_cast<unsigned char>(dlg.m_strAccessKey[0]);
    // An emptied text gives the item back its catalogue name (a popup shows "new popup").
    if (node->type == kMenuItem || node->type == kMenuPopup) {
        if (dlg.m_strText.empty()) node->text.reset();
        else node->text = dlg.m_strText;
    }
    m_menuTree.SetItemText(m_currentItem, MenuNodeLabel(*node));
}

void CMenuCustomizePage::OnReset() {
    // No and Cancel both leave the menus as they are.
    if (!m_pMenuSet || AfxMessageBox(kResetMenusQuestion, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
    m_currentItem = nullptr;
    m_currentData = 0;
    // The items go before the reset, while the nodes they point to still exist.
    EmptyMenuTree();
    m_pMenuSet->ResetToDefaults(g_defaultMenuRows);
    BuildMenuTree();
    UpdateButtons();
}

void CMenuCustomizePage::OnSave() {
    if (m_pMenuSet) m_pMenuSet->SaveToFileDlg();
}

void CMenuCustomizePage::OnLoad() {
    if (!m_pMenuSet) return;
    // The items hold the set's nodes: the tree is rebuilt only when the set was replaced.
    if (!m_pMenuSet->LoadFromFileDlg()) return;
    EmptyMenuTree();
    BuildMenuTree();
    UpdateButtons();
}

// Loads the context menu and grays its entries by the same conditions UpdateButtons uses. The
// chosen entry arrives in OnCommand, where it shares its handler with the matching button.
BOOL CMenuCustomizePage::MakeContextMenu(CMenu& popup) {
    if (!LoadMenuCustomizeContextMenu(popup)) return FALSE;
    const bool nested = CurrentIsNested();
    const bool marker = CurrentIsMarker();
    const CMenuDefItem* node = CurrentNode();
    const struct {
        UINT id;
        bool enable;
    } rules[] = {
        {kMcmDelete, nested},
        {kMcmMoveUp, nested && !node->owner->IsFirst(node)},
        {kMcmMoveDown, nested && !node->owner->IsLast(node)},
        {kMcmPopup, marker || nested},
        {kMcmSeparator, marker || nested},
        {kMcmProperties, nested},
    };
    for (const auto& rule : rules) popup.EnableMenuItem(rule.id, MF_BYCOMMAND | (rule.enable ? MF_ENABLED : MF_GRAYED));
    return TRUE;
}

void CMenuCustomizePage::ShowContextMenu(POINT screen) {
    CMenu popup;
    if (MakeContextMenu(popup)) popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

// Starts dragging a command towards the menu tree. Groups and the root carry no item data and are
// refused. The page takes the capture, so its own mouse handlers follow the drag.
bool CMenuCustomizePage::BeginCommandDrag(HTREEITEM item, POINT screen) {
    if (!item || !m_commandTree.GetItemData(item)) return false;
    m_commandTree.SelectItem(item);
    m_dragSource = item;
    m_dropTarget = nullptr;
    m_dragging = true;
    m_commandTree.BeginDragImage(item, screen);
    ::SetCapture(GetSafeHwnd());
    return true;
}

void CMenuCustomizePage::CommandDragOver(POINT screen) {
    if (!m_dragging) return;
    m_commandTree.MoveDragImage(screen);
    POINT pt = screen;
    m_menuTree.ScreenToTree(&pt);
    m_dropTarget = m_menuTree.HitTest(pt);
    const DWORD_PTR data = m_dropTarget ? m_menuTree.GetItemData(m_dropTarget) : 0;
    // Any node or end marker takes the drop and shows the insertion mark; the root and empty space
    // don't. Mark and highlight exclude each other, so each branch clears the other one first.
    if (data != 0) {
        m_menuTree.SelectDropTarget(nullptr);
        m_menuTree.SetInsertMark(m_dropTarget);
        SetCursor(LoadCursorResource(kCursorDropCommand));
    } else {
        m_menuTree.SetInsertMark(nullptr);
        m_menuTree.SelectDropTarget(m_dropTarget);
        SetCursor(LoadCursorResource(kCursorNoDropHere));
    }
}

void CMenuCustomizePage::EndCommandDrag() {
    m_dragging = false;
    m_commandTree.EndDragImage();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    ::ReleaseCapture();
    m_menuTree.SetInsertMark(nullptr);
    m_menuTree.SelectDropTarget(nullptr);
}

bool CMenuCustomizePage::DropCommand(POINT screen) {
    if (!m_dragging) return false;
    // The target is worked out again at the release point, which may differ from the last mouse
    // move. It is copied before EndCommandDrag clears the display.
    CommandDragOver(screen);
    const HTREEITEM target = m_dropTarget;
    EndCommandDrag();
    if (!target || m_menuTree.GetItemData(target) == 0) return false;
    m_selectedCommand = reinterpret_cast<const CommandDef*>(m_commandTree.GetItemData(m_dragSource));
    if (!m_selectedCommand) return false;
    // A popup or menu takes the command first; any other item has it put before itself.
    const HTREEITEM child = m_menuTree.GetChildItem(target);
    // The first child may be the end marker, so an empty popup takes the command too.
    // InsertAtCurrent then puts it before whatever was made current here.
    SelectQuietly(child ? child : target);
    const HTREEITEM added = InsertAtCurrent(std::make_unique<CMenuDefItem>(m_selectedCommand, nullptr));
    if (!added) return false;
    // Unlike the Add button, a drop makes the new item current.
    SelectQuietly(added);
    UpdateButtons();
    return true;
}

void CMenuCustomizePage::OnMouseMove(UINT nFlags, POINT point) {
    if (!m_dragging && !m_menuTree.IsDragging()) return CPropertyPage::OnMouseMove(nFlags, point);
    // Both drags work in screen coordinates, because each tree converts the point to its own.
    ClientToScreen(&point);
    if (m_dragging) CommandDragOver(point);
    else m_menuTree.MoveOver(point);
}

void CMenuCustomizePage::OnLButtonUp(UINT nFlags, POINT point) {
    if (!m_dragging && !m_menuTree.IsDragging()) return CPropertyPage::OnLButtonUp(nFlags, point);
    ClientToScreen(&point);
    if (m_dragging) DropCommand(point);
    else m_menuTree.DropMove(point);
}

BOOL CMenuCustomizePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // BN_CLICKED is itself 0, the code a menu choice carries, so buttons and context menu entries
    // both pass.
    if (code == BN_CLICKED || code == 0) {
        switch (id) {
        case kMcpAdd: OnAdd(); return TRUE;
        case kMcpDelete: case kMcmDelete: OnDelete(); return TRUE;
        case kMcpSeparator: case kMcmSeparator: OnSeparator(); return TRUE;
        case kMcpPopup: case kMcmPopup: OnPopup(); return TRUE;
        case kMcpMoveUp: case kMcmMoveUp: OnMove(true); return TRUE;
        case kMcpMoveDown: case kMcmMoveDown: OnMove(false); return TRUE;
        case kMcpProperties: case kMcmProperties: OnProperties(); return TRUE;
        case kMcpReset: OnReset(); return TRUE;
        case kMcpSave: OnSave(); return TRUE;
        case kMcpLoad: OnLoad(); return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

BOOL CMenuCustomizePage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr) return FALSE;
    const int id = static_cast<int>(hdr->idFrom);
    if (id == kMcpMenuTree) {
        switch (hdr->code) {
        case TVN_SELCHANGED: OnMenuSelChanged(reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew); return TRUE;
        case TVN_BEGINDRAG: {
            const auto* nm = reinterpret_cast<const NMTVDRAG*>(lParam);
            POINT screen = nm->pt;
            m_menuTree.TreeToScreen(&screen);
            m_menuTree.BeginMove(nm->item, screen);
            return TRUE;
        }
        case NM_RCLICK: {
            // The item under the pointer becomes the selection, and the menu opens there.
            POINT pt = m_menuTree.GetLastPressPoint();
            // Selecting first lets OnMenuSelChanged set the current node, on which the menu's
            // enabled entries depend. A click on empty space keeps the old selection.
            if (HTREEITEM item = m_menuTree.HitTest(pt)) m_menuTree.SelectItem(item);
            m_menuTree.TreeToScreen(&pt);
            ShowContextMenu(pt);
            *result = 1;
            return TRUE;
        }
        case TVN_ITEMEXPANDED: {
            const HTREEITEM item = reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew;
            const DWORD_PTR data = m_menuTree.GetItemData(item);
            const bool open = m_menuTree.IsExpanded(item);
            // The group pictures are the root's case; nodes and end markers replace the value
            // below.
            int image = open ? kImgGroupOpen : kImgGroup;
            if (const CMenuDefItem* node = NodeOf(data)) image = MenuNodeImage(*node, m_menuTree.IsTopLevelNode(node), open);
            else if (data == kEndMarkerData) image = kImgEndMarker;
            m_menuTree.SetItemImage(item, image, image);
            return TRUE;
        }
        default: break;
        }
    } else if (id == kMcpCommandTree) {
        switch (hdr->code) {
        case TVN_SELCHANGED: OnCommandSelChanged(reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew); return TRUE;
        case TVN_BEGINDRAG: {
            const auto* nm = reinterpret_cast<const NMTVDRAG*>(lParam);
            POINT screen = nm->pt;
            m_commandTree.TreeToScreen(&screen);
            BeginCommandDrag(nm->item, screen);
            return TRUE;
        }
        case TVN_ITEMEXPANDED: {
            const HTREEITEM item = reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew;
            // Only the root and the groups, which have no item data, change picture when they
            // fold.
            if (!m_commandTree.GetItemData(item)) {
                const int image = m_commandTree.IsExpanded(item) ? kImgGroupOpen : kImgGroup;
                m_commandTree.SetItemImage(item, image, image);
            }
            return TRUE;
        }
        default: break;
        }
    }
    return CPropertyPage::OnNotify(wParam, lParam, result);
}

BOOL CMenuCustomizePage::PreTranslateMessage(MSG* pMsg) {
    // Shift+F10 and the context-menu key in the menu tree open its menu near the page's corner.
    if (pMsg->message == WM_KEYDOWN && GetFocusedControlId() == kMcpMenuTree &&
        (pMsg->wParam == VK_APPS || (pMsg->wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)))) {
        POINT corner{5, 5};
        ClientToScreen(&corner);
        // The pointer plays no part here: the menu applies to the node already selected.
        ShowContextMenu(corner);
        return TRUE;
    }
    return CPropertyPage::PreTranslateMessage(pMsg);
}
