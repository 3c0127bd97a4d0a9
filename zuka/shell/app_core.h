// The part of the application object that the vi emulation, the search front end and the outline
// work on: the state they read and write (the options and settings, the file types, the vi key map,
// the interpreter's state and counts, the status-bar command line, the find, tag and telnet state,
// the Output window's) and their own members of the application. CZukaApp derives from it, so the
// application keeps these members under their names; the one object is ZukaAppCore().
//
// What these parts ask of the rest of the application, of the main frame and of each other goes
// through CShellServices (shell_services.h); the members below that forward to it say so. User-interface
// thread only, unless a member says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/ui/window/winapp.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/settings/vi_key_map.h"
#include "zuka/shell/shell_services.h"
#include "zuka/shell/vi_state.h"

class CCmdUI;
class CChildFrame;
class CWnd;
class CZukaDoc;
class CZukaView;
struct OutputLinesRecord;

// Application state bits of the start-up and the frame (the view's own bits are in zuka/document/doc.h).
inline constexpr DWORD kAppStateTrayResident = 0x1;  // this instance shows the notification-area icon
inline constexpr DWORD kAppStateRealExit = 0x2;      // an exit that also leaves the notification area
inline constexpr DWORD kAppStatePrintAndEnd = 0x4000000;

// Set by the ex file-editing command while it opens a file: a missing file is created without asking.
extern BOOL g_quietCreate;

// appOptions: files given to this instance open in another one.
inline constexpr DWORD kAppOptionOtherInstance = 0x200;

class CZukaAppCore : public CWinApp {
public:
    explicit CZukaAppCore(const char* appName = nullptr);
    ~CZukaAppCore() override;

    // ---- Options ----
    DWORD IsOption(DWORD mask) const { return m_settings.optionTests.IsOption(mask); }
    void SetOption(DWORD mask) { m_settings.optionTests.SetOption(mask); }
    void ClearOption(DWORD mask) { m_settings.optionTests.ClearOption(mask); }
    void ToggleOption(DWORD mask) { m_settings.optionTests.ToggleOption(mask); }
    void SetOptionState(BOOL on, DWORD mask) { m_settings.optionTests.SetOptionState(on, mask); }

    // ---- Repeat counts and the status-bar command line (their code is the application's) ----
    static constexpr std::size_t kCmdLineMax = 512;
    std::string m_cmdLineText;    // the line, its prompt first; at most kCmdLineMax bytes
    std::string m_cmdLineShown;   // the line in caret notation, as pane 0 shows it
    WORD m_cmdLineCaret = 0;      // byte index; 1 is just after the prompt
    WORD m_cmdLineColumn = 0;     // display column of the caret (a control character takes two)
    bool m_cmdLineEdited = false; // typed into since opened or since a history entry was recalled
    signed char m_historyIndex = 0;  // the recalled entry (0 the newest), -1 none; one for both lists
    std::string m_cmdLineTyped;   // what history recall matches entries against
    std::string m_cmdLineCut;     // taken off by Ctrl+U, put back on a line of the prompt alone
    unsigned m_viTypedCount = 0;  // 0: none typed
    unsigned m_viFirstCount = 0;  // typed before an operator
    unsigned m_viCount = 0;       // in effect for the running command
    int m_viTypedDigits = 0;      // digits of m_viTypedCount typed so far
    char m_viPendingOperator[2] = {0, 0};  // the vi interpreter's two pending operator characters

    // ---- vi emulation: the interpreter, repeat records, insert mode (zuka/vi, interpreter area) ----
    // The repeat record: a new record of one key (the last one becomes the previous), keys and text added.
    void BeginRepeatRecord(BYTE key);
    void AppendRepeatKey(BYTE key);
    void AppendRepeatText(const std::string& text);
    // A record begun by a command that never ran (an operator whose search found nothing or was given
    // up) is no change: the one before it is the last change again.
    void DropRepeatRecord();
    // The same for an operator's search line that is closed before it ran, however it closes.
    void DropRecordOfPendingSearch();
    // CViewServices: the interpreter as the view reaches it.
    bool ViProcessKey(CZukaView* view, UINT key, unsigned count, bool noAutoIndent, bool flag2);
    void ExecuteViKeys(CZukaView* view, const std::string& keys, bool recordHistory);
    void EndViInsert(CZukaView* view);
    void ViBeep();
    void SetViStatusMessage(const std::string& text);
    bool ViWaitsForCharacter();
    bool TakeViImeSwitchFlag();
    void StartViInsertForIme(CZukaView* view);
    std::string* GetViInsertText();
    char GetPendingViCommand();
    // Escape: a command line given up, insert mode left, the pending vi state cleared.
    void CancelMode(CZukaView* view);

