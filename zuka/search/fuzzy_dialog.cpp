// The case-mode combo, the pattern font, and the detail dialog of the fuzzy search.
#include "zuka/search/fuzzy_dialog.h"

#include <cstring>

#include "platform/ui/dialogs/ddx.h"
#include "zkfind/zkfind.h"
#include "zuka/search/search.h"

// Carries the case mode, the width folding and the fuzzy bits through one modal dialog, and
// supplies the combo and font helpers used around it. RunFuzzyDetailDialog spreads the caller's
// values over a temporary CFuzzySearchDlg through this table and gathers them back through it
// after OK. The row order is also the order of m_boxes, so both loops and DoDataExchange must walk
// the two by the same index. A row with bit 0 stands for the separate width flag.
const FuzzyBoxRow g_fuzzyBoxes[kFuzzyBoxCount] = {
    {kFuzzyWidthBox, 0},          {1064, FIND_FOLD_KANA},  {1065, FIND_FOLD_DASH},  {1066, FIND_FOLD_KANJI},
    {1073, FIND_SKIP_LONG_VOWEL}, {1074, FIND_SKIP_PUNCT}, {1075, FIND_SKIP_BLANK}, {1067, FIND_FOLD_SMALL_KANA},
    {1068, FIND_FOLD_DIJI},       {1069, FIND_FOLD_VA},    {1070, FIND_FOLD_TI},    {1071, FIND_FOLD_DI},
    {1072, FIND_REPEAT_MARK},
};

int CaseModeOf(DWORD findOptions) {
    if (findOptions & kFindOptionLowerCaseRule) return 1;
    return (findOptions & kFindOptionIgnoreCase) ? 2 : 0;
}

void SelectCaseMode(CComboBox* combo, int mode) {
    if (!combo) return;
    // Filling only an empty combo lets the function run again on the same one, as after the detail
    // dialog, without doubling the entries.
    if (combo->GetCount() <= 0)
        for (const char* entry : g_caseModeEntries) combo->AddString(entry);
    combo->SetCurSel(mode >= 0 && mode < kCaseModeCount ? mode : 0);
}

bool CreatePatternFont(CFont& font) {
    if (font.IsValid()) return true;
    LOGFONT record{};
    // 9 * 96 / 72 = 12; the minus sign asks for the height of the characters, not of the cell.
    record.lfHeight = -12;  // 9 points at the 96 pixels per inch the window layer draws with
    record.lfWeight = FW_NORMAL;
    record.lfCharSet = SHIFTJIS_CHARSET;
    record.lfPitchAndFamily = FIXED_PITCH;
    constexpr const char* kFace = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
    // The record starts zeroed and the last byte is held back, so the name stays null-terminated
    // at any length.
    std::strncpy(record.lfFaceName, kFace, sizeof record.lfFaceName - 1);
    return font.CreateFontIndirect(&record) != FALSE;
}

// ---- CFuzzySearchDlg ----

CFuzzySearchDlg::CFuzzySearchDlg(CWnd* parent) : CDialog(g_fuzzyDialogTemplate, parent) {}

BOOL CFuzzySearchDlg::OnInitDialog() {
    SelectCaseMode(static_cast<CComboBox*>(GetDlgItem(kCaseCombo)), m_caseMode);
    return CDialog::OnInitDialog();
}

void CFuzzySearchDlg::DoDataExchange(CDataExchange* dx) {
    DDX_CBIndex(dx, kCaseCombo, m_caseMode);
    for (int i = 0; i < kFuzzyBoxCount; ++i) DDX_Check(dx, g_fuzzyBoxes[i].control, m_boxes[i]);
}

BOOL CFuzzySearchDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kCaseCombo && HIWORD(wParam) == CBN_SELCHANGE) {
        if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kCaseCombo)); combo && combo->GetCurSel() >= 0)
            m_caseMode = combo->GetCurSel();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CFuzzySearchDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    // A combo without a selection reads as -1; callers get mode 0 instead.
    if (m_caseMode < 0) m_caseMode = 0;
    EndDialog(IDOK);
}

bool RunFuzzyDetailDialog(CDialog* opener, int& caseMode, BOOL& foldWidth, DWORD& fuzzyBits) {
    // The grep dialog passes its own members by reference, so this read must come before they are
    // copied into the detail dialog.
    if (opener && !opener->UpdateData(TRUE)) return false;
    CFuzzySearchDlg detail(opener);
    detail.m_caseMode = caseMode;
    for (int i = 0; i < kFuzzyBoxCount; ++i) {
        const FuzzyBoxRow& row = g_fuzzyBoxes[i];
        detail.m_boxes[i] = row.bit == 0 ? foldWidth : ((fuzzyBits & row.bit) ? TRUE : FALSE);
    }
    if (detail.DoModal() != IDOK) return false;
    caseMode = detail.m_caseMode;
    DWORD bits = 0;
    for (int i = 0; i < kFuzzyBoxCount; ++i) {
        const FuzzyBoxRow& row = g_fuzzyBoxes[i];
        if (row.bit == 0)
            foldWidth = detail.m_boxes[i] ? TRUE : FALSE;
        else if (detail.m_boxes[i])
            bits |= row.bit;
    }
    fuzzyBits = bits;
    if (opener) {
        if (auto* combo = static_cast<CComboBox*>(opener->GetDlgItem(kCaseCombo))) SelectCaseMode(combo, caseMode);
        opener->UpdateData(FALSE);
    }
    return true;
}
