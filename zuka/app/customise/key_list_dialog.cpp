// The key list: the table sorted, then one row per entry.
#include "zuka/app/customise/key_list_dialog.h"

#include <QWidget>

#include <string>

#include "platform/ui/bars/statusbar.h"
#include "zuka/settings/command_catalogue.h"

namespace {

// One report column. Its place in kColumns is the column number the SetItemText calls below use,
// so headings and cells must be reordered together.
struct Column {
    const char* heading;
    int width;
};
constexpr Column kColumns[] = {
    {"\x83\x4c\x81\x5b" /* キー */, 160},
    {"\x95\xaa\x97\xde" /* 分類 */, 160},
    {"\x83\x52\x83\x7d\x83\x93\x83\x68" /* コマンド */, 160},
    {"\x8a\x54\x97\x76" /* 概要 */, 320},
};

// The four widths add up to 800; the other 24 are spare room beside them.
constexpr int kListWidth = 160 + 160 + 160 + 320 + 24;

}  // namespace

CKeyListDlg::CKeyListDlg(CWnd* parent) : CDialog(g_keyListTemplate, parent) {}

BOOL CKeyListDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(kKeyListReport));
    // Without the report control or a table nothing is filled, and the dialog still opens.
    if (!list || !m_pKeyAssign) return TRUE;
    // Room for the four columns and a dozen rows.
    if (QWidget* widget = list->GetWidget()) widget->setMinimumSize(kListWidth, 300);
    int col = 0;
    for (const Column& c : kColumns) list->InsertColumn(col++, c.heading, 0, c.width);
    // Sorting must come before the loop, since row i is filled from entry i.
    m_pKeyAssign->Sort();
    std::string key, prompt;
    for (int i = 0; i < m_pKeyAssign->Count(); ++i) {
        const ACCEL& e = (*m_pKeyAssign)[i];
        GetKeyName(e.fVirt, e.key, key);
        const int row = list->InsertItem(i, key.c_str());
        // Reset for each entry, so that a command missing from the catalogue leaves its group cell
        // blank.
        int group = -1;
        const CommandDef* command = FindCommand(e.cmd, group);
        if (command && group >= 0) list->SetItemText(row, 1, g_commandGroups[group].name);
        if (command) list->SetItemText(row, 2, command->name);
        // Emptied first, so that a failed load can't show the previous row's prompt.
        prompt.clear();
        AfxLoadString(e.cmd, prompt);
        if (const std::size_t lf = prompt.find('\n'); lf != std::string::npos) prompt.resize(lf);
        list->SetItemText(row, 3, prompt.c_str());
    }
    return TRUE;
}
