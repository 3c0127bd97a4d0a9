// The application object: the one CZukaApp, `theApp`, which owns everything program-wide (the options
// record and the other settings members, the file types, the key assignments and their accelerator
// tables, the table of delayed reads, the state word), runs the start-up sequence and the exit command,
// and answers what the documents and the views ask of the shell (CDocServices, CViewServices) and what
// vi, search and the outline ask of it (CShellServices).
//
// The state and the members that vi, search and the outline work on are its part below them,
// CZukaAppCore (zuka/shell/app_core.h), which it derives from: they keep their names here.
//
// The state word `m_state` is the word of ZukaApp().state, so that the document, the views and the
// application read one state. User-interface thread only.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zuka/settings/vi_key_map.h"
#include "zuka/app/commands/recent_files.h"
#include "zuka/app/startup/command_line.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/window/winapp.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/shell/app_core.h"
#include "zuka/shell/shell_services.h"
#include "zuka/shell/vi_state.h"
#include "zuka/view/view_services.h"

class CMainFrame;
class CMultiDocTemplate;
class CZukaDoc;
class CZukaView;
class CCmdUI;
class CDialog;

// The window message numbers of the application's commands it handles itself.
inline constexpr UINT kIdAppExit = 57665;
inline constexpr UINT kIdFileNew = 57600;
inline constexpr UINT kIdFileClose = 57602;
inline constexpr UINT kIdFileSave = 57603;
inline constexpr UINT kIdFileSaveAs = 57604;
inline constexpr UINT kIdFilePrintDirect = 57608;
inline constexpr UINT kIdFileSaveAll = 32792;
inline constexpr UINT kIdFileSaveAllExit = 32815;
inline constexpr UINT kIdAddFavoriteDir = 33231;
inline constexpr UINT kIdDeleteFavoriteDirs = 33232;

// The number of the wheel message of older mouse drivers; 0 until it is registered.
extern UINT g_wheelMessage;

// The fixed Ctrl-key table of vi command mode.
inline constexpr int kViCtrlAccelCount = 7;
extern const ACCEL g_viCtrlAccelTable[kViCtrlAccelCount];

// The selection conversion of a view by code 0-21 (zuka/view/commands/doc_commands.cpp); nothing without a view.
void ConvertViewSelection(CZukaView* view, int code);

class CZukaApp : public CZukaAppCore, public CShellServices {
public:
    CZukaApp();
    ~CZukaApp() override;

    // ---- Class library overrides ----
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Keys go through the main frame's accelerators before their window sees them.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Help through the class library does nothing; help pages have their own way.
    void WinHelp(DWORD_PTR /*data*/, UINT /*command*/) {}

    // ---- Start-up pieces ----
    void CreateAccelerators();
    void ResetKeyAssignments();
    // Writes the first-start file types and the alias map; TRUE when the map was saved.
    BOOL CreateDefaultTypes(HKEY settingsKey);
    void ChangeToHomeDir() override;
    void Beep() override;
    BOOL HasExplorerShell() const { return TRUE; }
    BOOL IsFileNameFirst() const;
    // A new empty, visible document through the document template; null when it could not be made.
    CZukaDoc* CreateNewDocument() override;
    // The file at the path in a document window; null when it could not be opened.
    CZukaDoc* OpenDocumentFile(const char* path) override;

    // The tip of the day when the tips settings ask for it (tips_dialog.cpp).
    virtual void ShowStartupTip();

    // The arguments InitInstance parses instead of the process's (tests start the application so).
    void SetStartArguments(std::vector<std::string> args);

    // ---- Commands ----
    void OnAppExit() override;

    // The frame, when there is one.
    CMainFrame* GetMainFrame() const;

    // The destruction sequence: the yank registers saved, the accelerators destroyed, the lists freed.
    // The destructor runs it; a program that ends its run earlier may call it once before (again it
    // does nothing).
    void ReleaseResources();

    // ---- CDocServices ----
    void SetStatusText(const std::string& text) override;
    bool PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool RestoreMainWindow() override;
    bool SetCurrentFolder(const std::string& folder) override;
    void UpdateModeIndicator() override;

