// The external-command dialog (template 181 "外部ｺﾏﾝﾄﾞ実行"): one command line with a history drop-down
// and an optional browse button. The main frame runs an external program with it (33071); the view
// reuses it for vi keys (33097) and script files (33227) with another caption, label and extension.
// Also the file picker the settings dialogs share.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

class CHistoryList;

inline constexpr UINT kExternalCommandDialogTemplate = 181;
inline constexpr int kExtCmdLabel = 1288;
inline constexpr int kExtCmdCombo = 1081;
inline constexpr int kExtCmdBrowse = 1262;

inline constexpr UINT kIdRunViKeys = 33097;
inline constexpr UINT kIdRunScriptByName = 33227;

extern const DlgTemplate g_externalCommandDialogTemplate;

class CExternalCommandDlg : public CDialog {
public:
    explicit CExternalCommandDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // Set by the caller before the dialog runs; null: the template's, no browsing, current folder.
    const char* m_caption = nullptr;
    const char* m_label = nullptr;
    const char* m_browseExtension = nullptr;
    const char* m_browseFolder = nullptr;
    const CHistoryList* m_history = nullptr;  // not owned; may be null
    // The path a browse puts into the line is quoted for the shell (one single-quoted word) rather
    // than put in double quotes, which the shell would still expand inside.
    bool m_quoteForShell = false;
    std::string m_command;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnBrowse();
};

// An open-file dialog titled "ファイル指定" for "*." + the extension, starting in the folder (null or
// empty: the current folder). True with the full path when a file was chosen; else path is unchanged.
bool PickFile(std::string& path, const char* extension, const char* initialFolder, HWND owner = nullptr);

// The title of a dialog window, from Shift-JIS.
void SetDialogCaption(CDialog& dialog, const char* sjis);

// A text as one word of a shell line: in single quotes, each single quote inside as '\''.
std::string ShellQuoted(const std::string& text);
