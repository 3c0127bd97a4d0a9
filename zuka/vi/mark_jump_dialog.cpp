// The mark dialog (mark_jump_dialog.h): the marks that are set offered, and the letter chosen.
#include "zuka/vi/mark_jump_dialog.h"

#include <cctype>

#include "platform/base/hooks.h"
#include "zuka/text/line_list.h"
#include "zuka/vi/vi_internal.h"

namespace {

using vi::IsAsciiLetter;

constexpr const char* kMarkLetterRequired =
    "\x83\x7d\x81\x5b\x83\x4e\x82\xc9 A-Z \x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";  // マークに A-Z を指定しください。

}  // namespace

// The template given here is provisional; DoModal picks the real one from m_jumpMode, which the
// caller sets only after construction.
CMarkJumpDlg::CMarkJumpDlg(CWnd* parent) : CDialog(g_markJumpDialogTemplate, parent) {}

INT_PTR CMarkJumpDlg::DoModal() {
    // The title is the template's: the jump command has its own.
    m_template = m_jumpMode ? &g_markJumpJumpTemplate : &g_markJumpDialogTemplate;
    return CDialog::DoModal();
}

BOOL CMarkJumpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(kMarkJumpCombo));
    if (!combo) return TRUE;
    if (m_lineList) {
        // Marks are numbered from 1, so index 1 is "A" and 26 is "Z". A negative line means the
        // mark is not set, and its letter is not offered.
        for (int i = 1; i <= 26; ++i) {
            if (m_lineList->GetMark(i).line < 0) continue;
            const char letter[2] = {static_cast<char>('A' + i - 1), '\0'};
            combo->AddString(letter);
        }
    }
    const char shown[2] = {static_cast<char>(m_mark), '\0'};
    // A zero m_mark leaves the box empty.
    combo->SetWindowText(m_mark ? shown : "");
    GotoDlgCtrl(combo);
    // FALSE tells the dialog code that the focus has been placed already; TRUE would let it move
    // the focus to its default control.
    return FALSE;
}

// Only the first character counts, so "bx" chooses "b", and its case is kept. On a wrong entry the
// base OnOK is not reached: the dialog stays open and m_mark keeps its value.
void CMarkJumpDlg::OnOK() {
    std::string text;
    GetDlgItemText(kMarkJumpCombo, text);
    if (text.empty() || !IsAsciiLetter(static_cast<unsigned char>(text[0]))) {
        AfxMessageBox(kMarkLetterRequired, MB_OK);
        return;
    }
    m_mark = static_cast<BYTE>(text[0]);
    CDialog::OnOK();
}
