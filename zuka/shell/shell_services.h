// What the vi emulation, the search front end and the outline ask of the application and its main
// frame without knowing them. The application installs one object as ZukaApp().services (it is the
// view's CViewServices too); when that is no CShellServices (tests of these parts, a program without
// a shell) the answers below stand, each the answer for "not there": no frame, no Output window, no
// document opened, nothing done.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "zuka/text/text_pos.h"
#include "zuka/view/view_services.h"

class CChildFrame;
class CMDIChildWnd;
class CZukaDoc;
class CZukaView;

class CShellServices : public CViewServices {
public:
    // ---- The application ----
    // The beep of a refused command, when the beep is on.
    virtual void Beep() {}
    // Every open document, in the order of the template's list; one view per document window.
    virtual std::vector<CZukaDoc*> Documents() const { return {}; }
    virtual void CollectViews(std::vector<CZukaView*>& /*list*/) {}
    virtual BOOL HasNoDocuments(BOOL /*ignoreOutput*/) { return TRUE; }
    // The document whose title without its " *" mark is the text; null when none.
    virtual CZukaDoc* FindDocumentByTitle(const char* /*text*/) { return nullptr; }
    // The open-file dialog; the last document it opened, null when none.
    virtual CZukaDoc* OpenFilesByDialog(BOOL /*inNewInstance*/ = FALSE, const char* /*initialName*/ = nullptr,
                                        BOOL /*readOnly*/ = FALSE) {
        return nullptr;
    }
    // The file moved to another instance; FALSE when none took it (it then opens here).
    virtual BOOL OpenInNewInstance(const char* /*path*/, int /*line*/) { return FALSE; }
    // Every document saved that needs it; TRUE when every save succeeded (none to save: TRUE).
    virtual BOOL OnFileSaveAll() { return TRUE; }
    // The same, passing over documents without a file name instead of asking for one.
    virtual BOOL SaveNamedDocuments() { return TRUE; }
    virtual void OnFileSaveAllExit() {}
    virtual void ReapplyTypeSettings() {}
    virtual void OnAppExit() {}
    // The document's text run as a script (with a script running: that script asked to stop).
    virtual void CompileScript(CZukaDoc* /*doc*/) {}
    virtual void CheckModifiedDocuments() {}
    virtual void AddToRecentFileList(const char* /*path*/) {}
    // The recent-file list's slots in order, an empty text for an empty slot; none without a list.
    virtual std::vector<std::string> RecentFileSlots() { return {}; }
    // A new empty, visible document through the document template; null when it could not be made.
    virtual CZukaDoc* CreateNewDocument() { return nullptr; }
    // The file at the path in a document window; null when it could not be opened.
    virtual CZukaDoc* OpenDocumentFile(const char* /*path*/) { return nullptr; }

    // ---- The status-bar command line ----
    virtual void BeginCmdLine(const char* /*prompt*/) {}
    virtual void ShowCmdLine(const std::string& /*text*/) {}
    virtual void CmdLineInsertChar(char /*c*/) {}

    // ---- The main frame (none: nothing shown, nothing arranged) ----
    // The frame's status message (pane 0).
    virtual void SetFrameStatusMessage(const char* /*text*/) {}
    // The text the frame last showed as its status message; false when there is no frame.
    virtual bool GetFrameStatusText(std::string* /*text*/) { return false; }
    // The frame's last status message is the text and its status bar's pane 0 shows it already.
    virtual bool FrameStatusShows(const std::string& /*text*/) { return false; }
    // The frame's windows closed (keepEmpty: one empty document stays); FALSE when one refused.
    virtual BOOL FrameCloseAllWindows(BOOL /*keepEmpty*/) { return FALSE; }
    // The help at a topic, or its table of contents.
    virtual void FrameShowHelp(const char* /*topic*/, BOOL /*contents*/) {}
    // Two document windows side by side (vertical: one above the other); FALSE when not arranged.
    virtual BOOL FrameArrangeWindowPair(CMDIChildWnd* /*a*/, CMDIChildWnd* /*b*/, BOOL /*vertical*/) { return FALSE; }
    // Drops one waiting idle prompt of the active document window's frame, so that a message just
    // shown stays.
    virtual void DiscardPendingMessageString() {}
    // The main window is hidden in the notification area.
    virtual bool IsFrameHiddenToTray() { return false; }

    // ---- What vi, search and the outline ask of each other (none there: nothing found, nothing done) ----
    // Each links without the others; the application, which links them all, answers with their code.
    // The Output window's text appended at its end (length 0: up to the NUL), the window made first
    // when missing (search's CZukaAppCore::AppendOutput).
    virtual void AppendOutputText(const char* /*text*/, int /*length*/) {}
    // The search front end's searches of a view as vi's commands make them: CZukaView::SearchText (its
    // result: 0 not found), FindNext, FindPrevious and FastSubstitute (the number of replacements).
    virtual int SearchViewText(CZukaView* /*view*/, const char* /*pattern*/, bool /*backward*/, int /*origin*/,
                               DWORD /*mode*/, TextPos* /*from*/, TextPos* /*matchStart*/, TextPos* /*matchEnd*/) {
        return 0;
    }
    virtual bool FindNextInView(CZukaView* /*view*/, UINT /*count*/, UINT /*modeBits*/) { return false; }
    virtual bool FindPreviousInView(CZukaView* /*view*/, UINT /*count*/, UINT /*modeBits*/) { return false; }
    virtual int SubstituteInView(CZukaView* /*view*/, TextPos* /*start*/, TextPos* /*end*/,
                                 const char* /*pattern*/, const char* /*replacement*/, DWORD /*findFlags*/,
                                 DWORD /*flags*/, bool /*markedOnly*/) {
        return 0;
    }
    // vi's put of the current register before the cursor line (CZukaView::PutBefore), as the outline
    // puts a section back.
    virtual bool PutBeforeInView(CZukaView* /*view*/, UINT /*count*/) { return false; }
    // vi's previous file opened (CZukaAppCore::EditPreviousFile), as the Output window's toggle goes
    // back to it.
    virtual void OpenPreviousFile() {}
};

// ZukaApp().services when it is a CShellServices, else the do-nothing one.
CShellServices& ShellServices();

// The Output window as vi's ex commands and the application write to it, through the services: shown
// (made when missing; with `toggle` and the Output view active, the previous file instead), and text
// appended at its end (length 0: up to the NUL), the window made first when missing.
void ShowOutput(bool toggle);
void AppendOutput(const char* text, int length);
