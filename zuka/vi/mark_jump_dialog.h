// The mark dialog (template 197 "マーク"): a letter A-Z for the view's mark commands, offering the
// marks of a line list that are set. The caller sets m_mark, m_jumpMode and m_lineList, runs DoModal
// and reads m_mark after OK.
#pragma once

#include "platform/ui/dialogs/dialog.h"

class CLineList;

inline constexpr UINT kMarkJumpDialogTemplate = 197;
inline constexpr int kMarkJumpCombo = 1252;

extern const DlgTemplate g_markJumpDialogTemplate;
extern const DlgTemplate g_markJumpJumpTemplate;  // titled for the jump command

class CMarkJumpDlg : public CDialog {
public:
    explicit CMarkJumpDlg(CWnd* parent = nullptr);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    BYTE m_mark = 'A';                      // in: the letter shown; out: the letter chosen (as typed)
    BYTE m_jumpMode = 0;                    // nonzero: the jump command (its own title)
    const CLineList* m_lineList = nullptr;  // whose marks are offered; not owned
};
