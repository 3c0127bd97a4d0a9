// The settings text file (settings_text_file.h): its sections written and read in their fixed order,
// and the save and load commands of the application.
#include "zuka/settings/settings_text_file.h"
#include "zuka/settings/settings_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/app_settings.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/key_assign.h"
#include "zuka/settings/menu_def.h"
#include "zuka/settings/settings_file.h"
#include "zuka/settings/type_prop.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/settings/vi_key_map.h"

namespace {

constexpr const char* kBadSettingsFile =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42"
    /* ファイルの内容が不正です。 */;

std::string ResolvePath(const SettingsTextContext& app, const std::string& path) {
    if (path[0] == '/' || app.startDirectory.empty()) return path;
    std::string full = app.startDirectory;
    if (full.back() != '/') full += '/';
    return full + path;
}

// Text mode of the platform the file format comes from: every "\n" is written as CR LF. Sections whose
// owners already end their lines with CR LF keep them as they are.
std::string ToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}


bool IsComment(std::string_view line) { return line[0] == '#' || line[0] == ';' || line[0] == '/'; }

// The lines of a section body that its reader passes over: lines without " = " after a name, or for
// the "[map]" section the lines the key map does not take as a mapping or refuses (a left side that is
// a prefix of another).
void CollectSkippedLines(std::string_view body, int firstLine, bool keyMap, CRejectedLines& rejected) {
    CSettingsTextReader reader(body);
    CViKeyMap mappings;
    std::string line, lhs, rhs;
    for (int lineNo = firstLine; reader.ReadLine(line); ++lineNo) {
        if (line.empty() || IsComment(line)) continue;
        const std::size_t sep = line.find(" = ");
        const bool taken = keyMap ? CViKeyMap::ParseMappingLine(line, lhs, rhs) && mappings.Add(lhs, rhs)
                                  : sep != std::string::npos && sep != 0;
        if (!taken) rejected.AddLine(lineNo, line);
    }
}

// The name between the prefix and the last ']' of a head, so that a type or set whose name holds a ']'
// comes back under its own name; false when the head has another prefix, or when the name holds a NUL,
// which would cut it short into another name.
bool SectionName(std::string_view head, std::size_t close, std::string_view prefix, std::string& name) {
    if (!head.starts_with(prefix)) return false;
    name = head.substr(prefix.size(), close - prefix.size());
    return name.find('\0') == std::string::npos;
}

}  // namespace

bool WriteAllTypeSections(CTypePropArray& types, std::string& file) {
    HKEY key = nullptr;
    const std::string path = GetProfileKey() + "\\Settings";
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        AfxMessageBox(kRegistryInvalid);
        return false;
    }
    char buffer[257];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof buffer;
        const LONG rc = RegEnumKeyEx(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) continue;  // longer than any type name
        if (rc != ERROR_SUCCESS) break;
        const std::string subkey(buffer, length);
        const bool held = types.Contains(subkey);
        std::string name = subkey;
        CTypeProp* record = types.GetTypeProp(name, false);
        // A subkey that gives no record of its own name (an alias, a name no type can have) is not a
        // type, and writing the record it stands for would repeat that one.
        if (!record || name != subkey) continue;
        record->WriteSection(file);
        if (!held) types.Remove(record);
    }
    RegCloseKey(key);
    return true;
}

bool WriteSettingsText(SettingsTextContext& app, const SettingsSaveChoices& choices, std::string& file) {
    if (choices.commonProperties) {
        app.settings->options.WriteSection(file);
        const RECT& r = app.mainWindowRect;
        char line[96];
        std::snprintf(line, sizeof line, "DefaultWinRect = %d %d %d %d\n\n", static_cast<int>(r.left),
                      static_cast<int>(r.right), static_cast<int>(r.top), static_cast<int>(r.bottom));
        file += line;
        app.settings->WriteDirAliasSection(file);
    }
    if (choices.resWords) app.settings->options.WriteResWordSections(file);
    if (choices.keySettings) {
        file += "[keysetting]\n";
        app.keys->WriteLines(file);
        file += "\n";
    }
    if (choices.menuSettings) {
        file += "[menusetting]\n";
        // What is stored, which is what the next start shows.
        CMenuDefSet stored;
        if (!stored.LoadFromRegistry()) stored.ResetToDefaults(g_defaultMenuRows);
        stored.WriteText(file);
        file += "\n";
    }
    if (app.types) {
        if (choices.types == kSaveActiveType && app.activeType) app.activeType->WriteSection(file);
        if (choices.types == kSaveHeldTypes) app.types->WriteSections(file);
        if (choices.types == kSaveStoredTypes) WriteAllTypeSections(*app.types, file);
        if (choices.typeAliases) app.types->WriteAliasSection(file);
    }
    file += "[map]\n";
    app.viKeyMap->WriteSettings(file);
    return true;
}

