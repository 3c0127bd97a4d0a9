// The key-assignment table (key_assign.h): its entries assigned, found and removed, the map of the keys
// bound to the arrow commands, and its registry, key-file and settings-text forms.
#include "zuka/settings/key_assign.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/settings_file.h"

namespace {

// Holds the key bindings as an array of accelerator entries and converts them to and from registry
// records and "key = command" text. Whatever the source, loaded bindings reach the table through
// Assign, which replaces the entries and rebuilds the arrow-key map. Registry records name
// commands by catalogue reference and text names them by display name, while the table itself
// holds command ids. Both loaders finish decoding into temporary storage before they call Assign,
// so a failed load leaves the present bindings as they were.
constexpr const char* kNotKeyFile =
    "\x5a\x75\x6b\x61\x82\xcc\x83\x4c\x81\x5b\x92\xe8\x8b\x60\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc5\x82\xcd"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* Zukaのキー定義ファイルではありません。 */;
constexpr const char* kBadContents =
    "\x95\x73\x90\xb3\x82\xc8\x93\xe0\x97\x65\x82\xc5\x82\xb7\x81\x42" /* 不正な内容です。 */;
constexpr const char* kKeyAssignSaveTitle =
    "\x83\x4c\x81\x5b\x83\x41\x83\x54\x83\x43\x83\x93\x82\xf0\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x95\xdb"
    "\x91\xb6" /* キーアサインをファイルに保存 */;
constexpr const char* kLoadTitle =
    "\x83\x4c\x81\x5b\x83\x41\x83\x54\x83\x43\x83\x93\x82\xf0\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xa9\x82\xe7"
    "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd" /* キーアサインをファイルから読み込み */;

// Two command names that older key files carry cut short before their '／'.
struct CommandNameFix {
    // Compared with the whole command text, not with a part of it.
    const char* oldName;
    const char* name;
};
// ReadLines swaps these names before it looks up the command, so a file with the short forms loads
// instead of being rejected.
constexpr CommandNameFix kCommandNameFixes[] = {
    {"\x81\x5e\x8c\x72\x90\xfc\x8f\xe3\x95\x60\x89\xe6" /* ／罫線上描画 */,
     "\x8f\xe3\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x81\x5e\x8c\x72\x90\xfc\x8f\xe3\x95\x60\x89\xe6"
     /* 上スクロール／罫線上描画 */},
    {"\x81\x5e\x8c\x72\x90\xfc\x89\xba\x95\x60\x89\xe6" /* ／罫線下描画 */,
     "\x89\xba\x83\x58\x83\x4e\x83\x8d\x81\x5b\x83\x8b\x81\x5e\x8c\x72\x90\xfc\x89\xba\x95\x60\x89\xe6"
     /* 下スクロール／罫線下描画 */},
};

// The cursor-movement commands and the arrow keys whose repeat they stand for.
struct ArrowCommand {
    // Command id as the table entries hold it, not a catalogue reference.
    WORD cmd;
    BYTE arrowKey;
};
constexpr ArrowCommand kArrowCommands[] = {
    {32910, VK_LEFT}, {32911, VK_RIGHT}, {32912, VK_UP}, {32913, VK_DOWN}};

}  // namespace

// A negative size counts as 0, and Add makes room when the first entry comes.
CKeyAssignTable::CKeyAssignTable(int n) : m_capacity(std::max(n, 0)), m_entries(new ACCEL[std::max(n, 0)]) {
    std::memset(arrowKeyMap, 0, sizeof arrowKeyMap);
}

// The capacity must be at least m_count, since all current entries are copied over. Pointers into
// the old array are no longer valid afterwards.
void CKeyAssignTable::Reserve(int capacity) {
    std::unique_ptr<ACCEL[]> entries(new ACCEL[capacity]);
    std::copy_n(m_entries.get(), m_count, entries.get());
    m_entries = std::move(entries);
    m_capacity = capacity;
}

void CKeyAssignTable::Assign(const ACCEL* src, int n) {
    n = std::max(n, 0);
    // Keeps at least 8 free places after the entries: 20 entries in an array of 24 need 28, so a
    // new array is made.
    if (m_capacity < n + 8) {
        // The new array is filled before the old one goes, as src may be the old one.
        std::unique_ptr<ACCEL[]> entries(new ACCEL[n + 8]);
        std::copy_n(src, n, entries.get());
        m_entries = std::move(entries);
        m_capacity = n + 8;
    } else if (n > 0 && src != m_entries.get()) {
        // src may point into this same array, so the ranges can overlap and memmove is needed.
        // With n 0 nothing is copied and src may be null.
        std::memmove(m_entries.get(), src, sizeof(ACCEL) * n);
    }
    m_count = n;
    RebuildArrowKeyMap();
}

