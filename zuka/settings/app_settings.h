// The application's settings members and their registry persistence: the options record, the histories,
// the yank registers, the directory aliases and the favourite and recent lists, and the loading and saving
// of the file-type alias map and the vi key map, which the application holds beside them. The
// application object owns one of these for the whole run. User-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/history_list.h"

class CTypePropArray;
class CViKeyMap;

inline constexpr int kYankRegisterCount = 27;  // 0 the unnamed register, 1..26 the registers a..z

// The stored form of a yank register and its reading back (see SaveYankRegisters).
std::string EncodeYankRegister(const std::string& text, bool lineWise);
void DecodeYankRegister(const std::string& value, std::string& text, BYTE& lineWise);
// A register of more bytes than this is not kept over the end of the program: one big yank would make
// every later start read it and keep it in memory. The settings keep only its size, as "n" and the
// number, which the yank-buffer dialog shows in the register's row while it stays empty.
inline constexpr std::size_t kYankRegisterKeepLimit = 10 * 1024;

// Opens the Settings key of the program's registry key, creating it on a first start; null, after
// telling the user, when the registry refuses.
HKEY OpenSettingsKey();

class CAppSettings {
public:
    CAppSettings();
    CAppSettings(const CAppSettings&) = delete;
    CAppSettings& operator=(const CAppSettings&) = delete;

    // The whole load and save sequences; false, after the message, when the Settings key cannot be had.
    // Loading reads the vi key map; saving leaves it to the ex commands that change it, so that a save
    // by one instance does not undo a mapping another instance has just stored.
    // Saving is false when nothing reached the hive's file: a failed commit, or a hive that goes on in
    // memory after its file refused a write (full, read-only, locked).
    bool LoadSettings();
    bool SaveSettings();
    // A save the user asked for (a sheet's OK, a settings file loaded): as SaveSettings, and when
    // nothing was written it says so, also where the hive told of its file at an earlier write.
    bool SaveSettingsAndSay();
    void LoadFindHistory() { findHistory.LoadFromProfile("RecentFindStr", "str%d"); }
    void SaveFindHistory() const { findHistory.SaveToProfile("RecentFindStr", "str%d"); }
    void LoadExCommandHistory() { exCommandHistory.LoadFromProfile("RecentExcmdStr", "str%d"); }
    void SaveExCommandHistory() const { exCommandHistory.SaveToProfile("RecentExcmdStr", "str%d"); }
    // Creates the four favourite and recent lists on the first call and (re)reads them.
    void LoadFavoriteLists();
    // Deletes the entries numbered keep+1, keep+2, ... up to the first that is missing or empty.
    static void TrimProfileList(const char* section, const char* entryFormat, int keep);
    // Asks, then deletes the Settings key with its subkeys; returns the answer or the final message's.
    static int DeleteRegistrySettings();

    // Every byte of a register comes back, NUL bytes included; values of the plain form read as ever.
    // A register is written only when it differs from what the settings hold.
    void SaveYankRegisters() const;
    void LoadYankRegisters();

    void SetDirAlias(const char* name, const char* dir);
    BOOL RemoveDirAlias(const char* name);
    // dir takes the alias's directory (TRUE), or the name itself when it is no alias (FALSE).
    BOOL ResolveDirAlias(const char* name, std::string& dir) const;
    void LoadDirAliases();
    // The alias listing for the Output window, appended to text.
    void ListDirAliases(std::string& text) const;
    BOOL WriteDirAliasSection(std::string& file) const;
    // The aliases read are in force for this run only; the registry keeps its own.
    BOOL ReadDirAliasSection(CSettingsTextReader& file);

    CAppOptions options;
    CAppOptionTests optionTests{options};

    CHistoryList imeHistory;  // not saved
    CHistoryList replaceHistory;
    CHistoryList grepPathHistory;
    CHistoryList exCommandHistory;
    CHistoryList commandHistory;
    CHistoryList scriptHistory;
    CHistoryList findHistory;

    std::array<std::string, kYankRegisterCount> yankText;
    std::array<BYTE, kYankRegisterCount> yankLineWise{};
    // The size of each register that was too big to keep when the program last ended; 0 for none.
    std::array<std::uint64_t, kYankRegisterCount> yankNotKept{};

    std::map<std::string, std::string> dirAliases;  // name without the leading '~' -> directory

    std::unique_ptr<CAppRecentFileList> favoriteFiles;
    std::unique_ptr<CAppRecentFileList> favoriteDirs;
    std::unique_ptr<CAppRecentFileList> favoriteInsertFiles;
    std::unique_ptr<CAppRecentFileList> recentDirs;

    // The application's file-type collection, whose alias map the sequences carry, and its vi key map;
    // not owned, null for none.
    CTypePropArray* types = nullptr;
    CViKeyMap* viKeyMap = nullptr;

    std::string keisenString = "  ";  // the ruled-line string of the editor view
    bool beep = true;
    bool mmcp = false;

private:
    // The stored value of each register as last read or written; a value too long to be one this
    // program writes is not copied (it then differs from whatever is written next).
    mutable std::array<std::string, kYankRegisterCount> m_storedYank;
};
