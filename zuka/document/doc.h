// The document of the system: one open file, or one unnamed text, with its lines, its undo history,
// the record of its file, its file type and the counters the views and the outline pane compare. It
// derives from platform/base's CDocument; reading, writing and the undo history are their own classes
// (file_reader.h, save.h, undo.h), and the delayed reader of large files is delayed_read.h.
//
// What the document needs of the application object lives in CZukaAppState and CDocServices, so that
// tests can fill them in. Everything here runs on the user-interface thread, except the delayed-read
// fields, which the worker shares under the line list's lock (delayed_read.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/document.h"
#include "platform/base/types.h"
#include "zuka/document/compare.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/save.h"
#include "zuka/document/undo.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/option_bits.h"
#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"

class CAppOptions;
class CDelayedReadTable;
class CDocServices;
class CFileLineReader;
class CTypeProp;
class CTypePropArray;
class CZukaDoc;
struct ListedFile;

// Bits of the application state word (one word for the whole process, not saved).
inline constexpr DWORD kAppStateOverwrite = 0x4;
inline constexpr DWORD kAppStateCountEntry = 0x8;         // a repeat count is being typed
inline constexpr DWORD kAppStateIncrementalSearch = 0x10;
inline constexpr DWORD kAppStateViCommand = 0x20;         // vi command mode
inline constexpr DWORD kAppStateReopenIme = 0x40;         // the input method was open when it was closed
inline constexpr DWORD kAppStateCmdLine = 0x80;           // the status-bar command line is open
inline constexpr DWORD kAppStateCursorPastEnd = 0x200;    // the cursor may stand after a line's last character
inline constexpr DWORD kAppStateYankAppend = 0x800;       // the next yank appends to its register
inline constexpr DWORD kAppStateBoxSelect = 0x1000;       // selecting motions make box selections
inline constexpr DWORD kAppStateRuledLineMode = 0x2000;   // the cursor keys draw ruled lines
inline constexpr DWORD kAppStateRuledProtect = 0x4000;    // box-drawing characters keep their columns
inline constexpr DWORD kAppStateBrowse = 0x40000;         // everything read-only
inline constexpr DWORD kAppStateRestoreIme = 0x1000000;   // open the input method again after the command
inline constexpr DWORD kAppStateNextCharAsIs = 0x10000000;  // the next key goes in as a control character
inline constexpr DWORD kAppStateExiting = 0x20000000;     // the main frame is closing
inline constexpr DWORD kAppStateOpenReadOnly = 0x40000000;

// Option bits the document reads.
inline constexpr DWORD kAppOptionEnterFileFolder = 0x2;            // appOptions: the file's folder becomes current
inline constexpr DWORD kAppOptionReopenImeAfterVi = 0x20000;       // appOptions
inline constexpr DWORD kAppOptionAskBeforeReload = 0x4000000;      // appOptions
inline constexpr DWORD kAppOptionTypeFromNewExtension = 0x40000000;  // appOptions
inline constexpr DWORD kViOptionAvailable = 0x1;                   // viOptions
inline constexpr DWORD kViOptionViModeOnOpen = 0x8;                // viOptions

// Delayed-read states of a document.
inline constexpr std::uint8_t kDelayNone = 0;
inline constexpr std::uint8_t kDelayWaiting = 1;    // the start is read, the rest waits for a worker
inline constexpr std::uint8_t kDelayReading = 2;    // a worker runs
inline constexpr std::uint8_t kDelayFinishing = 3;  // the worker has appended everything

// What the document reads and writes of the application object for all documents. The application
// owns the one record; tests fill it in. Pointers are not owned.
struct CZukaAppState {
    CAppOptions* options = nullptr;
    CTypePropArray* types = nullptr;
    CDocServices* services = nullptr;          // null: a do-nothing set
    CDelayedReadTable* delayedReads = nullptr;  // null: large files are read whole
    HWND mainWindow = 0;                       // where workers post their messages
    DWORD state = 0;                           // the application state word (kAppState*)
    // The Output window's document and view; creatingOutput while the Output window is being made.
    CZukaDoc* outputDoc = nullptr;
    CViewObserver* outputView = nullptr;
    bool creatingOutput = false;
    BYTE forcedCharCode = kCharCodeNone;       // one-shot forced character code
    std::string forcedTypeName;                // from the command line; empty for none
    bool noDelayedRead = false;                // one-shot: read the next file whole
    bool takeLockOnWrite = false;              // one-shot: lock the file just written (Save As)
    bool unattendedSave = false;               // the auto-save timer saves: no question is asked
    CZukaDoc* lastLoadedDoc = nullptr;
    // A project document walks its file list; the documents opening now come from that list.
    bool listWalkRunning = false;
    bool openingFromList = false;
    std::uint64_t memoryLimit = 0;             // the memory a file may take; 0 asks the system
};
CZukaAppState& ZukaApp();

