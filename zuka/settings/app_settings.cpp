// The application's settings and their registry persistence (app_settings.h): loading and saving the
// options, histories and lists, deleting the settings, the yank registers in their stored form, and the
// directory aliases.
#include "zuka/settings/app_settings.h"

#include <cstdlib>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "zuka/settings/rule_string.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/settings/vi_key_map.h"
#include "zuka/text/sjis.h"

namespace {

constexpr const char* kAskDeleteSettings =
    "\x83\x8c\x83\x57\x83\x58\x83\x67\x83\x8a\x82\xcc\x83\x5a\x83\x62\x83\x65\x83\x42\x83\x93\x83\x4f\x8f\xee"
    "\x95\xf1\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb7\x81\x42\n"
    "\x82\xa2\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48" /* レジストリのセッティング情報を削除します。\nいいですか？ */;
constexpr const char* kSettingsDeleted =
    "\x83\x5a\x83\x62\x83\x65\x83\x42\x83\x93\x83\x4f\x8f\xee\x95\xf1\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81\x42" /* セッティング情報を削除しました。 */;
constexpr const char* kSettingsDeleteFailed =
    "\x83\x5a\x83\x62\x83\x65\x83\x42\x83\x93\x83\x4f\x8f\xee\x95\xf1\x82\xcc\x8d\xed\x8f\x9c\x82\xc9\x8e\xb8"
    "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* セッティング情報の削除に失敗しました。 */;

// The histories that the whole load and save sequences carry, besides find and ex commands.
struct SavedHistory {
    CHistoryList CAppSettings::*list;
    const char* section;
    const char* entryFormat;
};
constexpr SavedHistory kSavedHistories[] = {
    {&CAppSettings::replaceHistory, "RecentReplaceStr", "str%d"},
    {&CAppSettings::grepPathHistory, "RecentGrepPathStr", "path%d"},
    {&CAppSettings::commandHistory, "CommandStr", "cmd%d"},
    {&CAppSettings::scriptHistory, "ScriptFiles", "scr%d"},
};

std::string SettingsPath() { return GetProfileKey() + "\\Settings"; }

// The Settings key, made when it is not there yet: a first start has an empty hive.
std::string YankRegisterName(int i) { return i == 0 ? "(default)" : std::string(1, static_cast<char>(i + 96)); }

}  // namespace

HKEY OpenSettingsKey() {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, SettingsPath().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        AfxMessageBox(kRegistryInvalid);
        return nullptr;
    }
    return key;
}

void NormalizeRuleString(std::string& s) {
    std::string out;
    out.reserve(s.size() + 2);
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!IsSjisLeadByte(c)) {
            out += s[i++];
            continue;
        }
        if (i + 1 >= s.size() || !IsSjisTrailByte(static_cast<unsigned char>(s[i + 1]))) {
            ++i;
            continue;
        }
        if (out.size() % 2 != 0) out += ' ';
        out.append(s, i, 2);
        i += 2;
    }
    if (out.size() % 2 != 0) out += ' ';
    s = std::move(out);
}

CAppSettings::CAppSettings() = default;

bool CAppSettings::LoadSettings() {
    HKEY key = OpenSettingsKey();
    if (!key) return false;
    options.LoadFromRegistry(key);
    // A hive without "typeMap" (a first start) leaves the map as it is.
    if (types) types->LoadAliasMap(key);
    RegCloseKey(key);
    LoadFindHistory();
    LoadYankRegisters();
    LoadExCommandHistory();
    for (const SavedHistory& h : kSavedHistories) (this->*h.list).LoadFromProfile(h.section, h.entryFormat);
    LoadFavoriteLists();
    // A stored string may come from another program or an old version: only whole cells are drawn.
    keisenString = GetProfileString("Settings", "keisenString", "  ");
    NormalizeRuleString(keisenString);
    beep = GetProfileInt("Settings", "beep", 1) != 0;
    mmcp = GetProfileInt("Settings", "mmcp", 0) != 0;
    if (viKeyMap) viKeyMap->LoadFromProfile();
    return true;
}

