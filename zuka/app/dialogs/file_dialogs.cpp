// The open-file dialog and the commands around it (reopening the last documents, the customise step,
// the repeat-count switch), the menus rebuilt, and the save dialog the documents ask for.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/dialogs/zk_file_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/app/startup/instance.h"
#include "zuka/document/doc.h"
#include "zuka/settings/option_bits.h"

namespace {

using app_internal::CurrentFolder;
using app_internal::kOpenedSection;

constexpr const char* kFileFilter =
    "All File(*.*)|*.*|Text File(*.txt)|*.txt|HTML File(*.htm *.html)|*.htm;*.html|C/C++ File(*.c *.cpp *.h)|"
    "*.c;*.cpp;*.h|ZukaScript File(*.zks)|*.zks|TeX File(*.tex)|*.tex|Java File(*.java)|*.java||";
constexpr const char* kOpenTitle = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xad" /* ファイルを開く */;

// The program's file dialog is up while one of these lives (the frame leaves the current folder alone).
class FileDialogUpScope {
public:
    explicit FileDialogUpScope(BYTE& flag) : m_flag(flag), m_before(flag) { m_flag = 1; }
    ~FileDialogUpScope() { m_flag = m_before; }
    FileDialogUpScope(const FileDialogUpScope&) = delete;
    FileDialogUpScope& operator=(const FileDialogUpScope&) = delete;

private:
    BYTE& m_flag;
    BYTE m_before;
};

bool IsFolder(const std::string& sjis) {
    std::string os;
    struct stat st;
    return SjisToOs(sjis, os) && stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string app_internal::CurrentFolder() {
    std::string sjis;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd || !OsToSjis(cwd, sjis)) sjis.clear();
    std::free(cwd);
    return sjis;
}

// ---- The open-file dialog -----------------------------------------------------------------------------

CZukaDoc* CZukaApp::OpenFilesByDialog(BOOL inNewInstance, const char* initialName, BOOL readOnly) {
    // No fixed buffer for the folder, the names or the titles: any length and any number of them.
    const std::string folder = CurrentFolder();
    const std::string name = initialName ? std::string(initialName) : m_pOptions->openExt;
    DWORD flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    if (readOnly) flags |= OFN_READONLY;
    CFileDialog dialog(TRUE, nullptr, name.c_str(), flags, kFileFilter, m_pMainWnd);
    dialog.m_ofn.lpstrTitle = kOpenTitle;
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    dialog.SetExtraControls({{g_readOnlyBoxRow.id, g_readOnlyBoxRow.kind, g_readOnlyBoxRow.label, {}}});
    dialog.CheckDlgButton(g_readOnlyBoxRow.id, readOnly ? 1 : 0);
    INT_PTR result;
    {
        FileDialogUpScope up(m_bFileDialogUp);
        result = dialog.DoModal();
    }
    if (result != IDOK) return nullptr;
    const bool openReadOnly = dialog.IsDlgButtonChecked(g_readOnlyBoxRow.id) != 0;
    if (openReadOnly) m_state |= kAppStateOpenReadOnly;
    CZukaDoc* last = nullptr;
    for (POSITION pos = dialog.GetStartPosition(); pos;) {
        const std::string path = dialog.GetNextPathName(pos);
        if (path.empty() || IsFolder(path)) continue;
        // A file for another instance: asked for, or this one busy with documents under option 0x200.
        // When no other instance can take it, it opens here, so that nothing the user chose is dropped.
        const bool elsewhere = inNewInstance || (IsOption(kAppOptionOtherInstance) && !AreAllDocumentsUntouched());
        if (elsewhere && OpenInNewInstance(path.c_str(), 0)) continue;
        const BYTE noNewInstance = m_bNoNewInstance;
        if (elsewhere) m_bNoNewInstance = 1;
        if (CZukaDoc* doc = OpenDocumentFile(path.c_str())) last = doc;
        m_bNoNewInstance = noNewInstance;
    }
    // Only the files of this dialog open read-only.
    if (openReadOnly) m_state &= ~kAppStateOpenReadOnly;
    return last;
}

void CZukaApp::OnFileOpen() { OpenFilesByDialog(FALSE, nullptr, FALSE); }

void CZukaApp::OnFileOpenInNewInstance() { OpenFilesByDialog(TRUE, nullptr, FALSE); }

// ---- The save dialog of a document --------------------------------------------------------------------

SaveDialogResult CZukaApp::PromptSaveFile(SaveDialogRequest& request) {
    if (!HasExplorerShell()) return SaveDialogResult::NotThere;
    // A document with a path is saved again beside itself: the dialog opens in its folder, offering
    // its name; otherwise in the current folder.
    std::string folder = CurrentFolder(), name = request.fileName;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? std::string("/") : name.substr(0, slash);
        name.erase(0, slash + 1);
    }
    CZkFileDialog dialog(FALSE, request.defaultExt.empty() ? nullptr : request.defaultExt.c_str(), name.c_str(),
                         request.flags, request.filter.c_str(), m_pMainWnd);
    dialog.UseCodeTemplate();
    dialog.m_ofn.lpstrTitle = request.title.c_str();
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    // The buttons list the codes in the order of the program's choices; a code with no button
    // (automatic detection is no code of a file) starts at Shift-JIS.
    const BYTE code = request.charCode;
    dialog.m_codeIndex = code < std::size(g_choiceOfCharCode) && g_choiceOfCharCode[code] < 5 ? g_choiceOfCharCode[code] : 0;
    dialog.m_lineEndIndex = request.lineEnd;
    dialog.m_bChangeLineEnd = request.rewriteLineEnds ? 1 : 0;
    INT_PTR result;
    {
        FileDialogUpScope up(m_bFileDialogUp);
        result = dialog.DoModal();
    }
    // The choices read on Cancel are the dialog's alone: the request keeps what the document has.
    if (result != IDOK) return SaveDialogResult::Cancelled;
    request.fileName = dialog.GetPathName();
    request.charCode = g_charCodeOfChoice[dialog.m_codeIndex < 5 ? dialog.m_codeIndex : 0];
    request.lineEnd = dialog.m_lineEndIndex < 4 ? dialog.m_lineEndIndex : kNewlineCrLf;
    request.rewriteLineEnds = dialog.m_bChangeLineEnd;
    return SaveDialogResult::Chosen;
}

