// The application-wide settings record: flag words, colours, byte and string settings, registered scripts,
// the tags-file list and the line-break (kinsoku) class tables derived from three of the strings. Three row
// tables describe the record; the same rows drive the registry form, the "[appprop]" section of the settings
// text file and the plain-text dump that scripts read. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "zuka/settings/res_word_set.h"
#include "zuka/text/charcode.h"

// Line-break class bits, one byte per character. A reader takes 0x1 before 0x2 before 0x4.
inline constexpr BYTE KINSOKU_HANG = 0x1;          // a hanging character
inline constexpr BYTE KINSOKU_NOT_AT_START = 0x2;  // may not begin a line
inline constexpr BYTE KINSOKU_NOT_AT_END = 0x4;    // may not end a line

inline constexpr int kRegisteredScriptCount = 10;

// appOptions: JIS output leaves double-byte mode with ESC ( J (JIS-Roman) when set; clear, with ESC ( B
// (ASCII), which every reader takes for ASCII, so that a backslash and a tilde keep their meaning.
inline constexpr DWORD kAppOptionJisRomanEscape = 0x400;

// A settings text being read line by line; a section reader stops in front of the next section head. The
// text must outlive the reader, which only looks at it.
class CSettingsTextReader {
public:
    explicit CSettingsTextReader(std::string_view text) : m_text(text) {}
    explicit CSettingsTextReader(const char* text) : m_text(text) {}
    explicit CSettingsTextReader(std::string&&) = delete;
    // The next line without its line end ("\n" or "\r\n"); false at the end of the text.
    bool ReadLine(std::string& line);
    // Goes back to the start of the line ReadLine returned last.
    void UnreadLine() { m_pos = m_lineStart; }
    bool AtEnd() const { return m_pos >= m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
};

// Reads the "name = value" lines of one section into values, which it empties first. Empty lines and lines
// that begin with '#', ';' or '/' are skipped, as are lines without " = " after at least one byte of name;
// a line that begins with '[' ends the section and is left for the caller. A later name replaces an
// earlier one. With dropTilde a leading '~' is removed from each name.
void ReadSectionValues(CSettingsTextReader& file, std::map<std::string, std::string>& values, bool dropTilde);

// The converters ask the application's record for the JIS escape letter; the application registers it
// with SetCharCodeOptions for the whole run.
class CAppOptions : public CCharCodeOptions {
public:
    CAppOptions();
    ~CAppOptions();
    CAppOptions(const CAppOptions&) = delete;
    CAppOptions& operator=(const CAppOptions&) = delete;

    // Registry form under the settings key; both always succeed (a failed write has been reported).
    bool LoadFromRegistry(HKEY settingsKey);
    bool SaveToRegistry(HKEY settingsKey);
    // The folder of the reserved-word files: the stored "rwxDirectory", or when that is empty the "rwx"
    // folder of the configuration folder (DefaultRwxDirectory); false, after a message, when there is
    // no configuration folder.
    bool GetRwxDirectory(HKEY settingsKey, std::string& dir);
    static bool DefaultRwxDirectory(std::string& dir);
    // Appends one "key = value" line per row: strings, then bytes (0x%02x), then words (0x%08x).
    void DumpText(std::string& text) const;
    // Appends the "[appprop]" section of the settings text file.
    bool WriteSection(std::string& file) const;
    // Applies the body of an "[appprop]" section; the registry is not written except "DefaultWinRect".
    void ReadSection(CSettingsTextReader& file);

    // Derived state: run after a change of the three kinsoku strings or of tagsFiles.
    void BuildKinsokuTables();
    void SplitTagsFiles();

    // Deletes every reserved-word set (rules bound to them must be rebound).
    void DeleteResWordSets() { FreeMapObjects(resWordSets); }
    // Every set as a "[reswords %s]" section of the settings text file, in map order.
    void WriteResWordSections(std::string& file) const { resWordSets.WriteSections(file); }
    // Replaces the set called name by the one the section body that follows gives; a name that cannot
    // name a set file is refused with a message and its body passed over.
    void ReadResWordSection(CSettingsTextReader& file, const char* name);
    // The line-break class of the character at p (one or two bytes).
    BYTE GetKinsokuClass(const char* p) const;

    bool UseAsciiEscapeInJis() const override { return (appOptions & kAppOptionJisRomanEscape) == 0; }