    // ---- CViewServices ----
    void RestartCaretBlink() override;
    void ViewDrawingResumed(CZukaView* view) override;
    void SetIndicatorText(UINT indicator, const std::string& text) override;
    void ClearModeIndicator() override;
    void PostCommandToMainFrame(UINT command) override;
    const CKeyAssignTable* GetKeyAssignTable() override { return m_pKeyAssign.get(); }
    bool IsMiddleButtonPasteOn() override { return m_settings.mmcp; }
    BOOL RouteViewCommand(CZukaView* view, UINT nID, int nCode, void* pExtra,
                          AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // UM_CONVERTSELECTION: the view's own selection conversion (zuka/view/commands).
    void ConvertSelection(CZukaView* view, int code) override { ConvertViewSelection(view, code); }
    // The ruled-line string and the settings save of the string dialog (zuka/view/rules).
    std::string* GetRuleString() override { return &m_settings.keisenString; }
    void SaveAppSettings() override { m_settings.SaveSettings(); }

    // ---- The view's and the documents' services whose code is vi's, search's and the outline's ----
    using CZukaAppCore::AppendOutput;
    using CZukaAppCore::RunGrepDialog;
    bool ViProcessKey(CZukaView* view, UINT key, unsigned count, bool noAutoIndent, bool flag2) override { return CZukaAppCore::ViProcessKey(view, key, count, noAutoIndent, flag2); }
    void ExecuteViKeys(CZukaView* view, const std::string& keys, bool recordHistory) override { CZukaAppCore::ExecuteViKeys(view, keys, recordHistory); }
    void EndViInsert(CZukaView* view) override { CZukaAppCore::EndViInsert(view); }
    void ViBeep() override { CZukaAppCore::ViBeep(); }
    void SetViStatusMessage(const std::string& text) override { CZukaAppCore::SetViStatusMessage(text); }
    bool ViWaitsForCharacter() override { return CZukaAppCore::ViWaitsForCharacter(); }
    bool TakeViImeSwitchFlag() override { return CZukaAppCore::TakeViImeSwitchFlag(); }
    void StartViInsertForIme(CZukaView* view) override { CZukaAppCore::StartViInsertForIme(view); }
    std::string* GetViInsertText() override { return CZukaAppCore::GetViInsertText(); }
    char GetPendingViCommand() override { return CZukaAppCore::GetPendingViCommand(); }
    void CancelMode(CZukaView* view) override { CZukaAppCore::CancelMode(view); }
    std::string* GetCurrentYankRegister() override { return CZukaAppCore::GetCurrentYankRegister(); }
    void ExecuteExCommand(CZukaView* view, const std::string& command, int& result) override { CZukaAppCore::ExecuteExCommand(view, command, result); }
    bool HasOutlineBar() override { return CZukaAppCore::HasOutlineBar(); }
    void AnalyzeOutline(CZukaView* view) override { CZukaAppCore::AnalyzeOutline(view); }
    bool IsOutlineBarVisible() override { return CZukaAppCore::IsOutlineBarVisible(); }
    void ShowOutlineBar() override { CZukaAppCore::ShowOutlineBar(); }
    void HideOutlineBar() override { CZukaAppCore::HideOutlineBar(); }
    void AddDocumentNode(CChildFrame* frame) override { CZukaAppCore::AddDocumentNode(frame); }
    void UpdateDocumentNode(CChildFrame* frame, CZukaDoc* doc, const std::string& title, const std::string& path) override { CZukaAppCore::UpdateDocumentNode(frame, doc, title, path); }
    void RemoveDocumentNode(CChildFrame* frame) override { CZukaAppCore::RemoveDocumentNode(frame); }
    void SelectDocumentNode(CChildFrame* frame) override { CZukaAppCore::SelectDocumentNode(frame); }
    void SyncOutlineSelection(CZukaView* view, bool collapseOthers) override { CZukaAppCore::SyncOutlineSelection(view, collapseOthers); }
    CZukaView* GetOutlineSelectedView() override { return CZukaAppCore::GetOutlineSelectedView(); }
    bool IsOutlinePane(CWnd* wnd) override { return CZukaAppCore::IsOutlinePane(wnd); }
    void OutlineCursorLeft() override { CZukaAppCore::OutlineCursorLeft(); }
    void OutlineCursorRight() override { CZukaAppCore::OutlineCursorRight(); }
    void OutlineCursorUp() override { CZukaAppCore::OutlineCursorUp(); }
    void OutlineCursorDown() override { CZukaAppCore::OutlineCursorDown(); }
    void OutlineSelectBranch(bool next) override { CZukaAppCore::OutlineSelectBranch(next); }
    void ScrollOutlineTree(int position) override { CZukaAppCore::ScrollOutlineTree(position); }
    void NoteLineInserted(CZukaView* view, int line, int offset) override { CZukaAppCore::NoteLineInserted(view, line, offset); }
    bool OutlineHasFocus() override { return CZukaAppCore::OutlineHasFocus(); }
    void OutlineOnNewline() override { CZukaAppCore::OutlineOnNewline(); }
    void CycleDocuments(bool next) override { CZukaAppCore::CycleDocuments(next); }
    HWND GetOutlineBarWindow() override { return CZukaAppCore::GetOutlineBarWindow(); }
    std::uintptr_t FindOutlineDocumentNode(CChildFrame* frame) override { return CZukaAppCore::FindOutlineDocumentNode(frame); }
    void LockOutlineUpdates(bool locked) override { CZukaAppCore::LockOutlineUpdates(locked); }
    bool SearchText(CZukaView* view, const std::string& pattern, bool forward, int startMode, int modeBits) override { return CZukaAppCore::SearchText(view, pattern, forward, startMode, modeBits); }
    void ShowOutput(bool toggle) override { CZukaAppCore::ShowOutput(toggle); }
    void AppendOutput(const std::string& text) override { CZukaAppCore::AppendOutput(text); }
    void RunGrepDialog(CZukaView* view) override { CZukaAppCore::RunGrepDialog(view); }
    void StartGrep() override { CZukaAppCore::StartGrep(); }
    bool TagJumpAtLine(CZukaView* view, int line) override { return CZukaAppCore::TagJumpAtLine(view, line); }
    bool IsTelnetConnected() override { return CZukaAppCore::IsTelnetConnected(); }
    void SendToTelnet(const std::string& bytes) override { CZukaAppCore::SendToTelnet(bytes); }

    // ---- CShellServices: the main frame as vi, search and the outline reach it (app.cpp) ----
    void SetFrameStatusMessage(const char* text) override;
    bool GetFrameStatusText(std::string* text) override;
    bool FrameStatusShows(const std::string& text) override;
    BOOL FrameCloseAllWindows(BOOL keepEmpty) override;
    void FrameShowHelp(const char* topic, BOOL contents) override;
    BOOL FrameArrangeWindowPair(CMDIChildWnd* a, CMDIChildWnd* b, BOOL vertical) override;
    bool IsFrameHiddenToTray() override;
    void DiscardPendingMessageString() override;

    // ---- CShellServices: what vi, search and the outline ask of each other (app.cpp) ----
    void AppendOutputText(const char* text, int length) override { CZukaAppCore::AppendOutput(text, length); }
    int SearchViewText(CZukaView* view, const char* pattern, bool backward, int origin, DWORD mode, TextPos* from,
                       TextPos* matchStart, TextPos* matchEnd) override;
    bool FindNextInView(CZukaView* view, UINT count, UINT modeBits) override;
    bool FindPreviousInView(CZukaView* view, UINT count, UINT modeBits) override;
    int SubstituteInView(CZukaView* view, TextPos* start, TextPos* end, const char* pattern, const char* replacement,
                         DWORD findFlags, DWORD flags, bool markedOnly) override;
    bool PutBeforeInView(CZukaView* view, UINT count) override;
    void OpenPreviousFile() override { CZukaAppCore::EditPreviousFile(); }

    // ---- Crash guard and backup (crash_guard.cpp) ----
    // The menu item "backup" of the file menu, also posted by the frame's backup timer.
    static constexpr UINT kIdBackupAll = 33079;
    // One step of the message loop. While m_bCrashSave is set (looked at on every call) the step is
    // guarded: an exception out of a handler, or a processor fault on this thread, writes the crash
    // file and ends the loop (FALSE). After that every step answers FALSE at once.
    BOOL PumpMessage() override;
    // Every modified document into "zukacrsh.out" in the temporary folder, and the user told where.
    void WriteCrashFile();
    // Shows the message of a crash file whose crash ended the process before the user saw it.
    void TellEarlierCrash();
    // With the "backup" option: the backup of every modified document that has a file.
    void OnBackupAll();

    // ---- Idle work and the status indicators (idle.cpp) ----
    // Counts 0 to 1000 after each message: the command line shown again and the waiting delayed reads
    // started at 100, the RUN pane at 1000.
    BOOL OnIdle(LONG lCount) override;
    void UpdateAccessIndicator(int state) override;
    void UpdateRunIndicator();
    void OnModePaneClick();
    void OnAccessPaneClick();
    int GetRunningScriptCount() override { return m_runningScripts.load(); }
    // Scripts running now; the script thread changes it at any time.
    std::atomic<int> m_runningScripts{0};

    // ---- Repeat counts and the status-bar command line (cmd_line.cpp) ----
    unsigned TakeRepeatCount() override;
    unsigned TakeRepeatCountAndClear() override;
    void ResetRepeatCount() override;
    unsigned GetTypedRepeatCount(int* digits) override;
    void SetTypedRepeatCount(unsigned count, int digits) override;

    void BeginCmdLine(const char* prompt) override;
    void SetCmdLine(const std::string& text) override;
    void ShowCmdLine(const std::string& text) override;
    std::string GetPendingKeyString() override { return m_cmdLineText; }
    char GetCmdLinePrompt() override;
    bool GetCmdLineCaretPoint(POINT* point) override;
    void CmdLineCursorLeft() override;
    void CmdLineCursorRight() override;
    void CmdLineCursorHome() override;
    void CmdLineCursorEnd() override;
    void CmdLineInsertChar(char c) override;
    void CmdLineInsertText(const std::string& text) override;
    void ShowCmdLineComposition(const std::string& text) override;
    void CmdLineBackspace() override;
    void CmdLineDelete() override;
    void ClearCmdLine() override;
    void CmdLineFindHistoryOlder() override;
    void CmdLineFindHistoryNewer() override;
    void CmdLineExHistoryOlder() override;
    void CmdLineExHistoryNewer() override;
    // File-name completion of the word before the caret; FALSE when nothing was completed.
    BOOL CompleteCmdLinePath();
    // The choice among several completions (the word picker); false when the user cancelled. Tests
    // put their own choice here.
    std::function<bool(const std::vector<std::string>& names, std::string& chosen)> m_choosePath;


    // ---- Opening documents, reopening, recent files (open_docs.cpp) ----
    // OpenDocumentFile (above) checks the name, activates a document already open, asks before
    // creating a missing file and reports a file another program holds.
    // TRUE when the folder part of the path exists (a path without one names the current folder).
    BOOL DirectoryExists(const char* path);
    // The start-up documents of the command line; FALSE only when every file of a FileOpen went to
    // another instance.
    BOOL ProcessStartupFiles(CZukaCommandLineInfo& info);
    // The documents named at the last exit, and the writing of that list.
    void ReopenDocuments();
    void SaveOpenDocumentList();
    // The recent-file list of `count` entries (none for 0), read from the registry; read again when
    // other instances may have changed it; a path put at its head and written at once.
    void CreateRecentFileList(int count);
    void ReloadRecentFileList();
    void AddToRecentFileList(const char* path) override;
    // The files and folders added to the recent lists under a batch of opens, written when it ends.
    void WritePendingRecentLists();
    std::vector<std::string> RecentFileSlots() override;
    // The document whose title without its " *" mark is the text; null when none.
    CZukaDoc* FindDocumentByTitle(const char* text) override;
    // Moves a file to another instance (none in this instance's view yet: FALSE, the file opens here).
    BOOL OpenInNewInstance(const char* path, int line) override;
    // Hands a file to the instance of `owner`; FALSE when it could not (the file then opens here).
    BOOL HandOverFile(HWND owner, const char* path, int line);
    // Files opened one after another (those handed over, those of the command line) while one lives:
    // no document window is activated and no view takes the keyboard as each opens; when the
    // outermost ends, the window of the last document opened (or found open already) becomes the
    // active one, once, and its view takes the keyboard.
    class COpenBatch {
    public:
        COpenBatch();
        ~COpenBatch();
        COpenBatch(const COpenBatch&) = delete;
        COpenBatch& operator=(const COpenBatch&) = delete;

    private:
        std::optional<CMDIFrameWnd::CActivationHold> m_hold;
    };
    // The main window of the instance that has the file open; null when none does.
    HWND DocMgrFindOwner(const char* path);
    void OnFileNew();
    BOOL OnOpenRecentFile(UINT id);
    void OnUpdateRecentFileMenu(CCmdUI* cmdUI);
    void OnAddFavoriteDir();
    void OnDeleteFavoriteDirs();
    // CDocServices: lookups and the lists a document feeds.
    void NoteListedFileClosed(const std::string& path, int line) override;
    CZukaDoc* FindOpenDocument(const std::string& path) override;
    CZukaDoc* OpenDocumentAtLine(const std::string& path, int line) override;
    void AddToRecentDirs(const std::string& folder) override;

    std::unique_ptr<CRecentFileMenuList> m_pRecentFileList;  // null when MRUcount is 0
    std::vector<std::string> m_pendingRecentFiles;           // added under a batch of opens, oldest first
    bool m_bRecentDirsPending = false;                       // the recent folders changed under one
    BYTE m_bOpenBusy = 0;        // set by a read that found the file not writable: the WriteBlock why
    int m_previewPages = 0;      // "PreviewPages" of the print preview

    // ---- Document iteration, save-all, settings re-applied, printer helpers (doc_iter.cpp) ----
    // The open document of the path; null when none. Paths name the same file when their canonical
    // forms are equal (links resolved; a file not there yet by its absolute form), byte for byte.
    CZukaDoc* FindDocument(const char* path);
    BOOL IsDocumentOpen(const char* path);
    BOOL HasNoDocuments(BOOL ignoreOutput) override;
    BOOL AreAllDocumentsUntouched();
    BOOL HasSeveralDocuments();
    // Not modified, no path, not the Output document.
    static bool IsUntouchedDocument(const CZukaDoc* doc);
    // Every open document, in the order of the template's list.
    std::vector<CZukaDoc*> Documents() const override;
    // Closes every untouched document other than `keep`.
    void CloseUnusedDocuments(CZukaDoc* keep);
    BOOL IsTypeInUse(const char* name);
    // One view per document window: the pane at row 0 of each splitter.
    void CollectViews(std::vector<CZukaView*>& list) override;
    void ReapplyTypeSettings() override;
    void RedrawOtherFramesAll(CZukaView* view);
    void ApplyScrollBarOption();
    // The view's wrap length fitted to its window (vi's :set fit), which saves and applies the type.
    void FitLineLengthToWindow(CZukaView* view) override;
    // Reloads the documents changed on disk (after asking) and brings their views up to date.
    void CheckModifiedDocuments() override;
    // Saves every document that needs it, all of them tried; TRUE when every save succeeded.
    // Every document saved; with the interactive-save flag clear (the automatic-save timer) documents
    // without a path are left alone, so that no file dialog opens by itself, and so are deciphered
    // ones, whose plaintext reaches the disk only when the user saves it.
    BOOL OnFileSaveAll() override;
    BYTE m_bInteractiveSave = 1;
    // Every document with a file name saved (before a shell command); untitled ones are passed over.
    BOOL SaveNamedDocuments() override;
    void OnFileSaveAllCommand() { OnFileSaveAll(); }
    void OnUpdateFileSaveAll(CCmdUI* cmdUI);
    void OnFileSaveAllExit() override;
    // The page settings of the application's printer (a PDF file where no printer exists): the
    // orientation 1 portrait or 2 landscape, and the paper size in 0.1 mm as oriented.
    void SetPrintOrientation(int orientation) override;
    BOOL IsLandscape();
    BOOL GetPaperSize(int& width, int& length) override;
    BYTE m_bPrinterDefaults = 0;

    // ---- Dialog-driven commands: the open-file dialog, menus rebuilt (file_dialogs.cpp) ----
    // The open-file dialog; the last document it opened in this instance, null when none. With
    // `readOnly` its read-only box starts ticked.
    CZukaDoc* OpenFilesByDialog(BOOL inNewInstance = FALSE, const char* initialName = nullptr, BOOL readOnly = FALSE) override;
    // The program's save dialog with its code choices (CZkFileDialog), for a document's Save As.
    SaveDialogResult PromptSaveFile(SaveDialogRequest& request) override;
    // The open dialog for one existing file (inserting a file).
    bool PromptOpenFileName(FileNamePrompt& prompt) override;
    void NoteNotWritable(WriteBlock why) override { m_bOpenBusy = static_cast<BYTE>(why); }
    // The key table made anew from the key assignments: what they say acts from the next key on.
    void RebuildAccelerators();
    // The document menu and the frame's own menu built anew from the set, which is then saved.
    void RebuildMenus(const CMenuDefSet& menus);
    // What OK of the customise sheet applies: its half-width-kana box, its key table (which becomes the
    // application's, with new accelerators, and is saved) and its menus; then every setting is saved.
    void ApplyCustomize(const CKeyAssignTable& keys, const CMenuDefSet& menus, BOOL halfWidthKana);
    static constexpr UINT kIdFileOpen = 57601;
    static constexpr UINT kIdFileOpenInNewInstance = 33094;
    static constexpr UINT kIdReopenDocuments = 33026;
    static constexpr UINT kIdCustomize = 32902;
    static constexpr UINT kIdToggleRepeatCount = 32998;
    void OnFileOpen();
    void OnFileOpenInNewInstance();
    void OnReopenDocuments();
    void OnToggleRepeatCount();
    // The document information dialog of the active document (doc_info_dialog.cpp).
    void OnDocumentInfo();
    void OnUpdateDocumentInfo(CCmdUI* pCmdUI);

    // ---- Single instance and hand-over (instance.cpp) ----
    // Called at start-up once the settings are read: FALSE when the command line went to the running
    // primary instance and this copy ends; TRUE otherwise (primary now, an ordinary instance, or the primary did not answer).
    BOOL CheckSingleInstance();
    // After the single-instance setting changed: the primary role given up, or taken (the handle
    // published) even when another copy held it.
    void UpdateInstanceMutex();
    // Command 33013: appOptions 0x40 toggled and saved; the mutex changes only at the next start or
    // through the settings sheet.
    void OnSingleInstance();
    void OnUpdateSingleInstance(CCmdUI* cmdUI);
    // The primary did not answer: the status bar says so once the start-up has finished.
    void NotePrimaryNoAnswer();
    // The program OpenInNewInstance starts; empty for this program's own file.
    std::string m_newInstanceProgram;
    int m_handleReads = 0;          // "mainFrameWndHandle" reads the start-up step made
    BYTE m_bPrimaryNoAnswer = 0;    // a primary ran but did not answer this copy

    // ---- Document manager (doc_manager.cpp) ----
    // DocMgrFindOwner (above) asks the document manager. The documents' notifications reach it with
    // this instance's main window.
    void DocMgrAddDocument(const std::string& path) override;
    void DocMgrRemoveDocument(const std::string& path) override;
    // Command 33098: the exit command posted to every running instance's main window, this one's
    // included; each asks about its own modified documents.
    static constexpr UINT kIdExitAllInstances = 33098;
    void ExitAllInstances();

    // ---- Script runner and registration (zuka/app/run) ----
    static constexpr UINT kIdCompileScript = 33074;
    static constexpr UINT kIdRegisterScripts = 33093;
    // Guards the running count and the repaint after a run.
    std::mutex m_scriptLock;
    // Command 33074 on a document: with a script running it asks that script to stop; else the
    // document's text runs as a script (not the Output document) and is waited for.
    void CompileScript(CZukaDoc* doc) override;
    // Asks the running script to stop at its next step.
    void RequestScriptStop();
    // Handles messages until no script runs; false when the program is quitting meanwhile (the stop
    // is then asked for and the wait ends).
    bool WaitForScriptEnd();
    // UM_SCRIPTENDED, the script thread's last act: the thread joined, the count lowered, a launching
    // view whose drawing the script stopped redrawn, the indicator refreshed.
    void OnScriptEnded();
    // Starts the script thread; the count was raised and the run's state set by the caller.
    void StartScriptThread(HANDLE mapping);
    // Command 33093: the application's ten registered scripts edited; saved and broadcast on OK.
    void OnRegisterScripts();
    // The other running instances told to reload their options (or file types).
    void BroadcastSettingsChanged(bool types);
    // CViewServices and CDocServices seams.
    void RunScriptFile(CZukaView* view, const std::string& file) override;
    void RunScriptCommand(CZukaView* view, const std::string& command) override;
    bool RunScriptFileInFirstView(const std::string& file) override;
    void WaitForRunningScripts() override;

    // ---- Shell commands and filters, the external-command dialog, the profiler (zuka/app/run) ----
    static constexpr UINT kIdExternalCommand = 33071;
    // Runs the command (already expanded) through the shell: without a view as a shell command whose
    // output goes to the Output window; with line2 != 0 as a filter of the view's 1-based lines
    // line1..line2 (in the view's numbering), replaced by its output in one undo step; with line2 0 as
    // a read whose output goes in after line line1. Ignored while an earlier one runs or is read.
    void RunShellCommand(const std::string& command, CZukaView* view, int line1, int line2);
    // The output of a shell command is being read into the Output window (its typed keys go there).
    bool IsShellCommandRunning() override;
    // The external-command dialog of 33071, 33097 and 33227.
    int ExternalCommandDialog(CZukaView* view, UINT command, std::string* text) override;
    // 33071: a command line asked for, expanded with the active view's file-name macros and run.
    void OnExternalCommand();
    // The ex seams of "!" and "read !".
    void InstallShellExSeams();
    // How long a command runs before the wait dialog shows, in ms (tests make it 0).
    static DWORD& ShellWaitDelay();
    // Called with the wait dialog when it shows, while the command runs (tests drive it from here).
    std::function<void(CDialog*)> m_onShellWaitShown;
    std::atomic<bool> m_bShellBusy{false};  // the output reader runs
    bool m_bShellWaiting = false;           // a command is being waited for (user-interface thread)
    // Where the last command's time went, in seconds (benchmarks read it): a filter's lines converted
    // and written out (while the command runs), the command run to its end (its output read and
    // converted meanwhile), the reading and writing left after its end, the output put in place of the
    // lines, and for the Output window the reader's walk over the output and its hand-over there (set
    // by the reader before it clears shell-busy).
    struct ShellTimes {
        double convert = 0, child = 0, pipe = 0, replace = 0, window = 0;
    };
    ShellTimes m_lastShellTimes;

    // ---- The word picker of the view's reserved-word completion (zuka/view/commands) ----
    int PickWordFromList(CZukaView* view, const std::string& prefix, const std::vector<std::string>& words,
                         std::string* chosen) override;

    // ---- Clipboard history, window list, IDE bridge, frame commands and the tray (zuka/app/commands) ----
    // User menu n (1-10) as menu items: root popup n + 2 of the stored menu definitions, else of the
    // built-in ones.
    std::vector<MenuItemEntry> BuildUserMenuEntries(int n) const;
    // The mouse pointer the views hide while typing; shown again over the frame and its menus.
    bool IsMousePointerShown() override { return m_bMousePointerShown; }
    void SetMousePointerShown(bool shown) override { m_bMousePointerShown = shown; }
    void ShowMousePointer();
    bool m_bMousePointerShown = true;

    // ---- File association, about, tips, browser files, favourites (zuka/app/dialogs) ----
    // File association (file_assoc.cpp): the program registered with the desktop for the verb of the
    // extension; nothing for an empty or over-long extension; FALSE after a message when it failed.
    static constexpr UINT kIdFileAssociation = 33230;
    BOOL AssociateFileType(const char* extension, const char* verb, const char* params, BOOL quiet, BOOL setIcon);
    BOOL AssociateFileTypeQuiet(const char* extension, const char* verb, const char* params, BOOL setIcon);
    // The association dialog, carried out on OK.
    void OfferFileAssociation();
    void OnFileAssociation();
    // The first start's dialogs (the association offer, the tip) are shown; not in runs that measure
    // the start or drive the program from outside (ZUKA_NO_STARTUP_DIALOGS, ZUKA_EXIT_AFTER_FIRST_PAINT),
    // nor offscreen, where nobody could answer them, unless ZUKA_NO_STARTUP_DIALOGS is "0".
    static bool StartupDialogsWanted();
    // Command 57664, the About dialog (about_dialog.cpp); command 205, the tips (tips_dialog.cpp).
    void OnAppAbout();
    void OnShowTips();
    // Commands 32870 and 32877 (browser_files.cpp): the local file a browser shows opened.
    void OnNetscapeFile();
    void OnExplorerFile();
    void OpenBrowserFile(bool explorer);
    // The favourite and recent lists (favourites.cpp). Slot n of a list is the command first + n.
    static constexpr UINT kIdFavoriteFileFirst = 32885, kIdFavoriteFileLast = 32900;
    static constexpr UINT kIdFavoriteInsertFirst = 32981, kIdFavoriteInsertLast = 32996;
    static constexpr UINT kIdFavoriteDirFirst = 33233, kIdFavoriteDirLast = 33248;
    static constexpr UINT kIdRecentDirFirst = 33027, kIdRecentDirLast = 33042;
    static constexpr UINT kIdAddFavoriteFile = 32884;
    static constexpr UINT kIdAddFavoriteInsertFile = 32980;
    static constexpr UINT kIdDeleteFavoriteFiles = 33054;
    static constexpr UINT kIdDeleteFavoriteInsertFiles = 33065;
    enum class FavoriteListKind { Files, InsertFiles, Dirs, RecentDirs };
    // The list, read from the profile on first use.
    CAppRecentFileList* FavoriteList(FavoriteListKind kind);
    BOOL OnOpenFavoriteFile(UINT id);
    BOOL OnOpenFavoriteDir(UINT id);
    BOOL OnOpenRecentDir(UINT id);
    // 32981-32996: the entry inserted at the active view's cursor, and moved to the head.
    BOOL OnInsertFavoriteFile(UINT id);
    // 32884: the active document (saved first when it has no name) added to the favourite files.
    void OnAddFavoriteFile();
    // 32980: a file chosen and added to the favourite insert files.
    void OnAddFavoriteInsertFile();
    void OnUpdateActiveDocument(CCmdUI* cmdUI);
    void OnDeleteFavoriteFiles();
    void OnDeleteFavoriteInsertFiles();
    void OnUpdateFavoriteFiles(CCmdUI* cmdUI);
    void OnUpdateFavoriteInsertFiles(CCmdUI* cmdUI);
    void OnUpdateFavoriteDirs(CCmdUI* cmdUI);
    void OnUpdateRecentDirs(CCmdUI* cmdUI);
    // The delete-list dialog on the list; true when OK changed it (it is then written).
    bool EditListByDialog(CAppRecentFileList* list);
    // The folder made current, named in the status bar, then the open-file dialog.
    void OpenListedFolder(const std::string& folder);
    void FillListMenu(CCmdUI* cmdUI, FavoriteListKind kind, UINT firstId);
    std::unique_ptr<CRecentFileMenuList> m_favoriteMenus[4];  // the lists' menu sides, by kind


    // ---- The application property sheet and applying the sheets (zuka/app/sheets) ----
    // The view's seam: the per-type sheet through the frame (scope non-zero: this document only).
    void EditTypeProperties(CZukaDoc* doc, CZukaView* view, int page, int scope) override;
    // Fills m_editTypeSheet with the sheet on a record alone (called once by the constructor).
    void InstallTypeSheet();

    // ---- Reserved-word editor, type manager, small settings dialogs (zuka/app/sheets) ----
    static constexpr UINT kIdEditReservedWords = 33095;
    static constexpr UINT kIdTypeManager = 33138;
    static constexpr UINT kIdSaveSettingsFile = 33139;
    static constexpr UINT kIdLoadSettingsFile = 33141;
    // 33095: the reserved-word editor on the set the active view's type names first (none without one).
    void OnEditReservedWords();
    // The editor on copies of the sets; OK puts them and the folder back, saves, and redraws every view.
    void EditReservedWordSets(const std::string& setName);
    // 33138: the type management dialog, then the settings saved and the types applied again.
    void OnTypeManager();
    // 33139 and 33141: the settings text file written with the save dialog's choices, and read (the
    // scripts it would change asked about first).
    void OnSaveSettingsFile();
    void OnLoadSettingsFile();
    // The per-type property sheet on a record without a view, as the type manager's 設定変更 opens it;
    // while no sheet is installed here, nothing opens.
    std::function<void(CTypeProp& record)> m_editTypeSheet;

    // ---- Printing from the application (zuka/view/print) ----
    // Fetches the default printer's settings into the application's printer settings.
    void LoadPrinterDefaults();


    // ---- Line heads, key words and completion (zuka/view/assist) ----
    bool CmdLineCompletePath() override { return CompleteCmdLinePath() != FALSE; }

    // ---- The view's key pre-translation (zuka/view/input) ----
    std::string* GetCmdLineCutText() override { return &m_cmdLineCut; }
    HACCEL GetViCommandAccelerator() override { return m_hViCtrlAccel; }

    // ---- Members, in the order of the application's record ----
    HANDLE m_hInstanceMutex = nullptr;
    HANDLE m_hTrayMutex = nullptr;
    BYTE m_bCrashSave = 0;
    CMultiDocTemplate* m_pDocTemplate = nullptr;  // owned through m_docTemplate
    HACCEL m_hAccel = nullptr;
    HACCEL m_hViCtrlAccel = nullptr;

    CDelayedReadTable m_delayedReads;
    std::unique_ptr<CKeyAssignTable> m_pKeyAssign;

    std::string m_pendingExCommand;
    int m_startLine = 0;
    BYTE m_bInInitInstance = 0;
    BYTE m_bNoReopen = 0;
    BYTE m_bStartMaximized = 0;
    BYTE m_bFileDialogUp = 0;
    DWORD m_startTick = 0;
    CZukaCommandLineInfo m_cmdInfo;

protected:
    // The menu bar of documents (root menu 0) and of the frame alone (root menu 1).
    std::vector<MenuItemEntry> BuildMenuEntries(const CMenuDefSet& menus, int n) const;
    DECLARE_MESSAGE_MAP()

private:
    // The steps of the start-up that need the registry: the keys, the first start, the menus.
    BOOL PrepareRegistry();
    BOOL OpenStartupDocuments();

    std::unique_ptr<CMultiDocTemplate> m_docTemplate;
    CMenu m_documentMenu;  // the template's shared menu
    CMenu m_frameMenu;     // the frame's own, while no document is open
    std::vector<std::string> m_startArgs;
    bool m_bStartArgsGiven = false;
    bool m_bReleased = false;
    int m_openBatches = 0;                  // COpenBatch objects that live
    unsigned m_openBatch = 0;               // the number of the outermost, counted from 1
    CZukaDoc* m_pBatchLastDoc = nullptr;    // the document the outermost one activates at its end
    CZukaDoc* m_pBatchCloseUnusedKeep = nullptr;  // the last it opened, kept when the untouched close
};

extern CZukaApp theApp;
