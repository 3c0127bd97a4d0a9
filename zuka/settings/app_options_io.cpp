// The stored forms of the settings record: values under the settings key of the registry, and the
// "[appprop]" section of the settings text file. Both are driven by the row tables.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/settings_io.h"

namespace {

// Exactly four whole numbers separated by blanks; anything less leaves the rectangle unset.
bool ParseRect(const std::string& text, int (&numbers)[4]) {
    std::size_t i = 0;
    for (int& number : numbers) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        const std::size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == digits) return false;
        number = static_cast<int>(static_cast<std::int32_t>(ParseNumber(text.substr(start, i - start))));
    }
    return true;
}

}  // namespace

void ReportRegistryWriteFailed() {
    if (!RegHiveUnwritable()) AfxMessageBox(kRegistryWriteFailed);
}

bool CAppOptions::GetRwxDirectory(HKEY settingsKey, std::string& dir) {
    std::string stored;
    // The string rows store "rwxDirectory" empty until a folder is chosen; an empty one would put the
    // set files into whatever the working folder is. The files then live with every other file of the
    // settings, in the "rwx" folder of the configuration folder; another folder is the user's choice in
    // the reserved-word editor, never a question at the first save.
    if (QueryString(settingsKey, "rwxDirectory", stored) && !stored.empty()) {
        dir = stored;
    } else if (!DefaultRwxDirectory(dir)) {
        return false;
    }
    rwxDirectory = dir;
    return true;
}

bool CAppOptions::DefaultRwxDirectory(std::string& dir) {
    std::string config, error;
    if (!ConfigFolder(config, &error) || !OsToSjis(config + "/rwx", dir, &error)) {
        AfxMessageBox(error.c_str());
        return false;
    }
    return true;
}

void CAppOptions::LoadResWordSets(HKEY settingsKey) {
    FreeMapObjects(resWordSets);
    std::string names, dir;
    if (!QueryString(settingsKey, "setNames", names) || names.empty() || !GetRwxDirectory(settingsKey, dir)) return;
    // Cut at every ',' and nothing trimmed: a blank belongs to the name. An empty piece names no set.
    for (std::size_t pos = 0; pos <= names.size();) {
        std::size_t comma = names.find(',', pos);
        if (comma == std::string::npos) comma = names.size();
        if (comma > pos) resWordSets.LoadSetFile(dir, names.substr(pos, comma - pos));
        pos = comma + 1;
    }
}

void CAppOptions::SaveResWordSets(HKEY settingsKey) {
    std::string dir;
    if (!GetRwxDirectory(settingsKey, dir)) return;  // "setNames" stays as it was
    // The folder is made when the first set is written to it.
    if (!resWordSets.Sets().empty()) {
        // A folder that is missing (and whose parent is there) is made; a failure shows when the
        // first file cannot be written.
        std::string os;
        if (SjisToOs(dir, os)) (void)mkdir(os.c_str(), 0700);
    }
    for (const auto& [name, set] : resWordSets.Sets()) WriteSetFile(dir, name, *set);
    if (!SetString(settingsKey, "setNames", resWordSets.JoinedNames())) ReportRegistryWriteFailed();
}

bool CAppOptions::LoadFromRegistry(HKEY settingsKey) {
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row) {
        std::string& field = this->*row->field;
        if (!QueryString(settingsKey, row->key, field)) field = row->defaultValue;
    }
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        std::string& title = regscrTitle[n - 1];
        if (!QueryString(settingsKey, NumberedName("regscrTitle", n).c_str(), title)) title.clear();
        std::string& body = regscrBody[n - 1];
        if (QueryString(settingsKey, NumberedName("regscrBody", n).c_str(), body))
            UnescapeHex(body);
        else
            body.clear();
    }
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row) {
        DWORD value;
        this->*row->field = static_cast<BYTE>(QueryDword(settingsKey, row->key, value) ? value : row->defaultValue);
    }
    for (const AppOptionDwordDef* row = g_appOptionDwordDefs; row->key; ++row) {
        DWORD value;
        if (QueryDword(settingsKey, row->key, value)) {
            this->*row->field = value & row->mask;
        } else {
            this->*row->field = row->defaultValue;
            // Half-width katakana keep the menu captions short on a narrow screen.
            if (row->field == &CAppOptions::appOptions && GetSystemMetrics(SM_CXSCREEN) <= 640) appOptions |= 0x1;
        }
    }
    if (olTextColor == 0xFFFFFFFF) olTextColor = GetSysColor(COLOR_WINDOWTEXT);
    if (olBgColor == 0xFFFFFFFF) olBgColor = GetSysColor(COLOR_WINDOW);
    LoadResWordSets(settingsKey);
    uuBom = GetProfileInt("Settings", "uuBom", 0) != 0;
    slashOption = GetProfileInt("Settings", "slashOption", 1) != 0;
    BuildKinsokuTables();
    SplitTagsFiles();
    return true;
}

