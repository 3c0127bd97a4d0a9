// The block sort dialog (block_sort_dialog.h): its fields exchanged with the controls.
#include "zuka/view/rules/block_sort_dialog.h"

#include "platform/ui/dialogs/ddx.h"

CBlockSortDlg::CBlockSortDlg(CWnd* parent) : CDialog(g_blockSortDialogTemplate, parent) {}

void CBlockSortDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kBlockSortPatternEdit, m_pattern);
    DDX_Check(dx, kBlockSortRegexCheck, m_bRegex);
    DDX_Radio(dx, kBlockSortAscendingRadio, m_order);
}
