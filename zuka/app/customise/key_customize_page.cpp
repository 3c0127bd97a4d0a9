// The keys page of the customise sheet: the trees, the binding shown for the key picked with the
// modifier boxes, assigning and removing, the reset question, the list, the key files and the drag of a
// command onto a key.
#include "zuka/app/customise/key_customize_page.h"

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/input/input.h"
#include "zuka/app/customise/key_list_dialog.h"
#include "zuka/app/startup/app_internal.h"

namespace {

using app_internal::kCommandRoot;

// Positions in the image strip OnInitDialog loads, in cells 16 pixels wide: kImageBoundKey, 10,
// starts at pixel 160. It marks a key that has a command under the ticked modifiers.
constexpr int kImageGroup = 0, kImageGroupOpen = 1, kImageCommand = 2, kImageKey = 3, kImageBoundKey = 10;
constexpr UINT kMessageYesNoCancel = MB_YESNOCANCEL | MB_ICONQUESTION;

// キー
constexpr const char* kKeyRoot = "\x83\x4c\x81\x5b";
// 現在のキー設定をすべて破棄し、デフォルト状態に戻します。\n後悔しませんか？
constexpr const char* kResetKeysQuestion =
    "\x8c\xbb\x8d\xdd\x82\xcc\x83\x4c\x81\x5b\x90\xdd\x92\xe8\x82\xf0\x82\xb7\x82\xd7\x82\xc4\x94\x6a\x8a\xfc\x82\xb5"
    "\x81\x41\x83\x66\x83\x74\x83\x48\x83\x8b\x83\x67\x8f\xf3\x91\xd4\x82\xc9\x96\xdf\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"
    "\x8c\xe3\x89\xf7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xa9\x81\x48";

}  // namespace

// The window between a place-holder and its tree: it passes the tree's notifications on to the page, as
// a control of the page would send them.

class CTreeHostWnd : public CWnd {
public:
    explicit CTreeHostWnd(CWnd& page) : m_page(page) {}

protected:
    // The tree's parent is this window, so its WM_NOTIFY arrives here and not at the page. The
    // page's answer goes back as the result, and TRUE ends the handling here.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        *result = m_page.SendMessage(WM_NOTIFY, wParam, lParam);
        return TRUE;
    }

private:
    CWnd& m_page;
};

// Builds root, groups and commands from the tables: the groups end at a null rows pointer or at
// kCommandGroupCount, the rows of a group at id 0. The root and the groups get no item data, which
// is how the page's handlers tell them from commands.
void FillCommandTree(CTreeWnd& tree) {
    HTREEITEM root = tree.InsertItem(kCommandRoot, kImageGroup, kImageGroup);
    for (int g = 0; g < kCommandGroupCount && g_commandGroups[g].rows; ++g) {
        HTREEITEM group = tree.InsertItem(g_commandGroups[g].name, kImageGroup, kImageGroup, root);
        for (const CommandDef* row = g_commandGroups[g].rows; row->id != 0; ++row) {
            HTREEITEM item = tree.InsertItem(row->name, kImageCommand, kImageCommand, group);
            // The item holds a pointer to the table row itself, not a copy, so the row must
            // outlive the tree.
            tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(row));
        }
    }
    tree.Expand(root, TVE_EXPAND);
}

CKeyCustomizePage::CKeyCustomizePage() : CPropertyPage(g_keyCustomizePageTemplate) {}

CKeyCustomizePage::~CKeyCustomizePage() = default;

