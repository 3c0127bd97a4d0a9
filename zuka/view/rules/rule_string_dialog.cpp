// The dialog of the ruled-line string (rule_string_dialog.h): the string exchanged with its control and
// turned by one cell by its two buttons.
#include "zuka/view/rules/rule_string_dialog.h"

#include <algorithm>

#include "platform/ui/dialogs/ddx.h"
#include "zuka/settings/rule_string.h"

CRuleStringDlg::CRuleStringDlg(CWnd* parent) : CDialog(g_ruleStringDialogTemplate, parent) {}

void CRuleStringDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kRuleStringEdit, m_string);
    if (dx->m_bSaveAndValidate) NormalizeRuleString(m_string);
}

void CRuleStringDlg::Shift(bool left) {
    std::string s;
    GetDlgItemText(kRuleStringEdit, s);
    if (s.size() <= 2) return;
    NormalizeRuleString(s);
    if (left) std::rotate(s.begin(), s.begin() + 2, s.end());
    else std::rotate(s.begin(), s.end() - 2, s.end());
    SetDlgItemText(kRuleStringEdit, s.c_str());
}

BOOL CRuleStringDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == kRuleStringShiftLeft || id == kRuleStringShiftRight) && HIWORD(wParam) == BN_CLICKED) {
        Shift(id == kRuleStringShiftLeft);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}