void CKeyAssignTable::AssignStored(const StoredKeyRecord* src, int n) {
    n = std::max(n, 0);
    std::vector<ACCEL> entries(n);
    // A reference that names no row gives command 0. The entry stays in the table, so the number
    // and order of entries match the stored ones.
    for (int i = 0; i < n; ++i)
        entries[i] = {src[i].fVirt, src[i].key, static_cast<WORD>(GetCommandIdByRef(src[i].cmdRef))};
    Assign(entries.data(), n);
}

// The map is indexed by the low byte of the key code and ignores modifiers: if Ctrl+E runs command
// 32912, the place for E holds VK_UP. Clearing it first drops keys that are no longer bound to an
// arrow command.
void CKeyAssignTable::RebuildArrowKeyMap() {
    std::memset(arrowKeyMap, 0, sizeof arrowKeyMap);
    for (int i = 0; i < m_count; ++i)
        for (const ArrowCommand& arrow : kArrowCommands)
            if (m_entries[i].cmd == arrow.cmd) arrowKeyMap[m_entries[i].key & 0xFF] = arrow.arrowKey;
}

// When no entry has the command, index receives m_count and the result is null. The pointer leads
// into the table's array and lasts only until that array is replaced.
ACCEL* CKeyAssignTable::FindCommandEntry(WORD cmd, int* index) {
    int i = 0;
    while (i < m_count && m_entries[i].cmd != cmd) ++i;
    if (index) *index = i;
    return i < m_count ? &m_entries[i] : nullptr;
}

// The flags must match in full, FNOINVERT included, so a caller has to pass the same bits that the
// entry was stored with.
int CKeyAssignTable::FindKey(BYTE fVirt, WORD key) const {
    for (int i = 0; i < m_count; ++i)
        if (m_entries[i].fVirt == fVirt && m_entries[i].key == key) return i;
    return -1;
}

WORD CKeyAssignTable::GetCommandForKey(BYTE fVirt, WORD key) const {
    const int i = FindKey(fVirt, key);
    // 0 stands both for a key that is not bound and for an entry whose stored reference named no
    // command.
    return i < 0 ? 0 : m_entries[i].cmd;
}

const ACCEL* FindKeyForCommand(const CKeyAssignTable* keys, DWORD cmd) {
    // Command 0 is refused because entries with an unresolved reference hold it and would
    // otherwise match.
    if (!keys || cmd == 0) return nullptr;
    for (int i = 0; i < keys->Count(); ++i)
        if ((*keys)[i].cmd == cmd) return &(*keys)[i];
    return nullptr;
}

bool FindKeyTextForCommand(const CKeyAssignTable* keys, DWORD cmd, std::string& text) {
    text.clear();
    const ACCEL* key = FindKeyForCommand(keys, cmd);
    if (key) GetAccelText(*key, text);
    return key != nullptr;
}

// Appends to the list without clearing it and returns how many texts it added.
int CKeyAssignTable::GetKeysForCommand(WORD cmd, std::vector<std::string>& list) const {
    int added = 0;
    for (int i = 0; i < m_count; ++i) {
        if (m_entries[i].cmd != cmd) continue;
        std::string text;
        GetAccelText(m_entries[i], text);
        list.push_back(std::move(text));
        ++added;
    }
    return added;
}

// Does not look for an entry with the same key; SetKey does that and changes the command in place.
void CKeyAssignTable::Add(BYTE fVirt, WORD key, WORD cmd) {
    if (m_count >= m_capacity) Reserve(m_capacity + 8);
    m_entries[m_count++] = {fVirt, key, cmd};
}

void CKeyAssignTable::SetKey(BYTE fVirt, WORD key, WORD cmd) {
    const int i = FindKey(fVirt, key);
    if (i >= 0)
        m_entries[i].cmd = cmd;
    else
        Add(fVirt, key, cmd);
}

// Returns the index the entry had before removal, or -1 when the key was not bound.
int CKeyAssignTable::RemoveKey(BYTE fVirt, WORD key) {
    const int i = FindKey(fVirt, key);
    if (i >= 0) RemoveAt(i);
    return i;
}

void CKeyAssignTable::RemoveAt(int n) {
    if (n < 0 || n >= m_count) return;
    // Moves the later entries down one place, which keeps their order; the capacity stays as it
    // is.
    std::copy(m_entries.get() + n + 1, m_entries.get() + m_count, m_entries.get() + n);
    --m_count;
}

