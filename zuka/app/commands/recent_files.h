// The recent-file list of the application: the paths last opened, newest first, kept as the numbered
// entries "File1", "File2", ... of the profile section "Recent File List" and written at once on every
// change, so that other instances read the same list. Its menu shows each path with the access key of
// its number (1 to 9, then 0) in place of the placeholder item 57616. User-interface thread only.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "zuka/settings/history_list.h"

class CCmdUI;

// The commands of the list's slots: one per entry, the first the placeholder item.
inline constexpr UINT kIdFileMruFirst = 57616;
inline constexpr UINT kIdFileMruLast = 57631;
inline constexpr int kRecentFileSlots = static_cast<int>(kIdFileMruLast - kIdFileMruFirst + 1);

class CRecentFileMenuList : public CAppRecentFileList {
public:
    // `size` is clamped to the slots the commands give; names show at most `displayLength` bytes.
    CRecentFileMenuList(UINT firstId, const char* section, const char* entryFormat, int size, int displayLength);

    // The entry's text for a menu: the file name alone when the file lies in `currentDir` (with or
    // without its final '/'), else the path, shortened in its middle to the display length; a
    // double-byte character is never cut. Empty for an index out of range.
    std::string GetDisplayName(int index, const std::string& currentDir) const;
    // Fills the menu in place of the item the command UI stands for (see the class comment).
    void UpdateMenu(CCmdUI* cmdUI);

    UINT firstId() const { return m_firstId; }

private:
    UINT m_firstId;
    int m_displayLength;
    std::string m_originalText;  // the placeholder's own text, shown while the list is empty
};

// The text with every "&" doubled, so that a menu shows it rather than taking an access key from it;
// a double-byte character is copied as a unit.
std::string EscapeMenuAmpersands(const std::string& text);
// The menu text of entry `index` (0-based): "&1 " .. "&9 " for the first nine, "&0 " for every later one.
std::string RecentFileMenuText(int index, const std::string& displayName);
