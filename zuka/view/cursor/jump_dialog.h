// The jump dialog (template 137 "ジャンプ"): a line number and whether it counts layout rows or
// logical lines, for the jump command of a view.
#pragma once

#include "platform/ui/dialogs/dialog.h"

class CZukaView;

// The controls of template 137.
inline constexpr UINT kJumpDialogTemplate = 137;
inline constexpr int kJumpLineEdit = 1024;
inline constexpr int kJumpLayoutRadio = 1045;
inline constexpr int kJumpLogicalRadio = 1046;

// The table of template 137; registered by number by RegisterJumpDialogTemplate.
extern const DlgTemplate g_jumpDialogTemplate;
void RegisterJumpDialogTemplate();

class CJumpDlg : public CDialog {
public:
    explicit CJumpDlg(CZukaView* view, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_lineNumber = 1;  // 1-based; the caller offers the cursor's line + 1
    int m_kind = 0;        // 0 layout (display) lines, 1 logical lines, -1 none chosen
    CZukaView* m_pView;    // the view the jump is for; not owned
};