BOOL CKeyCustomizePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Both cursors must be defined before OnMouseMove loads them by these ids during a drag.
    DefineCursorResource(kCursorDropHere, CursorLook::DragMove);
    DefineCursorResource(kCursorNoDropHere, CursorLook::Forbidden);
    // Create needs an image list object that holds no list, so one from an earlier run is dropped
    // first.
    m_images.DeleteImageList();
    m_images.Create(16, 16, ILC_MASK | ILC_COLOR24, kCustomiseTreeImageCount, 7);
    CBitmap strip;
    // Pure blue in the strip is the mask colour and comes out transparent.
    if (LoadCustomiseTreeBitmap(strip)) m_images.Add(&strip, RGB(0, 0, 255));
    struct Place {
        int id;
        CTreeWnd& tree;
        std::unique_ptr<CTreeHostWnd>& host;
    };
    // Nests holder, host and tree for both trees. A place-holder that is missing, or a host that
    // cannot be created, leaves its tree without a window, which is why KeyItemAt checks the
    // tree's handle.
    for (const Place& place : {Place{kKeyCmdTree, m_cmdTree, m_cmdHost}, Place{kKeyKeyTree, m_keyTree, m_keyHost}}) {
        CDlgCtrl* holder = GetDlgItem(place.id);
        if (!holder || !holder->GetWidget()) continue;
        // The room the template gives the place-holder.
        const QSize size = holder->GetWidget()->size();
        // The rectangle starts at 0,0 because it is used twice as a child's place inside its
        // parent: the host in the holder, then the tree in the host.
        const RECT room{0, 0, size.width(), size.height()};
        place.host = std::make_unique<CTreeHostWnd>(*this);
        if (!place.host->Create("", room, holder)) continue;
        place.host->ShowWindow(SW_SHOW);
        // The tree takes the place-holder's id, so idFrom in its notifications is the value
        // OnNotify compares with.
        place.tree.Create(WS_VISIBLE, room, place.host.get(), static_cast<UINT>(place.id));
        place.tree.SetImageList(&m_images);
    }
    FillCommandTree(m_cmdTree);
    // Building the key tree also picks the key images, so m_keyAssign has to be filled before the
    // sheet runs, as CMainFrame::OnCustomizeSheet does.
    BuildKeyTree();
    Enable(kKeyAssign, false);
    Enable(kKeyRemove, false);
    return TRUE;
}

// A page destroyed in the middle of a drag would not reach EndDrag, so the mouse capture is given
// back here.
BOOL CKeyCustomizePage::DestroyWindow() {
    if (m_dragging) {
        m_dragging = false;
        ReleaseCapture();
    }
    return CPropertyPage::DestroyWindow();
}

// Has the same shape as the command tree: rows end at code 0, and the key items alone carry a row
// pointer. The images are set last, once all items exist.
void CKeyCustomizePage::BuildKeyTree() {
    HTREEITEM root = m_keyTree.InsertItem(kKeyRoot, kImageGroup, kImageGroup);
    for (int g = 0; g < kKeyNameGroupCount && g_keyNameGroups[g].rows; ++g) {
        HTREEITEM group = m_keyTree.InsertItem(g_keyNameGroups[g].name, kImageGroup, kImageGroup, root);
        for (const KeyNameDef* row = g_keyNameGroups[g].rows; row->code != 0; ++row) {
            HTREEITEM item = m_keyTree.InsertItem(row->name, kImageKey, kImageKey, group);
            m_keyTree.SetItemData(item, reinterpret_cast<DWORD_PTR>(row));
        }
    }
    m_keyTree.Expand(root, TVE_EXPAND);
    UpdateKeyImages();
}

// Forms the modifier byte that, with the row's code, names a binding in m_keyAssign. Lookup,
// assigning and removing all use it, so they agree on which binding the boxes mean. For example, a
// row flag of FVIRTKEY (0x01) with FNOINVERT (0x02), Ctrl (0x08) and Shift (0x04) gives 0x0F.
BYTE CKeyCustomizePage::KeyFlags(const KeyNameDef& row) const {
    BYTE flags = static_cast<BYTE>(row.flag | FNOINVERT);
    if (IsDlgButtonChecked(kKeyCtrlCheck)) flags |= FCONTROL;
    if (IsDlgButtonChecked(kKeyShiftCheck)) flags |= FSHIFT;
    if (IsDlgButtonChecked(kKeyAltCheck)) flags |= FALT;
    return flags;
}

void CKeyCustomizePage::Enable(int id, bool enable) {
    if (CDlgCtrl* c = GetDlgItem(id)) c->EnableWindow(enable ? TRUE : FALSE);
}

// Assigning needs both a key and a command; picking a group or a root leaves the matching pointer
// null and so disables the button.
void CKeyCustomizePage::UpdateAssignButton() { Enable(kKeyAssign, m_key && m_command); }