void CKeyAssignTable::Sort() {
    // Orders by flags and then by key code. The sort is stable, so of two entries for the same key
    // the one FindKey meets first remains the first.
    std::stable_sort(m_entries.get(), m_entries.get() + m_count, [](const ACCEL& a, const ACCEL& b) {
        return a.fVirt != b.fVirt ? a.fVirt < b.fVirt : a.key < b.key;
    });
}

bool CKeyAssignTable::SaveToRegistry(int n) const {
    HKEY key = OpenSettingsKey();
    if (!key) return false;
    const DWORD count = static_cast<DWORD>(m_count);
    const std::string countName = "key" + std::to_string(n), listName = "keyList" + std::to_string(n);
    bool ok = RegSetValueEx(key, countName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                            sizeof count) == ERROR_SUCCESS;
    std::vector<BYTE> data;
    data.reserve(sizeof(StoredKeyRecord) * m_count);
    for (int i = 0; i < m_count; ++i) {
        const ACCEL& e = m_entries[i];
        const WORD ref = GetCommandRef(e.cmd);
        // Six bytes: flags, a zero, then key and reference with the low byte first, so reference
        // 0x0203 is stored as 03 02. A command outside the catalogue is stored as kNoCommandRef
        // and comes back as command 0.
        const BYTE record[6] = {e.fVirt, 0, static_cast<BYTE>(e.key), static_cast<BYTE>(e.key >> 8),
                                static_cast<BYTE>(ref), static_cast<BYTE>(ref >> 8)};
        data.insert(data.end(), record, record + 6);
    }
    ok = ok && RegSetValueEx(key, listName.c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size())) ==
                   ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;  // a failed write is not a saved table
}

