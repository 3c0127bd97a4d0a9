// The favourite and recent lists: favourite files (opened), favourite insert files (inserted at the
// cursor of the active view), favourite folders and recent folders (made current, then the open
// dialog), their menus, their delete dialogs and the upkeep of the recent-folder list.
#include <algorithm>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/frames/frame.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/delete_list_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/settings_save_dialog.h"
#include "zuka/app/startup/instance.h"
#include "zuka/document/doc.h"
#include "zuka/settings/file_path.h"
#include "zuka/view/view.h"

namespace {

constexpr const char* kAddInsertFileTitle =
    "\x82\xa8\x8b\x43\x82\xc9\x93\xfc\x82\xe8\x82\xcc\x91\x7d\x93\xfc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x92\xc7\x89\xc1" /* お気に入りの挿入ファイルに追加 */;

// Slot n of the list; empty when it holds nothing.
std::string SlotOf(const CAppRecentFileList* list, int n) {
    if (!list || n < 0 || n >= static_cast<int>(list->entries().size())) return std::string();
    return list->entries()[static_cast<std::size_t>(n)];
}

}  // namespace

CAppRecentFileList* CZukaApp::FavoriteList(FavoriteListKind kind) {
    if (!m_settings.favoriteFiles) m_settings.LoadFavoriteLists();
    switch (kind) {
    case FavoriteListKind::Files: return m_settings.favoriteFiles.get();
    case FavoriteListKind::InsertFiles: return m_settings.favoriteInsertFiles.get();
    case FavoriteListKind::Dirs: return m_settings.favoriteDirs.get();
    case FavoriteListKind::RecentDirs: return m_settings.recentDirs.get();
    }
    return nullptr;
}

// ---- Choosing an entry -----------------------------------------------------------------------------------

BOOL CZukaApp::OnOpenFavoriteFile(UINT id) {
    CAppRecentFileList* list = FavoriteList(FavoriteListKind::Files);
    const int n = static_cast<int>(id - kIdFavoriteFileFirst);
    const std::string path = SlotOf(list, n);
    if (path.empty()) return TRUE;
    if (IsOption(kAppOptionOtherInstance) && !AreAllDocumentsUntouched()) {
        OpenInNewInstance(path.c_str(), 0);
        return TRUE;
    }
    RestoreMainWindow();
    if (OpenDocumentFile(path.c_str())) {
        list->Add(path);
        list->WriteList();
    } else {
        // Gone from the menu; the profile keeps it until the list is written next.
        list->Remove(n);
    }
    return TRUE;
}

void CZukaApp::OpenListedFolder(const std::string& folder) {
    if (folder.empty()) return;
    SetCurrentFolder(folder);
    if (CMainFrame* frame = GetMainFrame()) frame->SetStatusMessage(("[" + folder + "]").c_str());
    OnFileOpen();
}

BOOL CZukaApp::OnOpenFavoriteDir(UINT id) {
    OpenListedFolder(SlotOf(FavoriteList(FavoriteListKind::Dirs), static_cast<int>(id - kIdFavoriteDirFirst)));
    return TRUE;
}

BOOL CZukaApp::OnOpenRecentDir(UINT id) {
    OpenListedFolder(SlotOf(FavoriteList(FavoriteListKind::RecentDirs), static_cast<int>(id - kIdRecentDirFirst)));
    return TRUE;
}

BOOL CZukaApp::OnInsertFavoriteFile(UINT id) {
    CAppRecentFileList* list = FavoriteList(FavoriteListKind::InsertFiles);
    const std::string path = SlotOf(list, static_cast<int>(id - kIdFavoriteInsertFirst));
    CZukaView* view = ActiveZukaView();
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (path.empty() || !doc || !view->CanEdit() || view->HasSelection()) return TRUE;
    const auto generation = doc->m_generation;
    view->InsertFile(path.c_str(), view->m_cursor.line, view->m_cursor.offset);
    // The path moves to the head once it was inserted.
    if (doc->m_generation != generation) {
        list->Add(path);
        list->WriteList();
    }
    return TRUE;
}

// ---- Adding -------------------------------------------------------------------------------------------------

void CZukaApp::OnAddFavoriteFile() {
    CZukaView* view = ActiveZukaView();
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || (doc->m_file.m_protect & kProtectSpecial)) return;
    if (doc->GetPathName().empty()) doc->DoFileSave();
    if (doc->GetPathName().empty()) return;
    CAppRecentFileList* list = FavoriteList(FavoriteListKind::Files);
    list->Add(doc->GetPathName());
    list->WriteList();
}

