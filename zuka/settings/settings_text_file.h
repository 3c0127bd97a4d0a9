// The settings text file ("*.stg", default "zuka.stg"): the whole configuration, or chosen parts of it,
// as a sequence of sections that each owner of a setting writes and reads, in a fixed order. The save
// and load commands are handlers of the application object; they work on the application's settings
// members, which the caller hands over in a small record, and take the file name the dialog chose.
// Shift-JIS text with CR LF line ends; reading accepts CR LF and LF. User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/types.h"

class CAppSettings;
class CKeyAssignTable;
class CMenuDefSet;
class CTypeProp;
class CTypePropArray;
class CViKeyMap;

inline constexpr const char* kSettingsFileName = "zuka.stg";
inline constexpr const char* kSettingsFileExt = "stg";
inline constexpr const char* kSettingsFileFilter =
    "\x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b(*.stg)|*.stg||" /* 設定ファイル(*.stg)|*.stg|| */;
inline constexpr const char* kSaveSettingsTitle = "\x90\xdd\x92\xe8\x82\xf0\x95\xdb\x91\xb6" /* 設定を保存 */;
inline constexpr const char* kLoadSettingsTitle =
    "\x90\xdd\x92\xe8\x93\xc7\x82\xdd\x8d\x9e\x82\xdd" /* 設定読み込み */;

// Which file types the save writes.
enum SettingsTypeChoice {
    kSaveNoTypes = 0,
    kSaveActiveType = 1,   // the type of the active view's document
    kSaveHeldTypes = 2,    // every type record held in memory
    kSaveStoredTypes = 3,  // every type stored in the registry
};

// The choices of the save dialog.
struct SettingsSaveChoices {
    bool commonProperties = false;  // "[appprop]" with the window rectangle, "[dirAlias]"
    bool resWords = false;
    bool keySettings = false;
    bool menuSettings = false;
    int types = kSaveNoTypes;
    bool typeAliases = false;
};

// What the commands read and change of the application. The pointers are the application's members and
// must not be null; the application outlives the commands.
struct SettingsTextContext {
    CAppSettings* settings = nullptr;  // the options record and the directory aliases
    CKeyAssignTable* keys = nullptr;   // the application's key table
    CMenuDefSet* menus = nullptr;      // the menu definitions the application's menus are built from
    CViKeyMap* viKeyMap = nullptr;
    CTypePropArray* types = nullptr;     // the file-type records and their aliases
    // The type record of the active view's document; null when no view is active.
    const CTypeProp* activeType = nullptr;
    // The main frame window's screen rectangle, written as "DefaultWinRect".
    RECT mainWindowRect{};
    // The folder that was current when the program started; a relative file name is taken from there.
    std::string startDirectory;
    // Run after loading, when set: the menus were replaced; settings were loaded and saved (the open
    // documents take their types anew); the status-bar font is rebuilt in every case.
    std::function<void()> rebuildMenus;
    // Run after a key section was read: the keys act at once, and the menus show them.
    std::function<void()> rebuildKeys;
    std::function<void()> reapplyTypeSettings;
    std::function<void()> applyStatusBarFont;
};

// The "[typeprop %s]" section of every type stored in the registry, in the registry's order. A type the
// collection did not hold before is read for this and dropped again.
bool WriteAllTypeSections(CTypePropArray& types, std::string& file);

// The text of a settings file in the order of its sections, with "\n" or "\r\n" line ends as each
// section's owner writes them.
bool WriteSettingsText(SettingsTextContext& app, const SettingsSaveChoices& choices, std::string& file);
// Applies the sections of a settings text. Lines outside a section and heads that name no section are
// passed over and, with the lines the section readers pass over, reported in one message; the rest
// loads. A "[keysetting]" or "[menusetting]" section with a bad line is reported by its reader and
// changes nothing of its own. True when something was loaded that SaveSettings stores.
bool ReadSettingsText(SettingsTextContext& app, std::string_view text);

// Command 33139 with the chosen file name: an empty name ends it. False, after "can't open '%s'", when
// the file cannot be created, written or closed.
bool OnSaveSettingsFile(SettingsTextContext& app, const SettingsSaveChoices& choices, const std::string& path);
// Command 33141 with the chosen file name: an empty name ends it. False, after "can't open '%s'", when
// the file cannot be read.
bool OnLoadSettingsFile(SettingsTextContext& app, const std::string& path);