// Looks up all the keys again under the present modifier boxes, since one key can be bound with
// Ctrl and free without it. Call it after a change that can touch more than one key: a box, a
// reset or a loaded file.
void CKeyCustomizePage::UpdateKeyImages() {
    HTREEITEM root = m_keyTree.GetRootItem();
    for (HTREEITEM group = m_keyTree.GetChildItem(root); group; group = m_keyTree.GetNextSiblingItem(group)) {
        for (HTREEITEM item = m_keyTree.GetChildItem(group); item; item = m_keyTree.GetNextSiblingItem(item)) {
            const auto* row = reinterpret_cast<const KeyNameDef*>(m_keyTree.GetItemData(item));
            if (!row) continue;
            const int image = m_keyAssign.GetCommandForKey(KeyFlags(*row), row->code) ? kImageBoundKey : kImageKey;
            m_keyTree.SetItemImage(item, image, image);
        }
    }
}

void CKeyCustomizePage::FillBoundKeys() {
    auto* list = dynamic_cast<CListBox*>(GetDlgItem(kKeyBoundList));
    if (!list) return;
    // Emptied before the check below, so that with no command selected the list does not keep the
    // previous command's keys.
    list->ResetContent();
    if (!m_command) return;
    std::vector<std::string> keys;
    m_keyAssign.GetKeysForCommand(static_cast<WORD>(m_command->id), keys);
    for (const std::string& key : keys) list->AddString(key.c_str());
}

// Groups and the root have item data 0, so m_command becomes null for them just as for no item,
// and the prompt and the list are cleared.
void CKeyCustomizePage::OnCommandSelected(HTREEITEM item) {
    m_command = item ? reinterpret_cast<const CommandDef*>(m_cmdTree.GetItemData(item)) : nullptr;
    if (m_command) {
        std::string prompt;
        AfxLoadString(m_command->id, prompt);
        // A command's string holds the prompt, then a newline and the tool tip; "Opens a
        // file\nOpen" is shown as "Opens a file".
        if (const std::size_t lf = prompt.find('\n'); lf != std::string::npos) prompt.resize(lf);
        SetDlgItemText(kKeyCmdPrompt, prompt.c_str());
    } else {
        SetDlgItemText(kKeyCmdPrompt, "");
    }
    FillBoundKeys();
    UpdateAssignButton();
}

// Showing the binding also moves the command tree's selection, so picking a free key clears the
// command. To bind one by the button, the user picks the key first and the command after it.
void CKeyCustomizePage::OnKeySelected(HTREEITEM item) {
    m_key = item ? reinterpret_cast<const KeyNameDef*>(m_keyTree.GetItemData(item)) : nullptr;
    m_keyItem = m_key ? item : nullptr;
    UpdateAssignButton();
    ShowKeyBinding();
}

// Finds the command bound to the selected key under the ticked modifiers and selects it in the
// command tree; with no key or no binding the selection there is cleared. m_command therefore
// changes here, through OnCommandSelected, and a caller that needs another command must select it
// again afterwards, as EndDrag does.
void CKeyCustomizePage::ShowKeyBinding() {
    const WORD cmd = m_key ? m_keyAssign.GetCommandForKey(KeyFlags(*m_key), m_key->code) : 0;
    HTREEITEM found = nullptr;
    if (cmd) {
        HTREEITEM root = m_cmdTree.GetRootItem();
        // The outer loop ends as soon as a group has given a match, so a command listed in two
        // groups is selected in the first.
        for (HTREEITEM group = m_cmdTree.GetChildItem(root); group && !found;
             group = m_cmdTree.GetNextSiblingItem(group)) {
            for (HTREEITEM item = m_cmdTree.GetChildItem(group); item; item = m_cmdTree.GetNextSiblingItem(item)) {
                const auto* row = reinterpret_cast<const CommandDef*>(m_cmdTree.GetItemData(item));
                if (row && row->id == cmd) {
                    found = item;
                    break;
                }
            }
        }
    }
    // The selection change notification brings the command's prompt and keys.
    if (m_cmdTree.GetSelectedItem() != found) m_cmdTree.SelectItem(found);
    else OnCommandSelected(found);
    // Comes after the selection, as removing makes sense just for a binding that was found.
    Enable(kKeyRemove, found != nullptr);
}

