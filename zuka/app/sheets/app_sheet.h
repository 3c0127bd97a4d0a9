// The application property sheet CAppPropertySheet ("共通ﾌﾟﾛﾊﾟﾃｨ") and its nine pages. Each page holds one
// public member per control and knows nothing of the options record: the options-sheet command fills
// the members before the sheet runs and copies them back after OK (sheet_tables.h). The pages keep their
// own rules while they are up: enabling, values filled in, ranges checked on leaving, the blink preview.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/dialogs/propsheet.h"
#include "zuka/app/sheets/color_buttons.h"

inline constexpr UINT kAppPageStartupTemplate = 117;
inline constexpr UINT kAppPageFileTemplate = 183;
inline constexpr UINT kAppPageFile2Template = 184;
inline constexpr UINT kAppPageEditTemplate = 118;
inline constexpr UINT kAppPageViTemplate = 182;
inline constexpr UINT kAppPageFormatTemplate = 119;
inline constexpr UINT kAppPageFindTemplate = 178;
inline constexpr UINT kAppPageCursorTemplate = 179;
inline constexpr UINT kAppPageOtherTemplate = 120;
extern const DlgTemplate g_appPageStartupTemplate;
extern const DlgTemplate g_appPageFileTemplate;
extern const DlgTemplate g_appPageFile2Template;
extern const DlgTemplate g_appPageEditTemplate;
extern const DlgTemplate g_appPageViTemplate;
extern const DlgTemplate g_appPageFormatTemplate;
extern const DlgTemplate g_appPageFindTemplate;
extern const DlgTemplate g_appPageCursorTemplate;
extern const DlgTemplate g_appPageOtherTemplate;

// The sheet's caption (string 116).
inline constexpr const char* kAppSheetCaption = "\x8b\xa4\x92\xca\xcc\xdf\xdb\xca\xdf\xc3\xa8" /* 共通ﾌﾟﾛﾊﾟﾃｨ */;

// The base of the nine pages: the picker buttons' common step.
class CAppPropertyPage : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;

protected:
    // Takes the data from the controls, runs the folder picker (or, with an extension, the file picker in
    // the current folder) on `member`, and only when something was chosen puts the data back.
    void Browse(std::string& member, const char* extension);
    // An unsigned edit's value as the user has it now; 0 when it does not parse.
    UINT EditValue(int id) const;
    void Enable(int id, bool enable);
};

