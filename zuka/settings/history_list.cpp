// Lists of recent entries (history_list.h): a history's entries added, found and walked, and kept as
// numbered profile entries, and the favourite and recent lists read and written the same way.
#include "zuka/settings/history_list.h"

#include <algorithm>

#include "platform/base/profile.h"
#include "platform/base/registry.h"

// Keeps bounded lists with the newest entry first and stores them as numbered profile entries
// whose names FormatEntryName builds. Adding an entry that is already there moves it to the front,
// so the stored numbers follow recency. A history is loaded through its own Add, oldest number
// first, while the recent-file list is replaced by what is stored, in stored order.
std::string FormatEntryName(const char* entryFormat, int n) {
    std::string name = entryFormat;
    const std::size_t at = name.find("%d");
    if (at != std::string::npos) name.replace(at, 2, std::to_string(n));
    return name;
}

void CHistoryList::Add(const std::string& text) {
    auto it = std::find(m_entries.begin(), m_entries.end(), text);
    if (it != m_entries.end())
        m_entries.erase(it);
    else if (m_entries.size() >= m_maxEntries && !m_entries.empty())
        m_entries.pop_back();
    // With a limit of 0 nothing is ever kept.
    if (m_maxEntries > 0) m_entries.insert(m_entries.begin(), text);
}

const std::string& CHistoryList::GetAt(int n) const {
    static const std::string empty;
    return n >= 0 && n < GetCount() ? m_entries[static_cast<std::size_t>(n)] : empty;
}

// The result is one more than the index, which leaves 0 free to mean not found; entry 0 gives 1.
CHistoryList::POSITION CHistoryList::Find(const std::string& text) const {
    auto it = std::find(m_entries.begin(), m_entries.end(), text);
    return it == m_entries.end() ? 0 : static_cast<POSITION>(it - m_entries.begin()) + 1;
}

void CHistoryList::GetOlder(POSITION& pos, std::string& text) const {
    // With three entries, 0 moves to 1 and yields the newest; 3 is already the oldest and falls
    // back to 0.
    if (pos >= m_entries.size()) {
        pos = 0;
        return;
    }
    ++pos;
    text = m_entries[pos - 1];
}

void CHistoryList::GetNewer(POSITION& pos, std::string& text) const {
    // A position one past the end is still accepted: with three entries, 4 steps to 3 and yields
    // the oldest. Position 1 has nothing newer, so it becomes 0.
    if (pos <= 1 || pos > m_entries.size() + 1) {
        pos = 0;
        return;
    }
    --pos;
    text = m_entries[pos - 1];
}

void CHistoryList::LoadFromProfile(const char* section, const char* entryFormat) {
    // Counting down matters because Add puts each text in front. If a text is stored twice, it
    // ends up at the place of its lower number.
    for (int n = static_cast<int>(m_maxEntries); n >= 1; --n) {
        const std::string text = GetProfileString(section, FormatEntryName(entryFormat, n).c_str(), "");
        if (!text.empty()) Add(text);
    }
}

void CHistoryList::SaveToProfile(const char* section, const char* entryFormat) const {
    int n = 1;
    for (const std::string& entry : m_entries) {
        if (entry.empty()) break;
        WriteProfileString(section, FormatEntryName(entryFormat, n++).c_str(), entry.c_str());
    }
    // n carries on from the last number written, and a null value deletes the entry.
    for (; n <= static_cast<int>(m_maxEntries); ++n)
        WriteProfileString(section, FormatEntryName(entryFormat, n).c_str(), nullptr);
}

void CAppRecentFileList::Add(const std::string& path) {
    auto it = std::find(m_entries.begin(), m_entries.end(), path);
    if (it != m_entries.end())
        m_entries.erase(it);
    else if (static_cast<int>(m_entries.size()) >= m_size && !m_entries.empty())
        m_entries.pop_back();
    if (m_size > 0) m_entries.insert(m_entries.begin(), path);
}

void CAppRecentFileList::Remove(int index) {
    // An index outside the list is ignored.
    if (index >= 0 && index < static_cast<int>(m_entries.size())) m_entries.erase(m_entries.begin() + index);
}

void CAppRecentFileList::ReadList() {
    // The entries from one look at the hive: one list, read as a whole.
    CRegReadScope reads;
    m_entries.clear();
    for (int n = 1; n <= m_size; ++n) {
        std::string path = GetProfileString(m_section.c_str(), FormatEntryName(m_entryFormat.c_str(), n).c_str(), "");
        // Gaps close up: if 1 and 3 are filled and 2 is empty, the list holds two entries.
        if (!path.empty()) m_entries.push_back(std::move(path));
    }
}

void CAppRecentFileList::WriteList() const {
    // One commit for the list, so that another instance reads the old list or the new one whole.
    CRegTransaction transaction;
    // Goes through all the numbers up to m_size, not just the filled ones, because the null values
    // delete what a longer list left behind.
    for (int n = 1; n <= m_size; ++n) {
        const std::string name = FormatEntryName(m_entryFormat.c_str(), n);
        const bool filled = n <= static_cast<int>(m_entries.size());
        WriteProfileString(m_section.c_str(), name.c_str(), filled ? m_entries[n - 1].c_str() : nullptr);
    }
}
