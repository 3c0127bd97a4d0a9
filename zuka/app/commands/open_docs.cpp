// Opening documents by name, the start-up documents, the list of documents reopened at the next start,
// the recent-file list and its menu, the new-document and favourite-folder commands, the exit command
// and the closing of all document windows.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/frames/view.h"
#include "zuka/app/app.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/app/startup/instance.h"
#include "zuka/app/commands/browse_folder.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/file_path.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/view.h"

namespace {

using app_internal::kOpenedSection;

constexpr const char* kEmptyFileName =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xaa\x8b\xf3\x82\xc5\x82\xb7\x81\x42" /* ファイル名が空です。 */;
constexpr const char* kMissingFolder =
    "\x83\x70\x83\x58\x96\xbc\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xc8\x82\xa2\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67"
    "\x83\x8a\x82\xaa\x8a\xdc\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"
    /* パス名に存在しないディレクトリが含まれています。 */;
constexpr const char* kAskCreate =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x91\xb6\x8d\xdd\x82\xb5\x82\xdc"
    "\x82\xb9\x82\xf1\x81\x42\x90\x56\x8b\x4b\x8d\xec\x90\xac\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48"
    /* 指定されたファイルは存在しません。新規作成しますか？ */;
constexpr const char* kInUse =
    "'%s'\x82\xcd\x91\xbc\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xaa\x8e\x67\x97\x70\x92\x86\x82\xc5\x82"
    "\xb7\x81\x42" /* '%s'は他のプログラムが使用中です。 */;
// Why else a file read cannot be written, by WriteBlock.
constexpr const char* kOnReadOnlyMount =
    "'%s'\x82\xcd\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x90\xea\x97\x70\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x56\x83\x58\x83\x65"
    "\x83\x80\x82\xc9\x82\xa0\x82\xe9\x82\xbd\x82\xdf\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x42"
    /* '%s'は読み込み専用のファイルシステムにあるため書き込めません。 */;
constexpr const char* kImmutable =
    "'%s'\x82\xcd\x95\xcf\x8d\x58\x82\xc5\x82\xab\x82\xc8\x82\xa2\x91\xae\x90\xab\x82\xaa\x95\x74\x82\xa2\x82\xc4\x82\xa2\x82\xe9"
    "\x82\xbd\x82\xdf\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* '%s'は変更できない属性が付いているため書き込めません。 */;
constexpr const char* kNoWriteRight =
    "'%s'\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xde\x8c\xa0\x8c\xc0\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42"
    /* '%s'に書き込む権限がありません。 */;

const char* NotWritableText(BYTE why) {
    switch (static_cast<WriteBlock>(why)) {
    case WriteBlock::ReadOnlyFileSystem: return kOnReadOnlyMount;
    case WriteBlock::Immutable: return kImmutable;
    case WriteBlock::Permission: return kNoWriteRight;
    default: return kInUse;
    }
}

constexpr const char* kOpenedFormat = "file%d";
constexpr const char* kRecentSection = "Recent File List";
constexpr const char* kRecentFormat = "File%d";
constexpr int kRecentDisplayLength = 30;

std::string WithName(const char* format, const std::string& name) {
    std::string text(format);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

bool FileThere(const std::string& sjis) {
    std::string os;
    return SjisToOs(sjis, os) && ::access(os.c_str(), F_OK) == 0;
}

// The view whose window takes the focus for a document: its main pane, else its first view.
CZukaView* MainViewOf(CZukaDoc* doc) {
    if (auto* view = dynamic_cast<CZukaView*>(doc->GetMainPaneView())) return view;
    for (CViewObserver* observer : doc->GetViews())
        if (auto* view = dynamic_cast<CZukaView*>(observer)) return view;
    return nullptr;
}

}  // namespace

// ---- Opening by name -----------------------------------------------------------------------------

BOOL CZukaApp::DirectoryExists(const char* path) {
    std::string folder;
    GetFolderPath(folder, path ? path : "");
    // A bare name lies in the current folder, which is there.
    if (folder.empty()) return TRUE;
    return FileThere(folder + ".") ? TRUE : FALSE;
}

CZukaDoc* CZukaApp::OpenDocumentFile(const char* pathArg) {
    if (!m_pDocTemplate) return nullptr;
    if (!pathArg || !*pathArg) {
        ShowMessage(kEmptyFileName, MB_OK);
        return nullptr;
    }
    // The name means the file in the folder current now, whatever folder is current later.
    std::string path = AbsolutePath(pathArg);
    if (!DirectoryExists(path.c_str())) {
        SetStatusText(kMissingFolder);
        return nullptr;
    }
    std::string onDisk;
    if (FixFileNameCase(path.c_str(), onDisk, m_pOptions->appOptions) && onDisk != path) path = onDisk;
    // Another instance takes the file when the settings ask; while none can, it opens here.
    if (!m_bNoNewInstance && IsOption(kAppOptionOtherInstance) && !AreAllDocumentsUntouched() &&
        OpenInNewInstance(path.c_str(), 0))
        return nullptr;
    m_bOpenBusy = 0;
    CZukaDoc* doc = FindDocument(path.c_str());
    const bool opened = doc == nullptr;
    if (opened) {
        if (!g_quietCreate && !FileThere(path) && ShowMessage(kAskCreate, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return nullptr;
        doc = static_cast<CZukaDoc*>(m_pDocTemplate->OpenDocumentFile(path.c_str()));
        if (!doc) return nullptr;
        AddToRecentFileList(doc->GetPathName().c_str());
        // The open's messages may have covered the command line being typed.
        if (!m_cmdLineText.empty()) ShowCmdLine(m_cmdLineText);
    }
    if (m_bOpenBusy) {
        ShowMessage(WithName(NotWritableText(m_bOpenBusy), path), MB_OK | MB_ICONEXCLAMATION);
        return doc;
    }
    if (m_openBatches > 0) {
        m_pBatchLastDoc = doc;
    } else if (CZukaView* view = MainViewOf(doc)) {
        CMainFrame* frame = GetMainFrame();
        if (CFrameWnd* child = view->GetParentFrame(); frame && child) frame->MDIActivate(child);
        view->SetFocus();
    }
    if (opened) {
        DocMgrAddDocument(doc->GetPathName());
        // Asked once for a batch, as it ends: each ask walks every document, and what closes is the
        // same (the documents a batch opens have names, and only unnamed ones are untouched).
        if (IsOption(kAppOptionCloseUnused)) {
            if (m_openBatches > 0) m_pBatchCloseUnusedKeep = doc;
            else PostToMainFrame(UM_CLOSEUNUSEDDOCS, reinterpret_cast<WPARAM>(doc), 0);
        }
    }
    return doc;
}

CZukaDoc* CZukaApp::FindOpenDocument(const std::string& path) { return FindDocument(path.c_str()); }

CZukaApp::COpenBatch::COpenBatch() {
    if (theApp.m_openBatches++ == 0) {
        theApp.m_pBatchLastDoc = nullptr;
        // Never 0, which means no batch.
        if (++theApp.m_openBatch == 0) theApp.m_openBatch = 1;
    }
    if (CMainFrame* frame = theApp.GetMainFrame()) m_hold.emplace(frame);
}

CZukaApp::COpenBatch::~COpenBatch() {
    if (--theApp.m_openBatches > 0) return;
    theApp.WritePendingRecentLists();
    if (CZukaDoc* keep = std::exchange(theApp.m_pBatchCloseUnusedKeep, nullptr))
        theApp.PostToMainFrame(UM_CLOSEUNUSEDDOCS, reinterpret_cast<WPARAM>(keep), 0);
    CZukaDoc* doc = theApp.m_pBatchLastDoc;
    theApp.m_pBatchLastDoc = nullptr;
    // Only a document still open: one of the batch may have closed another.
    const bool open = doc && theApp.m_pDocTemplate && theApp.m_pDocTemplate->HasDocument(doc);
    CZukaView* view = open ? MainViewOf(doc) : nullptr;
    CMainFrame* frame = theApp.GetMainFrame();
    // Asked for under the hold, carried out as it ends.
    if (CFrameWnd* child = view ? view->GetParentFrame() : nullptr; frame && child) frame->MDIActivate(child);
    m_hold.reset();
    if (view) view->SetFocus();
}

CZukaDoc* CZukaApp::OpenDocumentAtLine(const std::string& path, int line) {
    CZukaDoc* doc = OpenDocumentFile(path.c_str());
    // The cursor moves as the vi keys "<line>G" move it.
    if (doc && line > 0) ExecuteViKeysInFirstView(std::to_string(line) + "G");
    return doc;
}

// ---- The instance that has a file open: none is known yet, so every file stays with this one --------

// ---- Start-up documents -----------------------------------------------------------------------------

BOOL CZukaApp::OpenStartupDocuments() {
    CreateRecentFileList(m_pOptions->MRUcount);
    const DWORD flags = m_cmdInfo.flags;
    const bool noFiles = m_cmdInfo.files.empty();
    if ((flags & kCmdLineTray) && noFiles) {
        g_docManager.DocMgrForgetSilent();
        ChangeToHomeDir();
        return TRUE;
    }
    if (flags & kCmdLineReadOnly) m_state |= kAppStateOpenReadOnly;
    if (flags & kCmdLineBrowse) m_state |= kAppStateBrowse;
    const int count = static_cast<int>(GetProfileInt(kOpenedSection, "count", 0));
    BOOL result = TRUE;
    if (noFiles && !(flags & kCmdLineNoReopen) && IsOption(kAppOptionReopen) && count != 0) {
        ReopenDocuments();
        // Not one of them could be opened: an empty document, as a start without files has.
        if (!m_pDocTemplate || m_pDocTemplate->GetDocuments().empty()) CreateNewDocument();
    } else {
        result = ProcessStartupFiles(m_cmdInfo);
    }
    m_state &= ~kAppStateOpenReadOnly;
    if (noFiles) ChangeToHomeDir();
    // The start-up's documents are open: from now on every instance is asked again.
    g_docManager.DocMgrForgetSilent();
    return result;
}

BOOL CZukaApp::ProcessStartupFiles(CZukaCommandLineInfo& info) {
    // All against the folder the program was started in, before opening one may change it.
    std::vector<std::string> files;
    for (const std::string& file : info.files) files.push_back(AbsolutePath(file));
    switch (info.m_nShellCommand) {
    case CZukaCommandLineInfo::FileOpen: {
        COpenBatch batch;
        bool openedHere = false;
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            const std::string& file = *it;
            if (!(info.flags & kCmdLineMultiInstance) && !file.empty()) {
                HWND owner = DocMgrFindOwner(file.c_str());
                if (owner && owner != (m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr) &&
                    HandOverFile(owner, file.c_str(), 0))
                    continue;
            }
            if (file.empty())
                CreateNewDocument();
            else
                OpenDocumentFile(file.c_str());
            openedHere = true;
        }
        return openedHere ? TRUE : FALSE;
    }
    case CZukaCommandLineInfo::FilePrint:
    case CZukaCommandLineInfo::FilePrintTo: {
        COpenBatch batch;
        for (const std::string& file : files) {
            CZukaDoc* doc = OpenDocumentFile(file.c_str());
            if (!doc) continue;
            if (CZukaView* view = MainViewOf(doc)) view->PostMessage(WM_COMMAND, kIdFilePrintDirect, 0);
        }
        return TRUE;
    }
    default:
        // FileNew and the rest: a new empty document.
        CreateNewDocument();
        return TRUE;
    }
}

// ---- The list of documents reopened at the next start -------------------------------------------

void CZukaApp::ReopenDocuments() {
    const int count = static_cast<int>(GetProfileInt(kOpenedSection, "count", 0));
    COpenBatch batch;
    for (int i = 1; i <= count; ++i) {
        const std::string name = FormatEntryName(kOpenedFormat, i);
        // Each value is a file name and nothing else: it never turns into an option.
        const std::string path = GetProfileString(kOpenedSection, name.c_str(), "");
        if (!path.empty()) OpenDocumentFile(path.c_str());
    }
}

void CZukaApp::SaveOpenDocumentList() {
    std::vector<std::string> paths;
    for (CZukaDoc* doc : Documents())
        if (!doc->GetPathName().empty()) paths.push_back(doc->GetPathName());
    const int n = static_cast<int>(paths.size());
    // One commit for the whole list: a commit for each value made an exit with a thousand documents
    // spend its time here.
    CRegTransaction transaction;
    WriteProfileInt(kOpenedSection, "count", n);
    for (int i = 0; i < n; ++i)
        WriteProfileString(kOpenedSection, FormatEntryName(kOpenedFormat, i + 1).c_str(), paths[i].c_str());
    CAppSettings::TrimProfileList(kOpenedSection, kOpenedFormat, n);
}

// ---- The recent-file list ---------------------------------------------------------------------------

void CZukaApp::CreateRecentFileList(int count) {
    if (count != 0) {
        m_pRecentFileList = std::make_unique<CRecentFileMenuList>(kIdFileMruFirst, kRecentSection, kRecentFormat, count,
                                                                  kRecentDisplayLength);
        m_pRecentFileList->ReadList();
    }
    m_previewPages = static_cast<int>(GetProfileInt("Settings", "PreviewPages", 0));
}

void CZukaApp::ReloadRecentFileList() {
    if (m_pRecentFileList) m_pRecentFileList->ReadList();
}

std::vector<std::string> CZukaApp::RecentFileSlots() {
    std::vector<std::string> entrySlots;
    if (!m_pRecentFileList) return entrySlots;
    const std::vector<std::string>& entries = m_pRecentFileList->entries();
    for (int i = 0; i < m_pRecentFileList->GetSize(); ++i)
        entrySlots.push_back(i < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(i)] : std::string());
    return entrySlots;
}

void CZukaApp::AddToRecentFileList(const char* pathArg) {
    if (g_noRecentFiles || !m_pRecentFileList || !pathArg || !*pathArg) return;
    // The full path, so that the entry means the same file from any folder.
    std::string path = pathArg;
    if (path[0] != '/') {
        std::string cwd;
        char* os = getcwd(nullptr, 0);
        if (os && OsToSjis(os, cwd)) MakeFullPath(path, pathArg, (cwd + "/").c_str());
        std::free(os);
    }
    // The files of a batch join the list when it ends, in the order they opened: writing the whole
    // list for each of a thousand files opened at once cost more than opening them.
    m_pendingRecentFiles.push_back(std::move(path));
    if (m_openBatches == 0) WritePendingRecentLists();
}

void CZukaApp::WritePendingRecentLists() {
    if (m_bRecentDirsPending) {
        m_bRecentDirsPending = false;
        FavoriteList(FavoriteListKind::RecentDirs)->WriteList();
    }
    if (m_pendingRecentFiles.empty()) return;
    std::vector<std::string> paths;
    paths.swap(m_pendingRecentFiles);
    if (!m_pRecentFileList) return;
    // Other instances may have added files since this one read the list; reading, adding and
    // writing are one registry transaction, so that no other instance's entry is lost in between
    // (and the list's values are written with one commit).
    CRegTransaction transaction;
    m_pRecentFileList->ReadList();
    for (const std::string& path : paths) m_pRecentFileList->Add(path);
    m_pRecentFileList->WriteList();
}

void CZukaApp::OnUpdateRecentFileMenu(CCmdUI* cmdUI) {
    if (!m_pRecentFileList) {
        cmdUI->Enable(FALSE);
        return;
    }
    m_pRecentFileList->UpdateMenu(cmdUI);
}

BOOL CZukaApp::OnOpenRecentFile(UINT id) {
    if (!m_pRecentFileList) return FALSE;
    const int index = static_cast<int>(id - kIdFileMruFirst);
    const std::vector<std::string>& entries = m_pRecentFileList->entries();
    if (index < 0 || index >= static_cast<int>(entries.size())) return TRUE;
    const std::string path = entries[static_cast<std::size_t>(index)];
    if (IsOption(kAppOptionOtherInstance) && !AreAllDocumentsUntouched() && OpenInNewInstance(path.c_str(), 0))
        return TRUE;
    RestoreMainWindow();
    if (!OpenDocumentFile(path.c_str())) {
        // An entry that does not open leaves the list; the list may have moved meanwhile.
        m_pRecentFileList->ReadList();
        const std::vector<std::string>& now = m_pRecentFileList->entries();
        for (int i = 0; i < static_cast<int>(now.size()); ++i) {
            if (now[static_cast<std::size_t>(i)] != path) continue;
            m_pRecentFileList->Remove(i);
            m_pRecentFileList->WriteList();
            break;
        }
    }
    return TRUE;
}

CZukaDoc* CZukaApp::FindDocumentByTitle(const char* text) {
    if (!text) return nullptr;
    for (CZukaDoc* doc : Documents()) {
        std::string title = doc->GetTitle();
        if (title.size() >= 2 && title.compare(title.size() - 2, 2, " *") == 0) title.resize(title.size() - 2);
        if (title == text) return doc;
    }
    return nullptr;
}

void CZukaApp::NoteListedFileClosed(const std::string& path, int line) {
    for (CZukaDoc* doc : Documents()) doc->OpenListedFiles(nullptr, path.c_str(), line, false);
}

// ---- New documents, the main window, the favourite folders ------------------------------------------

void CZukaApp::OnFileNew() {
    if (m_bInInitInstance || !IsOption(kAppOptionOtherInstance) || !OpenInNewInstance(nullptr, 0)) {
        CreateNewDocument();
        RestoreMainWindow();
    }
}

bool CZukaApp::RestoreMainWindow() {
    // During the start-up the window is not hidden but not shown yet: the start-up shows it (or keeps
    // it in the tray) once its documents are open.
    if (m_bInInitInstance) return false;
    CMainFrame* frame = GetMainFrame();
    return frame && frame->GetSafeHwnd() && frame->RestoreFromTray();
}

void CZukaApp::OnAddFavoriteDir() {
    std::string folder;
    if (!BrowseForFolder(m_pMainWnd, folder, nullptr)) return;
    if (!m_settings.favoriteDirs) m_settings.LoadFavoriteLists();
    m_settings.favoriteDirs->Add(folder);
    m_settings.favoriteDirs->WriteList();
}

void CZukaApp::OnDeleteFavoriteDirs() { EditListByDialog(m_settings.favoriteDirs.get()); }

// ---- Exit and closing every document window ----------------------------------------------------------

void CZukaApp::OnAppExit() {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->GetSafeHwnd()) return;
    if (frame->IsWindowVisible() && !IsOption(kAppOptionNoOpenedList)) SaveOpenDocumentList();
    // An instance in the notification area closes its documents and stays.
    if ((m_state & kAppStateTrayResident) && !(m_state & kAppStateRealExit)) {
        m_state &= ~kAppStateCmdLine;
        if (frame->CloseAllWindows(TRUE)) {
            frame->ShowWindow(SW_HIDE);
            frame->m_bHiddenToTray = 1;
            if ((m_pOptions->viOptions & kViOptionStartInCommandMode) == kViOptionStartInCommandMode)
                m_state |= kAppStateViCommand;
            else
                m_state &= ~kAppStateViCommand;
        }
        return;
    }
    // The frame asks about every modified document; a refusal or a failed save keeps everything open.
    m_state |= kAppStateExiting;
    frame->SendMessage(WM_CLOSE);
    m_state &= ~kAppStateExiting;
}

