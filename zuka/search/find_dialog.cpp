// The find dialog: the pattern with its history, the start, direction and wrap choices, the option
// boxes and the detail dialog of the fuzzy search.
#include "zuka/search/find_dialog.h"

#include "platform/ui/dialogs/ddx.h"
#include "zuka/shell/app_core.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/search.h"

// Presents the search choices and collects them into members that the caller reads after the
// dialog ends. OnInitDialog fills the controls from those members, the saved options and the
// history; DoDataExchange then carries values both ways whenever UpdateData runs. OnCommand reacts
// to clicks, reading the controls before it changes a member. The caller sets start, direction and
// wrap beforehand, but the case mode is taken afresh from the options at opening.
CFindDlg::CFindDlg(CWnd* parent) : CDialog(g_findDialogTemplate, parent) {}

BOOL CFindDlg::OnInitDialog() {
    const DWORD options = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->findOptions : 0;
    m_caseMode = CaseModeOf(options);
    auto* caseCombo = static_cast<CComboBox*>(GetDlgItem(kCaseCombo));
    SelectCaseMode(caseCombo, m_caseMode);
    // Another instance may have added to the shared history since.
    if (options & kFindOptionShareHistory) {
        // Emptying the list before loading drops entries held in memory alone, so what the combo
        // offers comes from the stored history.
        ZukaAppCore().m_settings.findHistory.RemoveAll();
        ZukaAppCore().m_settings.LoadFindHistory();
    }
    // The caller's pattern is copied before the base initialisation, because the pattern member
    // takes part in the data exchange.
    const std::string given = m_pattern;
    CDialog::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(kFindPattern));
    const CHistoryList& history = ZukaAppCore().m_settings.findHistory;
    if (combo) {
        for (int i = 0; i < history.GetCount(); ++i) combo->AddString(history.GetAt(i).c_str());
        if ((options & kFindOptionPatternFont) && CreatePatternFont(m_patternFont)) combo->SetFont(&m_patternFont);
    }
    if (!given.empty())
        SetDlgItemText(kFindPattern, given.c_str());
    else
        SetDlgItemText(kFindPattern, history.GetCount() > 0 ? history.GetAt(0).c_str() : "");
    // Reading the box back makes the member agree with what is shown, also when the text came from
    // the newest history entry.
    GetDlgItemText(kFindPattern, m_pattern);
    UpdateEnabling();
    if (combo) GotoDlgCtrl(combo);
    // FALSE tells the dialog manager to keep the focus that was just set on the pattern.
    return FALSE;
}

void CFindDlg::DoDataExchange(CDataExchange* dx) {
    DDX_CBString(dx, kFindPattern, m_pattern);
    DDX_CBIndex(dx, kCaseCombo, m_caseMode);
    DDX_Radio(dx, kFindFromTop, m_startPos);
    DDX_Radio(dx, kFindForward, m_direction);
    DDX_Check(dx, kFindFoldWidth, m_foldWidth);
    DDX_Check(dx, kFindRegex, m_regex);
    DDX_Check(dx, kFindFuzzy, m_fuzzy);
    DDX_Radio(dx, kFindLoop, m_wrapMode);
    DDX_Check(dx, kFindWholeWord, m_wholeWord);
}

void CFindDlg::UpdateEnabling() {
    const bool regex = IsDlgButtonChecked(kFindRegex) == BST_CHECKED;
    const bool fuzzy = IsDlgButtonChecked(kFindFuzzy) == BST_CHECKED;
    // With both boxes checked, the fuzzy box is greyed but keeps its check mark, so clearing the
    // regex box brings the fuzzy choice back.
    if (CDlgCtrl* box = GetDlgItem(kFindFuzzy)) box->EnableWindow(!regex);
    if (CDlgCtrl* detail = GetDlgItem(kFindDetail)) detail->EnableWindow(fuzzy && !regex);
}

BOOL CFindDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
        case kCaseCombo:
            if (code == CBN_SELCHANGE)
                if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kCaseCombo)); combo && combo->GetCurSel() >= 0)
                    m_caseMode = combo->GetCurSel();
            return TRUE;
        case kFindPattern:
            if (code == CBN_SELCHANGE) {
                auto* combo = static_cast<CComboBox*>(GetDlgItem(kFindPattern));
                // At CBN_SELCHANGE the edit part of a combo box still holds the old text, so the
                // pattern is taken from the list entry.
                if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), m_pattern);
            }
            return TRUE;
        case kFindFromTop:
        case kFindFromEnd:
            // The top of the document searches forward, its end backward.
            if (code == BN_CLICKED && UpdateData(TRUE)) {
                // The read before this line keeps unsaved changes in the other controls, which the
                // write-back after it would otherwise overwrite. Choosing the end, for example,
                // sets the direction to 1 and leaves the rest as it was.
                m_direction = id == kFindFromTop ? 0 : 1;
                UpdateData(FALSE);
            }
            return TRUE;
        case kFindFuzzy:
        case kFindRegex:
            if (code == BN_CLICKED) {
                UpdateData(TRUE);
                UpdateEnabling();
            }
            return TRUE;
        case kFindDetail:
            if (code == BN_CLICKED) RunFuzzyDetailDialog(this, m_caseMode, m_foldWidth, m_fuzzyBits);
            return TRUE;
        case kFindSaveSettings:
            // The dialog stays open if the controls cannot be read into the members.
            if (code == BN_CLICKED && UpdateData(TRUE)) EndDialog(kFindResultSaveSettings);
            return TRUE;
        default: return CDialog::OnCommand(wParam, lParam);
    }
}
