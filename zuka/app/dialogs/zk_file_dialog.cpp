// The program's save dialog (zk_file_dialog.h): the extra controls of the character code, the line end
// and the line-end rewrite, filled from the caller's bytes and read back when the dialog closes.
#include "zuka/app/dialogs/zk_file_dialog.h"

#include <vector>

CZkFileDialog::CZkFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                             const char* filter, CWnd* parent)
    : CFileDialog(openFileDialog, defExt, fileName, flags, filter, parent) {}

void CZkFileDialog::UseCodeTemplate() {
    std::vector<FileDlgControl> controls;
    controls.reserve(g_zkFileDialogTemplate.size());
    for (const ZkFileDlgRow& row : g_zkFileDialogTemplate) controls.push_back({row.id, row.kind, row.label, {}});
    SetExtraControls(std::move(controls));
}

BOOL CZkFileDialog::OnInitDialog() {
    CFileDialog::OnInitDialog();
    const int code = m_codeIndex < 5 ? m_codeIndex : 0;
    CheckRadioButton(g_zkCodeButtons[0], g_zkCodeButtons[4], g_zkCodeButtons[code]);
    // An index past the four line ends (255: none read yet) shows CR LF.
    const int lineEnd = m_lineEndIndex < 4 ? m_lineEndIndex : 0;
    for (int i = 0; i < 4; ++i) CheckDlgButton(g_zkLineEndButtons[i], i == lineEnd ? 1 : 0);
    CheckDlgButton(kZkChangeLineEnd, m_bChangeLineEnd == 1 ? 1 : 0);
    EnableLineEnds(m_bChangeLineEnd == 1);
    return TRUE;
}

BOOL CZkFileDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) != kZkChangeLineEnd || HIWORD(wParam) != BN_CLICKED_CODE)
        return CFileDialog::OnCommand(wParam, lParam);
    m_bChangeLineEnd = IsDlgButtonChecked(kZkChangeLineEnd) ? 1 : 0;
    // Unticking disables the buttons but keeps the one chosen.
    EnableLineEnds(m_bChangeLineEnd);
    return TRUE;
}

void CZkFileDialog::OnDestroy() {
    m_codeIndex = 0;
    m_lineEndIndex = 0;
    for (int i = 0; i < 5; ++i)
        if (IsDlgButtonChecked(g_zkCodeButtons[i])) m_codeIndex = static_cast<BYTE>(i);
    for (int i = 0; i < 4; ++i)
        if (IsDlgButtonChecked(g_zkLineEndButtons[i])) m_lineEndIndex = static_cast<BYTE>(i);
    m_bChangeLineEnd = IsDlgButtonChecked(kZkChangeLineEnd) ? 1 : 0;
    CFileDialog::OnDestroy();
}

void CZkFileDialog::EnableLineEnds(BOOL enable) {
    for (int id : g_zkLineEndButtons) EnableDlgItem(id, enable);
}
