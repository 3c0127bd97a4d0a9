// The file-type collection: look-up with aliases and "Default", creation of new types, and the alias
// map's registry and settings-text forms.
#include "zuka/settings/type_prop_array.h"
#include "zuka/settings/settings_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/registry.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/settings_file.h"
#include "zuka/settings/type_prop.h"

namespace {

// Turns a file-type name into its record and keeps the alias map in two stored forms. GetTypeProp
// follows an alias, scans the records held, and only then loads or builds a new one, so types are
// read on first use. Records sit behind unique_ptr, so a pointer handed out survives growth of the
// list until Remove or destruction. Both alias readers fill the one public map, the text reader
// after clearing it, the registry reader by merging; IsStorablePair keeps out of the first what
// ParseAliasEntry could not give back.
constexpr const char* kAliasNotStorable =
    "[typeAlias] "
    "\x83\x5e\x83\x43\x83\x76\x82\xcc\x95\xca\x96\xbc\x82\xc6\x82\xb5\x82\xc4\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82"
    "\xc8\x82\xa2\x8d\x73\x82\xc5\x82\xb7\x81\x69\x8d\x73\x94\xd4\x8d\x86\x82\xcd\x8c\xa9\x8f\x6f\x82\xb5\x82\xa9"
    "\x82\xe7\x82\xcc\x90\x94\x81\x6a\x81\x46" /* タイプの別名として保存できない行です（行番号は見出しからの数）： */;

// Whether "alias=type," gives the pair back: the alias holds no '=' or ',' and does not start with a
// blank (the reader skips those), the type holds no ','.
bool IsStorablePair(const std::string& alias, const std::string& type) {
    // With '=' in the alias, "a=b" to "cpp" would be stored as "a=b=cpp," and read back as "a" to
    // "b=cpp".
    return !alias.empty() && alias[0] != ' ' && alias.find_first_of("=,") == std::string::npos &&
           !type.empty() && type.find(',') == std::string::npos;
}

}  // namespace

CTypePropArray::CTypePropArray() = default;

CTypePropArray::~CTypePropArray() {
    // A released slot holds null, so the vector's own destruction afterwards deletes just the
    // remaining records.
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (!m_records[i]->IsValid()) {
            char text[64];
            std::snprintf(text, sizeof text, "m_settingArray[%d] is illegal.", static_cast<int>(i));
            AfxMessageBox(text);
            (void)m_records[i].release();  // whatever overwrote it may own it; deleting could crash
        }
    }
}

