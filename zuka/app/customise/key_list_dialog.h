// The key list (template 146, "ｷｰｱｻｲﾝ"): every binding of a key table, sorted by flags and key, in four
// columns: the key, the command's group, the command and the first line of its prompt.
#pragma once

#include "platform/ui/dialogs/dialog.h"
#include "zuka/settings/key_assign.h"

inline constexpr UINT kKeyListTemplate = 146;
extern const DlgTemplate g_keyListTemplate;
inline constexpr int kKeyListReport = 1094;
// Control 2 is the list's "削除" button; it does nothing, so neither it nor Escape nor the close box
// ends the dialog: only "閉じる" (1) does.
inline constexpr int kKeyListDelete = 2;

class CKeyListDlg : public CDialog {
public:
    explicit CKeyListDlg(CWnd* parent = nullptr);
    // The table shown; set before DoModal. Sorted in place when the dialog starts.
    CKeyAssignTable* m_pKeyAssign = nullptr;

    BOOL OnInitDialog() override;
    void OnCancel() override {}
};
