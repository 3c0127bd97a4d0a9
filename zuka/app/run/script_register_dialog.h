// The script registration dialog (template 186 "スクリプト登録"): ten titles and ten command texts, a
// script file name with its arguments or "#" and vi keys, for the whole application or for one file
// type. Shift+Enter and Shift+Esc in a script edit put a line feed or an escape into it, so vi key
// strings can hold them.
#pragma once

#include <array>
#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "zuka/settings/app_options.h"

inline constexpr UINT kScriptRegisterTemplate = 186;
// The title and script edits of the ten rows.
inline constexpr int kScriptTitleEdits[kRegisteredScriptCount] = {1175, 1177, 1179, 1181, 1183,
                                                                  1197, 1199, 1201, 1203, 1205};
inline constexpr int kScriptBodyEdits[kRegisteredScriptCount] = {1176, 1178, 1180, 1182, 1184,
                                                                 1198, 1200, 1202, 1204, 1206};

extern const DlgTemplate g_scriptRegisterDialogTemplate;

class CScriptRegisterDlg : public CDialog {
public:
    explicit CScriptRegisterDlg(CWnd* parent = nullptr);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DoDataExchange(CDataExchange* dx) override;

    BYTE m_bPerType = 0;  // the scripts of a file type: the caption says so
    std::array<std::string, kRegisteredScriptCount> m_titles;
    std::array<std::string, kRegisteredScriptCount> m_scripts;

private:
    DlgTemplate m_captioned{};
};