// What a document needs of an editor view. The real view implements it beside CViewObserver; the
// document takes the first of its observers that does as its first view.
class CEditorView {
public:
    virtual ~CEditorView() = default;
    // The window that takes the view's posted messages (UM_RUNTYPESCRIPT).
    virtual HWND GetViewWindow() const = 0;
    virtual CTypeProp* GetTypeRecord() const = 0;
    virtual void SetTypeRecord(CTypeProp* record) = 0;
    virtual int GetCursorLine() const { return -1; }
    // The modified state set through the view, which also moves the document's change counter.
    virtual void SetModified(bool modified) = 0;
    // Lines were appended by a delayed read.
    virtual void OnTextAppended() {}
    // The type's wrapping was switched on: lay out again at the view's wrap column.
    virtual void RebuildLayout() {}
    // The main pane of the window the view is a pane of (itself when it is the only one).
    virtual CEditorView* GetMainPane() { return this; }
    // What tells the view's document window from the others (views of one window share it).
    virtual const void* GetWindowKey() const { return this; }
    // Invalidates the view and paints it at once.
    virtual void RedrawNow() {}
    // Lays the window out anew from the document's lines, when the window's layout reads them.
    virtual void RelayoutNow() {}
    // The whole text was converted to another code (or given back its old bytes): the selection is
    // dropped and the cursor goes to the start of its line.
    virtual void OnWholeTextConverted() {}
};

class CZukaDoc : public CDocument, public CLineListOwner, public CCompareHost, public CCharCodeConversion {
public:
    CZukaDoc();
    ~CZukaDoc() override;

    // ---- Class library overrides ----
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(const char* path) override;
    BOOL OnSaveDocument(const char* path) override;
    BOOL DoSave(const char* path, BOOL replace = TRUE) override;
    BOOL DoFileSave() override;
    // The path is kept absolute, made so against the current folder when a relative one is given.
    void SetPathName(const char* pathName, BOOL addToMRU = TRUE) override;
    void DeleteContents() override;
    void OnCloseDocument() override;

    // (Re)loads the document from a path; 0 on failure, else 1. A failing read leaves the text, the
    // modified state and the file's record as they were.
    int LoadFile(const char* path);
    // True when the file changed on disk and was reloaded.
    bool CheckModifiedOnDisk();
    void SelectTypeByExtension(const char* path);
    void PostOpenScript();
    void ApplyModeline();
    bool CanEditDocument() const;
    // When the document's Undo, Redo and Save commands are enabled.
    bool CanUndoCommand() const;
    bool CanRedoCommand() const;
    bool CanSaveCommand() const;

    // The "[files]" section of a project document (a type with kTypeOptProject). With neither a
    // closed path nor closeMode: opens every entry not marked closed, at its line, and marks the ones
    // not yet opened as open. With closeMode: closes the listed documents opened from a list, each
    // after it may ask to save. With a closed path: the entry of that file loses its open mark and
    // takes the line where the file was left (closedLine, when 0 or more). Names are relative to the
    // folder of listPath (null: the document's own path). Does nothing while another walk runs or the
    // application is exiting.
    void OpenListedFiles(const char* listPath, const char* closedPath, int closedLine, bool closeMode);
    // False for the Output document, for an unchanged document unless the options ask to save those.
    bool NeedsSaveQuery() const;

    CEditorView* GetFirstView() const;
    // The main pane of the window that holds the first view, or null.
    CEditorView* GetMainPaneView() const;
    // Repaints every view of the document whose window differs from `view`'s; RelayoutOtherFrames lays
    // those windows out anew first.
    void RedrawOtherFrames(CEditorView* view);
    void RelayoutOtherFrames(CEditorView* view);
    // Posts UM_RUNTYPESCRIPT with a heap copy of the script to the view, which frees it (delete[]).
    static bool PostTypeScript(CEditorView* view, const std::string& script);

    // ---- Delayed reading (delayed_read.h) ----
    // The worker's loop: appends the rest of the file under the line list's lock.
    void ReadRemainder();
    // On the user-interface thread after UM_DELAYEDREADDONE: the views take the new lines and the
    // state returns to 0.
    void FinishDelayedRead();
    // The user stopped the read: the document keeps the lines read so far, which the views take, and
    // is protected against overwriting its file, whose end it lacks. A read that had already reached
    // the end is finished as usual instead. Nothing when no read is under way.
    void StopDelayedRead();
    std::uint8_t GetDelayState() const { return m_delayState.load(); }
    // True, after telling the user, while the read is under way: the lines read so far would stand for
    // the whole file. Every save of the text to a file asks this first.
    bool RefusesSaveWhileReading();