    // ---- vi emulation: registers, put, marks and their dialogs (zuka/vi, editing area) ----
    // The '"' prefix: a-z choose a register, A-Z the same in append mode, 0-9 a short text of the type;
    // false for any other key.
    bool SelectYankRegister(BYTE key);
    // Back to the unnamed register (after every command).
    void ResetYankRegister();
    // The register m_vi.m_curRegisterNumber names made current again (the "." replay of a put):
    // 0 the unnamed register, 1-26 a-z, kShortTextRegister + digit a short text.
    bool SelectYankRegisterNumber(BYTE number);
    static constexpr BYTE kShortTextRegister = 100;
    // The current register for the view's deletions and replacements (CViewServices).
    std::string* GetCurrentYankRegister();

    // ---- ex commands (zuka/vi, ex area) ----
    // CViewServices: an ex line run in the view (the vi ":" lines, the start-up command).
    void ExecuteExCommand(CZukaView* view, const std::string& command, int& result);


    // ---- Outline pane host (zuka/outline) ----
    // The pane is there while one has registered itself; the analysis is the view's own.
    bool HasOutlineBar();
    void AnalyzeOutline(CZukaView* view);
    bool IsOutlineBarVisible();
    void ShowOutlineBar();
    void HideOutlineBar();
    void AddDocumentNode(CChildFrame* frame);
    void UpdateDocumentNode(CChildFrame* frame, CZukaDoc* doc, const std::string& title,
                            const std::string& path);
    void RemoveDocumentNode(CChildFrame* frame);
    void SelectDocumentNode(CChildFrame* frame);
    void SyncOutlineSelection(CZukaView* view, bool collapseOthers);
    CZukaView* GetOutlineSelectedView();
    bool IsOutlinePane(CWnd* wnd);
    void OutlineCursorLeft();
    void OutlineCursorRight();
    void OutlineCursorUp();
    void OutlineCursorDown();
    void OutlineSelectBranch(bool next);
    void ScrollOutlineTree(int position);
    void NoteLineInserted(CZukaView* view, int line, int offset);
    bool OutlineHasFocus();
    void OutlineOnNewline();
    void CycleDocuments(bool next);
    HWND GetOutlineBarWindow();
    std::uintptr_t FindOutlineDocumentNode(CChildFrame* frame);
    // CDocServices: the pane's tree stops repainting while many documents open or close at once.
    void LockOutlineUpdates(bool locked);
    // The pane's commands of the main menu (33198, 33202-33205, 33210, 33216-33218, 33250, 33116,
    // 33117, 33187), carried out on the pane whichever window has the focus.
    BOOL OnOutlineCommand(UINT id);
    void OnUpdateOutlineCommand(CCmdUI* cmdUI);

    // ---- Find and replace dialogs (zuka/search, dialogs area) ----

    // ---- Search front end (zuka/search, search area) ----
    // The flags of CZkFind::setup for a search of the pattern with these mode bits.
    DWORD GetFindFlags(DWORD mode, const char* pattern) const;
    // Whether letters compare without case for this pattern (the lower-case rule, else ignore case).
    bool IsIgnoreCase(const char* pattern) const;
    // At least one ASCII lower-case letter and no upper-case one; double-byte characters stepped over.
    static bool HasLowerCaseOnly(const char* text);
    // 0 match case, 1 ignore case for all-lower-case patterns, 2 ignore case.
    void SetCaseMode(int mode);
    // CViewServices: the view's own searches (the incremental search) through the search front end.
    bool SearchText(CZukaView* view, const std::string& pattern, bool forward, int startMode,
                    int modeBits);
    // The find dialog's previous start choice and direction (the process's, not saved).
    int m_findStartPos = 1;
    int m_findDirection = 0;
    // The switch of the reading-recall commands (32778, 32780); off until the input method keeps readings.
    bool m_bImeReadingRecall = false;

