// The grep dialog (template 135), its progress dialog (139) and the file-type list editor (202).
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"
#include "zuka/search/folder_list.h"

// ---- Control numbers ----
inline constexpr int kGrepPattern = 1000, kGrepMasks = 1001, kGrepCaseCombo = 1283;
inline constexpr int kGrepRecurse = 1019, kGrepFoldWidth = 1022, kGrepRegex = 1020, kGrepFuzzy = 1021;
inline constexpr int kGrepGroupByFile = 1023, kGrepHideErrors = 1024, kGrepOpenFiles = 1228;
inline constexpr int kGrepWholeWord = 1025, kGrepDirectory = 1041, kGrepFolderList = 1042;
inline constexpr int kGrepDriveCombo = 1043, kGrepDetail = 1061;
// The character-code radios in the order of their index.
inline constexpr int kGrepCodeRadios[6] = {1121, 1123, 1122, 1125, 1126, 1124};
inline constexpr int kGrepProgressPattern = 1048, kGrepProgressFolder = 1049, kGrepProgressStop = 1289;
inline constexpr int kGrepExtListEdit = 1024;

extern const DlgTemplate kGrepDialogTemplate;
extern const DlgTemplate kGrepProgressTemplate;
extern const DlgTemplate kGrepExtListTemplate;

// The radio index to the grep's character code and back.
inline constexpr BYTE kGrepCodeOfRadio[6] = {0, 1, 2, 4, 5, 3};
int GrepRadioOfCode(BYTE code);

class CGrepDlg : public CDialog {
public:
    explicit CGrepDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The directory combo's edit text.
    void SetDirectoryText(const std::string& path);
    // A drive list choice: its mount point becomes current and the folder list shows it.
    void ChangeDrive(const std::string& mountPoint);

    CFolderListBox folderList;
    CDriveComboBox driveCombo;
    std::string pattern;
    std::string masks;
    int caseMode = 0;
    DWORD fuzzyBits = 0;
    CFont patternFont;
    BOOL recurse = FALSE;
    BOOL foldWidth = FALSE;
    BOOL regex = FALSE;
    BOOL fuzzy = FALSE;
    BOOL groupByFile = FALSE;
    BOOL hideErrors = FALSE;
    BOOL openFiles = FALSE;
    int charCodeIndex = -1;
    BOOL wholeWord = FALSE;
    std::string directory;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void UpdateEnabling();
    // The folder list's selected entry opened: the list shows that folder, the combo its path.
    void OpenSelectedFolder();
};

// The flag table of the dialog's boxes: each member and its findOptions bit.
struct GrepFlagRow {
    BOOL CGrepDlg::*member;
    DWORD option;
};
extern const GrepFlagRow kGrepFlagRows[8];

// The search flags the dialog's choices compose (fuzzy bits, regular expression, words, case, width).
int ComposeGrepFlags(const CGrepDlg& dlg, bool ignoreCase);

class CGrepProgressDlg : public CDialog {
public:
    explicit CGrepProgressDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    std::string m_pattern;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnClose() override;
    void OnCancel() override;

private:
    bool m_closedByWorker = false;
    // The user's stop: noted as an interruption, the dialog cancelled.
    void Stop();
};

// The list of file-type choices (grepExtList, ","-separated) edited one per line.
class CGrepExtListDlg : public CDialog {
public:
    explicit CGrepExtListDlg(CWnd* parent = nullptr);
    void DoDataExchange(CDataExchange* dx) override;
    std::string m_text;
};
// The option shown in the editor: every "," a line break (CR LF).
std::string GrepExtListToText(const std::string& option);
// Back: each line break a ",", but one at the end of the text or before an empty line.
std::string GrepExtListFromText(const std::string& text);