    DWORD appOptions = 0;
    // Not saved: bit 0x1 = the command line decided the file-name-first title, bit 0x2 = that decision.
    DWORD runFlags = 0;
    DWORD editOptions = 0;
    DWORD viOptions = 0;
    DWORD findOptions = 0;
    DWORD fazyOptions = 0;
    COLORREF olTextColor;
    COLORREF olBgColor;
    BYTE uuBom = 0;
    BYTE slashOption = 0;
    BYTE findLoop = 0, lineCursor = 0, caretType = 0, owCaretType = 0, viCaretType = 0, curPosAtScroll = 0;
    BYTE windowPos = 0, windowWidth = 0, windowHeight = 0, obwdPercent = 0, undoLevel = 0;
    BYTE autoBackupInterval = 0, autoSaveInterval = 0, delayedRdLimit = 0, MRUcount = 0, MRUdirCount = 0;
    BYTE dateFormType = 0, timeFormType = 0, backup = 0, blinkTime = 0, dumpCodeType = 0, insSpace = 0;
    BYTE sbCharWidth = 0;  // not saved: average character width of the status-bar font
    BYTE sbFontHeightPnt = 0, tipsFontHeightPnt = 0, curTillRepeat = 0, curRepeatInt = 0;
    BYTE startAccelLine = 0, accelCurLine = 0, grepCharCode = 0, scrollMargin = 0, fillCoulmn = 0;
    std::string homeDir, scriptDir, dateFormat, timeFormat, backupDir, grepExt, grepExtList, openExt, saveExt;
    std::string sbFontFace, startupScript, quoteStr, extHelpFile, rwxDirectory, smtpServer, tagjumpErrFmt;
    std::string burasageChras, gyoutouKinsokuChras, gyoumatsuKinsokuChras;
    std::array<std::string, kRegisteredScriptCount> regscrTitle;
    std::array<std::string, kRegisteredScriptCount> regscrBody;
    std::string tagsFiles;
    std::vector<std::string> tagFileList;  // tagsFiles split into names
    std::string grepDir;
    std::array<BYTE, 256> kinsokuTable{};
    // For each lead byte 0x80..0xFF, null or its class table indexed by the trail byte.
    std::array<std::unique_ptr<std::array<BYTE, 256>>, 128> kinsokuLeadTables;
    CResWordSetMap resWordSets;  // the reserved-word sets by name; the record owns them

private:
    // The sets named by "setNames", loaded from the reserved-word directory, and their saving.
    void LoadResWordSets(HKEY settingsKey);
    void SaveResWordSets(HKEY settingsKey);
};

// Shown when a settings key cannot be opened or read.
inline constexpr const char* kRegistryInvalid =
    "\x83\x8c\x83\x57\x83\x58\x83\x67\x83\x8a\x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7"
    "\x81\x42" /* レジストリの内容が不正です。 */;
// Shown when a settings value cannot be written.
inline constexpr const char* kRegistryWriteFailed =
    "\x83\x8c\x83\x57\x83\x58\x83\x67\x83\x8a\x82\xd6\x82\xcc\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8"
    "\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* レジストリへの書き込みに失敗しました。 */;
// Shows kRegistryWriteFailed after a failed settings write, unless the failure was that of the hive's
// file (full, read-only, locked): the registry tells that itself, with the path and the system's reason.
void ReportRegistryWriteFailed();

struct AppOptionDwordDef {
    const char* key;
    DWORD defaultValue;
    DWORD mask;  // the bits a stored value may set
    DWORD CAppOptions::*field;
};

struct AppOptionByteDef {
    const char* key;
    DWORD defaultValue;
    BYTE CAppOptions::*field;
};

struct AppOptionStringDef {
    const char* key;
    std::string CAppOptions::*field;
    const char* defaultValue;
};

inline constexpr int kAppOptionDwordCount = 7;
inline constexpr int kAppOptionByteCount = 31;
inline constexpr int kAppOptionStringCount = 21;

// Each table ends with a row whose key is null.
extern const AppOptionDwordDef g_appOptionDwordDefs[kAppOptionDwordCount + 1];
extern const AppOptionByteDef g_appOptionByteDefs[kAppOptionByteCount + 1];
extern const AppOptionStringDef g_appOptionStringDefs[kAppOptionStringCount + 1];

// The option tests over the application flag word, for the application object to hold.
class CAppOptionTests {
public:
    explicit CAppOptionTests(CAppOptions& options) : m_options(&options) {}
    DWORD IsOption(DWORD mask) const { return m_options->appOptions & mask; }
    void SetOption(DWORD mask) { m_options->appOptions |= mask; }
    void ClearOption(DWORD mask) { m_options->appOptions &= ~mask; }
    void ToggleOption(DWORD mask) { m_options->appOptions ^= mask; }
    void SetOptionState(BOOL on, DWORD mask) { on ? SetOption(mask) : ClearOption(mask); }

private:
    CAppOptions* m_options;  // the application's record, which outlives this
};

// s becomes n blanks; empty when n <= 0.
void MakeBlanks(std::string& s, int n);
// A copy of s, NUL included, that the caller frees with delete[].
char* NewStringCopy(const char* s);

// The one-line form of a text: each control byte below 32 as "\x%02x", each backslash doubled, two-byte
// characters copied whole. UnescapeHex undoes it in place; unescaped control bytes are dropped.
void EscapeControlChars(std::string& out, std::string_view text);
void UnescapeHex(std::string& s);
