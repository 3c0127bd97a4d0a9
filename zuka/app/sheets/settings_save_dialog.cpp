// The settings-file save dialog and the new-set dialog, and the settings-file commands 33139 and 33141
// that run the save and open dialogs over the settings text file.
#include "zuka/app/sheets/settings_save_dialog.h"

#include <unistd.h>

#include "platform/base/hooks.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/frames/frame.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/type_manager_dialog.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/settings_file.h"
#include "zuka/settings/settings_text_file.h"
#include "zuka/view/view.h"

// Goes from the main window to the active MDI child to that child's active view. Both
// dynamic_casts turn a null or a different class into null, so callers have one null test to make.
CZukaView* ActiveZukaView() {
    auto* frame = dynamic_cast<CMDIFrameWnd*>(theApp.m_pMainWnd);
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    return child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
}

// ---- CSettingsSaveDlg ------------------------------------------------------------------------------

INT_PTR CSettingsSaveDlg::DoModal() {
    // The extra controls are handed over before the base dialog runs, because OnInitDialog and
    // OnDestroy address them by id.
    SetExtraControls(SettingsSaveControls());
    return CFileDialog::DoModal();
}

BOOL CSettingsSaveDlg::OnInitDialog() {
    // CheckRadioButton clears the other ids from 1247 to 1250 as it checks 1247, so an untouched
    // dialog gives type scope 0.
    CheckRadioButton(kSaveTypesNone, kSaveTypesAll, kSaveTypesNone);
    CheckDlgButton(kSaveAppPropCheck, BST_CHECKED);
    return TRUE;
}

// The choices are copied here because the controls are gone once DoModal returns, while the caller
// reads the fields only after that.
void CSettingsSaveDlg::OnDestroy() {
    m_bSaveAppProp = IsDlgButtonChecked(kSaveAppPropCheck) == BST_CHECKED;
    m_bSaveResWords = IsDlgButtonChecked(kSaveResWordsCheck) == BST_CHECKED;
    m_bSaveKeys = IsDlgButtonChecked(kSaveKeysCheck) == BST_CHECKED;
    m_bSaveMenus = IsDlgButtonChecked(kSaveMenusCheck) == BST_CHECKED;
    m_bSaveAliases = IsDlgButtonChecked(kSaveAliasesCheck) == BST_CHECKED;
    // The scope is the distance of the checked radio from the first one: 1249 checked gives 1249 -
    // 1247 = 2. With none checked it stays 0.
    m_typeScope = 0;
    for (int id = kSaveTypesNone; id <= kSaveTypesAll; ++id) {
        if (IsDlgButtonChecked(id) == BST_CHECKED) {
            m_typeScope = static_cast<BYTE>(id - kSaveTypesNone);
            break;
        }
    }
}

// ---- CNewSetNameDlg --------------------------------------------------------------------------------

CNewSetNameDlg::CNewSetNameDlg(CWnd* parent) : CDialog(g_newSetNameDialogTemplate, parent) {}

void CNewSetNameDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kNewSetNameEdit, m_name); }

// ---- The settings-file commands --------------------------------------------------------------------

namespace {

// The application's members the settings text reads and writes. The menus are the stored definitions
// (the next start shows them); a loaded set rebuilds the menus from itself.
struct SettingsFileContext {
    // The context holds a pointer to this member and its callbacks capture this, so a
    // SettingsFileContext must stay where it was built and outlive every use of its context. A
    // copy would still point at the first object's menus.
    CMenuDefSet menus;
    SettingsTextContext context;

    SettingsFileContext() {
        if (!menus.LoadFromRegistry()) menus.ResetToDefaults(g_defaultMenuRows);
        context.settings = &theApp.m_settings;
        context.keys = theApp.m_pKeyAssign.get();
        context.menus = &menus;
        context.viKeyMap = &theApp.m_viKeyMap;
        context.types = &theApp.m_settingArray;
        CZukaView* view = ActiveZukaView();
        // Without an active CZukaView there is no active type, and the context carries null for
        // it.
        context.activeType = view ? view->m_pTypeProp : nullptr;
        if (CWnd* main = theApp.m_pMainWnd) main->GetWindowRect(&context.mainWindowRect);
        context.rebuildMenus = [this] { theApp.RebuildMenus(menus); };
        context.rebuildKeys = [this] {
            theApp.RebuildAccelerators();
            theApp.RebuildMenus(menus);
        };
        context.reapplyTypeSettings = [] { theApp.ReapplyTypeSettings(); };
        context.applyStatusBarFont = [] {
            if (CMainFrame* frame = theApp.GetMainFrame()) frame->ApplyStatusBarFont();
        };
    }
};

}  // namespace

// Cancel returns before any choice is read. The context is built after the dialog has closed, from
// the view active then. The leading :: on the last call picks the free function; without it the
// name would find this member.
void CZukaApp::OnSaveSettingsFile() {
    CSettingsSaveDlg dialog(FALSE, kSettingsFileExt, kSettingsFileName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                            kSettingsFileFilter, m_pMainWnd);
    dialog.m_ofn.lpstrTitle = kSaveSettingsTitle;
    if (dialog.DoModal() != IDOK) return;
    SettingsSaveChoices choices;
    choices.commonProperties = dialog.m_bSaveAppProp != 0;
    choices.resWords = dialog.m_bSaveResWords != 0;
    choices.keySettings = dialog.m_bSaveKeys != 0;
    choices.menuSettings = dialog.m_bSaveMenus != 0;
    choices.types = dialog.m_typeScope;
    choices.typeAliases = dialog.m_bSaveAliases != 0;
    SettingsFileContext file;
    ::OnSaveSettingsFile(file.context, choices, dialog.GetPathName());
}

// Cancel, an empty path or an unreadable file ends the command before any setting is touched. The
// text goes through GuardImportedScripts before ReadSettingsText sees it, and that order must
// stay, since reading is what puts the scripts into the settings.
void CZukaApp::OnLoadSettingsFile() {
    CFileDialog dialog(TRUE, nullptr, kSettingsFileName, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kSettingsFileFilter,
                       m_pMainWnd);
    dialog.m_ofn.lpstrTitle = kLoadSettingsTitle;
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    std::string text;
    // LoadDefinitionFile reports "can't open '%s'" itself.
    if (path.empty() || !LoadDefinitionFile(path.c_str(), text)) return;
    // Scripts the file would change run later by themselves: they are asked about first.
    text = GuardImportedScripts(text, *m_pOptions, m_settingArray);
    SettingsFileContext file;
    // Only a text that was read successfully is saved and applied to the types. The status bar
    // font below is applied in both cases.
    if (ReadSettingsText(file.context, text)) {
        m_settings.SaveSettingsAndSay();
        ReapplyTypeSettings();
    }
    if (CMainFrame* frame = GetMainFrame()) frame->ApplyStatusBarFont();
}