bool ReadSettingsText(SettingsTextContext& app, std::string_view text) {
    bool loaded = false;
    CRejectedLines rejected;
    std::string sectionName;
    std::size_t pos = 0;
    int lineNo = 1;
    // Each section's body runs to the next line that begins with '['; its reader sees only that body,
    // so that a reader that stops early or late cannot take the next section's head from the loop.
    auto nextLine = [&text](std::size_t p) {
        const std::size_t end = text.find('\n', p);
        return end == std::string_view::npos ? text.size() : end + 1;
    };
    while (pos < text.size()) {
        const std::size_t headEnd = nextLine(pos);
        CSettingsTextReader headReader(text.substr(pos, headEnd - pos));
        std::string head;
        headReader.ReadLine(head);
        const int headLineNo = lineNo++;
        pos = headEnd;
        if (head.empty() || head[0] != '[') {
            if (!head.empty() && !IsComment(head)) rejected.AddLine(headLineNo, head);
            continue;
        }
        const std::size_t bodyStart = pos;
        int bodyLines = 0;
        while (pos < text.size() && text[pos] != '[') {
            pos = nextLine(pos);
            ++bodyLines;
        }
        const std::string_view body = text.substr(bodyStart, pos - bodyStart);
        const int firstLine = headLineNo + 1;
        lineNo += bodyLines;
        CSettingsTextReader reader(body);
        const std::string_view name = std::string_view(head).substr(1);
        if (name.starts_with("appprop]")) {
            CollectSkippedLines(body, firstLine, false, rejected);
            app.settings->options.ReadSection(reader);
            app.settings->options.BuildKinsokuTables();
            app.settings->options.SplitTagsFiles();
            loaded = true;
        } else if (name.starts_with("keysetting]")) {
            // A section with a bad line changes nothing: ReadLines has reported it.
            if (app.keys->ReadLines(reader, firstLine)) {
                app.keys->SaveToRegistry(0);
                if (app.rebuildKeys) app.rebuildKeys();
            }
        } else if (name.starts_with("menusetting]")) {
            CMenuDefSet menus;
            if (menus.ParseText(reader, std::string(), firstLine)) {
                *app.menus = std::move(menus);
                app.menus->SaveToRegistry();
                if (app.rebuildMenus) app.rebuildMenus();
            }
        } else if (name.starts_with("typeAlias]")) {
            if (app.types) {
                CollectSkippedLines(body, firstLine, false, rejected);
                app.types->ReadAliasSection(reader);
                // Stored at once, as the keys and menus are, even when nothing else read asks for a save.
                if (HKEY key = OpenSettingsKey()) {
                    if (!app.types->SaveAliasMap(key)) ReportRegistryWriteFailed();
                    RegCloseKey(key);
                }
            }
        } else if (name.starts_with("dirAlias]")) {
            CollectSkippedLines(body, firstLine, false, rejected);
            app.settings->ReadDirAliasSection(reader);
        } else if (name.starts_with("map]")) {
            CollectSkippedLines(body, firstLine, true, rejected);
            app.viKeyMap->ReadSettings(reader);
            // Kept for the next start as well, as the other imported settings are.
            app.viKeyMap->SaveToProfile();
        } else if (const std::size_t close = name.rfind(']'); close == std::string_view::npos) {
            // A head without ']' is passed over with its body.
            rejected.AddLine(headLineNo, head);
        } else if (SectionName(name, close, "reswords ", sectionName)) {
            app.settings->options.ReadResWordSection(reader, sectionName.c_str());
            loaded = true;
        } else if (SectionName(name, close, "typeprop ", sectionName)) {
            // GetTypeProp refuses, with its message, a name that cannot be a registry key of its own.
            if (CTypeProp* record = app.types ? app.types->GetTypeProp(sectionName, true) : nullptr) {
                CollectSkippedLines(body, firstLine, false, rejected);
                record->ReadSection(reader);
                loaded = true;
            }
        } else {
            rejected.AddLine(headLineNo, head);
        }
    }
    rejected.Report(kBadSettingsFile);
    return loaded;
}

bool OnSaveSettingsFile(SettingsTextContext& app, const SettingsSaveChoices& choices, const std::string& path) {
    if (path.empty()) return false;
    const std::string full = ResolvePath(app, path);
    std::string text;
    WriteSettingsText(app, choices, text);
    if (!WriteWholeFile(full, ToCrLf(text))) {
        ReportCantWrite(full, errno);
        return false;
    }
    return true;
}

bool OnLoadSettingsFile(SettingsTextContext& app, const std::string& path) {
    if (path.empty()) return false;
    const std::string full = ResolvePath(app, path);
    std::string text;
    // LoadDefinitionFile reports "can't open '%s'" itself.
    if (!LoadDefinitionFile(full.c_str(), text)) return false;
    if (ReadSettingsText(app, text)) {
        app.settings->SaveSettingsAndSay();
        if (app.reapplyTypeSettings) app.reapplyTypeSettings();
    }
    if (app.applyStatusBarFont) app.applyStatusBarFont();
    return true;
}
