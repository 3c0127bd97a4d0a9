// The small dialogs of the settings: the settings-file save dialog, which adds the choices of what to
// write (template 201) to the save dialog, and the new-set dialog of the reserved-word editor (template
// 188). The settings-file commands 33139 and 33141 that run the save and open dialogs live beside them.
#pragma once

#include <string>

#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/dialogs/dialog.h"

class CZukaView;

inline constexpr UINT kSettingsSaveTemplate = 201;
inline constexpr int kSaveAppPropCheck = 1123;
inline constexpr int kSaveResWordsCheck = 1124;
inline constexpr int kSaveKeysCheck = 1125;
inline constexpr int kSaveMenusCheck = 1126;
inline constexpr int kSaveTypesNone = 1247;  // radio 1247 .. 1250: type scope 0 .. 3
inline constexpr int kSaveTypesAll = 1250;
inline constexpr int kSaveAliasesCheck = 1275;

inline constexpr UINT kNewSetNameTemplate = 188;
inline constexpr int kNewSetNameEdit = 1218;

// Template 201: the controls under the file list, in order.
const std::vector<FileDlgControl>& SettingsSaveControls();
extern const DlgTemplate g_newSetNameDialogTemplate;

class CSettingsSaveDlg : public CFileDialog {
public:
    using CFileDialog::CFileDialog;

    BYTE m_bSaveAppProp = 0;
    BYTE m_bSaveResWords = 0;
    BYTE m_bSaveKeys = 0;
    BYTE m_bSaveMenus = 0;
    BYTE m_typeScope = 0;  // 0 none, 1 the active view's type, 2 the types held, 3 the stored types
    BYTE m_bSaveAliases = 0;

    // The extra controls added, then the file dialog.
    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    // OK and Cancel alike: the fields from the controls.
    void OnDestroy() override;
};

class CNewSetNameDlg : public CDialog {
public:
    explicit CNewSetNameDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    std::string m_name;
};

// The view of the active document window; null when none.
CZukaView* ActiveZukaView();