    // ---- Output window (zuka/search, output area) ----
    static constexpr UINT kIdViewOutput = 32809;
    static constexpr UINT kIdPreviousFile = 33122;
    // The menu command: the Output window shown, or with it active the previous file.
    void OnViewOutput();
    // CDocServices: the Output window shown (made when missing; with `toggle` and the Output view
    // active, the previous file instead), and text appended at its end. User-interface thread.
    void ShowOutput(bool toggle);
    void AppendOutput(const std::string& text);
    // Length 0: up to the NUL. Made first when missing.
    void AppendOutput(const char* text, int length);
    // The Output view's frame restored when iconic and made the active document window.
    void ActivateOutputWindow();
    // The Output window made when missing, the active document window staying active.
    void EnsureOutputWindow();
    // Any thread: the text (length 0: up to the NUL) for the Output view; dropped when there is no Output
    // window. On the user-interface thread it is appended at once, after what other threads gave, the
    // Output view taking the focus first; another thread's is copied into a queue that the view takes
    // a batch at a time (the sender waits only when a batch has grown large), touching no window.
    void SendOutputText(const char* text, int length);
    // The same for a command's output read into line pieces, then the tail text (OutputLinesRecord,
    // zuka/view/view_messages.h): the Output view takes the pieces before it answers.
    void SendOutputLines(OutputLinesRecord& record);
    // The Output view; null when there is none (app_core.cpp: vi's ex commands read it too).
    CZukaView* GetOutputView() const;
    // Command 33122, the previous file, as the ex file commands open it.
    void OnPreviousFile();
    CZukaDoc*& m_pOutputDoc = ZukaApp().outputDoc;
    bool& m_bCreatingOutput = ZukaApp().creatingOutput;
    // The Output view's window for the senders of other threads: set by the user-interface thread
    // whenever it makes the Output window; a closed window's handle fails the send, so the text drops.
    std::atomic<HWND> m_outputWindow{nullptr};

    // ---- Grep: the dialog, the run and its worker (zuka/search, grep area) ----
    // Command 32810 "grep(&G)..." without a view: the grep dialog, always enabled.
    static constexpr UINT kIdGrep = 32810;
    void OnGrep();
    void OnUpdateGrep(CCmdUI* cmdUI);
    // The view seam: the view's one-line selection becomes the pattern, then the dialog.
    void RunGrepDialog(CZukaView* view);
    // The dialog started on a folder (null: the last grep folder or the current one); with
    // hideMainWindow, a main window hidden in the notification area stays hidden.
    void RunGrepDialog(const char* directory, bool hideMainWindow);
    // Command 33005 "grep..." of the notification-area menu (also posted by a second instance started
    // with the switch "grep"): the dialog, a main window hidden there staying hidden.
    static constexpr UINT kIdTrayGrep = 33005;
    void OnTrayGrep();
    // The first paint of a view with the switch "grep": the flag cleared and 33005 posted, so the
    // dialog opens once the paint is over.
    void StartGrep();
    // One grep with the pattern compiled by SetUpGrepSearch: the header, the progress dialog and its
    // worker, the summary. directory null: the open documents; masks null: m_grepMasks.
    void RunGrep(const std::string& pattern, const char* directory, const char* masks);
    // Worker: the open documents (but the Output window), each searched on the user-interface thread
    // at the worker's request.
    int GrepOpenDocuments();
    std::string m_grepMasks;  // the masks of the last grep dialog

    // ---- Tag jump and telnet (zuka/search, tags area) ----
    // A position a jump left: the document's path, its logical line and byte offset.
    struct TagStackEntry {
        std::string path;
        int line = 0;
        int offset = 0;
    };
    static constexpr std::size_t kTagStackMax = 32;
    static constexpr UINT kIdNextDefinition = 33119;
    static constexpr UINT kIdTagJumpBack = 33120;
    static constexpr UINT kIdPrevDefinition = 33121;
    // CViewServices: a double click on a line of the Output window or a file list.
    bool TagJumpAtLine(CZukaView* view, int line);
    // Definition jump: the tag looked up in the tagsFiles list (or the comma-separated files), the
    // matches kept and the first opened; false, after a message box, when none could be.
    bool JumpToTag(const std::string& tag);
    bool JumpToTagIn(const std::string& tag, const char* files);
    // Opens the file at the line the tags search command names; the position left is pushed.
    bool JumpToTagLocation(const char* file, const char* command);
    // The matches of every readable tags file of the list: {file, command} pairs, or {tag, file,
    // command} with the names; false after a message box when there is none.
    bool FindTagInFiles(std::vector<std::string>* out, int* count, const std::string& tag, const char* files,
                        bool withNames);
    bool ReadTagsFile(std::vector<std::string>* out, int* count, const std::string& tag, const char* path,
                      bool withNames);
    // At the tail; the 33rd entry drops the oldest.
    void PushTagStack(const std::string& path, int line, int offset);
    void OnNextDefinition();
    void OnPrevDefinition();
    void OnTagJumpBack();
    void OnUpdateNextDefinition(CCmdUI* cmdUI);
    void OnUpdatePrevDefinition(CCmdUI* cmdUI);
    void OnUpdateTagJumpBack(CCmdUI* cmdUI);
    // ":taglist": the matches written into the emptied Output window as "tag: %s\t%s\t%s" lines;
    // files null takes the tagsFiles list.
    void ListTags(const std::string& tag, const char* files);
    std::deque<TagStackEntry> m_tagStack;  // newest at the tail
    std::string m_lastTag;
    WORD m_tagMatchCount = 0;
    WORD m_tagMatchIndex = 0;
    std::vector<std::string> m_tagMatches;  // match i at 2i (file) and 2i + 1 (search command)

