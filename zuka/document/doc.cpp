// The document (doc.h): its construction, its views, new, open and close, saving, changes on disk, its
// file type, the end of a delayed read, the update-UI rules of its commands, and the file list of
// project documents.
#include "zuka/document/doc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc_internal.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/document/file_writer.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/file_path.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"

namespace {

constexpr const char* kChangesLost =
    "\x82\xb1\x82\xcc\x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x82\xc5\x82\xcc\x95\xcf\x8dX\x93\xe0\x97\x65\x82\xaa"
    "\x94j\x8a\xfc\x82\xb3\x82\xea\x82\xc4\x82\xb5\x82\xdc\x82\xa2\x82\xdc\x82\xb7\x82\xaa\x81\x41"
    /* このドキュメントでの変更内容が破棄されてしまいますが、 */;
constexpr const char* kReadAgain =
    "\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81H"
    /* ファイルを読み込みますか？ */;
constexpr const char* kWriteProtected =
    "%s \x82\xcd\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x8b\xd6\x8e~\x82\xc5\x82\xb7\x81\x42\n"
    "\x91\xbc\x82\xcc\x83t\x83@\x83\x43\x83\x8b\x96\xbc\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"
    /* %s は書き込み禁止です。\n他のファイル名に保存しますか？ */;
constexpr const char* kStillReading =
    "'%s'\x82\xcd\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86\x82\xcc\x82\xbd\x82\xdf\x95\xdb\x91\xb6\x82\xc5"
    "\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* '%s'は読み込み中のため保存できません。 */;
constexpr const char* kSaveFilter =
    "All File(*.*)|*.*|Text File(*.txt)|*.txt|HTML File(*.htm *.html)|*.htm;*.html|C/C++ File(*.c *.cpp *.h)|"
    "*.c;*.cpp;*.h|ZukaScript File(*.zks)|*.zks|TeX File(*.tex)|*.tex|Java File(*.java)|*.java||";

constexpr DWORD kAppOptionQuerySaveUnmodified = 0x80000000;

bool SameFileTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The type name a path gives: its lower-case extension, or "Default".
std::string TypeNameOfPath(const char* path)
{
    std::string ext;
    GetLowerExtension(path, ext);
    return ext.empty() ? std::string("Default") : ext;
}

CTypeProp* FindType(const std::string& name)
{
    CTypePropArray* types = ZukaApp().types;
    if (!types)
        return nullptr;
    std::string lookedUp = name;
    return types->GetTypeProp(lookedUp, false);
}

// Takes the last name off a folder that ends with '/'; false for the root, for an empty folder and for
// one that ends in "." or "..", which a textual climb cannot leave.
bool ClimbOutOf(std::string& folder)
{
    std::string trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty())
        return false;
    const std::size_t slash = trimmed.rfind('/');
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (last == "." || last == "..")
        return false;
    folder = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
    return true;
}

