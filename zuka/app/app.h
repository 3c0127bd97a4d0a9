// The application object: the one CZukaApp, `theApp`, which owns everything program-wide (the options
// record and the other settings members, the file types, the key assignments and their accelerator
// tables, the table of delayed reads, the state word), runs the start-up sequence and the exit command,
// and answers what the documents and the views ask of the shell (CDocServices, CViewServices).
//
// The state word `m_state` is the word of ZukaApp().state, so that the document, the views and the
// application read one state. User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zuka/settings/vi_key_map.h"
#include "zuka/app/command_line.h"
#include "platform/ui/menu.h"
#include "platform/ui/winapp.h"
#include "zuka/document/delayed_read.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/view_services.h"

class CMainFrame;
class CMultiDocTemplate;
class CZukaDoc;

// Application state bits of the start-up and the frame (the view's own bits are in zuka/document/doc.h).
inline constexpr DWORD kAppStateTrayResident = 0x1;  // this instance shows the notification-area icon
inline constexpr DWORD kAppStateRealExit = 0x2;      // an exit that also leaves the notification area
inline constexpr DWORD kAppStatePrintAndEnd = 0x4000000;

// The window message numbers of the application's commands it handles itself.
inline constexpr UINT kIdAppExit = 57665;
inline constexpr UINT kIdFileNew = 57600;
inline constexpr UINT kIdFileSave = 57603;
inline constexpr UINT kIdFileSaveAs = 57604;

// The number of the wheel message of older mouse drivers; 0 until it is registered.
extern UINT g_wheelMessage;

// The fixed Ctrl-key table of vi command mode.
inline constexpr int kViCtrlAccelCount = 7;
extern const ACCEL g_viCtrlAccelTable[kViCtrlAccelCount];

class CZukaApp : public CWinApp, public CViewServices {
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
    void Beep();
    BOOL HasExplorerShell() const { return TRUE; }
    BOOL IsFileNameFirst() const;
    // A new empty, visible document through the document template; null when it could not be made.
    CZukaDoc* CreateNewDocument();
    // The file at the path in a document window; null when it could not be opened.
    CZukaDoc* OpenDocumentFile(const char* path);

    // The arguments InitInstance parses instead of the process's (tests start the application so).
    void SetStartArguments(std::vector<std::string> args);

    // ---- Commands ----
    void OnAppExit();
    void OnFileNew();

    // ---- Options ----
    DWORD IsOption(DWORD mask) const { return m_settings.optionTests.IsOption(mask); }
    void SetOption(DWORD mask) { m_settings.optionTests.SetOption(mask); }
    void ClearOption(DWORD mask) { m_settings.optionTests.ClearOption(mask); }
    void ToggleOption(DWORD mask) { m_settings.optionTests.ToggleOption(mask); }
    void SetOptionState(BOOL on, DWORD mask) { m_settings.optionTests.SetOptionState(on, mask); }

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
    void SetIndicatorText(UINT indicator, const std::string& text) override;
    void ClearModeIndicator() override;
    void PostCommandToMainFrame(UINT command) override;
    const CKeyAssignTable* GetKeyAssignTable() override { return m_pKeyAssign.get(); }
    bool IsMiddleButtonPasteOn() override { return m_settings.mmcp; }

    // ---- Crash guard and backup (crash_guard.cpp) ----
    // The menu item "backup" of the file menu, also posted by the frame's backup timer.
    static constexpr UINT kIdBackupAll = 33079;
    // One step of the message loop. While m_bCrashSave is set (looked at on every call) the step is
    // guarded: an exception out of a handler, or a processor fault on this thread, writes the crash
    // file and ends the loop (FALSE). After that every step answers FALSE at once.
    BOOL PumpMessage() override;
    // Every modified document into "zukacrsh.out" in the temporary folder, and the user told where.
    void WriteCrashFile();
    // With the "backup" option: the backup of every modified document that has a file.
    void OnBackupAll();

    // ---- Idle work and the status indicators (idle.cpp) ----

    // ---- Repeat counts and the status-bar command line (cmd_line.cpp) ----

    // ---- Opening documents, reopening, recent files (open_docs.cpp) ----

    // ---- Document iteration, save-all, settings re-applied, printer helpers (doc_iter.cpp) ----
    // The open document of the path; null when none.
    CZukaDoc* FindDocument(const char* path);
    BOOL IsDocumentOpen(const char* path);
    BOOL HasNoDocuments(BOOL ignoreOutput);
    BOOL AreAllDocumentsUntouched();
    // Closes every untouched document other than `keep`.
    void CloseUnusedDocuments(CZukaDoc* keep);
    void ReapplyTypeSettings();
    void ApplyScrollBarOption();

    // ---- Dialog-driven commands: the open-file dialog, menus rebuilt (file_dialogs.cpp) ----
    // The open-file dialog; the last document it opened in this instance, null when none.
    CZukaDoc* OpenFilesByDialog();

    // ---- Members, in the order of the application's record ----
    HANDLE m_hInstanceMutex = nullptr;
    HANDLE m_hTrayMutex = nullptr;
    BYTE m_bCrashSave = 0;
    DWORD& m_state;  // ZukaApp().state
    CMultiDocTemplate* m_pDocTemplate = nullptr;  // owned through m_docTemplate
    HACCEL m_hAccel = nullptr;
    HACCEL m_hViCtrlAccel = nullptr;

    CAppSettings m_settings;            // options, histories, yank registers, aliases, lists
    CTypePropArray m_settingArray;      // the file types
    CViKeyMap m_viKeyMap;               // the vi key mappings of :map, the one of the program
    CDelayedReadTable m_delayedReads;
    std::unique_ptr<CKeyAssignTable> m_pKeyAssign;
    CAppOptions* m_pOptions = nullptr;  // &m_settings.options

    std::string m_programDir;
    std::string m_pendingExCommand;
    int m_startLine = 0;
    BYTE m_bInInitInstance = 0;
    BYTE m_bGrepAtStart = 0;
    BYTE m_bNoReopen = 0;
    BYTE m_bStartMaximized = 0;
    BYTE m_bFileDialogUp = 0;
    BYTE m_bBeep = 1;
    DWORD m_startTick = 0;
    CZukaCommandLineInfo m_cmdInfo;

protected:
    // The menu bar of documents (root menu 0) and of the frame alone (root menu 1).
    std::vector<MenuItemEntry> BuildMenuEntries(const CMenuDefSet& menus, int n) const;
    DECLARE_MESSAGE_MAP()

private:
    // The steps of the start-up that need the registry: the keys, the first start, the menus.
    BOOL PrepareRegistry();
    void OpenStartupDocuments();
    void InstallFirstPaintExit();

    std::unique_ptr<CMultiDocTemplate> m_docTemplate;
    CMenu m_documentMenu;  // the template's shared menu
    CMenu m_frameMenu;     // the frame's own, while no document is open
    std::vector<std::string> m_startArgs;
    bool m_bStartArgsGiven = false;
    bool m_bReleased = false;
};

extern CZukaApp theApp;
