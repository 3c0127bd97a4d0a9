// The script registration dialog and its two commands: 33093 for the application's ten scripts, 33166
// for the ten scripts of the active view's file type. On OK the texts are stored, saved, and the other
// running instances told to reload them; Cancel changes nothing.
#include "zuka/app/run/script_register_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/window/uitypes.h"
#include "zuka/app/app.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

namespace {

// "タイプ別 スクリプト登録"
constexpr const char* kPerTypeCaption =
    "\x83^\x83\x43\x83v\x95\xca \x83X\x83N\x83\x8a\x83v\x83g\x93\x6f\x98\x5e";

bool IsScriptEdit(int id) { return std::find(std::begin(kScriptBodyEdits), std::end(kScriptBodyEdits), id) != std::end(kScriptBodyEdits); }

}  // namespace

CScriptRegisterDlg::CScriptRegisterDlg(CWnd* parent) : CDialog(g_scriptRegisterDialogTemplate, parent) {}

INT_PTR CScriptRegisterDlg::DoModal() {
    // The file type's scripts: the template under the caption that says so.
    m_captioned = g_scriptRegisterDialogTemplate;
    if (m_bPerType) m_captioned.caption = kPerTypeCaption;
    m_template = &m_captioned;
    return CDialog::DoModal();
}

BOOL CScriptRegisterDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

void CScriptRegisterDlg::DoDataExchange(CDataExchange* dx) {
    for (int i = 0; i < kRegisteredScriptCount; ++i) {
        DDX_Text(dx, kScriptTitleEdits[i], m_titles[i]);
        DDX_Text(dx, kScriptBodyEdits[i], m_scripts[i]);
    }
}

BOOL CScriptRegisterDlg::PreTranslateMessage(MSG* pMsg) {
    // Shift+Enter and Shift+Esc in a script edit become a line feed and an escape in its text.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) &&
        GetKeyState(VK_SHIFT) < 0) {
        const int id = GetFocusedControlId();
        if (IsScriptEdit(id)) {
            if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id)))
                edit->ReplaceSel(pMsg->wParam == VK_RETURN ? "\n" : "\x1b");
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CZukaApp::BroadcastSettingsChanged(bool types) {
    const HWND own = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    std::vector<DWORD> windows;
    g_docManager.DocMgrListWindows(windows);
    for (DWORD window : windows) {
        HWND other = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
        if (other != own) PostMessage(other, types ? UM_RELOADTYPESETTINGS : UM_RELOADAPPSETTINGS, 0, 0);
    }
}

void CZukaApp::OnRegisterScripts() {
    CScriptRegisterDlg dialog(m_pMainWnd);
    dialog.m_titles = m_pOptions->regscrTitle;
    dialog.m_scripts = m_pOptions->regscrBody;
    if (dialog.DoModal() != IDOK) return;
    m_pOptions->regscrTitle = dialog.m_titles;
    m_pOptions->regscrBody = dialog.m_scripts;
    m_settings.SaveSettings();
    BroadcastSettingsChanged(false);
}

void CZukaView::OnRegisterTypeScripts() {
    if (!m_pTypeProp) return;
    CScriptRegisterDlg dialog(this);
    dialog.m_bPerType = 1;
    dialog.m_titles = m_pTypeProp->regscrTitle;
    dialog.m_scripts = m_pTypeProp->regscrBody;
    if (dialog.DoModal() != IDOK) return;
    // The record is shared by every document of the type: they see the change at once.
    m_pTypeProp->regscrTitle = dialog.m_titles;
    m_pTypeProp->regscrBody = dialog.m_scripts;
    m_pTypeProp->SaveToRegistry();
    theApp.BroadcastSettingsChanged(true);
}