// Binds the selected key, with the ticked modifiers, to the selected command; EndDrag ends here
// too. The image of this one item is set directly, with no walk through the whole tree.
void CKeyCustomizePage::OnAssign() {
    if (!m_key || !m_command) return;
    m_keyAssign.SetKey(KeyFlags(*m_key), m_key->code, static_cast<WORD>(m_command->id));
    if (m_keyItem) m_keyTree.SetItemImage(m_keyItem, kImageBoundKey, kImageBoundKey);
    FillBoundKeys();
    Enable(kKeyRemove, true);
}

void CKeyCustomizePage::OnRemove() {
    if (!m_key) return;
    m_keyAssign.RemoveKey(KeyFlags(*m_key), m_key->code);
    if (m_keyItem) m_keyTree.SetItemImage(m_keyItem, kImageKey, kImageKey);
    // The selected command may be the one that just lost the key, so its list is read again.
    FillBoundKeys();
    Enable(kKeyRemove, false);
}

void CKeyCustomizePage::OnReset() {
    if (AfxMessageBox(kResetKeysQuestion, kMessageYesNoCancel) != IDYES) return;
    int count = 0;
    // The default table ends with an entry whose three fields are all 0, and that entry is not
    // counted: three bindings and the end entry give 3.
    while (g_defaultAccelTable[count].fVirt != 0 || g_defaultAccelTable[count].key != 0 ||
           g_defaultAccelTable[count].cmd != 0)
        ++count;
    m_keyAssign.Assign(g_defaultAccelTable, count);
    UpdateKeyImages();
    FillBoundKeys();
}

void CKeyCustomizePage::OnList() {
    CKeyListDlg dlg(this);
    // The list dialog gets the page's own working table, not the application's.
    dlg.m_pKeyAssign = &m_keyAssign;
    dlg.DoModal();
}

void CKeyCustomizePage::OnSaveFile() { m_keyAssign.SaveToFileDlg(); }

void CKeyCustomizePage::OnLoadFile() {
    // A file that cannot be read leaves the table as it was; the images follow either way.
    m_keyAssign.LoadFromFileDlg();
    UpdateKeyImages();
    // The loaded table may bind the selected key to another command, so the command tree and the
    // Remove button are brought up to date as well.
    ShowKeyBinding();
}

BOOL CKeyCustomizePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kKeyCtrlCheck:
        case kKeyShiftCheck:
        case kKeyAltCheck:
            // A modifier box changes which binding each key stands for, so both the images and the
            // selected key's command are looked up anew.
            UpdateKeyImages();
            ShowKeyBinding();
            return TRUE;
        case kKeyAssign: OnAssign(); return TRUE;
        case kKeyRemove: OnRemove(); return TRUE;
        case kKeyReset: OnReset(); return TRUE;
        case kKeyListButton: OnList(); return TRUE;
        case kKeySaveFile: OnSaveFile(); return TRUE;
        case kKeyLoadFile: OnLoadFile(); return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// Serves the two trees, whose notifications come through CTreeHostWnd; those of other controls go
// to the base class.
BOOL CKeyCustomizePage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || (hdr->idFrom != kKeyCmdTree && hdr->idFrom != kKeyKeyTree))
        return CPropertyPage::OnNotify(wParam, lParam, result);
    CTreeWnd& tree = hdr->idFrom == kKeyCmdTree ? m_cmdTree : m_keyTree;
    *result = 0;
    switch (hdr->code) {
    case TVN_SELCHANGED: {
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        if (&tree == &m_cmdTree) OnCommandSelected(nm->itemNew);
        else OnKeySelected(nm->itemNew);
        return TRUE;
    }
    case TVN_ITEMEXPANDED: {
        // Groups (and the roots) show an open folder while unfolded.
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        // Item data 0 means a group or a root. Keys and commands carry a row pointer and keep
        // their own image.
        if (nm->itemNew && !tree.GetItemData(nm->itemNew)) {
            const int image = tree.IsExpanded(nm->itemNew) ? kImageGroupOpen : kImageGroup;
            tree.SetItemImage(nm->itemNew, image, image);
        }
        return TRUE;
    }
    case NM_SETFOCUS:
        // While the focus was elsewhere the user may have picked another command; coming back to
        // the key tree selects the key's own binding again.
        if (&tree == &m_keyTree) ShowKeyBinding();
        return TRUE;
    case TVN_BEGINDRAG:
        // Commands can be dragged onto keys but not the other way, so a drag begun in the key tree
        // is ignored.
        if (&tree == &m_cmdTree) BeginDrag(reinterpret_cast<const NMTVDRAG*>(lParam)->item);
        return TRUE;
    default: return FALSE;
    }
}