bool CZukaApp::PromptOpenFileName(FileNamePrompt& prompt) {
    const std::string folder = prompt.initialFolder.empty() ? CurrentFolder() : prompt.initialFolder;
    CFileDialog dialog(TRUE, prompt.defaultExt.empty() ? nullptr : prompt.defaultExt.c_str(),
                       prompt.fileName.empty() ? nullptr : prompt.fileName.c_str(), prompt.flags,
                       prompt.filter.empty() ? nullptr : prompt.filter.c_str(), m_pMainWnd);
    if (!prompt.title.empty()) dialog.m_ofn.lpstrTitle = prompt.title.c_str();
    if (!folder.empty()) dialog.m_ofn.lpstrInitialDir = folder.c_str();
    dialog.m_ofn.nFilterIndex = prompt.filterIndex;
    INT_PTR result;
    {
        FileDialogUpScope up(m_bFileDialogUp);
        result = dialog.DoModal();
    }
    if (result != IDOK) return false;
    prompt.fileName = dialog.GetPathName();
    prompt.filterIndex = dialog.m_ofn.nFilterIndex;
    prompt.chosen = {prompt.fileName};
    return !prompt.fileName.empty();
}

// ---- Reopening, customising, the repeat count ---------------------------------------------------------

void CZukaApp::OnReopenDocuments() {
    const int count = static_cast<int>(GetProfileInt(kOpenedSection, "count", 0));
    for (int i = 1; i <= count; ++i) {
        const std::string entry = "file" + std::to_string(i);
        const std::string path = GetProfileString(kOpenedSection, entry.c_str(), "");
        if (!path.empty()) OpenDocumentFile(path.c_str());
    }
    RestoreMainWindow();
}

void CZukaApp::ApplyCustomize(const CKeyAssignTable& keys, const CMenuDefSet& menus, BOOL halfWidthKana) {
    SetOptionState(halfWidthKana, kAppOptionHalfWidthKana);
    if (&keys != m_pKeyAssign.get()) m_pKeyAssign->Assign(keys.Entries(), keys.Count());
    RebuildAccelerators();
    m_pKeyAssign->SaveToRegistry(0);
    RebuildMenus(menus);
    m_settings.SaveSettings();
}

void CZukaApp::RebuildAccelerators() {
    if (m_hAccel) DestroyAcceleratorTable(m_hAccel);
    // The frame translates keys with the application's table (GetDefaultAccelerator).
    m_hAccel = CreateAcceleratorTable(m_pKeyAssign->Entries(), m_pKeyAssign->Count());
}

void CZukaApp::RebuildMenus(const CMenuDefSet& menus) {
    if (!menus.Root() || menus.Root()->Count() == 0) return;
    CMainFrame* frame = GetMainFrame();
    // The document menu: the new one replaces the template's shared menu, which the frame shows at
    // once while a document window is active; the old one is destroyed after the swap.
    CMenu fresh;
    fresh.CreateFromEntries(BuildMenuEntries(menus, 0), true);
    CMenu old;
    old.Attach(m_documentMenu.Detach());
    m_documentMenu.Attach(fresh.Detach());
    if (m_pDocTemplate) m_pDocTemplate->SetSharedMenu(&m_documentMenu);
    const bool documentShown = frame && frame->GetSafeHwnd() && frame->MDIGetActive();
    if (documentShown) frame->SetMenu(&m_documentMenu);
    old.DestroyMenu();
    // The frame's own menu, for the time no document window is open.
    CMenu freshFrame;
    freshFrame.CreateFromEntries(BuildMenuEntries(menus, 1), true);
    CMenu oldFrame;
    oldFrame.Attach(m_frameMenu.Detach());
    m_frameMenu.Attach(freshFrame.Detach());
    if (frame && frame->GetSafeHwnd()) {
        frame->SetDefaultMenu(&m_frameMenu);
        frame->DrawMenuBar();
    }
    oldFrame.DestroyMenu();
    menus.SaveToRegistry();
}

void CZukaApp::OnToggleRepeatCount() {
    if (!(m_state & kAppStateCountEntry)) ResetRepeatCount();
    m_state ^= kAppStateCountEntry;
}
