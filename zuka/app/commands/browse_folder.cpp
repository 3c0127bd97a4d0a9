// The folder picker (browse_folder.h): the platform's folder prompt with the caller's title (or the
// program's own), the chosen folder's path taken whole.
#include "zuka/app/commands/browse_folder.h"

#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/window/wnd.h"

namespace {

constexpr const char* kChooseFolder =
    "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0\x91\x49\x91\xf0\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82"
    "\xb3\x82\xa2" /* ディレクトリを選択してください */;

}  // namespace

bool BrowseForFolder(CWnd* owner, std::string& path, const char* title) {
    BROWSEINFO info;
    info.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    info.pidlRoot = nullptr;
    // The display name is not wanted: no buffer, so no length limit on what is chosen.
    info.pszDisplayName = nullptr;
    info.lpszTitle = title ? title : kChooseFolder;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    if (!chosen) return false;
    // The item's path is taken whole rather than through a fixed-size copy.
    const std::string folder = chosen->path;
    CoTaskMemFree(chosen);
    if (folder.empty()) return false;
    path = folder;
    return true;
}