// Starts a drag for a command item; groups and the root have no item data and are refused. With
// the capture set, mouse moves and the button release reach the page even over the trees, so
// OnMouseMove and OnLButtonUp can follow the drag until EndDrag.
void CKeyCustomizePage::BeginDrag(HTREEITEM item) {
    if (!item || !m_cmdTree.GetItemData(item)) return;
    m_cmdTree.SelectItem(item);
    m_dragItem = item;
    m_dropItem = nullptr;
    m_dragging = true;
    SetCapture();
}

// Converts from the page's client coordinates to the screen's and then to the key tree's before
// the hit test. Null means no item there, a point outside the tree, or a tree without a window.
HTREEITEM CKeyCustomizePage::KeyItemAt(POINT pagePoint) const {
    if (!m_keyTree.GetSafeHwnd()) return nullptr;
    POINT pt = pagePoint;
    ClientToScreen(&pt);
    m_keyTree.ScreenToClient(&pt);
    RECT client;
    m_keyTree.GetClientRect(&client);
    // The right and bottom edges lie outside the rectangle: in a client area 200 wide, x from 0 to
    // 199 is inside.
    if (pt.x < client.left || pt.y < client.top || pt.x >= client.right || pt.y >= client.bottom) return nullptr;
    UINT flags = 0;
    return m_keyTree.HitTest(pt, &flags);
}

void CKeyCustomizePage::OnMouseMove(UINT nFlags, POINT point) {
    if (!m_dragging) return CPropertyPage::OnMouseMove(nFlags, point);
    m_dropItem = KeyItemAt(point);
    // The highlight also follows groups and the root, and null removes it; the cursor below tells
    // whether a drop would count.
    m_keyTree.SelectDropTarget(m_dropItem);
    const bool isKey = m_dropItem && m_keyTree.GetItemData(m_dropItem);
    SetCursor(LoadCursorResource(isKey ? kCursorDropHere : kCursorNoDropHere));
}

void CKeyCustomizePage::OnLButtonUp(UINT nFlags, POINT point) {
    if (!m_dragging) return CPropertyPage::OnLButtonUp(nFlags, point);
    EndDrag(point);
}

// The target is worked out from the point of release, not taken from the last mouse move. The
// order then matters: the key is selected first, the dragged command second, and OnAssign last,
// because it reads m_key and m_command as those selections left them.
void CKeyCustomizePage::EndDrag(POINT pagePoint) {
    m_dragging = false;
    m_dropItem = KeyItemAt(pagePoint);
    // Only a key takes the drop; a group, the root or a place outside the tree changes nothing.
    if (m_dropItem && m_keyTree.GetItemData(m_dropItem)) {
        // Selecting the item that is already selected sends no notification, so in that case the
        // handler is called directly to set m_key.
        if (m_keyTree.GetSelectedItem() != m_dropItem) m_keyTree.SelectItem(m_dropItem);
        else OnKeySelected(m_dropItem);
        // Selecting the key showed its binding, which may have moved the command tree's selection.
        if (m_cmdTree.GetSelectedItem() != m_dragItem) m_cmdTree.SelectItem(m_dragItem);
        // The modifier boxes count for a drop too: with Ctrl ticked, the command is bound to Ctrl
        // and the key.
        OnAssign();
    }
    // From here on the clearing up is the same whether or not the drop was taken: cursor, capture,
    // highlight and the drag's items.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    ReleaseCapture();
    m_keyTree.SelectDropTarget(nullptr);
    m_dropItem = nullptr;
    m_dragItem = nullptr;
}
