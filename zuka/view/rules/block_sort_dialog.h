// The block sort dialog (template 177 "ﾌﾞﾛｯｸｿｰﾄ"): the pattern that starts a block, whether it is a
// regular expression, and the order.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

// The controls of template 177.
inline constexpr UINT kBlockSortDialogTemplate = 177;
inline constexpr int kBlockSortPatternEdit = 1141;
inline constexpr int kBlockSortRegexCheck = 1123;
inline constexpr int kBlockSortAscendingRadio = 1142;
inline constexpr int kBlockSortDescendingRadio = 1143;

extern const DlgTemplate g_blockSortDialogTemplate;

class CBlockSortDlg : public CDialog {
public:
    explicit CBlockSortDlg(CWnd* parent = nullptr);

    void DoDataExchange(CDataExchange* dx) override;

    std::string m_pattern;  // 1141, the text that starts a block
    int m_bRegex = 0;       // 1123
    int m_order = -1;       // 1142 ascending (0), 1143 descending (1)
};
