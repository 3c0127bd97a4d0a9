// The jump dialog (jump_dialog.h): its line number and its choice of layout rows or logical lines.
#include "zuka/view/cursor/jump_dialog.h"

#include "platform/ui/dialogs/ddx.h"
#include "zuka/view/view.h"

CJumpDlg::CJumpDlg(CZukaView* view, CWnd* parent) : CDialog(g_jumpDialogTemplate, parent), m_pView(view) {}

BOOL CJumpDlg::OnInitDialog() {
    // Without logical line numbers the two counts are the same lines: nothing to choose.
    const bool choice = m_pView && m_pView->IsLogicalNumbering();
    if (!choice) m_kind = 1;
    CDialog::OnInitDialog();
    if (!choice)
        for (int id : {kJumpLayoutRadio, kJumpLogicalRadio})
            if (CDlgCtrl* radio = GetDlgItem(id)) radio->EnableWindow(FALSE);
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(kJumpLineEdit))) {
        GotoDlgCtrl(edit);
        edit->SetSel(0, -1);
    }
    return FALSE;
}

void CJumpDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kJumpLineEdit, m_lineNumber);
    DDX_Radio(dx, kJumpLayoutRadio, m_kind);
}