BOOL CMainFrame::CloseAllWindows(BOOL keepEmpty) {
    // Asked in the loop of a box about a document: its windows stay, as a refused close keeps them.
    if (CDocument::AnyInUse()) return FALSE;
    DWORD& state = theApp.m_state;
    state |= kAppStateExiting;
    for (;;) {
        CMDIChildWnd* child = MDIGetActive();
        if (!child) break;
        CDocument* doc = child->GetActiveDocument();
        // The document is asked only when this is its last window.
        if (doc && CDocTemplate::FramesOf(doc).size() <= 1 && !doc->SaveModified()) {
            state &= ~kAppStateExiting;
            return FALSE;
        }
        // A document that was asked and answered No is not asked again by its window's close.
        if (doc) doc->SetModifiedFlag(FALSE);
        // Its last window takes the document with it, as that window's own close does.
        CDocTemplate* tmpl = doc && CDocTemplate::FramesOf(doc).size() <= 1 ? CDocTemplate::FromDocument(doc) : nullptr;
        if (tmpl)
            tmpl->CloseDocument(doc);
        else
            child->MDIDestroy();
        if (MDIGetActive() == child) {
            // The window would not go: stop rather than loop.
            state &= ~kAppStateExiting;
            return FALSE;
        }
    }
    if (!keepEmpty && theApp.IsOption(kAppOptionKeepDocumentOpen)) SendMessage(WM_COMMAND, kIdFileNew, 0);
    theApp.UpdateModeIndicator();
    state &= ~kAppStateExiting;
    return TRUE;
}
