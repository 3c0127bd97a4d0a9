// What the editor view asks of the application object, the main frame, the vi and ex emulation, the
// outline pane and the script runner without knowing them. The application installs one object as
// ZukaApp().services; when it is a CViewServices the view uses it, otherwise (tests of the document,
// a program without a shell) the do-nothing answers below stand, each the answer for "not there".
//
// The part of the application state that only views read and write lives in CViewAppState.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "zuka/document/doc_services.h"

struct AFX_CMDHANDLERINFO;
struct HACCEL__;
using HACCEL = HACCEL__*;
class CChildFrame;
class CKeyAssignTable;
class CWnd;
class CZukaDoc;
class CZukaView;

class CViewServices : public CDocServices {
public:
    // ---- Main frame ----
    // The main frame's caret blink timer starts its phase again (the caret shows at once).
    virtual void RestartCaretBlink() {}
    // The view paints again after UM_STOPDRAW: the frame draws what it held back meanwhile.
    virtual void ViewDrawingResumed(CZukaView* /*view*/) {}
    // A status-bar pane by its indicator number (61450 the cursor position).
    virtual void SetIndicatorText(UINT /*indicator*/, const std::string& /*text*/) {}
    virtual void ClearModeIndicator() {}
    virtual void UpdateAccessIndicator(int /*state*/) {}
    // Sends the main frame a command (ID_FILE_NEW when the last view closes); posted, since the view
    // that asks is being destroyed.
    virtual void PostCommandToMainFrame(UINT /*command*/) {}
    // The caret of the status-bar command line in screen coordinates; false when none is open.
    virtual bool GetCmdLineCaretPoint(POINT* /*point*/) { return false; }
    // Makes the folder of the option homeDir current again (the last view closed).
    virtual void ChangeToHomeDir() {}
    // The document's folder becomes the current directory and is shown.
    virtual void EnterFileFolder(CZukaDoc* /*doc*/) {}

    // ---- Outline pane (null pane: nothing to do, not visible, shows no view) ----
    virtual bool HasOutlineBar() { return false; }
    virtual bool IsOutlineBarVisible() { return false; }
    virtual void ShowOutlineBar() {}
    virtual void HideOutlineBar() {}
    virtual void AddDocumentNode(CChildFrame* /*frame*/) {}
    virtual void UpdateDocumentNode(CChildFrame* /*frame*/, CZukaDoc* /*doc*/, const std::string& /*title*/,
                                    const std::string& /*path*/) {}
    virtual void RemoveDocumentNode(CChildFrame* /*frame*/) {}
    virtual void SelectDocumentNode(CChildFrame* /*frame*/) {}
    // The outline pane selects the heading of the view's cursor.
    virtual void SyncOutlineSelection(CZukaView* /*view*/, bool /*collapseOthers*/) {}
    // The active view of the document of the tree's selected node; null when none.
    virtual CZukaView* GetOutlineSelectedView() { return nullptr; }
    virtual bool IsOutlinePane(CWnd* /*wnd*/) { return false; }
    virtual void AnalyzeOutline(CZukaView* /*view*/) {}

    // The outline pane's own handling of the cursor keys while it has the keyboard focus.
    virtual void OutlineCursorLeft() {}
    virtual void OutlineCursorRight() {}
    virtual void OutlineCursorUp() {}
    virtual void OutlineCursorDown() {}
    // The pane's next or previous branch (Ctrl+Down, Ctrl+Up while it has the focus).
    virtual void OutlineSelectBranch(bool /*next*/) {}
    // The pane's tree scrolled sideways to a position (SB_THUMBPOSITION; 0 the left edge, 0xFFFF the right).
    virtual void ScrollOutlineTree(int /*position*/) {}

    // ---- Repeat count ----
    // The typed repeat count, 1 when none, and the count cleared.
    virtual unsigned TakeRepeatCount() { return 1; }
    // The same; unless the command line is open, the pending keys and the status message are cleared too.
    virtual unsigned TakeRepeatCountAndClear() { return 1; }
    virtual void ResetRepeatCount() {}

