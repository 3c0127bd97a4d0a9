// The dialog of the ruled-line string (template 180 "文字列罫線"): the string that string mode draws
// with, and the two buttons that turn it by one cell.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

// The controls of template 180.
inline constexpr UINT kRuleStringDialogTemplate = 180;
inline constexpr int kRuleStringEdit = 1161;
inline constexpr int kRuleStringShiftLeft = 1159;
inline constexpr int kRuleStringShiftRight = 1160;

extern const DlgTemplate g_ruleStringDialogTemplate;

class CRuleStringDlg : public CDialog {
public:
    explicit CRuleStringDlg(CWnd* parent = nullptr);

    // The string handed back on OK is whole two-byte cells.
    void DoDataExchange(CDataExchange* dx) override;
    // The edit's string turned by one cell: its first cell to the end (left) or its last to the front.
    void Shift(bool left);

    std::string m_string;  // 1161

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