// The path of a name in a file list: relative to the list's folder unless it begins with '/'; leading
// "./" are dropped and leading "../" climb out of the folder. It is only ever joined, never expanded:
// the result names a file and nothing else.
std::string ListedFilePath(std::string folder, std::string name)
{
    if (name.starts_with('/'))
        return name;
    for (;;) {
        if (name.starts_with("./"))
            name.erase(0, 2);
        else if (name.starts_with("../") && ClimbOutOf(folder))
            name.erase(0, 3);
        else
            break;
    }
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every line's state from the first line on, with the document's type. After a change of the type's
// delimiters no stored state can be trusted, not even one that agrees with what the scan brings down to
// it, so all are dropped first and the scan runs to the end. The type's reserved-word sets are bound as
// the paint binds them, so that its keyword rules match here what they match there. While a delayed read
// may append lines, the caller holds the list's lock.
// A text with no byte to decide its code by (a new document, an empty or missing file) takes the code
// its type fixes, else UTF-8, the system's; with LF, the system's line end, and the BOM of uuBom.
void TakeNewTextCodes(CDocFileState& file, const CTypeProp* type, const CAppOptions* options)
{
    const BYTE typeCode = type ? type->charCode : kCharCodeAuto;
    const bool fixed = typeCode == kCharCodeSjis || typeCode == kCharCodeEuc || typeCode == kCharCodeJis ||
                       typeCode == kCharCodeUtf16Le || typeCode == kCharCodeUtf8;
    file.m_charCode = fixed ? typeCode : kCharCodeUtf8;
    file.m_lineEnd = kNewlineLf;
    file.m_bBom = options ? options->uuBom : 0;
}

void RecomputeLineStates(CZukaDoc& doc)
{
    const CAppOptions* options = ZukaApp().options;
    if (CTypeProp* type = doc.GetTypeProp(); type && options)
        type->BindKeywordRuleSets(&options->resWordSets);
    CLineList& lines = doc.m_lines;
    for (int line = 0; line < lines.GetLineCount(); ++line)
        lines.GetLineNode(line)->SetState(kLexNotComputed);
    lines.UpdateAllLineStates();
}

// The same after the document's type record changed, under the list's lock while a delayed read may
// append lines (the lines it appends later are computed when it finishes).
void RecomputeLineStatesForType(CZukaDoc& doc)
{
    std::unique_lock<CLineList::Lock> lock(doc.m_lines.GetLock(), std::defer_lock);
    if (doc.GetDelayState() != kDelayNone)
        lock.lock();
    RecomputeLineStates(doc);
}

// The walk's flags and the outline pane's lock last exactly as long as the walk.
class ListWalkScope {
public:
    explicit ListWalkScope(CDocServices& services) : m_services(services)
    {
        m_services.LockOutlineUpdates(true);
        ZukaApp().listWalkRunning = true;
        ZukaApp().openingFromList = true;
    }
    ~ListWalkScope()
    {
        ZukaApp().listWalkRunning = false;
        ZukaApp().openingFromList = false;
        m_services.LockOutlineUpdates(false);
    }
    ListWalkScope(const ListWalkScope&) = delete;
    ListWalkScope& operator=(const ListWalkScope&) = delete;

private:
    CDocServices& m_services;
};

}  // namespace

CZukaAppState& ZukaApp()
{
    static CZukaAppState state;
    return state;
}

// ---- Construction and destruction ---------------------------------------------------------------

CZukaDoc::CZukaDoc() : m_undo(this, ZukaApp().options, nullptr)
{
    m_lines.SetOwner(this);
    m_lines.SetUndoRecorder(&m_undo);
    ChooseInitialType();
    LookUpType();
}

CZukaDoc::~CZukaDoc()
{
    CDelayedReadHold::Forget(this);
    if (m_delayedTable)
        m_delayedTable->CancelAndWait(this);
    if (m_delayedThread.joinable())
        m_delayedThread.join();
    m_delayedReader.reset();
    if (m_file.m_lockFd >= 0) {
        close(m_file.m_lockFd);
        m_file.m_lockFd = -1;
    }
    CZukaAppState& app = ZukaApp();
    if (app.outputDoc == this) {
        app.outputDoc = nullptr;
        app.outputView = nullptr;
    }
    if (app.lastLoadedDoc == this)
        app.lastLoadedDoc = nullptr;
    DetachViewsFromOwnType();
    if (m_bOwnsTypeProp)
        delete m_pTypeProp;
    m_bOwnsTypeProp = 0;
    m_pTypeProp = nullptr;
    m_undo.TruncateAt(0);
}

int CDocServices::ShowMessage(const std::string& text, UINT type)
{
    return ::MessageBox(ZukaApp().mainWindow, text.c_str(), "Zuka", type);
}

CDocServices& CZukaDoc::Services() const
{
    static CDocServices none;
    CDocServices* services = ZukaApp().services;
    return services ? *services : none;
}

DWORD CZukaDoc::AppOptions() const
{
    const CAppOptions* options = ZukaApp().options;
    return options ? options->appOptions : 0;
}

void CZukaDoc::ChooseInitialType()
{
    CZukaAppState& app = ZukaApp();
    if (app.creatingOutput) {
        // The Output window's document: the program's own report, never written, of its own type.
        m_file.m_protect = kProtectNotWritable | kProtectSpecial;
        SetTitle("output");
        app.outputDoc = this;
        m_typeName = "Output";
        return;
    }
    m_file.m_protect = 0;
    if (!app.forcedTypeName.empty()) {
        m_typeName = app.forcedTypeName;
        m_bTypeFixed = 1;
    } else {
        m_typeName = "Default";
    }
}

void CZukaDoc::ReplaceTypeProp(CTypeProp* record, bool owned)
{
    CTypeProp* const old = m_pTypeProp;
    const bool ownedOld = m_bOwnsTypeProp != 0;
    m_pTypeProp = record;
    m_bOwnsTypeProp = owned ? 1 : 0;
    for (CViewObserver* observer : GetViews())
        if (auto* view = dynamic_cast<CEditorView*>(observer))
            view->SetTypeRecord(record);
    if (ownedOld && old != record)
        delete old;
}

