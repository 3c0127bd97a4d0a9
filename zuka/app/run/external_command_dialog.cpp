// The external-command dialog (external_command_dialog.h): the command line with its history, the
// browse button, and the caption and label each of its users gives it.
#include "zuka/app/run/external_command_dialog.h"

#include <unistd.h>

#include <cstring>

#include <QAbstractItemView>
#include <QComboBox>
#include <QString>
#include <QWidget>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/dialogs/ddx.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/settings/history_list.h"
#include "zkutil/zkutil.h"

namespace {

using app_internal::CurrentFolder;

// "ファイル指定"
constexpr const char* kPickFileTitle = "\x83\x74\x83\x40\x83\x43\x83\x8b\x8e\x77\x92\xe8";

}  // namespace

// Needs the window to exist already, as it does in OnInitDialog; without a window or a text the
// title stays as it is. The Shift-JIS bytes become UTF-16 first, since Qt takes no Shift-JIS.
void SetDialogCaption(CDialog& dialog, const char* sjis) {
    QWidget* window = dialog.GetWidget();
    if (!window || !sjis) return;
    std::u16string units;
    zk::sjisToUtf16(sjis, std::strlen(sjis), units);
    window->setWindowTitle(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())));
}

std::string ShellQuoted(const std::string& text) {
    // A single quote is no trail byte of Shift-JIS, so a byte scan finds only real ones.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool PickFile(std::string& path, const char* extension, const char* initialFolder, HWND owner) {
    FileNamePrompt prompt;
    prompt.open = true;
    prompt.title = kPickFileTitle;
    const std::string ext = extension ? extension : "";
    prompt.defaultExt = ext;
    // fileName goes in as the pattern, "*.zks" for the extension "zks", and comes back as the
    // chosen path. A null extension leaves "*.".
    prompt.fileName = "*." + ext;
    prompt.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    prompt.initialFolder = initialFolder && *initialFolder ? std::string(initialFolder) : CurrentFolder();
    if (!PromptForFileName(owner, prompt) || prompt.fileName.empty()) return false;
    path = prompt.fileName;
    return true;
}

CExternalCommandDlg::CExternalCommandDlg(CWnd* parent) : CDialog(g_externalCommandDialogTemplate, parent) {}

void CExternalCommandDlg::DoDataExchange(CDataExchange* dx) { DDX_CBString(dx, kExtCmdCombo, m_command); }

BOOL CExternalCommandDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kExtCmdCombo))) {
        if (auto* box = qobject_cast<QComboBox*>(combo->GetInputWidget()); box && box->view())
            box->view()->setMinimumWidth(400);
        if (m_history)
            for (int i = 0; i < m_history->GetCount(); ++i) combo->AddString(m_history->GetAt(i).c_str());
        // Set after the history is filled in, so the line shows the caller's command and not a
        // history entry.
        combo->SetWindowText(m_command.c_str());
    }
    if (m_caption) SetDialogCaption(*this, m_caption);
    if (m_label) SetDlgItemText(kExtCmdLabel, m_label);
    if (CDlgCtrl* browse = GetDlgItem(kExtCmdBrowse)) browse->EnableWindow(m_browseExtension ? TRUE : FALSE);
    return TRUE;
}

// Takes only the click on the browse button; every other command goes on to CDialog.
BOOL CExternalCommandDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kExtCmdBrowse && HIWORD(wParam) == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CExternalCommandDlg::OnBrowse() {
    if (!m_browseExtension) return;
    std::string path;
    if (!PickFile(path, m_browseExtension, m_browseFolder, m_hWnd)) return;
    // Shell quoting is applied to every path, as characters other than blanks can be special there
    // too. Otherwise only a path with a space is quoted: /tmp/a b.zks becomes "/tmp/a b.zks",
    // which ParseScriptArgs reads as one word.
    if (m_quoteForShell)
        path = ShellQuoted(path);
    else if (path.find(' ') != std::string::npos)
        path = "\"" + path + "\"";
    // The path replaces the whole line, typed arguments included. m_command is not touched here;
    // it follows through DoDataExchange.
    if (CDlgCtrl* combo = GetDlgItem(kExtCmdCombo)) combo->SetWindowText(path.c_str());
}
