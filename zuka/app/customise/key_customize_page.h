// The keys page of the customise sheet (template 112, "ｷｰ"): a key tree and a command tree with
// pictures, the three modifier boxes, and the buttons that assign, remove, reset, list, save and load
// the bindings of a working key table; a command may also be dragged from its tree onto a key. The page
// edits only its own table: the customise command fills it before the sheet runs and takes it after OK.
#pragma once

#include <memory>

#include "platform/ui/bars/toolbar.h"
#include "platform/ui/dialogs/propsheet.h"
#include "platform/ui/tree/treewnd.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/key_assign.h"

inline constexpr UINT kKeyCustomizePageTemplate = 112;
extern const DlgTemplate g_keyCustomizePageTemplate;

// Control numbers of the page. The two trees are windows of their own inside the place-holders
// kKeyCmdTree and kKeyKeyTree.
inline constexpr int kKeyCmdTree = 1082, kKeyKeyTree = 1083, kKeyCmdPrompt = 1084;
inline constexpr int kKeyCtrlCheck = 1085, kKeyShiftCheck = 1086, kKeyAltCheck = 1087;
inline constexpr int kKeyAssign = 1088, kKeyRemove = 1089, kKeyReset = 1090, kKeyListButton = 1091;
inline constexpr int kKeySaveFile = 1092, kKeyLoadFile = 1093, kKeyBoundList = 1134;

// The pictures of the customise trees (bitmap 200): 16 × 16 each, blue (RGB(0, 0, 255)) transparent.
// 0/1 a group folded/unfolded, 2 a command, 3 a key without binding, 4 a menu command, 5 the end of a
// popup, 6 a separator, 7/8 a popup folded/unfolded, 9 a bar break, 10 a bound key.
inline constexpr UINT kCustomiseTreeBitmap = 200;
inline constexpr int kCustomiseTreeImageCount = 11;
BOOL LoadCustomiseTreeBitmap(CBitmap& strip);  // zuka/res/customise_menus_resources.cpp
// Cursors of a drag onto a tree: over a place that takes the drop (132), over one that does not (169).
inline constexpr UINT kCursorDropHere = 132, kCursorNoDropHere = 169;

// Fills a tree with the command catalogue: the root "コマンド", one node per group (picture 0), one per
// command below it (picture 2, the catalogue row as item data); the root unfolded. The menus page
// builds its command tree the same way.
void FillCommandTree(CTreeWnd& tree);

class CTreeHostWnd;

class CKeyCustomizePage : public CPropertyPage {
public:
    CKeyCustomizePage();
    ~CKeyCustomizePage() override;

    // The working copy of the key assignments: filled and read by the customise command.
    CKeyAssignTable m_keyAssign{16};

    BOOL OnInitDialog() override;
    BOOL DestroyWindow() override;

    CTreeWnd& CommandTree() { return m_cmdTree; }
    CTreeWnd& KeyTree() { return m_keyTree; }
    // The flags of a key entry for the row with the boxes as they are now.
    BYTE KeyFlags(const KeyNameDef& row) const;
    // The command row and key row selected now; null for none.
    const CommandDef* SelectedCommand() const { return m_command; }
    const KeyNameDef* SelectedKey() const { return m_key; }
    bool Dragging() const { return m_dragging; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnMouseMove(UINT nFlags, POINT point) override;
    void OnLButtonUp(UINT nFlags, POINT point) override;

private:
    void BuildKeyTree();
    void OnCommandSelected(HTREEITEM item);
    void OnKeySelected(HTREEITEM item);
    // The binding of the selected key with the boxes' modifiers shown in the command tree.
    void ShowKeyBinding();
    void UpdateKeyImages();
    void FillBoundKeys();
    void UpdateAssignButton();
    void OnAssign();
    void OnRemove();
    void OnReset();
    void OnList();
    void OnSaveFile();
    void OnLoadFile();
    void BeginDrag(HTREEITEM item);
    // The key-tree node under a point of the page's client area; null for none.
    HTREEITEM KeyItemAt(POINT pagePoint) const;
    void EndDrag(POINT pagePoint);
    void Enable(int id, bool enable);

    CImageList m_images;
    CTreeWnd m_cmdTree, m_keyTree;
    std::unique_ptr<CTreeHostWnd> m_cmdHost, m_keyHost;
    const CommandDef* m_command = nullptr;
    const KeyNameDef* m_key = nullptr;
    HTREEITEM m_keyItem = nullptr;
    // The drag of a command onto a key.
    bool m_dragging = false;
    HTREEITEM m_dragItem = nullptr;
    HTREEITEM m_dropItem = nullptr;
};