void CZukaDoc::DetachViewsFromOwnType()
{
    if (!m_bOwnsTypeProp)
        return;
    CTypeProp* const shared = FindType(m_typeName);
    for (CViewObserver* observer : GetViews())
        if (auto* view = dynamic_cast<CEditorView*>(observer); view && view->GetTypeRecord() == m_pTypeProp)
            view->SetTypeRecord(shared);
}

void CZukaDoc::LookUpType()
{
    ReplaceTypeProp(FindType(m_typeName), false);
    RecomputeLineStatesForType(*this);
}

const CTextTypeRules* CZukaDoc::GetTypeRules() const
{
    return m_pTypeProp;
}

void CZukaDoc::SetTypeName(const std::string& name)
{
    m_typeName = name;
    LookUpType();
}

// ---- Views --------------------------------------------------------------------------------------

CEditorView* CZukaDoc::GetFirstView() const
{
    for (CViewObserver* observer : GetViews())
        if (auto* view = dynamic_cast<CEditorView*>(observer))
            return view;
    return nullptr;
}

CEditorView* CZukaDoc::GetMainPaneView() const
{
    CEditorView* first = GetFirstView();
    return first ? first->GetMainPane() : nullptr;
}

void CZukaDoc::RedrawOtherFrames(CEditorView* view)
{
    const void* window = view ? view->GetWindowKey() : nullptr;
    for (CViewObserver* observer : GetViews())
        if (auto* other = dynamic_cast<CEditorView*>(observer); other && other->GetWindowKey() != window)
            other->RedrawNow();
}

void CZukaDoc::RelayoutOtherFrames(CEditorView* view)
{
    const void* window = view ? view->GetWindowKey() : nullptr;
    for (CViewObserver* observer : GetViews())
        if (auto* other = dynamic_cast<CEditorView*>(observer); other && other->GetWindowKey() != window)
            other->RelayoutNow();
    RedrawOtherFrames(view);
}

bool CZukaDoc::PostTypeScript(CEditorView* view, const std::string& script)
{
    if (!view || script.empty())
        return false;
    const HWND window = view->GetViewWindow();
    if (!window)
        return false;
    // The view owns the copy: the type record may be replaced before the message is handled.
    char* copy = NewStringCopy(script.c_str());
    if (!PostMessage(window, UM_RUNTYPESCRIPT, reinterpret_cast<WPARAM>(copy), 0)) {
        delete[] copy;
        return false;
    }
    return true;
}

void CZukaDoc::PostOpenScript()
{
    if (m_bTypeScriptRunning)
        return;
    CEditorView* view = GetFirstView();
    if (!view)
        return;
    if (!view->GetTypeRecord())
        view->SetTypeRecord(m_pTypeProp);
    if (m_pTypeProp)
        PostTypeScript(view, m_pTypeProp->scriptAtOpen);
}

void CZukaDoc::EnterInitialInputMode()
{
    CZukaAppState& app = ZukaApp();
    const CAppOptions* options = app.options;
    if (!options || !(options->viOptions & kViOptionAvailable) || !(options->viOptions & kViOptionViModeOnOpen))
        return;
    app.state |= kAppStateViCommand;
    CDocServices& services = Services();
    if (options->appOptions & kAppOptionReopenImeAfterVi)
        app.state |= kAppStateReopenIme;
    if (services.IsInputMethodOpen())
        services.SetInputMethodOpen(false);
    services.UpdateModeIndicator();
}

// ---- New, open, close ---------------------------------------------------------------------------

BOOL CZukaDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    const CZukaAppState& app = ZukaApp();
    ChooseInitialType();
    LookUpType();
    if (m_pTypeProp)
        PostTypeScript(GetFirstView(), m_pTypeProp->scriptAtNew);
    EnterInitialInputMode();
    if (app.creatingOutput)
        m_file.m_bBom = app.options ? app.options->uuBom : 0;
    else
        TakeNewTextCodes(m_file, m_pTypeProp, app.options);
    return TRUE;
}

