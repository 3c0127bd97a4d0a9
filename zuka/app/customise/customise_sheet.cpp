// Command 32902: the customise sheet filled from the application, run, and on OK applied.
#include "zuka/app/customise/customise_sheet.h"

#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/run/external_command_dialog.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/option_bits.h"

namespace {

// 適用
constexpr const char* kApplyLabel = "\x93\x4b\x97\x70";

}  // namespace

const char* const CCustomizePropertySheet::kHelpTopics[kHelpTopicCount] = {
    "ruravedu/features/customize_keys.html",
    "ruravedu/features/customize_toolbars.html",
    "ruravedu/features/customize_menus.html",
};

CCustomizePropertySheet::CCustomizePropertySheet(CWnd* parent) : CPropertySheet(kCustomizeSheetCaption, parent) {
    // The order of these calls fixes the index GetActiveIndex returns, and OnHelp uses it to pick
    // from kHelpTopics: 0 keys, 1 toolbars, 2 menus. A page moved here needs its topic moved too.
    AddPage(&m_keys);
    AddPage(&m_toolbars);
    AddPage(&m_menuPage);
    // The page edits the sheet's own set through this pointer, so its changes are already in
    // m_menus when DoModal returns.
    m_menuPage.m_pMenuSet = &m_menus;
}

// The window goes before the pages it shows.
CCustomizePropertySheet::~CCustomizePropertySheet() { DestroyWindow(); }

BOOL CCustomizePropertySheet::OnInitDialog() {
    CPropertySheet::OnInitDialog();
    std::string caption = kCustomizeSheetCaption;
    caption += kCustomizeSheetDropHint;
    SetDialogCaption(*this, caption.c_str());
    // Apply is shown but no page enables it.
    if (CDlgCtrl* apply = GetDlgItem(ID_APPLY_NOW)) {
        apply->SetWindowText(kApplyLabel);
        apply->EnableWindow(FALSE);
    }
    return TRUE;
}

void CCustomizePropertySheet::OnHelp() {
    const int index = GetActiveIndex();
    if (index < 0 || index >= kHelpTopicCount) return;
    if (CMainFrame* frame = theApp.GetMainFrame()) frame->ShowHelp(kHelpTopics[index], FALSE);
}

// The sheet works on its own members and hands them over through ApplyCustomize at the end; any
// result but IDOK returns before that.
void CMainFrame::OnCustomizeSheet() {
    CCustomizePropertySheet sheet(this);
    if (!sheet.m_menus.LoadFromRegistry()) sheet.m_menus.ResetToDefaults(g_defaultMenuRows);
    sheet.m_halfWidthKana = (theApp.m_pOptions->appOptions & kAppOptionHalfWidthKana) ? TRUE : FALSE;
    sheet.m_menuPage.m_bHalfWidthKana = sheet.m_halfWidthKana;
    const CKeyAssignTable& keys = *theApp.m_pKeyAssign;
    sheet.m_keys.m_keyAssign.Assign(keys.Entries(), keys.Count());
    // The pointer refers to a local object, so it is set just for the modal run and cleared before
    // either way out.
    m_pCustomizeSheet = &sheet;
    const INT_PTR result = sheet.DoModal();
    m_pCustomizeSheet = nullptr;
    if (result != IDOK) return;
    // The user's choice is in the menu page's box; it comes back here as a plain TRUE or FALSE.
    sheet.m_halfWidthKana = sheet.m_menuPage.m_bHalfWidthKana ? TRUE : FALSE;
    theApp.ApplyCustomize(sheet.m_keys.m_keyAssign, sheet.m_menus, sheet.m_halfWidthKana);
}
