// The delete-list dialog (template 176 "削除ダイアログ"): the entries of a list (favourites, recent
// folders) in a tree, removed one at a time. The caller fills `m_list` before DoModal and, after OK,
// rebuilds its own list from what is left; after Cancel it ignores the dialog's list.
#pragma once

#include <list>
#include <string>

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kDeleteListDialogTemplate = 176;
inline constexpr int kDeleteListTree = 1290;
inline constexpr int kDeleteListDeleteButton = 3;

extern const DlgTemplate g_deleteListDialogTemplate;

class CDeleteListDlg : public CDialog {
public:
    explicit CDeleteListDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // The entries, in order; equal entries may stand more than once.
    std::list<std::string> m_list;

    // How an empty entry shows in the tree.
    static const char* const kEmptyItemText;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OnDelete();
    CTreeCtrl* Tree() const;
    void EnableDelete(BOOL enable);
};
