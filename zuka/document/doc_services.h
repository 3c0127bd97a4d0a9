// What the document asks of the application, the main frame and the vi emulation without knowing them.
// The application installs its implementation; tests install doubles that record the calls. Every member
// has a default body, so that an implementation overrides only what it serves. Texts are Shift-JIS.
#pragma once

#include <string>

#include "platform/base/hooks.h"
#include "platform/base/types.h"

enum class WriteBlock;  // file_reader.h

class CZukaDoc;

// What the program's save dialog starts with and, on OK, gives back: the path and the document's
// character code, line-end code, line-end rewriting and byte-order mark.
struct SaveDialogRequest {
    std::string title;
    std::string fileName;    // the suggested name; on OK the chosen path
    std::string defaultExt;  // without "*."; empty for none
    std::string filter;      // "All File(*.*)|*.*|...||"
    DWORD flags = 0;         // OFN_*
    BYTE charCode = 0;       // kCharCode*
    BYTE lineEnd = 0;        // kNewline*
    BYTE rewriteLineEnds = 0;
    BYTE bom = 0;
};
enum class SaveDialogResult {
    NotThere,   // the program has no dialog of its own: the plain name prompt asks
    Cancelled,
    Chosen,
};

class CDocServices {
public:
    virtual ~CDocServices() = default;

    // A message box owned by the main window (ZukaApp().mainWindow); returns IDOK, IDYES, ... The
    // default goes through the installed user-interface hooks.
    virtual int ShowMessage(const std::string& text, UINT type);
    // The program's save dialog with its code choices. While it runs the application notes that a
    // document's file dialog is open.
    virtual SaveDialogResult PromptSaveFile(SaveDialogRequest& /*request*/) { return SaveDialogResult::NotThere; }
    // The main window is restored when it is minimised, so that a question about a document is seen.
    virtual void RestoreMinimizedMainWindow() {}
    // A long read or save begins and ends (the wait cursor); pairs nest.
    virtual void BeginWait() {}
    virtual void EndWait() {}
    // Text for the status bar's message pane.
    virtual void SetStatusText(const std::string& /*text*/) {}
    // Puts a folder at the head of the recent-folder list.
    virtual void AddToRecentDirs(const std::string& /*folder*/) {}
    // Posts a message to the main frame; false when there is none to take it.
    virtual bool PostToMainFrame(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return false; }
    // Feeds keys one at a time to the vi key interpreter of the document's first view; false when the
    // document has no view.
    virtual bool ExecuteViKeysInFirstView(const std::string& /*keys*/) { return false; }
    // Starts a script file in the document's first view; false when the document has no view.
    virtual bool RunScriptFileInFirstView(const std::string& /*file*/) { return false; }
    // Handles waiting messages until no script runs any more (the save script finishes first).
    virtual void WaitForRunningScripts() {}

    // The main window hidden in the notification area is shown again; false when it was not hidden.
    virtual bool RestoreMainWindow() { return false; }
    // The mode pane of the status bar follows the application state.
    virtual void UpdateModeIndicator() {}
    // The input method of the main window.
    virtual bool IsInputMethodOpen() { return false; }
    virtual void SetInputMethodOpen(bool /*open*/) {}
    // Project documents note where a listed file was left (line -1 when unknown).
    virtual void NoteListedFileClosed(const std::string& /*path*/, int /*line*/) {}
    // The document-manager notifications after a save under a new name and a close.
    virtual void DocMgrAddDocument(const std::string& /*path*/) {}
    virtual void DocMgrRemoveDocument(const std::string& /*path*/) {}
    // Makes a folder (Shift-JIS) the current directory; false when it cannot.
    virtual bool SetCurrentFolder(const std::string& /*folder*/) { return false; }

    // The Output window: shown (created when there is none; with `toggle`, an Output window that is
    // already active hands the focus back instead), and text appended at its end.
    virtual void ShowOutput(bool /*toggle*/) {}
    virtual void AppendOutput(const std::string& /*text*/) {}
    // Opens the file at a path as a document, or activates the document that has it open, and moves
    // its first view's cursor to the 1-based line (the vi keys "<line>G"); line -1 leaves the cursor
    // where it is. The path is a file name, never a command. Null when nothing was opened.
    virtual CZukaDoc* OpenDocumentAtLine(const std::string& /*path*/, int /*line*/) { return nullptr; }
    // The open document of a path, null when none.
    virtual CZukaDoc* FindOpenDocument(const std::string& /*path*/) { return nullptr; }
    // The outline pane stops and resumes redrawing while many documents open or close at once.
    virtual void LockOutlineUpdates(bool /*locked*/) {}
    // The open-file dialog for one existing file, with the prompt's title and flags; on OK the chosen
    // path is in prompt.fileName. While it runs the application notes that a document's file dialog
    // is open. False when no file was chosen, and where the program has no dialog.
    virtual bool PromptOpenFileName(FileNamePrompt& /*prompt*/) { return false; }
    // The file just read cannot be written, and why (held by another program, a read-only mount, an
    // immutable file, no right to write it): the shell tells the user once the document is open.
    virtual void NoteNotWritable(WriteBlock /*why*/) {}
};

// Begin and end of a long read or save, however the scope is left.
class CDocWaitScope {
public:
    explicit CDocWaitScope(CDocServices& services) : m_services(services) { m_services.BeginWait(); }
    ~CDocWaitScope() { m_services.EndWait(); }
    CDocWaitScope(const CDocWaitScope&) = delete;
    CDocWaitScope& operator=(const CDocWaitScope&) = delete;

private:
    CDocServices& m_services;
};