    // ":telnet [-e] host[ port|:port]": the Output window connected to the host; without a host the
    // connection ends.
    void Telnet(const char* arguments);
    // vi mode and the Output window's access state as they were when the connection started.
    void RestoreTelnetModes();
    // CViewServices: the Output view sends typed keys while connected.
    bool IsTelnetConnected();
    void SendToTelnet(const std::string& bytes);
    class CTelnetSocket* m_telnetSocket = nullptr;  // owned: it deletes itself when the connection ends
    BYTE m_telnetConnected = 0;
    BYTE m_socketsInitialised = 0;
    BYTE m_telnetEuc = 0;           // received text is EUC-JP
    BYTE m_telnetSavedViMode = 0;   // vi command mode when the connection started
    BYTE m_telnetSavedAccess = 0;   // 0 editable, 1 read-only document, 2 browse mode
    std::uint8_t m_telnetSavedProtect = 0;  // the read-only bits the Output document had then



    // ---- ex substitute and global, file and window commands, file-name macros (zuka/vi, ex files area) ----
    // The alternate file of vi: set by the file commands, opened by the previous-file command.
    std::string m_previousFile;
    // Opens the files the text names (wildcards expanded); the previous file becomes currentFile.
    // Nothing matching: a text with '*' or '?' is reported, any other text opens as a new document.
    void EditFiles(const char* text, const std::string& currentFile);
    // Command 33122 as the ex file commands answer it: the previous file opened; enabled while one is set.
    void EditPreviousFile();
    void OnUpdatePreviousFile(CCmdUI* cmdUI);
    // Command 33229: x.h to x.cpp and back (case-sensitive), other names left alone.
    static constexpr UINT kIdSwitchHeaderSource = 33229;
    void OnSwitchHeaderSource();
    // Commands 33150 and 33193: the status-bar command line opened with ":" or ":!".
    static constexpr UINT kIdExCommandLine = 33150;
    static constexpr UINT kIdShellCommandLine = 33193;
    void BeginExCommandLine(const char* prefix);
    void OnExCommandLine();
    void OnShellCommandLine();
    // The recent files and the open documents listed in the Output window.
    void ListRecentFiles();
    void ListOpenFiles();

    // ---- Members of the application's record that the parts read and write ----
    BYTE m_bNoNewInstance = 0;   // while files open here whatever the settings say
    DWORD& m_state;  // ZukaApp().state
    CAppSettings m_settings;            // options, histories, yank registers, aliases, lists
    CTypePropArray m_settingArray;      // the file types
    CViKeyMap m_viKeyMap;               // the vi key mappings of :map, the one of the program
    CAppOptions* m_pOptions = nullptr;  // &m_settings.options
    std::string m_programDir;
    BYTE m_bGrepAtStart = 0;            // the switch "grep": the dialog opens after the first paint
    BYTE m_bBeep = 1;
    CViState m_vi;                      // the vi interpreter's state, shared by every view