    // ---- Status-bar command line ----
    // The text of the command line being typed, its prompt ("/", "?" or ":") first; empty when none.
    virtual std::string GetPendingKeyString() { return {}; }
    // The prompt character of the open command line; 0 when none is open.
    virtual char GetCmdLinePrompt() { return 0; }
    virtual void CmdLineCursorLeft() {}
    virtual void CmdLineCursorRight() {}
    virtual void CmdLineCursorHome() {}
    virtual void CmdLineCursorEnd() {}
    virtual void CmdLineFindHistoryOlder() {}
    virtual void CmdLineFindHistoryNewer() {}
    virtual void CmdLineExHistoryOlder() {}
    virtual void CmdLineExHistoryNewer() {}

    // ---- Keys ----
    // The application's key assignments (their arrow-key map ends a held cursor key's repeat); null
    // when there are none.
    virtual const CKeyAssignTable* GetKeyAssignTable() { return nullptr; }

    // ---- vi, ex and scripts ----
    // Ends a running vi insert in the view (its text repeated for the pending count, its undo group
    // closed); nothing when none runs.
    virtual void EndViInsert(CZukaView* /*view*/) {}
    // The text the vi interpreter shows when the key it handles is done.
    virtual void SetViStatusMessage(const std::string& /*text*/) {}
    // Runs an ex command line in the view; the result flag tells the caller the command repainted.
    virtual void ExecuteExCommand(CZukaView* /*view*/, const std::string& /*command*/, int& result) { result = 0; }
    virtual void RunScriptFile(CZukaView* /*view*/, const std::string& /*file*/) {}
    virtual void StartGrep() {}

    // ---- vi registers and insert, as the editing operations use them ----
    // The current yank register; null when there is none.
    virtual std::string* GetCurrentYankRegister() { return nullptr; }
    // The text typed during the running vi insert; null when no vi insert runs.
    virtual std::string* GetViInsertText() { return nullptr; }
    // The pending vi command character; 0 when none.
    virtual char GetPendingViCommand() { return 0; }

    // ---- Character input ----
    // The typed repeat count as it is being entered, with the number of its digits; 0 and 0 when none.
    virtual unsigned GetTypedRepeatCount(int* digits) {
        *digits = 0;
        return 0;
    }
    virtual void SetTypedRepeatCount(unsigned /*count*/, int /*digits*/) {}
    // The mark that the mouse pointer is shown; typing hides the pointer and clears it.
    virtual bool IsMousePointerShown() { return false; }
    virtual void SetMousePointerShown(bool /*shown*/) {}
    // The search of the view's text: true when a match was found and selected (none without a search
    // front end). startMode 4 starts at the start of the current selection.
    virtual bool SearchText(CZukaView* /*view*/, const std::string& /*pattern*/, bool /*forward*/,
                            int /*startMode*/, int /*modeBits*/) {
        return false;
    }
    // The selected lines shifted by one indentation level (left: unindented); nothing without the
    // line shifter.
    virtual void ShiftSelectedLines(CZukaView* /*view*/, bool /*left*/, bool /*toFirstNonBlank*/) {}
    // Esc in the text: the view's cancel command; nothing when there is none.
    virtual void CancelMode(CZukaView* /*view*/) {}
    // The main frame activates the document window that was active before this one.
    virtual void ActivatePreviousWindow() {}

    // ---- New line and the editing keys (later issues fill these) ----
    // The number of scripts running; 0 when none runs.
    virtual int GetRunningScriptCount() { return 0; }
    // A shell command runs and reads the Output window's typed input; false when none runs.
    virtual bool IsShellCommandRunning() { return false; }
    // A key for the vi key interpreter (10 the line feed, 8 Backspace) with its count; false when the
    // interpreter is not there, and then the key does nothing.
    virtual bool ViProcessKey(CZukaView* /*view*/, UINT /*key*/, unsigned /*count*/, bool /*flag1*/,
                              bool /*flag2*/) { return false; }
    // The status-bar command line: Backspace and Delete on its text, and closing it (the pending
    // counts, operator characters and key string cleared). Nothing when no command line is there.
    virtual void CmdLineBackspace() {}
    virtual void CmdLineDelete() {}
    virtual void ClearCmdLine() {}
    // The telnet session shown in the Output window: not connected when there is none.
    virtual bool IsTelnetConnected() { return false; }
    virtual void SendToTelnet(const std::string& /*bytes*/) {}
    // The outline pane: a line was inserted at (line, offset) of the view's document; whether the pane
    // has the keyboard focus, and its own handling of Return then.
    virtual void NoteLineInserted(CZukaView* /*view*/, int /*line*/, int /*offset*/) {}
    virtual bool OutlineHasFocus() { return false; }
    virtual void OutlineOnNewline() {}
    // The vi emulation's beep; silent when vi is not there.
    virtual void ViBeep() {}

