// The user's vi key mappings: a key sequence typed in vi command mode (the left side) and the key
// sequence that replaces it (the right side). This is the table and its two stored forms, the registry
// value "map" of the Settings section and the "[map]" section of the settings text file; the key
// interpreter and the ex commands that use and edit it build on it. User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CSettingsTextReader;

struct CViKeyMapEntry {
    std::uint8_t running = 0;  // 1 while the right side runs, to catch a mapping that calls itself
    std::string rhs;
};

class CViKeyMap {
public:
    // Adds or replaces a mapping; false, adding nothing, when CanAdd refuses or when the left side
    // cannot be stored (empty, or holding a blank, a line end or a NUL).
    bool Add(const std::string& lhs, const std::string& rhs);
    // No left side may be a proper prefix of another: a left side that shares its first bytes with an
    // existing one is accepted only when both are equally long (the same left side, replaced).
    bool CanAdd(const std::string& lhs) const;
    bool Remove(const std::string& lhs);
    // The entry of a left side; false when there is none.
    bool Lookup(const std::string& keys, CViKeyMapEntry** entry);
    void RemoveAll();
    std::size_t Count() const { return m_entries.size(); }

    // Appends one line per mapping: the left side ("%-8s" with pad, else followed by one blank), the
    // right side with control characters shown as '^' and the character + 0x40 and '^' as "^^", "\n".
    void List(std::string& out, bool pad) const;
    // The registry value "map" of the Settings section: List's unpadded lines, except that a caret is
    // stored as "^!" so that it stays apart from the control character 0x1E ("^^"). False, after the
    // message, when the value cannot be written.
    bool SaveToProfile() const;
    void LoadFromProfile();
    // The body of the "[map]" section, "lhs = rhs" with CR LF. A mapping that this line would not carry
    // (a right side holding a line end, a left side that would read as a comment or a section head) is
    // written as "^lhs ^= rhs" with both sides in the stored escapes.
    void WriteSettings(std::string& file) const;
    // Replaces the map by the lines up to the next line that begins with '[', which is left for the
    // caller. Empty lines, comments ('#', ';', '/') and lines without " = " after the left side are
    // passed over.
    void ReadSettings(CSettingsTextReader& file);
    // The two sides of a "[map]" line that is neither empty nor a comment; false for a line ReadSettings
    // passes over.
    static bool ParseMappingLine(const std::string& line, std::string& lhs, std::string& rhs);

    // The pending mapped keys: the keys typed so far that may begin a mapping.
    std::string pendingKeys;

private:
    std::map<std::string, CViKeyMapEntry> m_entries;
};