bool CAppSettings::SaveSettings() {
    // One commit for the whole save, so that another instance reloads either all of it or none.
    CRegTransaction transaction;
    HKEY key = OpenSettingsKey();
    if (!key) return false;
    options.SaveToRegistry(key);
    if (types && !types->SaveAliasMap(key)) ReportRegistryWriteFailed();
    RegCloseKey(key);
    SaveFindHistory();
    for (const SavedHistory& h : kSavedHistories) (this->*h.list).SaveToProfile(h.section, h.entryFormat);
    if (favoriteFiles)
        for (const auto* list : {&favoriteFiles, &favoriteDirs, &favoriteInsertFiles, &recentDirs}) (*list)->WriteList();
    WriteProfileString("Settings", "keisenString", keisenString.c_str());
    WriteProfileInt("Settings", "beep", beep ? 1 : 0);
    WriteProfileInt("Settings", "mmcp", mmcp ? 1 : 0);
    // Nothing of the save is kept when its commit fails: say so rather than report it saved.
    if (!transaction.Commit()) {
        ReportRegistryWriteFailed();
        return false;
    }
    return !RegHiveUnwritable();
}

bool CAppSettings::SaveSettingsAndSay() {
    // The hive tells of its file once, at the first write it refused; later saves pass silently.
    const bool toldBefore = RegHiveUnwritable();
    if (SaveSettings()) return true;
    if (toldBefore) AfxMessageBox(kRegistryWriteFailed);
    return false;
}

void CAppSettings::LoadFavoriteLists() {
    if (!favoriteFiles) {
        favoriteFiles = std::make_unique<CAppRecentFileList>("FavoriteFiles", "file%d");
        favoriteDirs = std::make_unique<CAppRecentFileList>("FavoriteDirs", "fvdir%d");
        favoriteInsertFiles = std::make_unique<CAppRecentFileList>("FavoriteInsertFiles", "file%d");
        recentDirs = std::make_unique<CAppRecentFileList>("MRUdirectory", "dir%d");
    }
    for (const auto* list : {&favoriteFiles, &favoriteDirs, &favoriteInsertFiles, &recentDirs}) (*list)->ReadList();
}

void CAppSettings::TrimProfileList(const char* section, const char* entryFormat, int keep) {
    for (int n = keep + 1;; ++n) {
        const std::string name = FormatEntryName(entryFormat, n);
        if (GetProfileString(section, name.c_str(), "").empty()) break;
        WriteProfileString(section, name.c_str(), nullptr);
    }
}

int CAppSettings::DeleteRegistrySettings() {
    const int answer = AfxMessageBox(kAskDeleteSettings, MB_YESNOCANCEL);
    if (answer != IDYES) return answer;
    const char* message = kSettingsDeleteFailed;
    HKEY key = nullptr;
    const std::string path = SettingsPath();
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        bool failed = false;
        char name[257];
        DWORD length = sizeof name;
        while (!failed && RegEnumKeyEx(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            failed = RegDeleteKey(key, name) != ERROR_SUCCESS;
            length = sizeof name;
        }
        RegCloseKey(key);
        if (!failed && RegDeleteKey(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS) message = kSettingsDeleted;
    }
    return AfxMessageBox(message, MB_OK);
}

// A register is stored as its kind ('c' or 'l') and its text. A profile string ends at its first NUL,
// so a text holding one is stored with the kind in upper case ('C', 'L'), which the plain form never
// writes, and with NUL as "%00" and '%' as "%25" (neither byte is ever a Shift-JIS trail byte).
std::string EncodeYankRegister(const std::string& text, bool lineWise) {
    if (text.find('\0') == std::string::npos) return (lineWise ? "l" : "c") + text;
    std::string value = lineWise ? "L" : "C";
    for (char c : text) {
        if (c == '\0')
            value += "%00";
        else if (c == '%')
            value += "%25";
        else
            value += c;
    }
    return value;
}

void DecodeYankRegister(const std::string& value, std::string& text, BYTE& lineWise) {
    if (value.empty()) {
        text.clear();
        lineWise = 0;
        return;
    }
    const char kind = value[0];
    if (kind != 'C' && kind != 'L') {
        lineWise = kind == 'l';
        text = value.substr(1);
        return;
    }
    lineWise = kind == 'L';
    text.clear();
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '%' && value.compare(i, 3, "%00") == 0) {
            text += '\0';
            i += 2;
        } else if (value[i] == '%' && value.compare(i, 3, "%25") == 0) {
            text += '%';
            i += 2;
        } else {
            text += value[i];
        }
    }
}