BOOL CZukaDoc::OnOpenDocument(const char* pathArg)
{
    CDocServices& services = Services();
    services.RestoreMainWindow();
    if (!pathArg)
        return FALSE;
    // Absolute before anything can change the current folder (the option below does): the document
    // saves where it was opened from, whatever folder is current then.
    const std::string absolute = AbsolutePath(pathArg);
    const char* path = absolute.c_str();
    // A save of this file that died while rewriting it in place: the user learns where both texts are.
    const bool torn = CheckInterruptedRewrite(absolute, &services, true).found;
    if (!LoadFile(path))
        return FALSE;
    // The torn text is no saved state of the document: closing it asks, as for any unsaved change.
    if (torn)
        SetModifiedFlag(TRUE);
    EnterInitialInputMode();
    if (AppOptions() & kAppOptionEnterFileFolder) {
        std::string folder;
        GetFolderPath(folder, path);
        services.SetCurrentFolder(folder);
    }
    PostOpenScript();
    ApplyModeline();
    OpenListedFiles(path, nullptr, -1, false);
    // The class library names the document after a successful open.
    SetPathName(path);
    return TRUE;
}

int CZukaDoc::LoadFile(const char* pathArg)
{
    if (!pathArg)
        return 0;
    // Its boxes (the lossy warning, the memory guard, an interrupted save) run nested loops.
    CInUse use(this);
    const std::string path = pathArg;  // the caller's text may be the document's own path
    CZukaAppState& app = ZukaApp();
    CDocServices& services = Services();

    std::string typeName = app.forcedTypeName.empty() ? TypeNameOfPath(path.c_str()) : app.forcedTypeName;
    CTypeProp* type = FindType(typeName);

    FileReadSettings settings;
    settings.appOptions = AppOptions();
    settings.delayedRdLimit = app.options ? app.options->delayedRdLimit : 0;
    settings.forcedCharCode = app.forcedCharCode;
    settings.typeCharCode = type ? type->charCode : kCharCodeAuto;
    settings.noDelay = app.noDelayedRead;
    settings.openReadOnly = (app.state & kAppStateOpenReadOnly) != 0;
    settings.mayDelay = true;
    settings.memoryLimit = app.memoryLimit;

    // The file is read beside the document's text, which is replaced only once the read succeeded: a
    // failing reload keeps the text, its modified state and the record of its file.
    CLineList fresh;
    CDocFileState next = m_file;
    FileReadResult read;
    {
        CDocWaitScope wait(services);
        read = ReadFile(path, fresh, next, settings, services);
    }
    const bool reload = m_file.m_bFileTimeKnown && !GetPathName().empty() && IsSamePath(path.c_str(), GetPathName().c_str());
    if (read.result == kReadFailed || (reload && read.result == kReadMissing)) {
        if (read.result == kReadMissing)
            services.ShowMessage(WithPath(kCannotOpen, path), MB_OK | MB_ICONEXCLAMATION);
        if (m_file.m_lockFd >= 0 && next.m_lockFd != m_file.m_lockFd) {
            // Reading let the document's lock go before it failed: take it again.
            const std::string lockPath = m_file.m_lockPath;
            m_file.m_lockFd = -1;
            TakeLockOn(m_file, lockPath.c_str());
        }
        return 0;
    }

    DeleteContents();
    // A reload keeps the code it was asked to read in.
    if ((read.result == kReadMissing || (read.result == kReadComplete && next.m_fileSize == 0)) &&
        app.forcedCharCode == kCharCodeNone)
        TakeNewTextCodes(next, type, app.options);
    m_file = next;
    m_lines.TakeLinesFrom(fresh);
    m_typeName = typeName;
    m_bTypeFixed = app.forcedTypeName.empty() ? 0 : 1;
    ReplaceTypeProp(type, false);
    // After the type is chosen: the states follow its delimiters.
    RecomputeLineStates(*this);
    SetModifiedFlag(FALSE);

    if (read.result == kReadPartial) {
        m_delayedReader = std::move(read.rest);
        m_delayedLineEnd = m_file.m_lineEnd;
        m_delayedPath = path;
        m_delayedLineCount.store(0);
        if (app.delayedReads && app.delayedReads->Add(this)) {
            // Wrapping would lay out lines that are still arriving.
            if (m_pTypeProp)
                m_pTypeProp->option &= ~kTypeOptLayout;
            m_delayedTable = app.delayedReads;
            m_delayState.store(kDelayWaiting);
        } else {
            // No slot is free: the rest is read now, whole.
            m_delayedReader->ReadLines(m_lines, -1, &m_file.m_lineEnd);
            ::FinishDelayedRead(std::move(m_delayedReader), path, m_file, settings, services);
            // All lines again: a scan from the top would stop among the first lines, whose states
            // agree, before it reached the lines read after them.
            RecomputeLineStates(*this);
        }
    }
    ++m_generation;
    if (read.result == kReadMissing && m_pTypeProp)
        PostTypeScript(GetFirstView(), m_pTypeProp->scriptAtNew);
    app.lastLoadedDoc = this;
    return 1;
}