    // ---- View commands handled above the view ----
    // A command or update-UI request that the view's own map has no row for, offered to the vi and
    // search command tables; FALSE when none has it.
    virtual BOOL RouteViewCommand(CZukaView* /*view*/, UINT /*nID*/, int /*nCode*/, void* /*pExtra*/,
                                  AFX_CMDHANDLERINFO* /*pHandlerInfo*/) {
        return FALSE;
    }

    // ---- What the view's window procedure and private messages reach ----
    // The selection conversions (code 0-21, the conversion commands 32820-32841 less 32820).
    virtual void ConvertSelection(CZukaView* /*view*/, int /*code*/) {}
    // Command 32790: the whole text selected.
    // These five are the view's own operations (defined with them); an override stands in for them.
    virtual void SelectAll(CZukaView* view);
    // Command 32954: in layout mode the wrap points of the selected rows become line ends.
    virtual void LayoutBreaksToLineEnds(CZukaView* view);
    // The clipboard: cut and copy of the selection, and the paste command (57637).
    virtual void CutToClipboard(CZukaView* view);
    virtual void CopyToClipboard(CZukaView* view);
    virtual void Paste(CZukaView* view);
    // The application setting "mmcp": the middle button pastes.
    virtual bool IsMiddleButtonPasteOn() { return false; }
    // A file type's script or, after "#", its vi keys.
    virtual void RunScriptCommand(CZukaView* /*view*/, const std::string& /*command*/) {}
    // Runs the keys through the vi interpreter; recordHistory false keeps their ":", "/" and "?" lines
    // out of the histories (recording is on again after the run).
    virtual void ExecuteViKeys(CZukaView* /*view*/, const std::string& /*keys*/, bool /*recordHistory*/) {}
    // A pending vi command waits for one character: the operator "r", or "f", "F", "t", "T" second.
    virtual bool ViWaitsForCharacter() { return false; }
    // The vi interpreter switched the input method itself: true once, the one-shot flag cleared.
    virtual bool TakeViImeSwitchFlag() { return false; }
    // The input method opened in vi command mode: insert mode starts as the key "i" starts it.
    virtual void StartViInsertForIme(CZukaView* /*view*/) {}
    // Text inserted at the caret of the open status-bar command line.
    virtual void CmdLineInsertText(const std::string& /*text*/) {}
    // The input method's composition shown on the status-bar command line at its caret (empty: none).
    virtual void ShowCmdLineComposition(const std::string& /*text*/) {}
    // Activates the next (or previous) document in the outline tree's order, wrapping round.
    virtual void CycleDocuments(bool /*next*/) {}
    // The outline pane's window; its tree item of the frame's document. 0 when there is no pane.
    virtual HWND GetOutlineBarWindow() { return 0; }
    virtual std::uintptr_t FindOutlineDocumentNode(CChildFrame* /*frame*/) { return 0; }
    // The input method asks for the text at the cursor to convert again (the view offers it through
    // ImmSetCompositionString); nothing offered when there is no reconversion.
    virtual void SupplyReconvertString(CZukaView* /*view*/) {}
    // Tag jump from the text of a line (the cursor's, or one double-clicked): false when nothing was
    // found to jump to, or when there is no tag jump.
    virtual bool TagJumpAtLine(CZukaView* /*view*/, int /*line*/) { return false; }
    // The grep dialog, its pattern taken from the view; nothing when there is no grep.
    virtual void RunGrepDialog(CZukaView* /*view*/) {}
    // The external-command dialog for the command (33071, 33097, 33227) with *text as its start:
    // IDOK with *text the command line, IDCANCEL, or -1 when there is no such dialog (the caller asks
    // in a plain prompt).
    virtual int ExternalCommandDialog(CZukaView* /*view*/, UINT /*command*/, std::string* /*text*/) { return -1; }
    // The file path before the caret of the open status-bar command line completed (the reference
    // input's work while the line is open); false when nothing was completed or there is no line.
    virtual bool CmdLineCompletePath() { return false; }