void CZukaApp::OnAddFavoriteInsertFile() {
    FileNamePrompt prompt;
    prompt.title = kAddInsertFileTitle;
    prompt.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!PromptOpenFileName(prompt)) return;
    CAppRecentFileList* list = FavoriteList(FavoriteListKind::InsertFiles);
    list->Add(prompt.fileName);
    list->WriteList();
}

void CZukaApp::OnUpdateActiveDocument(CCmdUI* cmdUI) { cmdUI->Enable(ActiveZukaView() != nullptr); }

// ---- Deleting -------------------------------------------------------------------------------------------------

bool CZukaApp::EditListByDialog(CAppRecentFileList* list) {
    if (!list || list->GetSize() <= 0) return false;
    CDeleteListDlg dlg(m_pMainWnd);
    // Every slot in order; the slots the list does not fill are empty items.
    for (int i = 0; i < list->GetSize(); ++i) dlg.m_list.push_back(SlotOf(list, i));
    if (dlg.DoModal() != IDOK || static_cast<int>(dlg.m_list.size()) == list->GetSize()) return false;
    for (int i = static_cast<int>(list->entries().size()) - 1; i >= 0; --i) list->Remove(i);
    // From the last to the first, so that each goes to the head and the order stays.
    for (auto it = dlg.m_list.rbegin(); it != dlg.m_list.rend(); ++it)
        if (!it->empty()) list->Add(*it);
    list->WriteList();
    return true;
}

void CZukaApp::OnDeleteFavoriteFiles() { EditListByDialog(FavoriteList(FavoriteListKind::Files)); }

void CZukaApp::OnDeleteFavoriteInsertFiles() {
    if (EditListByDialog(FavoriteList(FavoriteListKind::InsertFiles))) m_settings.SaveSettings();
}

// ---- The menus ------------------------------------------------------------------------------------------------

void CZukaApp::FillListMenu(CCmdUI* cmdUI, FavoriteListKind kind, UINT firstId) {
    CAppRecentFileList* list = FavoriteList(kind);
    if (!list) {
        cmdUI->Enable(FALSE);
        return;
    }
    // The menu side of the list keeps the placeholder's text; its entries follow the list.
    auto& menu = m_favoriteMenus[static_cast<int>(kind)];
    if (!menu) menu = std::make_unique<CRecentFileMenuList>(firstId, "", "", list->GetSize(), 30);
    for (int i = static_cast<int>(menu->entries().size()) - 1; i >= 0; --i) menu->Remove(i);
    const std::vector<std::string>& entries = list->entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) menu->Add(*it);
    menu->UpdateMenu(cmdUI);
}

void CZukaApp::OnUpdateFavoriteFiles(CCmdUI* cmdUI) { FillListMenu(cmdUI, FavoriteListKind::Files, kIdFavoriteFileFirst); }
void CZukaApp::OnUpdateFavoriteDirs(CCmdUI* cmdUI) { FillListMenu(cmdUI, FavoriteListKind::Dirs, kIdFavoriteDirFirst); }
void CZukaApp::OnUpdateRecentDirs(CCmdUI* cmdUI) { FillListMenu(cmdUI, FavoriteListKind::RecentDirs, kIdRecentDirFirst); }

void CZukaApp::OnUpdateFavoriteInsertFiles(CCmdUI* cmdUI) {
    FillListMenu(cmdUI, FavoriteListKind::InsertFiles, kIdFavoriteInsertFirst);
    CZukaView* view = ActiveZukaView();
    if (!view || !view->CanEdit() || view->HasSelection()) cmdUI->Enable(FALSE);
}

// ---- The recent folders -----------------------------------------------------------------------------------------

void CZukaApp::AddToRecentDirs(const std::string& path) {
    // The folder of the path: its directory part, without a final '/' unless it is the root alone.
    std::string folder;
    GetFolderPath(folder, path.c_str());
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return;
    CAppRecentFileList* list = FavoriteList(FavoriteListKind::RecentDirs);
    list->Add(folder);
    const int keep = m_pOptions ? m_pOptions->MRUdirCount : list->GetSize();
    for (int i = static_cast<int>(list->entries().size()) - 1; i >= keep; --i)
        if (!SlotOf(list, i).empty()) list->Remove(i);
    // Under a batch of opens the list is written once, when it ends (each file opened wrote it).
    if (m_openBatches > 0) m_bRecentDirsPending = true;
    else list->WriteList();
}