void CZukaDoc::DeleteContents()
{
    if (m_delayState.load() != kDelayNone && m_delayedTable)
        m_delayedTable->CancelAndWait(this);
    if (m_delayedThread.joinable())
        m_delayedThread.join();
    m_delayedReader.reset();
    m_delayedTable = nullptr;
    m_lines.Reset();
    m_undo.TruncateAt(0);
    CDocument::DeleteContents();
}

void CZukaDoc::OnCloseDocument()
{
    // Asked in the loop of a box of an operation on it: that operation would go on with a freed
    // document. Its windows are closed once it has ended.
    if (DeferCloseWhileInUse())
        return;
    CZukaAppState& app = ZukaApp();
    CDocServices& services = Services();
    const std::string path = GetPathName();
    if (!path.empty()) {
        if (!m_pTypeProp || !(m_pTypeProp->option & kTypeOptProject)) {
            CEditorView* view = GetFirstView();
            services.NoteListedFileClosed(path, view ? view->GetCursorLine() : -1);
        }
        services.DocMgrRemoveDocument(path);
    }
    const bool wasOutput = app.outputDoc == this;
    DetachViewsFromOwnType();
    CDocument::OnCloseDocument();  // destroys the document
    if (wasOutput) {
        app.outputDoc = nullptr;
        app.outputView = nullptr;
    }
}

// ---- Saving -------------------------------------------------------------------------------------

BOOL CZukaDoc::OnSaveDocument(const char* path)
{
    if (!path || !*path)
        return FALSE;
    CInUse use(this);
    if (RefusesSaveWhileReading())
        return FALSE;
    CZukaAppState& app = ZukaApp();
    WriteRequest request;
    request.lines = &m_lines;
    request.file = &m_file;
    request.options = app.options;
    request.services = &Services();
    request.typeStripsBlanks = m_pTypeProp && (m_pTypeProp->option & 0x1000000);
    request.takeLock = app.takeLockOnWrite;
    request.unattended = app.unattendedSave;
    const std::string documentPath = GetPathName();
    request.documentPath = documentPath.empty() ? nullptr : documentPath.c_str();
    const std::string script = m_pTypeProp ? m_pTypeProp->scriptAtSave : std::string();
    CDocWaitScope wait(*request.services);
    if (!RunSaveSequence(m_saveNotes, request, path, documentPath, script))
        return FALSE;
    // Only a file that is in place makes the text the saved one.
    SetModifiedFlag(FALSE);
    m_undo.MarkSavePoint();
    SelectTypeByExtension(path);
    return TRUE;
}

void CZukaDoc::SetPathName(const char* pathName, BOOL addToMRU)
{
    CDocument::SetPathName(AbsolutePath(pathName ? pathName : "").c_str(), addToMRU);
}

