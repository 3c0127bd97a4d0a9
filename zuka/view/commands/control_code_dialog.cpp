// The control-code dialog and command 33048 that inserts the chosen code.
#include "zuka/view/commands/control_code_dialog.h"

#include <cstdio>
#include <string>

#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

// Lets the user pick a control character from a list and puts it into the text or the command
// line. The dialog fills the list in code order and records the chosen index at each selection
// change, so OnInsertControlCode can read it once DoModal has returned and turn it into the byte
// by adding 1.
constexpr const char* kEntryFormat = "0x%02x\x81\x40" "Ctrl+%c";  // 0x%02x　Ctrl+%c

}  // namespace

CControlCodeDlg::CControlCodeDlg(CWnd* parent) : CDialog(g_controlCodeDialogTemplate, parent) {}

BOOL CControlCodeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* list = static_cast<CListBox*>(GetDlgItem(kControlCodeList))) {
        for (int k = 1; k <= 31; ++k) {
            char entry[32];
            // Adding 64 gives the key's character: 1 is shown with A, 27 with [ and 31 with _.
            std::snprintf(entry, sizeof entry, kEntryFormat, k, k + 64);
            list->AddString(entry);
        }
    }
    return TRUE;
}

BOOL CControlCodeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kControlCodeList && HIWORD(wParam) == LBN_SELCHANGE) {
        auto* list = static_cast<CListBox*>(GetDlgItem(kControlCodeList));
        const int index = list ? list->GetCurSel() : LB_ERR;
        if (index != LB_ERR) {
            std::string text;
            list->GetText(index, text);
            SetDlgItemText(kControlCodeEdit, text.c_str());
            m_selectedIndex = index;
        }
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CZukaView::OnInsertControlCode() {
    if (!CanEdit()) return;
    CControlCodeDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    // OK with no entry chosen inserts nothing (a NUL would otherwise enter the text).
    if (dlg.m_selectedIndex < 0 || dlg.m_selectedIndex > 30) return;
    // Index 0 to 30 becomes code 1 to 31; index 8, for example, inserts a tab (0x09).
    const char code = static_cast<char>(dlg.m_selectedIndex + 1);
    if (ZukaApp().state & kAppStateCmdLine) {
        ViewServices().CmdLineInsertText(std::string(1, code));
        return;
    }
    InsertAtCursor(&code, 1, 1, 0);
}
