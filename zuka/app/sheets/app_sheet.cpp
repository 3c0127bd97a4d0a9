// The application property sheet: its pages in order, the page kept between two runs, the help topics;
// and what the pages share (the pickers, reading a number as typed, enabling).
#include "zuka/app/sheets/app_sheet.h"

#include "platform/ui/dialogs/ddx.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/browse_folder.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/run/external_command_dialog.h"

// Holds the nine pages as one run of indexes, 0 to 8: this table, the AddPage order in the
// constructor and m_activeIndex must all count the same way. The caller sets m_activeIndex, the
// sheet selects that page once its window is up, and DestroyWindow writes the index back for the
// next run. The base page's helpers work on the controls of whichever page calls them.
const char* const CAppPropertySheet::kHelpTopics[kPageCount] = {
    "ruravedu/start_tab.html",  "ruravedu/file_tab.html", "ruravedu/file2_tab.html",
    "ruravedu/edit_tab.html",   "ruravedu/vi_tab.html",   "ruravedu/form_tab.html",
    "ruravedu/find_tab.html",   "ruravedu/cursor_tab.html", "ruravedu/common_others_tab.html",
};

// ---- CAppPropertyPage --------------------------------------------------------------------------------

void CAppPropertyPage::Browse(std::string& member, const char* extension) {
    // Typed text goes into the members first, so the UpdateData(FALSE) below cannot wipe it. A
    // number out of range fails here and no picker opens.
    if (!UpdateData(TRUE)) return;
    std::string chosen = member;
    const bool ok = extension ? PickFile(chosen, extension, nullptr, GetSafeHwnd()) : BrowseForFolder(this, chosen, nullptr);
    if (!ok) return;
    member = chosen;
    UpdateData(FALSE);
}

UINT CAppPropertyPage::EditValue(int id) const {
    BOOL translated = FALSE;
    const UINT value = GetDlgItemInt(id, &translated, FALSE);
    return translated ? value : 0;
}

void CAppPropertyPage::Enable(int id, bool enable) {
    if (CDlgCtrl* control = GetDlgItem(id)) control->EnableWindow(enable ? TRUE : FALSE);
}

// ---- CAppPropertySheet -------------------------------------------------------------------------------

CAppPropertySheet::CAppPropertySheet(CWnd* parent) : CPropertySheet(kAppSheetCaption, parent) {
    // A page's position here is its kIndex: m_edit, added fourth, is page 3.
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{&m_startup, &m_file, &m_file2, &m_edit, &m_vi,
                                                                    &m_format, &m_find, &m_cursor, &m_other})
        AddPage(page);
}

BOOL CAppPropertySheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    SetActivePage(m_activeIndex);
    return TRUE;
}

BOOL CAppPropertySheet::DestroyWindow() {
    // The index can be read only while the window exists; without one the last value stays.
    if (GetSafeHwnd()) m_activeIndex = GetActiveIndex();
    return CPropertySheet::DestroyWindow();
}

void CAppPropertySheet::OnHelp() {
    const int index = GetActiveIndex();
    if (index < 0 || index >= kPageCount) return;
    if (CMainFrame* frame = theApp.GetMainFrame()) frame->ShowHelp(kHelpTopics[index], FALSE);
}