BOOL CZukaDoc::DoSave(const char* pathArg, BOOL replace)
{
    CInUse use(this);
    std::string target = pathArg ? AbsolutePath(pathArg) : "";
    std::optional<SaveDialogRequest> chosen;
    if (target.empty()) {
        FileNamePrompt prompt;
        prompt.open = false;
        prompt.title = kSaveAsTitle;
        prompt.fileName = GetPathName();
        if (prompt.fileName.empty() && replace) {
            const std::string& title = GetTitle();
            prompt.fileName = title.substr(0, title.find_first_of(" #%;/\\"));
        }
        if (const CAppOptions* options = ZukaApp().options) {
            std::string ext = options->saveExt;
            if (ext.starts_with("*."))
                ext.erase(0, 2);
            prompt.defaultExt = ext == "*" ? std::string() : ext;
        }
        prompt.filter = kSaveFilter;
        prompt.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        SaveDialogRequest dialog;
        dialog.title = prompt.title;
        dialog.fileName = prompt.fileName;
        dialog.defaultExt = prompt.defaultExt;
        dialog.filter = prompt.filter;
        dialog.flags = prompt.flags;
        dialog.charCode = m_file.m_charCode;
        dialog.lineEnd = m_file.m_lineEnd;
        dialog.rewriteLineEnds = m_file.m_bRewriteLineEnds;
        dialog.bom = m_file.m_bBom;
        switch (Services().PromptSaveFile(dialog)) {
        case SaveDialogResult::Cancelled:
            return FALSE;
        case SaveDialogResult::Chosen:
            if (dialog.fileName.empty())
                return FALSE;
            target = dialog.fileName;
            chosen = dialog;
            break;
        case SaveDialogResult::NotThere:
            if (!PromptForFileName(ZukaApp().mainWindow, prompt) || prompt.fileName.empty())
                return FALSE;
            target = prompt.fileName;
            break;
        }
    }
    // The codes chosen in the dialog are the document's from now on; a save that fails gives the
    // document back the codes it had, as it keeps its text and modified state.
    const CDocFileState before = m_file;
    target = AbsolutePath(target);
    if (chosen) {
        m_file.m_charCode = chosen->charCode;
        m_file.m_lineEnd = chosen->lineEnd;
        m_file.m_bRewriteLineEnds = chosen->rewriteLineEnds;
        m_file.m_bBom = chosen->bom;
    }
    if (!OnSaveDocument(target.c_str())) {
        m_file.m_charCode = before.m_charCode;
        m_file.m_lineEnd = before.m_lineEnd;
        m_file.m_bRewriteLineEnds = before.m_bRewriteLineEnds;
        m_file.m_bBom = before.m_bBom;
        return FALSE;
    }
    if (replace) {
        const std::string old = GetPathName();
        SetPathName(target.c_str(), !m_bOpenedFromList);
        if (old != target) {
            if (!old.empty())
                Services().DocMgrRemoveDocument(old);
            Services().DocMgrAddDocument(target);
        }
    }
    return TRUE;
}

