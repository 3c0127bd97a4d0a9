// The menu-item dialog.
#include "zuka/app/customise/menu_item_dialog.h"

#include "platform/base/hooks.h"
#include "platform/ui/dialogs/ddx.h"

namespace {
constexpr const char kBadAccessKey[] =
    "\x83\x41\x83\x4e\x83\x5a\x83\x58\x83\x4c\x81\x5b\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";  // アクセスキーが不正です。
}  // namespace

// The gap 127..165 leaves out DEL and many Shift-JIS lead bytes: 0x83 is 131, so half of a
// double-byte character is not taken for a key.
bool IsMenuAccessKey(unsigned char key) { return (key >= 32 && key <= 126) || (key >= 166 && key <= 221); }

CMenuItemDlg::CMenuItemDlg(CWnd* parent) : CDialog(g_menuItemDlgTemplate, parent) {}

BOOL CMenuItemDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

void CMenuItemDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kMidText, m_strText);
    DDX_Text(dx, kMidAccessKey, m_strAccessKey);
    DDX_Text(dx, kMidCommand, m_strCommand);
}

BOOL CMenuItemDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kMidAccessKey && HIWORD(wParam) == EN_CHANGE) {
        OnAccessKeyChange();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Runs on each EN_CHANGE of the key field. An empty field passes, so clearing it after the message
// cannot bring a second message, even when the clearing raises EN_CHANGE again. Two characters
// such as "OX" fail on size before either byte is looked at.
void CMenuItemDlg::OnAccessKeyChange() {
    std::string key;
    GetDlgItemText(kMidAccessKey, key);
    if (key.empty() || (key.size() == 1 && IsMenuAccessKey(static_cast<unsigned char>(key[0])))) return;
    AfxMessageBox(kBadAccessKey, MB_OK | MB_ICONEXCLAMATION);
    SetDlgItemText(kMidAccessKey, "");
}