bool CKeyAssignTable::LoadFromRegistry(int n) {
    HKEY key = OpenSettingsKey();
    if (!key) return false;
    const std::string countName = "key" + std::to_string(n), listName = "keyList" + std::to_string(n);
    DWORD count = 0, size = sizeof count;
    bool ok = RegQueryValueEx(key, countName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size) ==
                  ERROR_SUCCESS &&
              size == sizeof count;
    // The buffer is sized by what the value holds, not by the stored count, which may be anything.
    std::vector<BYTE> data;
    if (ok) {
        size = 0;
        // The first query has no buffer and only asks for the size. An existing value of size 0 is
        // a valid empty table.
        ok = RegQueryValueEx(key, listName.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        data.resize(size);
        if (ok && size > 0)
            ok = RegQueryValueEx(key, listName.c_str(), nullptr, nullptr, data.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    if (!ok) return false;
    // The smaller of the two counts wins: a count of 10 with 45 bytes of data gives 7 records, and
    // the 3 bytes left over are dropped.
    const std::size_t records = std::min<std::size_t>(count, size / sizeof(StoredKeyRecord));
    std::vector<StoredKeyRecord> stored(records);
    for (std::size_t i = 0; i < records; ++i) {
        const BYTE* p = data.data() + i * 6;
        stored[i] = {p[0], 0, static_cast<WORD>(p[2] | p[3] << 8), static_cast<WORD>(p[4] | p[5] << 8)};
    }
    AssignStored(stored.data(), static_cast<int>(records));
    return true;
}

bool CKeyAssignTable::SaveToFileDlg() {
    std::string path;
    return PromptForDefinitionFile(false, kKeyAssignSaveTitle, "key", OFN_OVERWRITEPROMPT, path) && SaveToFile(path.c_str());
}

bool CKeyAssignTable::LoadFromFileDlg() {
    std::string path;
    return PromptForDefinitionFile(true, kLoadTitle, "key", 0, path) && LoadFromFile(path.c_str());
}

bool CKeyAssignTable::SaveToFile(const char* path, std::time_t now) {
    std::string body;
    // WriteLines sorts the table itself, so saving also changes the order of the entries in
    // memory.
    WriteLines(body, TextScope::kOwnFile);
    return SaveDefinitionFile(path, kKeyFileHeader, now, body);
}

bool CKeyAssignTable::LoadFromFile(const char* path) {
    std::string text;
    if (!LoadDefinitionFile(path, text)) return false;
    CSettingsTextReader file{std::string_view(text)};
    std::string line;
    if (!file.ReadLine(line) || line != kKeyFileHeader) {
        AfxMessageBox(kNotKeyFile);
        return false;
    }
    return ReadLines(file, 2, TextScope::kOwnFile);
}

bool CKeyAssignTable::WriteLines(std::string& file, TextScope scope) {
    Sort();
    std::string keyText;
    for (int i = 0; i < m_count; ++i) {
        const ACCEL& e = m_entries[i];
        const char* command = GetCommandName(e.cmd);
        GetKeyName(e.fVirt, e.key, keyText);
        // Entries whose command or key has no name are left out, since ReadLines could not find
        // them again by name.
        if (!command || !FindKeyName(e.fVirt & FVIRTKEY, e.key)) continue;
        // Inside a settings file a line starting with '[' ends the section, so a key text that
        // begins that way has its start escaped.
        if (scope == TextScope::kSection && keyText[0] == '[')
            AppendLineWithEscapedStart(file, keyText);
        else
            file += keyText;
        file += " = ";
        file += command;
        file += "\r\n";
    }
    return true;
}

bool CKeyAssignTable::ReadLines(CSettingsTextReader& file, int firstLine, TextScope scope) {
    // Lines are gathered in a separate table, and the current one is replaced only when no line
    // was rejected.
    CKeyAssignTable table(16);
    std::string line;
    CRejectedLines rejected;
    for (int lineNo = firstLine; file.ReadLine(line); ++lineNo) {
        if (line.empty()) continue;
        if (scope == TextScope::kSection && line[0] == '[') {
            // The section heading is put back so that the next reader of this file gets it.
            file.UnreadLine();
            break;
        }
        std::string entry = line;
        // Works on a copy: the tests for comments and the report of rejected lines need the line
        // as it was written.
        UnescapeLineStart(entry);
        // The first " = " with its spaces divides the line, so a key named "=" still works: "= =
        // X" splits at index 1 and the command starts at index 4.
        const std::size_t eq = entry.find(" = ");
        std::string keyText = entry.substr(0, eq);
        BYTE mods = 0;
        ParseKeyModifiers(keyText, mods);
        // A NUL byte would cut a name short into another that exists.
        const bool hasNul = line.find('\0') != std::string::npos;
        const KeyNameDef* keyRow = hasNul ? nullptr : FindKeyByName(keyText.c_str());
        // The keys '#', ';' and '/' begin their lines as comments do; a line that binds none of them is one.
        if ((line[0] == '#' || line[0] == ';' || line[0] == '/') && (eq == std::string::npos || !keyRow)) continue;
        std::string command = eq == std::string::npos ? std::string() : entry.substr(eq + 3);
        for (const CommandNameFix& fix : kCommandNameFixes)
            if (command == fix.oldName) command = fix.name;
        const CommandDef* commandRow = hasNul || !keyRow ? nullptr : FindCommandByName(command.c_str());
        // An unknown key, an unknown command or a NUL byte rejects the line, but reading goes on
        // so that one report covers all bad lines.
        if (!commandRow) {
            rejected.AddLine(lineNo, line);
            continue;
        }
        // FNOINVERT is added as in the default keys, and the key row's flag tells a virtual-key
        // code from a character code.
        table.Add(static_cast<BYTE>(mods | keyRow->flag | FNOINVERT), keyRow->code,
                  static_cast<WORD>(commandRow->id));
    }
    if (!rejected.Empty()) {
        rejected.Report(kBadContents);
        return false;
    }
    Assign(table.Entries(), table.Count());
    return true;
}

void ParseKeyModifiers(std::string& keyText, BYTE& mods) {
    static constexpr struct {
        std::string_view prefix;
        BYTE flag;
    } kPrefixes[] = {{"Alt+", FALT}, {"Ctrl+", FCONTROL}, {"Shift+", FSHIFT}};
    mods = 0;
    // Each prefix is tried once, in the order GetKeyName writes them. "Ctrl+Shift+A" leaves "A"
    // with both flags, but "Shift+Ctrl+A" leaves "Ctrl+A", as the test for Ctrl has already
    // passed.
    for (const auto& p : kPrefixes) {
        if (keyText.compare(0, p.prefix.size(), p.prefix) == 0) {
            mods |= p.flag;
            keyText.erase(0, p.prefix.size());
        }
    }
}

void LoadKeyAssignTable(CKeyAssignTable& table) {
    // A stored table with no entries also counts as loaded, so a user who removed all keys does
    // not get the defaults back.
    if (table.LoadFromRegistry(0)) return;
    int n = 0;
    // Only an entry with all three fields zero ends the default table.
    while (g_defaultAccelTable[n].fVirt != 0 || g_defaultAccelTable[n].key != 0 || g_defaultAccelTable[n].cmd != 0)
        ++n;
    table.Assign(g_defaultAccelTable, n);
}
