// The clipboard-history dialog (template 215 "ｸﾘｯﾌﾟﾎﾞｰﾄﾞ履歴"): the frame's history in a list box, the
// first entry selected; OK takes the selected entry. The caller sets `m_pHistory` before DoModal.
#pragma once

#include <list>
#include <string>

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kClipboardHistoryDialogTemplate = 215;
inline constexpr int kClipboardHistoryList = 1089;

extern const DlgTemplate g_clipboardHistoryDialogTemplate;

class CClipboardHistoryDlg : public CDialog {
public:
    explicit CClipboardHistoryDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    std::string m_chosenText;
    int m_chosenIndex = -1;
    const std::list<std::string>* m_pHistory = nullptr;  // the frame's; not owned
};