    // ---- What the parts ask of the application and the main frame (CShellServices) ----
    // The application's, through ShellServices(); the application object itself answers them.
    void Beep() { ShellServices().Beep(); }
    std::vector<CZukaDoc*> Documents() const { return ShellServices().Documents(); }
    void CollectViews(std::vector<CZukaView*>& list) { ShellServices().CollectViews(list); }
    BOOL HasNoDocuments(BOOL ignoreOutput) { return ShellServices().HasNoDocuments(ignoreOutput); }
    CZukaDoc* FindDocumentByTitle(const char* text) { return ShellServices().FindDocumentByTitle(text); }
    CZukaDoc* OpenFilesByDialog(BOOL inNewInstance = FALSE, const char* initialName = nullptr, BOOL readOnly = FALSE) {
        return ShellServices().OpenFilesByDialog(inNewInstance, initialName, readOnly);
    }
    BOOL OpenInNewInstance(const char* path, int line) { return ShellServices().OpenInNewInstance(path, line); }
    BOOL OnFileSaveAll() { return ShellServices().OnFileSaveAll(); }
    BOOL SaveNamedDocuments() { return ShellServices().SaveNamedDocuments(); }
    void OnFileSaveAllExit() { ShellServices().OnFileSaveAllExit(); }
    void ReapplyTypeSettings() { ShellServices().ReapplyTypeSettings(); }
    void OnAppExit() { ShellServices().OnAppExit(); }
    void CompileScript(CZukaDoc* doc) { ShellServices().CompileScript(doc); }
    void CheckModifiedDocuments() { ShellServices().CheckModifiedDocuments(); }
    void AddToRecentFileList(const char* path) { ShellServices().AddToRecentFileList(path); }
    CZukaDoc* CreateNewDocument() { return ShellServices().CreateNewDocument(); }
    CZukaDoc* OpenDocumentFile(const char* path) override { return ShellServices().OpenDocumentFile(path); }
    void BeginCmdLine(const char* prompt) { ShellServices().BeginCmdLine(prompt); }
    void ShowCmdLine(const std::string& text) { ShellServices().ShowCmdLine(text); }
    void CmdLineInsertChar(char c) { ShellServices().CmdLineInsertChar(c); }
    void GetCmdLine(std::string& text) const { text = m_cmdLineText; }
    // The line emptied with its caret, which is never past the text.
    void EmptyCmdLineText() {
        m_cmdLineText.clear();
        m_cmdLineCaret = 0;
    }
    // The view's and the documents' services of the application, as the parts call them.
    void SetStatusText(const std::string& text) { ShellServices().SetStatusText(text); }
    void UpdateModeIndicator() { ShellServices().UpdateModeIndicator(); }
    bool SetCurrentFolder(const std::string& folder) { return ShellServices().SetCurrentFolder(folder); }
    bool RestoreMainWindow() { return ShellServices().RestoreMainWindow(); }
    void ChangeToHomeDir() { ShellServices().ChangeToHomeDir(); }
    void UpdateAccessIndicator(int state) { ShellServices().UpdateAccessIndicator(state); }
    void ResetRepeatCount() { ShellServices().ResetRepeatCount(); }
    void SetCmdLine(const std::string& text) { ShellServices().SetCmdLine(text); }
    char GetCmdLinePrompt() { return ShellServices().GetCmdLinePrompt(); }
    void ClearCmdLine() { ShellServices().ClearCmdLine(); }
    void CmdLineCursorLeft() { ShellServices().CmdLineCursorLeft(); }
    void CmdLineCursorRight() { ShellServices().CmdLineCursorRight(); }
    void CmdLineCursorHome() { ShellServices().CmdLineCursorHome(); }
    void CmdLineCursorEnd() { ShellServices().CmdLineCursorEnd(); }
    void CmdLineInsertText(const std::string& text) { ShellServices().CmdLineInsertText(text); }
    void CmdLineBackspace() { ShellServices().CmdLineBackspace(); }
    void CmdLineDelete() { ShellServices().CmdLineDelete(); }
    void CmdLineFindHistoryOlder() { ShellServices().CmdLineFindHistoryOlder(); }
    void CmdLineFindHistoryNewer() { ShellServices().CmdLineFindHistoryNewer(); }
    void CmdLineExHistoryOlder() { ShellServices().CmdLineExHistoryOlder(); }
    void CmdLineExHistoryNewer() { ShellServices().CmdLineExHistoryNewer(); }
};

// The application object; there is one while the program (or a test) runs, the last one made.
namespace app_core_detail {
extern CZukaAppCore* current;
}  // namespace app_core_detail
inline CZukaAppCore& ZukaAppCore() { return *app_core_detail::current; }