CTypeProp* CTypePropArray::GetTypeProp(std::string& name, bool create) {
    // The caller's name stays untouched until a record is found, so a null result leaves it as
    // passed.
    std::string wanted = name;
    if (!create) {
        // One step only: the alias's target is not looked up as an alias again.
        if (auto it = aliases.find(name); it != aliases.end()) wanted = it->second;
        // A name that cannot be a key of its own (an odd extension) has no record: it shares "Default".
        if (wanted.empty() || !IsValidTypeName(wanted)) wanted = "Default";
    }
    CTypeProp* defaultRecord = nullptr;
    for (const auto& record : m_records) {
        if (record->GetName() == wanted) {
            name = wanted;
            return record.get();
        }
        if (record->GetName() == "Default") defaultRecord = record.get();
    }
    // Checked after the search, so a full collection still finds the types it holds; only a 65th
    // record is refused.
    if (m_records.size() >= kMaxTypeProps) return nullptr;
    if (!IsValidTypeName(wanted)) {
        ReportBadTypeName(wanted);
        return nullptr;
    }
    auto record = std::make_unique<CTypeProp>(wanted);
    if (!record->LoadFromRegistry(wanted)) {
        // "Output" gets a stored record of its own even without create, instead of sharing
        // "Default".
        if (wanted == "Output") {
            record->SetDefaults();
            record->SaveToRegistry();
        } else if (!create && defaultRecord) {
            // For example, "txt" without a subkey comes back as "Default", and the record just
            // made for it is discarded.
            name = "Default";
            return defaultRecord;
        } else {
            if (!record->LoadFromRegistry("Default")) record->SetDefaults();
            // Before saving, so that the stored type keeps its comment delimiters too.
            if (IsCFamilyExtension(name)) record->SetCCommentDefaults();
            // Without create, a type built because no "Default" record was held stays in memory
            // and gets no subkey here.
            if (create || wanted == "Default") record->SaveToRegistry();
        }
    }
    name = wanted;
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

bool CTypePropArray::Contains(const std::string& name) const {
    return std::any_of(m_records.begin(), m_records.end(),
                       [&name](const auto& record) { return record->GetName() == name; });
}

// Compares addresses only, so an unknown pointer changes nothing; later records move down one
// index.
void CTypePropArray::Remove(CTypeProp* record) {
    auto it = std::find_if(m_records.begin(), m_records.end(), [record](const auto& r) { return r.get() == record; });
    if (it != m_records.end()) m_records.erase(it);
}

void CTypePropArray::ReloadAll() {
    for (const auto& record : m_records) record->LoadFromRegistry(record->GetName());
}

void CTypePropArray::WriteSections(std::string& file) const {
    for (const auto& record : m_records) record->WriteSection(file);
}

void CTypePropArray::WriteAliasSection(std::string& file) const {
    file.append("[typeAlias]\n");
    for (const auto& [alias, type] : aliases) file.append(alias).append(" = ").append(type).append("\n");
}

void CTypePropArray::ReadAliasSection(CSettingsTextReader& file) {
    aliases.clear();
    CRejectedLines rejected;
    std::string line;
    // The count advances on skipped lines too, so a reported number matches the line's place in
    // the section.
    for (int lineNo = 1; file.ReadLine(line); ++lineNo) {
        if (line.empty()) break;
        if (line[0] == '[') {
            file.UnreadLine();
            break;
        }
        // Searching from index 1 leaves at least one character for the alias; the first separator
        // wins, so "a = b = c" gives the type "b = c".
        const std::size_t sep = line.find(" = ", 1);
        if (sep == std::string::npos) continue;
        std::string alias = line.substr(0, sep), type = line.substr(sep + 3);
        if (!IsStorablePair(alias, type)) {
            rejected.AddLine(lineNo, line);
            continue;
        }
        aliases[alias] = type;
    }
    rejected.Report(kAliasNotStorable);
}

bool CTypePropArray::SaveAliasMap(HKEY settingsKey) const {
    std::string map;
    for (const auto& [alias, type] : aliases) map.append(alias).append("=").append(type).append(",");
    // Counts the terminating NUL: the single pair "h=cpp," has 6 characters and gives 7.
    const DWORD length = static_cast<DWORD>(map.size() + 1);
    return SetDword(settingsKey, "typeMapLength", length) && SetString(settingsKey, "typeMap", map);
}

bool CTypePropArray::LoadAliasMap(HKEY settingsKey) {
    DWORD size = 0;
    if (RegQueryValueEx(settingsKey, "typeMap", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
    // The extra byte is not offered to the second query, so text stored without a NUL still has
    // room for one.
    std::vector<char> text(size + 1, 0);
    if (RegQueryValueEx(settingsKey, "typeMap", nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    text[std::min<std::size_t>(size, text.size() - 1)] = 0;  // ends inside the buffer whatever is stored
    std::string alias, type;
    for (const char* p = text.data(); ParseAliasEntry(p, alias, type);) aliases[alias] = type;
    char subkey[256];
    // GetTypeProp tries aliases first, so an alias named like a stored type would hide that type's
    // record.
    for (DWORD i = 0;; ++i) {
        // The call overwrites length with the name's length, so it must be reset to the buffer
        // size each time.
        DWORD length = sizeof subkey;
        const LONG rc = RegEnumKeyEx(settingsKey, i, subkey, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // longer than any type name the reader keeps
        if (rc != ERROR_SUCCESS) break;
        aliases.erase(std::string(subkey, length));
    }
    return true;
}

// An entry lacking its '=' or its closing comma ends the parse, leaving alias and type as they
// were.
bool ParseAliasEntry(const char*& p, std::string& alias, std::string& type) {
    while (*p == ',' || *p == ' ') ++p;
    if (!*p) return false;
    const char* equals = std::strchr(p, '=');
    if (!equals || !equals[1]) return false;
    const char* comma = std::strchr(equals + 1, ',');
    if (!comma) return false;
    alias.assign(p, equals);
    type.assign(equals + 1, comma);
    p = comma + 1;
    return true;
}

bool IsCFamilyExtension(const std::string& name) {
    static constexpr const char* kNames[] = {"cpp", "c", "h", "cxx", "hxx"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&name](const char* n) { return name == n; });
}