namespace {

std::string NotKeptValue(std::uint64_t bytes) { return "n" + std::to_string(bytes); }

}  // namespace

void CAppSettings::SaveYankRegisters() const {
    for (std::size_t i = 0; i < yankText.size(); ++i) {
        const std::string& text = yankText[i];
        // A register left empty since it was too big to keep still says so.
        const std::string value = text.size() > kYankRegisterKeepLimit ? NotKeptValue(text.size())
                                  : text.empty() && yankNotKept[i]     ? NotKeptValue(yankNotKept[i])
                                                                       : EncodeYankRegister(text, yankLineWise[i] != 0);
        if (value == m_storedYank[i]) continue;
        WriteProfileString("yankedText", YankRegisterName(static_cast<int>(i)).c_str(), value.c_str());
        m_storedYank[i] = value;
    }
}

void CAppSettings::LoadYankRegisters() {
    for (std::size_t i = 0; i < yankText.size(); ++i) {
        std::string value = GetProfileString("yankedText", YankRegisterName(static_cast<int>(i)).c_str(), "");
        yankNotKept[i] = 0;
        if (value.size() > 1 && value[0] == 'n' && value.find_first_not_of("0123456789", 1) == std::string::npos) {
            yankNotKept[i] = std::strtoull(value.c_str() + 1, nullptr, 10);
            yankText[i].clear();
            yankLineWise[i] = 0;
        } else {
            DecodeYankRegister(value, yankText[i], yankLineWise[i]);
        }
        // An encoded register is at most three bytes a byte of text, and one byte more.
        if (value.size() > 3 * kYankRegisterKeepLimit + 1) value.clear();
        m_storedYank[i] = std::move(value);
    }
}

void CAppSettings::SetDirAlias(const char* name, const char* dir) {
    dirAliases[name] = dir;
    WriteProfileString("dirAlias", name, dir);
}

BOOL CAppSettings::RemoveDirAlias(const char* name) {
    if (dirAliases.erase(name) == 0) return FALSE;
    WriteProfileString("dirAlias", name, nullptr);
    return TRUE;
}

BOOL CAppSettings::ResolveDirAlias(const char* name, std::string& dir) const {
    auto it = dirAliases.find(name);
    dir = it == dirAliases.end() ? name : it->second;
    return it != dirAliases.end();
}

void CAppSettings::LoadDirAliases() {
    HKEY key = nullptr;
    const std::string path = GetProfileKey() + "\\dirAlias";
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<char> name(1024);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(name.size());
        const LONG rc = RegEnumValue(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // a name no alias can have
        if (rc != ERROR_SUCCESS) break;
        // The directory is read whole, however long the path.
        const std::string alias(name.data(), length);
        dirAliases[alias] = GetProfileString("dirAlias", alias.c_str(), "");
    }
    RegCloseKey(key);
}

void CAppSettings::ListDirAliases(std::string& text) const {
    if (!options.homeDir.empty()) text.append("  ~=").append(options.homeDir).append("\n");
    if (!options.scriptDir.empty()) text.append("  ~zs=").append(options.scriptDir).append("\n");
    for (const auto& [name, dir] : dirAliases) text.append("  ~").append(name).append("=").append(dir).append("\n");
}

BOOL CAppSettings::WriteDirAliasSection(std::string& file) const {
    file.append("[dirAlias]\n");
    for (const auto& [name, dir] : dirAliases) file.append("~").append(name).append(" = ").append(dir).append("\n");
    file.append("\n");
    return TRUE;
}

BOOL CAppSettings::ReadDirAliasSection(CSettingsTextReader& file) {
    ReadSectionValues(file, dirAliases, true);
    return TRUE;
}
