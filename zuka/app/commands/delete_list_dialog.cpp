// The delete-list dialog (delete_list_dialog.h): the list's entries in its tree, and the removal of the
// selected one.
#include "zuka/app/commands/delete_list_dialog.h"

// Item data 1 marks an item that stands for an empty entry (its shown text is not the entry's).
const char* const CDeleteListDlg::kEmptyItemText = "(\x8b\xf3)" /* (空) */;

CDeleteListDlg::CDeleteListDlg(CWnd* parent) : CDialog(g_deleteListDialogTemplate, parent) {}

CTreeCtrl* CDeleteListDlg::Tree() const { return static_cast<CTreeCtrl*>(GetDlgItem(kDeleteListTree)); }

void CDeleteListDlg::EnableDelete(BOOL enable) {
    if (CDlgCtrl* button = GetDlgItem(kDeleteListDeleteButton)) button->EnableWindow(enable);
}

BOOL CDeleteListDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CTreeCtrl* tree = Tree()) {
        for (const std::string& entry : m_list) {
            HTREEITEM item = tree->InsertItem(entry.empty() ? kEmptyItemText : entry.c_str(), TVI_ROOT, TVI_LAST);
            // An entry whose real text equals the placeholder keeps its item data unmarked, so
            // OnDelete can tell it from an empty one.
            if (item && entry.empty()) tree->SetItemData(item, 1);
        }
    }
    // Nothing can be deleted until OnNotify sees a selection.
    EnableDelete(FALSE);
    return TRUE;
}

BOOL CDeleteListDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Handled here so the dialog stays open for further deletions; every other command, OK and
    // Cancel among them, goes on to the base class.
    if (LOWORD(wParam) == kDeleteListDeleteButton && HIWORD(wParam) == BN_CLICKED) {
        OnDelete();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CDeleteListDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (static_cast<int>(wParam) == kDeleteListTree && header && header->code == TVN_SELCHANGED) {
        const CTreeCtrl* tree = Tree();
        // The tree is asked for its selection, since the change may also have left no item
        // selected.
        EnableDelete(tree && tree->GetSelectedItem() ? TRUE : FALSE);
        if (result) *result = 0;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

// Takes the entry out of m_list at once, not at OK, and removes the tree item only when a matching
// entry was found.
void CDeleteListDlg::OnDelete() {
    CTreeCtrl* tree = Tree();
    HTREEITEM item = tree ? tree->GetSelectedItem() : nullptr;
    if (!item) return;
    // A marked item is looked up as the empty string: shown "(空)", sought as "".
    const std::string text = tree->GetItemData(item) == 1 ? std::string() : tree->GetItemText(item);
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if (*it != text) continue;
        m_list.erase(it);
        tree->DeleteItem(item);
        EnableDelete(FALSE);
        // The erase has invalidated the iterator, so the walk must end here.
        return;
    }
}
