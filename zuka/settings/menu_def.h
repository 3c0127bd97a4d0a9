// The user-changeable menus: 13 menu definitions (the menu bar with and without documents, the view's
// right-button menu and ten user menus), each a tree of command items, popups, separators and menu-bar
// breaks with access keys and optional own captions. They are stored in the registry as bytes, and written
// to menu definition files ("*.mnu") and the "[menusetting]" section of the settings file as a
// parenthesised text. A definition is built into plain menu entries that the user interface turns into
// its own menus. User-interface thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "zuka/settings/settings_file.h"

class CKeyAssignTable;
class CMenuDefList;
class CRejectedLines;
class CSettingsTextReader;
struct CommandDef;
struct MenuDefRow;

inline constexpr const char* kMenuFileHeader =
    "\x23\x20\x5a\x75\x6b\x61\x20\x83\x81\x83\x6a\x83\x85\x81\x5b\x92\xe8\x8b\x60\x83\x74\x83\x40\x83\x43\x83"
    "\x8b\x20\x56\x65\x72\x20" /* # Zuka メニュー定義ファイル Ver  */;
inline constexpr const char* kMenuFileVersion = "1.1";
// Deeper nesting than any menu needs is refused, so that a damaged file or value cannot exhaust the stack.
inline constexpr int kMaxMenuDepth = 32;

// One built menu item as the user interface receives it.
struct MenuEntry {
    UINT flags = 0;  // MF_STRING (0), MF_POPUP (0x10), MF_MENUBARBREAK (0x20) or MF_SEPARATOR (0x800)
    UINT id = 0;     // the command of a string item
    std::string caption;          // with "&" before the access key and, for some items, "\t" and a key text
    bool hasSubmenu = false;      // a popup without children has none
    std::vector<MenuEntry> submenu;
};

// What building a menu reads of the application: the flag word of its options (bit 0x1: half-width
// katakana captions) and its key table, for the key texts; null for none.
struct MenuBuildContext {
    DWORD appOptions = 0;
    const CKeyAssignTable* keys = nullptr;
};

// The text form's tokens, read one file line at a time, with the state kept between calls.
class CMenuDefTokenizer {
public:
    enum Token { kEnd = 0, kOpen = 1, kClose = 2, kText = 3, kNumber = 4 };

    // In a section, reading stops in front of a line that begins with '[', which is left for the
    // caller. firstLine is the number of the line read next, for messages.
    explicit CMenuDefTokenizer(CSettingsTextReader& file, int firstLine = 1,
                               TextScope scope = TextScope::kSection);
    // The first token of the next line that is neither empty nor a comment.
    int ReadMenuDefLine();
    int NextMenuDefToken();

    int token = kEnd;
    std::string text;      // of the last kText token
    DWORD value = 0;       // of the last kNumber token
    int lineNo = 0;        // of the current token
    std::string line;      // the current line

private:
    bool NextLine();

    CSettingsTextReader* m_file;
    int m_nextLineNo;
    TextScope m_scope;
    std::size_t m_pos = 0;
    bool m_atEnd = false;
};

class CMenuDefItem {
public:
    CMenuDefItem() = default;
    CMenuDefItem(const MenuDefRow* row, CMenuDefList* owner);
    CMenuDefItem(const CommandDef* row, CMenuDefList* owner);
    ~CMenuDefItem();
    CMenuDefItem(const CMenuDefItem&) = delete;
    CMenuDefItem& operator=(const CMenuDefItem&) = delete;

    // The caption the stored forms carry: the own text, else the catalogue name, else empty.
    std::string StoredCaption() const;
    void WriteText(std::string& file, int level) const;
    void AppendBytes(std::vector<BYTE>& bytes) const;

    WORD type = 0;
    WORD accessKey = 0;
    DWORD id = 0;
    std::unique_ptr<CMenuDefList> children;  // null for an empty popup and other types
    CMenuDefList* owner = nullptr;           // the list that holds this node
    std::optional<std::string> text;         // none: the command's catalogue name is shown
};

