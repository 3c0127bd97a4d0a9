// The customise sheet's menus page: the menu-definition set shown as a tree (the menus, their popups,
// commands, separators and bar breaks, each popup's list closed by an end marker "φ" that stands for
// its end), and the catalogue's command tree beside it. Commands are added by button or dragged in from
// the command tree; separators and popups are added, items deleted, moved (by buttons, the context
// menu or dragging inside the tree) and given a text and access key; the set is reset to the built-in
// menus or saved to and loaded from files. The page edits the set its opener hands it and nothing else.
#pragma once

#include "zuka/app/customise/key_customize_page.h"

#include <memory>
#include <string>

#include "platform/ui/bars/toolbar.h"
#include "platform/ui/dialogs/propsheet.h"
#include "platform/ui/tree/treewnd.h"

class CMenuDefItem;
class CMenuDefList;
class CMenuDefSet;
struct CommandDef;

inline constexpr UINT kMenuPageTemplate = 114;
inline constexpr UINT kMenuPageContextMenu = 152;
inline constexpr UINT kCursorDropCommand = kCursorDropHere;

inline constexpr int kMcpCommandTree = 1082;
inline constexpr int kMcpPrompt = 1084;
inline constexpr int kMcpProperties = 1088;
inline constexpr int kMcpMenuTree = 1092;
inline constexpr int kMcpAdd = 1093;
inline constexpr int kMcpDelete = 1094;
inline constexpr int kMcpPopup = 1095;
inline constexpr int kMcpMoveUp = 1096;
inline constexpr int kMcpMoveDown = 1097;
inline constexpr int kMcpSave = 1098;
inline constexpr int kMcpLoad = 1099;
inline constexpr int kMcpSeparator = 1100;
inline constexpr int kMcpHalfWidthKana = 1101;
inline constexpr int kMcpReset = 1104;

// The context menu's commands.
inline constexpr UINT kMcmProperties = 32955;
inline constexpr UINT kMcmDelete = 32956;
inline constexpr UINT kMcmMoveUp = 32957;
inline constexpr UINT kMcmMoveDown = 32958;
inline constexpr UINT kMcmPopup = 32962;
inline constexpr UINT kMcmSeparator = 32963;

// Item data of the tree: 0 the root "メニュー", this for an end marker, else the CMenuDefItem.
inline constexpr DWORD_PTR kEndMarkerData = static_cast<DWORD_PTR>(-1);

extern const DlgTemplate g_menuPageTemplate;
// Bitmap 200: the trees' images, 16 × 16 each, blue transparent: 0 a closed and 1 an open group or
// menu, 2 a command of the catalogue, 3 a key, 4 a menu command, 5 an end marker, 6 a separator, 7 a
// closed and 8 an open popup, 9 a bar break, 10 a bound key.
// Menu 152: its one popup's items.
BOOL LoadMenuCustomizeContextMenu(CMenu& popup);

// The tree label of a node: its text, the command's name or "new popup", the dashes of a separator or
// bar break, and "(K)" for an access key (before a closing "..." when the text is longer than three).
std::string MenuNodeLabel(const CMenuDefItem& node);
// The image of a node's item, folded or unfolded; top-level menus differ from nested popups.
int MenuNodeImage(const CMenuDefItem& node, bool topLevel, bool expanded);

class CMenuCustomizePage;

// The menu tree: it knows the set's top-level list (to tell the menus from the nodes under them) and
// moves items by dragging them inside itself.
class CMenuDragTree : public CDragTreeCtrl {
public:
    void SetTopLevel(CMenuDefList* list) { m_topLevel = list; }
    CMenuDefList* TopLevel() const { return m_topLevel; }
    bool IsNode(DWORD_PTR data) const { return data != 0 && data != kEndMarkerData; }
    bool IsTopLevelNode(const CMenuDefItem* node) const;

    // The drag: begins on an item that carries a node below the menus; a point in screen coordinates
    // for each move and for the release. Drop returns true when something moved.
    bool BeginMove(HTREEITEM item, POINT screen);
    void MoveOver(POINT screen);
    bool DropMove(POINT screen);
    void CancelMove();
    bool IsDragging() const { return m_dragging; }
    // Whether the item may take the source being dragged.
    bool IsValidMoveTarget(HTREEITEM target) const;

    CMenuCustomizePage* m_page = nullptr;

private:
    HTREEITEM TargetAt(POINT screen) const;
    void EndMove();

    CMenuDefList* m_topLevel = nullptr;
    HTREEITEM m_dragSource = nullptr;
    HTREEITEM m_dropTarget = nullptr;
    bool m_dragging = false;
};

class CMenuCustomizePage : public CPropertyPage {
public:
    CMenuCustomizePage();
    ~CMenuCustomizePage() override;

    CMenuDefSet* m_pMenuSet = nullptr;  // set by the opener; edited in place
    int m_bHalfWidthKana = 0;           // 半角カナ: appOptions bit 0x1, filled and stored by the opener

    CMenuDragTree& MenuTree() { return m_menuTree; }
    CDragTreeCtrl& CommandTree() { return m_commandTree; }
    HTREEITEM CurrentItem() const { return m_currentItem; }
    // The command tree's item of a command (the first row with that number); null when absent.
    HTREEITEM FindCommandItem(UINT id) const;
    // The context menu as it would open now: menu 152's items enabled by the button rules.
    BOOL MakeContextMenu(CMenu& popup);

    // Dragging a command in from the command tree; screen points as in CMenuDragTree.
    bool BeginCommandDrag(HTREEITEM item, POINT screen);
    void CommandDragOver(POINT screen);
    bool DropCommand(POINT screen);
    bool IsDraggingCommand() const { return m_dragging; }

    // Used by the menu tree's drag: the tree rebuilt below an item from a node's children, with the
    // closing end marker.
    void BuildChildren(HTREEITEM parent, const CMenuDefList* list);
    HTREEITEM InsertNodeItem(const CMenuDefItem& node, HTREEITEM parent, HTREEITEM after);
    void SelectQuietly(HTREEITEM item);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnMouseMove(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;

private:
    CMenuDefItem* CurrentNode() const;
    bool CurrentIsMarker() const { return m_currentItem && m_currentData == kEndMarkerData; }
    bool CurrentIsNested() const;
    void UpdateButtons();
    void BuildMenuTree();
    void BuildCommandTree();
    void EmptyMenuTree();
    void OnMenuSelChanged(HTREEITEM item);
    void OnCommandSelChanged(HTREEITEM item);
    // Puts a new node where the current item says (before a node, or at the end of a marker's popup);
    // its new tree item, or null.
    HTREEITEM InsertAtCurrent(std::unique_ptr<CMenuDefItem> node);
    void OnAdd();
    void OnSeparator();
    void OnPopup();
    void OnDelete();
    void OnMove(bool up);
    void OnProperties();
    void OnReset();
    void OnSave();
    void OnLoad();
    void ShowContextMenu(POINT screen);
    void EndCommandDrag();

    CImageList m_images;
    CMenuDragTree m_menuTree;
    CDragTreeCtrl m_commandTree;
    HTREEITEM m_currentItem = nullptr;
    DWORD_PTR m_currentData = 0;
    const CommandDef* m_selectedCommand = nullptr;
    bool m_suppressSelection = false;
    // Dragging a command in.
    bool m_dragging = false;
    HTREEITEM m_dragSource = nullptr;
    HTREEITEM m_dropTarget = nullptr;
};