    // ---- CLineListOwner ----
    std::uint8_t GetNewlineCode() const override { return m_file.m_lineEnd; }
    void BumpEditGeneration() override { ++m_generation; }
    // The document's type record; null while it has none.
    const CTextTypeRules* GetTypeRules() const override;

    // ---- CCompareHost ----
    CLineList& GetCompareLines() override { return m_lines; }
    const std::string& GetComparePath() const override { return GetPathName(); }
    CDocServices& GetCompareServices() override { return Services(); }
    void RedrawCompare() override { UpdateAllViews(nullptr); }
    void WriteCompareOutput(const std::string& text) override;

    // ---- Comparison with a partner document (compare.h) ----
    // Lines are equal as the application's find options say.
    void CompareWith(CZukaDoc* partner, bool writeText);
    // Returns the former partner, null when there was none.
    CZukaDoc* EndCompare() { return PartnerDoc(m_compare.EndCompare()); }
    CZukaDoc* GetComparePartner() const { return PartnerDoc(m_compare.GetPartner()); }
    int GetPartnerLine(int n) const { return m_compare.GetPartnerLine(n); }
    bool GetDiffRange(int n, DiffRange* range) const { return m_compare.GetDiffRange(n, range); }
    bool TakeFromPartner(int n, int* start, int* end, int* lineDelta, std::string* replaced) {
        return m_compare.TakeFromPartner(n, start, end, lineDelta, replaced);
    }
    std::vector<MatchingBlock> GetMatchingBlocks() const { return m_compare.GetMatchingBlocks(); }
    // Every partner is a document, since documents compare only with documents.
    static CZukaDoc* PartnerDoc(CDocCompare* compare) {
        return compare ? static_cast<CZukaDoc*>(&compare->GetHost()) : nullptr;
    }

    CTypeProp* GetTypeProp() const { return m_pTypeProp; }
    // The document takes `record` as its type record (`owned`: a private copy it deletes when done
    // with it). Every view of the document is pointed at the new record before the old one, when the
    // document owned it, is deleted: no view is left holding a freed record.
    void ReplaceTypeProp(CTypeProp* record, bool owned);

    // ---- Fields ----
    CDocFileState m_file;          // character code, BOM, line end, protection, lock, times, partial range
    CSaveNotes m_saveNotes;        // the save script and the on-save directive are running
    std::uint8_t m_bTypeScriptRunning = 0;
    std::uint8_t m_bOpenedFromList = 0;
    CLineList m_lines;
    CUndoManager m_undo;

    // Shared with the delayed-read worker.
    std::atomic<std::uint8_t> m_delayState{kDelayNone};
    std::atomic<bool> m_bCancelDelayed{false};
    std::atomic<int> m_delayedLineCount{0};
    std::unique_ptr<CFileLineReader> m_delayedReader;  // where the worker goes on; owned by the worker while it runs
    std::thread m_delayedThread;
    std::string m_delayedPath;     // the path the delayed read reads (for its messages)
    HWND m_delayedMainWindow = 0;  // where the worker posts; set before it starts
    std::uint8_t m_delayedLineEnd = kNewlineUnknown;  // the worker's line-end code, taken over when it ends

    CDelayedReadTable* m_delayedTable = nullptr;  // the table that holds the document while its state is not 0

    // The comparison with a partner document; destroyed before the lines, it ends the partner's side.
    CDocCompare m_compare{*this};

    std::uint8_t m_bTypeFixed = 0;
    std::uint8_t m_bOwnsTypeProp = 0;
    std::string m_typeName = "Default";
    CTypeProp* m_pTypeProp = nullptr;
    std::uint32_t m_generation = 0;
    std::uint32_t m_changeCount = 0;
    CViewObserver* m_pDragSourceView = nullptr;
    // Set when this run deciphered the document's text (the cipher command sets it): the crash file
    // then holds only its header and a marker, never the plain text.
    std::uint8_t m_bDeciphered = 0;