    // ---- Mode toggles of the editing keys ----
    // Every document takes its type's settings again; nothing without an application.
    virtual void ReapplyTypeSettings() {}
    // Every document window gets its scroll bars again after appOptions 0x100000 changed.
    virtual void ApplyScrollBarOption() {}
    // The view's wrap length fitted to its window after the line numbers were turned on or off (the
    // fit saves the type and applies it); without it every document takes its type again.
    virtual void FitLineLengthToWindow(CZukaView* /*view*/) { ReapplyTypeSettings(); }

    // ---- Ruled lines ----
    // The user string of string-mode ruled lines (the application's keisenString); null when there is
    // no application, and the views share a string of their own.
    virtual std::string* GetRuleString() { return nullptr; }
    // The application's settings written to the registry; nothing to write without an application.
    virtual void SaveAppSettings() {}
    // The word picker over `words` with the prefix as its filter text: IDOK with *chosen the word,
    // IDCANCEL, or -1 when there is no picker (nothing is chosen then).
    virtual int PickWordFromList(CZukaView* /*view*/, const std::string& /*prefix*/,
                                 const std::vector<std::string>& /*words*/, std::string* /*chosen*/) {
        return -1;
    }

    // ---- Printing ----
    // The application's printer settings: the orientation (1 portrait, 2 landscape) and the paper size in
    // 0.1 mm as oriented; FALSE when no printer settings are there.
    virtual void SetPrintOrientation(int /*orientation*/) {}
    virtual BOOL GetPaperSize(int& /*width*/, int& /*length*/) { return FALSE; }
    // The file type's property sheet at a page (7: printing), scope 1 preselecting "this document only";
    // nothing while there is no such sheet.
    virtual void EditTypeProperties(CZukaDoc* /*doc*/, CZukaView* /*view*/, int /*page*/, int /*scope*/) {}

    // ---- The view's key pre-translation ----
    // The status-bar command line set to a text, its prompt first (the caret at its end).
    virtual void SetCmdLine(const std::string& /*text*/) {}
    // The text Ctrl+U took off the command line, kept to be put back; null without a command line.
    virtual std::string* GetCmdLineCutText() { return nullptr; }
    // The fixed key table of vi command mode (viOptions 0x200); null when there is none.
    virtual HACCEL GetViCommandAccelerator() { return nullptr; }
};

// The application state that views share. The application object owns the one record; tests fill it
// in. Pointers are not owned.
struct CViewAppState {
    CZukaView* activeView = nullptr;
    CZukaDoc* activeDoc = nullptr;
    CZukaView* scriptView = nullptr;       // the view that launched the running script
    CWnd* lastFocusWindow = nullptr;       // a view or the outline pane
    std::string recentPaths[2];            // the two most recent file paths of views that lost the focus
    int pendingStartLine = 0;              // from the command line's "line="; -1 the last line
    std::string startupCommand;            // handed over at start-up or by another instance
    bool runningStartupCommand = false;
    // Start-up work on a document whose rest is still being read in the background waits for the
    // read's end, in the order it was given: the command line's or a hand-over's ex command, the file
    // type's script, the start-up script of the options. The view is found again by its window, the
    // document only compared.
    enum class StartupKind : std::uint8_t { kExCommand, kTypeScript, kScriptFile };
    struct WaitingStartup {
        HWND view = nullptr;
        const CZukaDoc* doc = nullptr;
        StartupKind kind = StartupKind::kExCommand;
        std::string text;
    };
    std::vector<WaitingStartup> waitingStartup;
    bool startupScriptStarted = false;
    bool grepAtStart = false;
    bool caretBlinkVisible = true;         // the phase of the main frame's blink timer
    // The incremental search string, typed while the incremental search runs (application state 0x10).
    std::string incrementalSearch;
};
CViewAppState& ZukaViewApp();

// The services the views use: ZukaApp().services when it is a CViewServices, else do-nothing ones.
CViewServices& ViewServices();