class CMenuDefList {
public:
    CMenuDefList() = default;
    explicit CMenuDefList(const MenuDefRow* rows) { LoadRows(rows); }
    CMenuDefList(const CMenuDefList&) = delete;
    CMenuDefList& operator=(const CMenuDefList&) = delete;

    void LoadRows(const MenuDefRow* rows);
    void DeleteAll() { m_items.clear(); }
    // The node that followed the deleted one, or null (also when node is not in this list).
    CMenuDefItem* DeleteItem(CMenuDefItem* node);
    // Takes node; false, leaving node to the caller, when before is not in this list.
    BOOL InsertItemBefore(CMenuDefItem* before, CMenuDefItem* node);
    void AddItem(CMenuDefItem* node);
    BOOL IsFirst(const CMenuDefItem* node) const;
    BOOL IsLast(const CMenuDefItem* node) const;
    void MoveUp(CMenuDefItem* node);
    void MoveDown(CMenuDefItem* node);

    void WriteText(std::string& file, int level) const;
    void AppendBytes(std::vector<BYTE>& bytes) const;
    // Reads "(" node ")" sequences while the current token is "(". A node that cannot be read is reported
    // in rejected and skipped, so that the rest is checked as well.
    BOOL ParseText(CMenuDefTokenizer& file, CRejectedLines& rejected, int depth = 0);
    // False when the bytes end inside a node or nest too deep.
    BOOL ParseBytes(const BYTE*& cursor, const BYTE* end, BOOL withTexts, int depth = 0);
    BOOL BuildMenu(std::vector<MenuEntry>& menu, BOOL noKeyText, const MenuBuildContext& context) const;

    int Count() const { return static_cast<int>(m_items.size()); }
    CMenuDefItem* At(int i) const { return m_items[i].get(); }

private:
    int IndexOf(const CMenuDefItem* node) const;

    std::vector<std::unique_ptr<CMenuDefItem>> m_items;
};

class CMenuDefSet {
public:
    void ResetToDefaults(const MenuDefRow* rows);
    BOOL BuildMenu(int n, std::vector<MenuEntry>& menu, BOOL noKeyText, const MenuBuildContext& context) const;

    BOOL SaveToRegistry() const;
    // False, leaving the set as it is, when no stored form can be read.
    BOOL LoadFromRegistry();

    BOOL SaveToFileDlg() const;
    BOOL LoadFromFileDlg();
    // The header carries now as the creation time.
    BOOL SaveToFile(const char* path, std::time_t now) const;
    BOOL SaveToFile(const char* path) const { return SaveToFile(path, std::time(nullptr)); }
    BOOL LoadFromFile(const char* path);
    // "(" line, the definitions one level deep, ")" line, each with CR LF.
    BOOL WriteText(std::string& file) const;
    // Reads a whole definition text, to its end (in a section, to the next line that begins with '[').
    // The set is replaced only when the text holds at least one definition and no fault: a node that
    // cannot be read, or brackets that do not balance (the text ends inside the definitions, or more
    // brackets follow their end). Otherwise every bad line is listed in one message, the set stays as
    // it is and the result is FALSE. firstLine numbers the lines in the message.
    BOOL ParseText(CSettingsTextReader& file, const std::string& version, int firstLine = 1,
                   TextScope scope = TextScope::kSection);

    CMenuDefList* Root() const { return m_root.get(); }

private:
    std::unique_ptr<CMenuDefList> m_root;  // null when nothing is loaded
};

// Older stored forms lack the menu bar without documents: the built-in one becomes definition 1.
void InsertNoDocumentMenu(CMenuDefList& root);
// "Shift+", "Ctrl+", "Alt+" as set, then the key.
void GetAccelText(const ACCEL& entry, std::string& text);
// Doubles every single '&'; with appOptions bit 0x1 full-width katakana become half-width.
void ConvertMenuText(std::string& text, DWORD appOptions);
// "&" before the first occurrence of the node's access key, else "(&K)" at the end (before "...").
void AddMnemonic(const CMenuDefItem& node, std::string& caption);