bool CAppOptions::SaveToRegistry(HKEY settingsKey) {
    // One commit, so that another instance never reloads a half-written record.
    CRegTransaction transaction;
    auto failed = [] { ReportRegistryWriteFailed(); };
    if (!SetDword(settingsKey, "appOptions", appOptions)) failed();
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row) {
        if (!SetString(settingsKey, row->key, this->*row->field)) {
            failed();
            break;
        }
    }
    std::string escaped;
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        EscapeControlChars(escaped, regscrBody[n - 1]);
        if (!SetString(settingsKey, NumberedName("regscrTitle", n).c_str(), regscrTitle[n - 1]) ||
            !SetString(settingsKey, NumberedName("regscrBody", n).c_str(), escaped)) {
            failed();
            break;
        }
    }
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row) {
        if (!SetDword(settingsKey, row->key, this->*row->field)) {
            failed();
            break;
        }
    }
    for (const AppOptionDwordDef* row = g_appOptionDwordDefs; row->key; ++row) {
        if (!SetDword(settingsKey, row->key, this->*row->field)) {
            failed();
            break;
        }
    }
    SaveResWordSets(settingsKey);
    WriteProfileInt("Settings", "uuBom", uuBom ? 1 : 0);
    WriteProfileInt("Settings", "slashOption", slashOption ? 1 : 0);
    if (!transaction.Commit()) failed();
    return true;
}

bool CAppOptions::WriteSection(std::string& file) const {
    file.append("[appprop]\n");
    auto line = [&file](const std::string& name, const std::string& value) {
        file.append(name).append(" = ").append(value).append("\n");
    };
    // A string option holding a line end (a quote string, say) goes in the escaped '~' form, so that the
    // section stays readable.
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row)
        AppendValueLine(file, row->key, this->*row->field);
    for (int n = 1; n <= kRegisteredScriptCount; ++n)
        AppendValueLine(file, NumberedName("regscrTitle", n), regscrTitle[n - 1]);
    std::string escaped;
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        EscapeControlChars(escaped, regscrBody[n - 1]);
        line(NumberedName("regscrBody", n), escaped);
    }
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row)
        line(row->key, std::to_string(this->*row->field));
    for (const AppOptionDwordDef* row = g_appOptionDwordDefs; row->key; ++row)
        line(row->key, std::to_string(this->*row->field));
    line("setNames", resWordSets.JoinedNames());
    return true;
}

void CAppOptions::ReadSection(CSettingsTextReader& file) {
    std::map<std::string, std::string> values;
    ReadSectionValues(file, values, false);
    if (auto it = values.find("DefaultWinRect"); it != values.end()) {
        int n[4];  // left, right, top, bottom as the text gives them
        if (ParseRect(it->second, n)) {
            // The settings key may not exist yet when a settings file is imported into a fresh hive.
            HKEY key = nullptr;
            const std::string path = GetProfileKey() + "\\Settings";
            if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr) != ERROR_SUCCESS) {
                AfxMessageBox(kRegistryInvalid);
                return;
            }
            const std::int32_t rect[4] = {n[0], n[2], n[1], n[3]};  // stored as left, top, right, bottom
            if (RegSetValueEx(key, "DefaultWinRect", 0, REG_BINARY, reinterpret_cast<const BYTE*>(rect),
                              sizeof rect) != ERROR_SUCCESS)
                ReportRegistryWriteFailed();
            RegCloseKey(key);
        }
    }
    auto find = [&values](const std::string& name) -> const std::string* {
        auto it = values.find(name);
        return it == values.end() ? nullptr : &it->second;
    };
    for (const AppOptionStringDef* row = g_appOptionStringDefs; row->key; ++row)
        FindStringValue(values, row->key, this->*row->field);
    for (int n = 1; n <= kRegisteredScriptCount; ++n) {
        FindStringValue(values, NumberedName("regscrTitle", n), regscrTitle[n - 1]);
        if (const std::string* value = find(NumberedName("regscrBody", n))) {
            regscrBody[n - 1] = *value;
            UnescapeHex(regscrBody[n - 1]);
        }
    }
    for (const AppOptionByteDef* row = g_appOptionByteDefs; row->key; ++row)
        if (const std::string* value = find(row->key)) this->*row->field = static_cast<BYTE>(ParseNumber(*value));
    for (const AppOptionDwordDef* row = g_appOptionDwordDefs; row->key; ++row)
        if (const std::string* value = find(row->key)) this->*row->field = ParseNumber(*value) & row->mask;
}

bool CSettingsTextReader::ReadLine(std::string& line) {
    if (m_pos >= m_text.size()) return false;
    m_lineStart = m_pos;
    std::size_t end = m_text.find('\n', m_pos);
    if (end == std::string_view::npos) end = m_text.size();
    m_pos = end < m_text.size() ? end + 1 : end;
    if (end > m_lineStart && m_text[end - 1] == '\r') --end;
    line.assign(m_text.substr(m_lineStart, end - m_lineStart));
    return true;
}

void ReadSectionValues(CSettingsTextReader& file, std::map<std::string, std::string>& values, bool dropTilde) {
    values.clear();
    std::string line;
    while (file.ReadLine(line)) {
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '/') continue;
        if (line[0] == '[') {
            file.UnreadLine();
            return;
        }
        const std::size_t sep = line.find(" = ", 1);
        if (sep == std::string::npos) continue;
        std::string name = line.substr(0, sep);
        if (dropTilde && !name.empty() && name[0] == '~') name.erase(0, 1);
        values[name] = line.substr(sep + 3);
    }
}
