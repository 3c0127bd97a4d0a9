// The program's own key-assignment table: accelerator entries {modifier flags, key, command} from which
// the application builds its accelerators, with the registry form, the key definition file ("*.key") and
// the lines of the "[keysetting]" section. Beside the entries a map tells which keys are bound to the four
// cursor-movement commands, so that the view can stop its own key repeat when such a key is released.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "zuka/settings/settings_file.h"

class CSettingsTextReader;

// The registry form of one entry: the command as its packed catalogue reference, so that stored tables
// survive renumbered commands. 6 bytes, little-endian.
struct StoredKeyRecord {
    BYTE fVirt;
    BYTE reserved;  // not read
    WORD key;
    WORD cmdRef;
};
static_assert(sizeof(StoredKeyRecord) == 6);
static_assert(sizeof(ACCEL) == 6);

inline constexpr const char* kKeyFileHeader =
    "\x23\x20\x5a\x75\x6b\x61\x20\x83\x4c\x81\x5b\x92\xe8\x8b\x60\x83\x74\x83\x40\x83\x43\x83\x8b\x20\x56\x65"
    "\x72\x20\x31\x2e\x30" /* # Zuka キー定義ファイル Ver 1.0 */;

class CKeyAssignTable {
public:
    explicit CKeyAssignTable(int n);
    CKeyAssignTable(const CKeyAssignTable&) = delete;
    CKeyAssignTable& operator=(const CKeyAssignTable&) = delete;

    // Copies n entries (src may be this table's own array) and rebuilds the arrow-key map. The array is
    // replaced by one of n + 8 entries only when it has less room than that.
    void Assign(const ACCEL* src, int n);
    // As Assign; a reference that names no catalogue row gives command 0.
    void AssignStored(const StoredKeyRecord* src, int n);
    void RebuildArrowKeyMap();

    // The first entry bound to cmd and, through index, its index; null and Count() when none.
    ACCEL* FindCommandEntry(WORD cmd, int* index = nullptr);
    // The index of the first entry with exactly this fVirt and key; -1 when none.
    int FindKey(BYTE fVirt, WORD key) const;
    // The command of that entry; 0 when none.
    WORD GetCommandForKey(BYTE fVirt, WORD key) const;
    // Appends the menu key text of every entry bound to cmd, in table order (what the key page lists
    // for a command); the number appended.
    int GetKeysForCommand(WORD cmd, std::vector<std::string>& list) const;
    // Appends without looking for an existing entry; a full array grows by 8 entries.
    void Add(BYTE fVirt, WORD key, WORD cmd);
    // Rebinds the entry for (fVirt, key), or adds one.
    void SetKey(BYTE fVirt, WORD key, WORD cmd);
    // The index the entry had; -1 when there is none.
    int RemoveKey(BYTE fVirt, WORD key);
    void RemoveAt(int n);
    // By fVirt, then key; entries with the same pair keep their order.
    void Sort();

    // Key table n under the Settings key. Loading fails, leaving the table as it is, when the table was
    // never stored.
    bool SaveToRegistry(int n) const;
    bool LoadFromRegistry(int n);

    // The save and open prompts, then SaveToFile or LoadFromFile.
    bool SaveToFileDlg();
    bool LoadFromFileDlg();
    // The header carries now as the creation time.
    bool SaveToFile(const char* path, std::time_t now);
    bool SaveToFile(const char* path) { return SaveToFile(path, std::time(nullptr)); }
    bool LoadFromFile(const char* path);
    // Sorts the table and appends one "key = command" line (CR LF) per entry whose key and command have
    // names; an entry without either could not be read back and is left out. In a section the line of
    // the plain '[' key is written with its '[' escaped, so that it is not taken for the next head.
    bool WriteLines(std::string& file, TextScope scope = TextScope::kSection);
    // Reads "key = command" lines to the end (in a section, to the next line that begins with '[', left
    // for the caller). A line that begins with '#', ';' or '/' is a comment unless it binds the key of
    // that name. Every other line must name a key and a command: when any does not, every such line is
    // listed in one message, the table is left as it was and the result is false; else the lines read
    // become the table. firstLine is the line number of the line read next, for the message.
    bool ReadLines(CSettingsTextReader& file, int firstLine = 1, TextScope scope = TextScope::kSection);

    int Capacity() const { return m_capacity; }
    int Count() const { return m_count; }
    const ACCEL* Entries() const { return m_entries.get(); }
    const ACCEL& operator[](int i) const { return m_entries[i]; }
    // For a key code's low byte, the arrow virtual key of the cursor command it is bound to; 0 when none.
    BYTE arrowKeyMap[256];

private:
    void Reserve(int capacity);

    int m_capacity = 0;
    int m_count = 0;
    std::unique_ptr<ACCEL[]> m_entries;
};

// Strips the modifier prefixes GetKeyName writes, each at most once and only in the order "Alt+",
// "Ctrl+", "Shift+", and gives their flags in mods.
void ParseKeyModifiers(std::string& keyText, BYTE& mods);

// The first entry of the application's table (keys; null for none) bound to cmd, whose text menus and tool
// commands show beside the command; null when the command has no key. Command 0 has none: it is what an
// entry whose stored command has left the catalogue is bound to.
const ACCEL* FindKeyForCommand(const CKeyAssignTable* keys, DWORD cmd);
// That key's menu text ("Shift+Ctrl+F1"); false, with text empty, when the command has no key.
bool FindKeyTextForCommand(const CKeyAssignTable* keys, DWORD cmd, std::string& text);

// The application's start-up keys: table 0 from the registry, or the built-in defaults when none was
// stored.
void LoadKeyAssignTable(CKeyAssignTable& table);