// Page 0, 起動.
class CAppPropertyPageStartup : public CAppPropertyPage {
public:
    static constexpr int kIndex = 0;
    CAppPropertyPageStartup();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_imeOn = 0, m_trayIcon = 0, m_singleInstance = 0, m_restoreFiles = 0, m_hScrollBar = 0, m_topMost = 0;
    int m_slashOption = 0;
    int m_windowPos = 0, m_windowWidth = 0, m_windowHeight = 0;
    UINT m_obwdPercent = 0;
    CColorButton m_olTextColor, m_olBgColor;
    std::string m_homeDir, m_scriptDir, m_startupScript;
    // The window rectangle stored as the saved default (button 1236); the frame's own step by default.
    std::function<void()> m_saveWindowPlacement;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Page 1, ﾌｧｲﾙ.
class CAppPropertyPageFile : public CAppPropertyPage {
public:
    static constexpr int kIndex = 1;
    CAppPropertyPageFile();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_otherInstance = 0, m_deleteEmpty = 0, m_jumpToEof = 0, m_chdirOnOpen = 0, m_chdirActive = 0;
    int m_trimOnSave = 0, m_retypeOnRename = 0, m_longNames = 0, m_newOnLastClose = 0, m_tempOnSave = 0;
    int m_ctrlZEof = 0, m_lockFiles = 0, m_askReload = 0, m_saveUnmodified = 0, m_uuBom = 0;
    std::string m_openExt, m_saveExt;
    int m_MRUcount = 0, m_MRUdirCount = 0;
    int m_delayedRead = 0;
    UINT m_delayedRdLimit = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Page 2, ﾌｧｲﾙ2.
class CAppPropertyPageFile2 : public CAppPropertyPage {
public:
    static constexpr int kIndex = 2;
    CAppPropertyPageFile2();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_autoSave = 0;
    UINT m_autoSaveInterval = 0;
    int m_autoBackup = 0;
    UINT m_autoBackupInterval = 0;
    int m_backup = -1;
    std::string m_backupDir;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Page 3, 編集.
class CAppPropertyPageEdit : public CAppPropertyPage {
public:
    static constexpr int kIndex = 3;
    CAppPropertyPageEdit();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_cutToBlanks = 0, m_pasteOverwrites = 0, m_moveOnly = 0, m_overwriteEach = 0, m_undoTyping = 0;
    int m_ruleProtectOff = 0, m_boxExclusive = 0, m_pasteCaretAtStart = 0, m_showMatch = 0, m_blankDeleteRules = 0;
    int m_copyWrapAsBreak = 0, m_readOnlyLocked = 0, m_bsJoinsLines = 0, m_escBeforeVi = 0, m_escCancelsBox = 0;
    int m_boxPasteFormat = 0, m_logicalLineJump = 0, m_clipboardHistory = 0;
    int m_ruleErase = -1;
    int m_scrollMargin = 0;
    int m_undoUnlimited = 0;
    UINT m_undoLevel = 0;
    std::string m_quoteStr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Page 4, vi.
class CAppPropertyPageVi : public CAppPropertyPage {
public:
    static constexpr int kIndex = 4;
    CAppPropertyPageVi();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_viEnabled = 0, m_viAtStart = 0, m_viOnOpen = 0, m_viFirst = 0, m_showCommand = 0, m_imeInsert = 0;
    // 1038 shows viOptions 0x4000 (m_imeFind) and stores its state into 0x1000 (m_imeFindRepeat) too.
    int m_imeFind = 0, m_imeFindRepeat = 0, m_imeSearch = 0, m_selectChange = 0, m_noScriptHistory = 0, m_bsLimit = 0, m_bsBlanks = 0;
    int m_selectMatch = 0, m_zzExits = 0, m_qExits = 0, m_escBeep = 0, m_pageCursor = 0, m_vimVisual = 0;
    int m_matchPunctuation = 0;
    int m_insSpace = -1;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyEnabling();
};

// Page 5, 書式.
class CAppPropertyPageFormat : public CAppPropertyPage {
public:
    static constexpr int kIndex = 5;
    CAppPropertyPageFormat();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_dateFormType = -1;
    std::string m_dateFormat;
    int m_timeFormType = -1;
    std::string m_timeFormat;
    int m_jisEscape = -1;
    std::string m_burasageChras, m_gyoutouKinsokuChras, m_gyoumatsuKinsokuChras;
    // The preset formats of the radios 0..3 of each group.
    static const char* const kDatePresets[4];
    static const char* const kTimePresets[4];

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowExamples();
};

// Page 6, 検索.
class CAppPropertyPageFind : public CAppPropertyPage {
public:
    static constexpr int kIndex = 6;
    CAppPropertyPageFind();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_caseMode = 0;
    int m_foldWidth = 0, m_fuzzy = 0, m_regexp = 0, m_wholeWord = 0, m_updateOnReplace = 0, m_escapeInReplace = 0;
    int m_clearOutput = 0, m_grepCurrentDir = 0, m_viRegexp = 0, m_fixedPitchInput = 0, m_sharedHistory = 0;
    int m_skipMismatch = 0, m_syncCarets = 0, m_compareNoCase = 0, m_ignoreBlanks = 0, m_blankRuns = 0;
    DWORD m_fazyOptions = 0;
    std::string m_grepExt, m_grepExtList, m_tagjumpErrFmt;
    int m_findLoop = -1;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ApplyEnabling();
};

// Page 7, ｶｰｿﾙ.
class CAppPropertyPageCursor : public CAppPropertyPage {
public:
    static constexpr int kIndex = 7;
    CAppPropertyPageCursor();
    ~CAppPropertyPageCursor() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL DestroyWindow() override;
    int m_caretType = -1, m_viCaretType = -1, m_owCaretType = -1, m_lineCursor = -1;
    int m_blinkTime = 0;
    int m_blink = 0;
    int m_curPosAtScroll = -1;
    int m_ownRepeat = 0;
    int m_curTillRepeat = 0, m_curRepeatInt = 0, m_startAccelLine = 0, m_accelCurLine = 0;
    // The preview caret's phase: true while it shows.
    bool m_caretShown = true;
    static constexpr UINT_PTR kBlinkTimer = 1000;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

private:
    friend class CCaretPreview;
    void RestartTimer();
    void InvertCaret();
    std::unique_ptr<class CCaretPreview> m_preview;  // the window inside control 1166
};

// Page 8, その他.
class CAppPropertyPageOther : public CAppPropertyPage {
public:
    static constexpr int kIndex = 8;
    CAppPropertyPageOther();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int m_nameFirst = 0, m_fullPath = 0, m_showCode = 0, m_hiraganaWord = 0, m_symbolWord = 0, m_tekiBreaks = 0;
    std::string m_sbFontFace;
    UINT m_sbFontHeightPnt = 0;
    int m_dumpCodeType = -1;
    std::string m_smtpServer;
    UINT m_tipsFontHeightPnt = 0;
    std::string m_tagsFiles, m_extHelpFile;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};


class CAppPropertySheet : public CPropertySheet {
public:
    static constexpr int kPageCount = 9;
    explicit CAppPropertySheet(CWnd* parent = nullptr);
    CAppPropertyPageStartup m_startup;
    CAppPropertyPageFile m_file;
    CAppPropertyPageFile2 m_file2;
    CAppPropertyPageEdit m_edit;
    CAppPropertyPageVi m_vi;
    CAppPropertyPageFormat m_format;
    CAppPropertyPageFind m_find;
    CAppPropertyPageCursor m_cursor;
    CAppPropertyPageOther m_other;
    // The page shown: set before the sheet runs, kept when its window goes (OK and Cancel alike).
    int m_activeIndex = 0;
    // The help topic of each page, by index.
    static const char* const kHelpTopics[kPageCount];
    BOOL DestroyWindow() override;

protected:
    BOOL OnInitDialog() override;
    void OnHelp() override;
};