BOOL CZukaDoc::DoFileSave()
{
    if (!NeedsSaveQuery())
        return TRUE;
    CInUse use(this);
    const std::string path = GetPathName();
    if (!path.empty()) {
        if (!(m_file.m_protect & (kProtectReadOnlyRequest | kProtectNotWritable)) && !IsFileReadOnly(path))
            return DoSave(path.c_str(), TRUE);
        if (Services().ShowMessage(WithPath(kWriteProtected, path), MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return FALSE;
    }
    return DoSave(nullptr, TRUE);
}

bool CZukaDoc::NeedsSaveQuery() const
{
    if (m_file.m_protect & kProtectSpecial)
        return false;
    if (!IsModified())
        return (AppOptions() & kAppOptionQuerySaveUnmodified) && !GetPathName().empty();
    return true;
}

// ---- Changes on disk, types, editing ------------------------------------------------------------

bool CZukaDoc::CheckModifiedOnDisk()
{
    CZukaAppState& app = ZukaApp();
    const std::string path = GetPathName();
    // Asked in the loop of a box of its own open or save: that operation holds the text and the
    // record of the file, and a reload now would change both under it.
    if (!m_file.m_bFileTimeKnown || path.empty() || IsInUse())
        return false;
    CInUse use(this);
    if ((app.state & kAppStateExiting) && !IsModified())
        return false;
    std::string os;
    struct stat st;
    if (!SjisToOs(path, os) || stat(os.c_str(), &st) != 0)
        return false;
    const FILETIME now = FileTimeFromTimespec(st.st_mtim);
    if (SameFileTime(now, m_file.m_lastWriteTime))
        return false;
    // Recorded first, so that the question comes once per change.
    m_file.m_lastWriteTime = now;
    std::string text = WithPath(kChangedOnDisk, path);
    if (IsModified())
        text += kChangesLost;
    text += kReadAgain;
    Services().RestoreMinimizedMainWindow();
    if (((AppOptions() & kAppOptionAskBeforeReload) || IsModified()) &&
        Services().ShowMessage(text, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
        return false;
    app.forcedCharCode = m_file.m_charCode;
    const int loaded = LoadFile(path.c_str());
    app.forcedCharCode = kCharCodeNone;
    if (!loaded)
        return false;
    if (CEditorView* view = GetFirstView())
        view->SetModified(false);
    else
        SetModifiedFlag(FALSE);
    return true;
}

void CZukaDoc::SelectTypeByExtension(const char* path)
{
    if ((m_file.m_protect & kProtectSpecial) || !(AppOptions() & kAppOptionTypeFromNewExtension) || m_bTypeFixed)
        return;
    const std::string name = TypeNameOfPath(path);
    if (name == m_typeName)
        return;
    SetTypeName(name);
    if (m_pTypeProp && (m_pTypeProp->option & kTypeOptLayout))
        for (CViewObserver* observer : GetViews())
            if (auto* view = dynamic_cast<CEditorView*>(observer))
                view->RebuildLayout();
    UpdateAllViews(nullptr);
    ++m_generation;
}

bool CZukaDoc::CanEditDocument() const
{
    const CZukaAppState& app = ZukaApp();
    if (app.state & kAppStateBrowse)
        return false;
    const DWORD editOptions = app.options ? app.options->editOptions : 0;
    return !((editOptions & kEditOptionReadOnlyNoEdit) &&
             (m_file.m_protect & (kProtectReadOnlyRequest | kProtectNotWritable)));
}

void CZukaDoc::ApplyModeline()
{
    if (!m_pTypeProp)
        return;
    std::string tabs;
    if (!ParseModeline(m_lines.GetLineText(0), m_pTypeProp->lineCmntStr, m_pTypeProp->lineCmntStr2, tabs))
        return;
    auto own = std::make_unique<CTypeProp>(m_pTypeProp->GetName());
    own->SetDefaults();
    // The stored settings of the type; a type never stored takes the values it has now.
    if (!own->LoadFromRegistry(m_pTypeProp->GetName()))
        own->CopyFrom(*m_pTypeProp);
    own->SetTabPositions(tabs);
    own->tabStop = kTabStopExplicit;
    ReplaceTypeProp(own.release(), true);
    // The stored settings may have other delimiters than the record the text was scanned with.
    RecomputeLineStatesForType(*this);
}

// ---- The end of a delayed read ------------------------------------------------------------------

bool CZukaDoc::RefusesSaveWhileReading()
{
    if (GetDelayState() == kDelayNone)
        return false;
    Services().ShowMessage(WithPath(kStillReading, GetPathName()), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void CZukaDoc::FinishDelayedRead()
{
    if (m_delayState.load() != kDelayFinishing)
        return;
    // What the read has to tell comes in a box, whose loop must not close the document.
    CInUse use(this);
    if (m_delayedThread.joinable())
        m_delayedThread.join();
    m_delayedTable = nullptr;
    if (m_file.m_lineEnd == kNewlineUnknown)
        m_file.m_lineEnd = m_delayedLineEnd;
    std::unique_ptr<CFileLineReader> reader = std::move(m_delayedReader);
    {
        std::lock_guard<CLineList::Lock> lock(m_lines.GetLock());
        // All lines again: a scan from the top would stop among the first lines, whose states agree,
        // before it reached the lines the worker appended.
        RecomputeLineStates(*this);
        ++m_generation;
    }
    for (CViewObserver* observer : GetViews())
        if (auto* view = dynamic_cast<CEditorView*>(observer))
            view->OnTextAppended();
    m_delayState.store(kDelayNone);
    // Told once the read is over: the box's loop may see another read end, and finds this one done.
    FileReadSettings settings;
    settings.appOptions = AppOptions();
    ::FinishDelayedRead(std::move(reader), m_delayedPath, m_file, settings, Services());
}

void CZukaDoc::StopDelayedRead()
{
    if (m_delayState.load() == kDelayNone)
        return;
    if (m_delayState.load() == kDelayFinishing) {
        FinishDelayedRead();
        return;
    }
    // A worker that appends its last lines as it sees the request counts as stopped: the text is then
    // whole but protected all the same, which loses nothing.
    if (m_delayedTable)
        m_delayedTable->CancelAndWait(this);
    if (m_delayedThread.joinable())
        m_delayedThread.join();
    m_delayState.store(kDelayNone);
    m_delayedTable = nullptr;
    m_delayedReader.reset();
    if (m_file.m_lineEnd == kNewlineUnknown)
        m_file.m_lineEnd = m_delayedLineEnd;
    // The text stops short of the file's end: saving it over the file would cut the file.
    m_file.m_bReadLossy = 1;
    m_file.m_protect |= kProtectNotWritable;
    {
        std::lock_guard<CLineList::Lock> lock(m_lines.GetLock());
        RecomputeLineStates(*this);
        ++m_generation;
    }
    for (CViewObserver* observer : GetViews())
        if (auto* view = dynamic_cast<CEditorView*>(observer))
            view->OnTextAppended();
}

void CZukaDoc::CompareWith(CZukaDoc* partner, bool writeText)
{
    if (!partner)
        return;
    const CAppOptions* options = ZukaApp().options;
    m_compare.CompareWith(partner->m_compare, writeText, options ? options->findOptions : 0);
}

void CZukaDoc::WriteCompareOutput(const std::string& text)
{
    CDocServices& services = Services();
    services.ShowOutput(false);
    services.AppendOutput(text);
}

// ---- Update-UI rules of the document's commands -------------------------------------------------

bool CZukaDoc::CanUndoCommand() const
{
    return m_undo.CanUndo() && CanEditDocument();
}

bool CZukaDoc::CanRedoCommand() const
{
    return m_undo.GetDoneCount() < m_undo.GetRecordCount() && CanEditDocument();
}

bool CZukaDoc::CanSaveCommand() const
{
    return CanEditDocument();
}

// ---- The file list of project documents ---------------------------------------------------------

void CZukaDoc::OpenListedFiles(const char* listPath, const char* closedPath, int closedLine, bool closeMode)
{
    CZukaAppState& app = ZukaApp();
    if (!m_pTypeProp || !(m_pTypeProp->option & kTypeOptProject) || app.listWalkRunning ||
        (app.state & kAppStateExiting))
        return;
    const std::string list = listPath ? std::string(listPath) : GetPathName();
    std::string folder;
    GetFolderPath(folder, list.c_str());
    std::vector<ListedFile> entries;
    {
        // A project file still being read is walked over the lines it has so far.
        std::lock_guard<CLineList::Lock> lock(m_lines.GetLock());
        entries = ParseFileList(m_lines);
    }
    CDocServices& services = Services();
    const ListWalkScope walk(services);
    for (const ListedFile& entry : entries) {
        const std::string path = ListedFilePath(folder, entry.name);
        if (closedPath) {
            if (entry.mark == ListedFileMark::kOpen && IsSamePath(path.c_str(), closedPath))
                NoteListedFileClosed(entry, closedLine);
        } else if (closeMode) {
            CloseListedFile(entry, path);
        } else {
            // Line 0 and below name no line: "0G" would go to the last one.
            CZukaDoc* opened = services.OpenDocumentAtLine(path, entry.lineNumber > 0 ? entry.lineNumber : -1);
            if (!opened)
                continue;
            opened->m_bOpenedFromList = 1;
            if (entry.mark == ListedFileMark::kUnopened) {
                std::lock_guard<CLineList::Lock> lock(m_lines.GetLock());
                TextPos at{entry.line, 0};
                m_lines.InsertText(&at, "* ");
            }
        }
    }
}

void CZukaDoc::NoteListedFileClosed(const ListedFile& entry, int closedLine)
{
    std::unique_lock<CLineList::Lock> lock(m_lines.GetLock());
    m_undo.BeginUndoGroup(0);
    // The open mark "*" becomes a blank: the entry now lists a closed file.
    const TextPos markStart{entry.line, 0};
    const TextPos markEnd{entry.line, 1};
    TextPos newEnd;
    std::string removed;
    if (m_lines.ReplaceText(markStart, markEnd, &newEnd, " ", &removed))
        m_undo.AddUndo(std::make_unique<CUndoReplace>(0, markStart, markEnd, newEnd, removed));
    if (closedLine >= 0 && entry.lineNumber != -1) {
        std::string text(m_lines.GetLineText(entry.line));
        StripTrailingNewlines(text);
        const std::size_t colons = text.find("::");
        if (colons != std::string::npos) {
            const TextPos start{entry.line, static_cast<int>(colons + 2)};
            const TextPos end{entry.line, static_cast<int>(text.size())};
            removed.clear();
            if (m_lines.ReplaceText(start, end, &newEnd, std::to_string(closedLine), &removed))
                m_undo.AddUndo(std::make_unique<CUndoReplace>(0, start, end, newEnd, removed));
        }
    }
    m_undo.EndUndoGroup();
    lock.unlock();  // the views may paint when the modified state changes
    if (CEditorView* view = GetFirstView())
        view->SetModified(true);
    else
        SetModifiedFlag(TRUE);
}

void CZukaDoc::CloseListedFile(const ListedFile& entry, const std::string& path)
{
    if (entry.mark != ListedFileMark::kOpen && (entry.name.empty() || !IsAsciiLetter(entry.name[0])))
        return;
    CZukaDoc* doc = Services().FindOpenDocument(path);
    // The project document itself stays open: the walk goes on over its lines.
    if (!doc || doc == this || !doc->m_bOpenedFromList)
        return;
    if (doc->SaveModified())
        doc->OnCloseDocument();
}