    // ---- The members the shell relies on (doc_shell.cpp) ----
    // The first line whose text without its line end equals `text` (exact) or begins with it; -1 when
    // none.
    int FindLineByText(const std::string& text, bool exact);
    // The last line holds no text (the file ended with a line end, or the document is empty).
    bool IsLastLineEmpty();
    // The plain title: the modified mark belongs to the window's title, not to the name.
    std::string GetPromptName() const override;
    // The title without the modified mark " *"; a title of two bytes or fewer is taken as it is.
    void GetPlainTitle(std::string* out) const;
    // Not modified, no path and not the Output document: a new document nobody has used.
    bool IsUntouched() const;
    // The close command: the documents opened from this file list close first, then the save question
    // and the close. The document may be gone when it returns.
    void OnFileClose();
    // The names of the line-end code ("CRLF", "LF", "CRCRLF", "CR") and of the character code ("SJIS",
    // "EUC", "JIS", "UTF-8", "Unicode" or "UTF-16"). A code without a name leaves `name` as it was; a name not in the list (compared
    // case-sensitively) changes nothing and gives false.
    void GetNewlineName(std::string& name) const;
    bool SetNewlineByName(const char* name);
    void GetCharsetName(std::string& name) const;
    bool SetCharsetByName(const char* name);
    // The user's lock on the document's file: the file kept open for reading, which other instances
    // see as write-locked. False with the message for the caller to show.
    bool LockFile(std::string* message);
    bool UnlockFile(std::string* message);
    // Reads a file and inserts its text at the logical position as one undo step; a line past the
    // last first gets a line end after the last line (*addedLineBreak, which the undo step takes back
    // too). Returns the line breaks inserted, -1 when the file cannot be read (after a message). The
    // file's character code and byte-order mark become the document's, as its line end does while the
    // document has none; the caller puts back what it keeps. Unless noModify, the document is modified.
    // The lines between the first and the last keep the line ends they were read with.
    int InsertFile(const char* path, int line, int offset, bool* addedLineBreak, bool noModify);
    // The same with a file the user chooses; -1 when none was chosen.
    int PromptInsertFile(int line, int offset, bool* addedLineBreak, bool noModify);
    // Inserts read lines as InsertFile does, given as pieces that go in one after the other (each but
    // the last ending with a line break: a command's output read in parallel); the pieces are taken.
    // The document's character code stays. -1 when a line would pass the length limit (nothing in).
    int InsertLinePieces(std::vector<std::unique_ptr<CLineList>>& pieces, int line, int offset,
                         bool* addedLineBreak, bool noModify);
    // Writes the text to the file's backup name; false when the document has no path or the write
    // failed (after a message).
    bool WriteBackup();
    // Appends the partial-save range (the whole text when it starts at -1) to the file at `path`,
    // which keeps its old bytes; a write-protected target is refused with a message.
    bool WriteTo(const char* path);

    // ---- Document commands, counts, conversions, reload, tofa (doc_commands.cpp) ----
    int GetLineCount() const;
    // Characters of all lines without their line ends, a double-byte character counting one.
    int GetCharCount() const;
    // Bytes of all lines with their line ends.
    std::uint32_t GetByteCount() const;
    // The type shows in a browser, or the path ends in an HTML-like extension.
    bool IsHtmlDocument() const;
    // Codes 18-21 over every line in place (CCharCodeConversion); the views follow.
    void ConvertCharCode(std::uint32_t code) override;
    void OnConvertedLinesRestored() override;
    // Commands 33043, 33044, 33046, 33047: the conversion as one undo step that keeps the old bytes of
    // the lines it changed. False, and nothing done, when the document may not be edited (a delayed
    // read running included).
    bool ConvertWholeText(std::uint32_t code);
    bool CanConvertWholeText() const;
    // Reads the file again in the code (255 detects); the document stays as it was when the read
    // fails. False when nothing was reloaded.
    bool ReloadWithCode(BYTE code);
    // The file's folder becomes the current directory and is shown on the status line.
    void EnterFileFolder();
    // Command 33206: the file handed to the sibling program as {program, "-b", path}.
    void OnBindTofa();
    bool CanBindTofa() const;
    // The program registered as "tofaBinary"; false when none is.
    static bool ReadTofaBinary(std::string* program);
    // Command 57604: the save dialog with the code choices, the question when another open document
    // has the chosen path, then the save (a copy for the Output document). False when nothing was saved.
    bool OnFileSaveAs();
    // Command 32873: saved, then shown by the desktop's opener as {"xdg-open", path}.
    void OnShowInBrowser();
    bool CanShowInBrowser() const;

private:
    CDocServices& Services() const;
    DWORD AppOptions() const;
    // The type record of m_typeName, looked up without creating it.
    void LookUpType();
    // Views outlive a closing document for a while (their frame goes later, from posted events): they
    // leave its private record for the shared one of its type before the document deletes it.
    void DetachViewsFromOwnType();
    void SetTypeName(const std::string& name);
    // The input-method step of opening and creating a document.
    void EnterInitialInputMode();
    // The type of a new document: "Output" for the Output window's (which also marks it as that one),
    // else the forced one (then fixed) or "Default".
    void ChooseInitialType();
    // The steps of the file-list walk for one entry at its full path.
    void NoteListedFileClosed(const ListedFile& entry, int closedLine);
    void CloseListedFile(const ListedFile& entry, const std::string& path);
};
