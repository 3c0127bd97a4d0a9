// The find dialog (CFindDlg, template 133 "検索 ﾀﾞｲｱﾛｸﾞ") of the view's Find command. It searches
// nothing itself: the command fills its members, runs it, and stores and searches with what it gives
// back (IDOK, 8 for "設定保存(&X)", IDCANCEL).
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"

inline constexpr int kFindPattern = 1000;
inline constexpr int kFindFromTop = 1001, kFindFromCursor = 1005, kFindFromEnd = 1003;
inline constexpr int kFindForward = 1010, kFindBackward = 1011;
inline constexpr int kFindFoldWidth = 1019, kFindRegex = 1049, kFindFuzzy = 1021, kFindWholeWord = 1050;
inline constexpr int kFindLoop = 1115, kFindConfirm = 1113, kFindStop = 1114;
inline constexpr int kFindDetail = 1061;
inline constexpr int kFindSaveSettings = 3;
// The dialog's result for "設定保存(&X)": store the options, search nothing.
inline constexpr int kFindResultSaveSettings = 8;

class CFindDlg : public CDialog {
public:
    explicit CFindDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_pattern;
    int m_caseMode = 0;      // set by the dialog from the options
    DWORD m_fuzzyBits = 0;   // fazyOptions, edited by the detail dialog
    CFont m_patternFont;
    int m_startPos = -1;     // 0 top of the document, 1 cursor, 2 end
    int m_direction = -1;    // 0 forward, 1 backward
    BOOL m_foldWidth = FALSE;
    BOOL m_regex = FALSE;
    BOOL m_fuzzy = FALSE;
    int m_wrapMode = -1;     // findLoop
    BOOL m_wholeWord = FALSE;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // 1021 only without regular expressions, 1061 only with fuzzy on and regular expressions off.
    void UpdateEnabling();
};
