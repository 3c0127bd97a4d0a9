// The recent-file list's menu (recent_files.h): the name each entry shows, its "&" doubled so that it
// names no access key, and the numbered items put in place of the placeholder item.
#include "zuka/app/commands/recent_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/base/osboundary.h"
#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/commands/menu.h"
#include "zuka/text/sjis.h"

// Turns the stored paths into numbered menu items. UpdateMenu drives the rest: for each entry it
// takes the text from GetDisplayName, passes it to RecentFileMenuText for the number and the
// escaping, and inserts it under the command m_firstId plus the entry's index. That sum is the
// only link from a menu item back to its path, so items and entries must keep the same order. The
// size is clamped to 1 to 16 so that the commands stay within the reserved range.
CRecentFileMenuList::CRecentFileMenuList(UINT firstId, const char* section, const char* entryFormat, int size,
                                         int displayLength)
    : CAppRecentFileList(section, entryFormat, std::clamp(size, 1, kRecentFileSlots)),
      m_firstId(firstId),
      m_displayLength(displayLength) {}

std::string CRecentFileMenuList::GetDisplayName(int index, const std::string& currentDir) const {
    const std::vector<std::string>& list = entries();
    if (index < 0 || index >= static_cast<int>(list.size())) return {};
    const std::string& path = list[static_cast<std::size_t>(index)];
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir = currentDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    // The whole folder part must equal the current folder; a file in a subfolder of it keeps its
    // path.
    if (slash != std::string::npos && !dir.empty() && path.compare(0, slash + 1, dir) == 0) return name;
    const std::size_t limit = static_cast<std::size_t>(std::max(m_displayLength, 0));
    if (path.size() <= limit || slash == std::string::npos) return path;
    // "/first/.../last/name": the first folder, then as many of the last folders as fit. A trail byte
    // of Shift-JIS is never '/', so cutting at the separators never splits a character.
    const std::size_t firstEnd = path.find('/', 1);
    const std::string head = path.substr(0, firstEnd + 1) + "...";
    std::string tail = "/" + name;
    if (head.size() + tail.size() > limit) return name;
    std::size_t end = slash;
    // With a limit of 30, "/home/user/projects/app/src/main.cpp" starts as "/home/..." and
    // "/main.cpp"; "/src" and "/app" fit, "/projects" would make 35 bytes, so the result is
    // "/home/.../app/src/main.cpp".
    while (end > firstEnd) {
        const std::size_t start = path.rfind('/', end - 1);
        const std::string more = path.substr(start, end - start) + tail;
        if (start <= firstEnd || head.size() + more.size() > limit) break;
        tail = more;
        end = start;
    }
    return head + tail;
}

std::string EscapeMenuAmpersands(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte that ends the text has no partner and is copied alone below.
        if (IsSjisLeadByte(c) && i + 1 < text.size()) {
            out += text[i];
            out += text[++i];
            continue;
        }
        if (c == '&') out += '&';
        out += text[i];
    }
    return out;
}

std::string RecentFileMenuText(int index, const std::string& displayName) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "&%d ", index < 9 ? index + 1 : 0);
    // Only the name is escaped; the prefix keeps its single "&" as the access key.
    return prefix + EscapeMenuAmpersands(displayName);
}

void CRecentFileMenuList::UpdateMenu(CCmdUI* cmdUI) {
    if (!cmdUI || cmdUI->m_pSubMenu) return;
    CMenu* menu = cmdUI->m_pMenu;
    // Read once, before the deletion below removes the placeholder; later calls would find an
    // entry's text there.
    if (m_originalText.empty() && menu) menu->GetMenuString(cmdUI->m_nIndex, m_originalText, MF_BYPOSITION);
    if (entries().empty()) {
        if (!m_originalText.empty()) cmdUI->SetText(m_originalText.c_str());
        cmdUI->Enable(FALSE);
        return;
    }
    if (!menu) return;
    // Every slot is cleared, not just those in use, so a list that shrank leaves no old items
    // behind.
    for (int i = 0; i < GetSize(); ++i) menu->DeleteMenu(m_firstId + static_cast<UINT>(i), MF_BYCOMMAND);
    std::string cwd;
    {
        char* os = getcwd(nullptr, 0);  // any length of folder
        // With an empty folder no entry is cut to its bare name on account of the current folder.
        if (!os || !OsToSjis(os, cwd)) cwd.clear();
        std::free(os);
    }
    const int count = std::min(static_cast<int>(entries().size()), GetSize());
    for (int i = 0; i < count; ++i) {
        const std::string text = RecentFileMenuText(i, GetDisplayName(i, cwd));
        menu->InsertMenu(cmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, m_firstId + static_cast<UINT>(i), text.c_str());
    }
    // The routing goes on after the last item put in.
    cmdUI->m_nIndex--;
    cmdUI->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
    cmdUI->m_bEnableChanged = TRUE;
}
