// The control-code dialog (template 175 "ｺﾝﾄﾛｰﾙｺｰﾄﾞ入力"): the 31 codes 0x01-0x1F as a list, the
// chosen entry shown above it.
#pragma once

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kControlCodeDialogTemplate = 175;
inline constexpr int kControlCodeEdit = 1052;
inline constexpr int kControlCodeList = 1137;

extern const DlgTemplate g_controlCodeDialogTemplate;

class CControlCodeDlg : public CDialog {
public:
    explicit CControlCodeDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // The index of the entry last selected (the code index + 1); -1 until one is.
    int m_selectedIndex = -1;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
