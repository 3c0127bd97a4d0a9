// Lists of recent entries: the application's histories (find and replace strings, grep paths, ex and
// external commands, script files, input-method input) and the favourite and recent lists that the
// registry keeps as numbered entries of one section. User-interface thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// At most maxEntries distinct entries (exact comparison), the newest first.
class CHistoryList {
public:
    // A place in the list: 0 is none, otherwise the entry's index plus one.
    using POSITION = std::size_t;

    explicit CHistoryList(unsigned maxEntries = 16) : m_maxEntries(maxEntries) {}

    // text becomes the newest entry; an equal entry moves rather than being kept twice, and when the list
    // is full the oldest entry goes.
    void Add(const std::string& text);
    // Entry n, 0 the newest; an empty string when n is out of range.
    const std::string& GetAt(int n) const;
    POSITION Find(const std::string& text) const;
    // pos moves one entry older (GetOlder) or newer (GetNewer); text takes that entry, or is left as it is
    // and pos becomes 0 when there is none. From 0, GetOlder starts at the newest entry.
    void GetOlder(POSITION& pos, std::string& text) const;
    void GetNewer(POSITION& pos, std::string& text) const;

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    unsigned maxEntries() const { return m_maxEntries; }
    void RemoveAll() { m_entries.clear(); }

    // Reads the entries numbered maxEntries down to 1 from the profile section (entryFormat holds one
    // "%d"), adding each that is not empty, so that entry 1 ends up newest. Loading adds to what the list
    // holds.
    void LoadFromProfile(const char* section, const char* entryFormat);
    // Writes the entries from the newest as 1, 2, ... up to the first empty one, and deletes the numbers
    // after them up to maxEntries, so that a list saved shorter does not bring old entries back.
    void SaveToProfile(const char* section, const char* entryFormat) const;

private:
    unsigned m_maxEntries;
    std::vector<std::string> m_entries;  // newest first
};

// A favourite or recent list stored as the numbered entries 1..size of one profile section.
class CAppRecentFileList {
public:
    CAppRecentFileList(const char* section, const char* entryFormat, int size = 16)
        : m_section(section), m_entryFormat(entryFormat), m_size(size) {}

    // path becomes the first entry; an equal entry moves, and the last entry goes when the list is full.
    void Add(const std::string& path);
    void Remove(int index);
    int GetSize() const { return m_size; }
    const std::vector<std::string>& entries() const { return m_entries; }

    // Replaces the entries with the non-empty stored entries 1..size, in order.
    void ReadList();
    // Writes every entry and deletes the stored numbers the list no longer fills.
    void WriteList() const;

private:
    std::string m_section;
    std::string m_entryFormat;
    int m_size;
    std::vector<std::string> m_entries;
};

// The profile entry name of entry n: entryFormat with its "%d" replaced by n.
std::string FormatEntryName(const char* entryFormat, int n);
