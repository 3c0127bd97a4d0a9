// What the find, replace and grep dialogs share: the case-mode combo, the pattern font, and the detail
// dialog of the fuzzy search (CFuzzySearchDlg, template 142 "あいまい検索 詳細設定") with the one way
// every opener runs it. The templates of the three dialogs live in zuka/res.
#pragma once

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"

inline constexpr UINT kFindDialogTemplate = 133;
inline constexpr UINT kReplaceDialogTemplate = 134;
inline constexpr UINT kFuzzyDialogTemplate = 142;

extern const DlgTemplate g_findDialogTemplate;
extern const DlgTemplate g_replaceDialogTemplate;
extern const DlgTemplate g_fuzzyDialogTemplate;

// ---- The case mode ----
// The combo of the find, replace, grep and fuzzy dialogs, the same number in each.
inline constexpr int kCaseCombo = 1283;
// Its three entries in the order of the modes: 0 match case, 1 ignore case for an all-lower-case
// pattern, 2 ignore case.
inline constexpr int kCaseModeCount = 3;
extern const char* const g_caseModeEntries[kCaseModeCount];
// The mode the options stand for: 1 with the lower-case rule, else 2 with ignore case, else 0.
int CaseModeOf(DWORD findOptions);
// The combo filled with the entries (when empty) and the mode selected.
void SelectCaseMode(CComboBox* combo, int mode);

// findOptions: the pattern combos use the 9-point "ＭＳ ゴシック".
inline constexpr DWORD kFindOptionPatternFont = 0x10000;

// The 9-point "ＭＳ ゴシック" of the pattern combos (findOptions 0x10000); false when it cannot be made.
bool CreatePatternFont(CFont& font);

// ---- The detail dialog ----
inline constexpr int kFuzzyWidthBox = 1063;  // stands for findOptions 0x20, not for a fuzzy bit

// Each box of the detail dialog and the bit of the fuzzy word (fazyOptions) it stands for; the width
// box has none.
struct FuzzyBoxRow {
    int control;
    DWORD bit;
};
inline constexpr int kFuzzyBoxCount = 13;
extern const FuzzyBoxRow g_fuzzyBoxes[kFuzzyBoxCount];

class CFuzzySearchDlg : public CDialog {
public:
    explicit CFuzzySearchDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_caseMode = 0;
    BOOL m_boxes[kFuzzyBoxCount] = {};  // in the order of g_fuzzyBoxes

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The detail dialog as the find, replace and grep dialogs and the Find settings page open it: the
// opener's controls are read first (UpdateData), its case mode, width box and fuzzy word go into the
// detail dialog; on OK the case mode comes back (and is selected in the opener's case combo, when it
// has one), the width box comes back, and the fuzzy word is built anew from the twelve bit boxes, so
// that bits none of them stands for are cleared; then the opener's controls are refreshed. On Cancel
// nothing changes. True when the user chose OK.
bool RunFuzzyDetailDialog(CDialog* opener, int& caseMode, BOOL& foldWidth, DWORD& fuzzyBits);
