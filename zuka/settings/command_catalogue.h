// The command catalogue, the key display names, the built-in default key assignments and the built-in
// menu definitions: constant tables compiled into the program, and the look-ups over them. Everything
// here is read-only and may be used from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

// A catalogue row. Each group's rows end with a row whose id is 0.
struct CommandDef {
    std::uint32_t id;          // the command number
    std::uint32_t imageIndex;  // image in the toolbar strip (0..33); 0 for commands without one
    const char* name;          // display name (Shift-JIS)
};

struct CommandGroupDef {
    const CommandDef* rows;
    const char* name;
};

// A key-name row. Each group's rows end with a row whose code is 0.
struct KeyNameDef {
    std::uint16_t flag;  // 1: code is a virtual-key code (FVIRTKEY); 0: a character code
    std::uint16_t code;
    const char* name;
};

struct KeyNameGroupDef {
    const KeyNameDef* rows;
    const char* name;
};

// A built-in menu row. A list ends with an all-zero row. A popup's child rows are held in a pointer of
// their own rather than in the id field, which cannot hold a pointer on a 64-bit system.
struct MenuDefRow {
    std::uint16_t type;       // kMenuItem, kMenuPopup, kMenuBarBreak or kMenuSeparator
    std::uint16_t accessKey;  // access-key character, 0 for none
    std::uint32_t id;         // command id of an item
    const MenuDefRow* rows;   // child rows of a popup; null for an item or an empty popup
    const char* text;         // popup caption; null for items, which show their catalogue name
};

inline constexpr std::uint16_t kMenuItem = 0x0000;       // MF_STRING
inline constexpr std::uint16_t kMenuPopup = 0x0010;      // MF_POPUP
inline constexpr std::uint16_t kMenuBarBreak = 0x0020;   // MF_MENUBARBREAK
inline constexpr std::uint16_t kMenuSeparator = 0x0800;  // MF_SEPARATOR

// Every default key is a virtual-key entry that does not flash the menu bar.
inline constexpr BYTE kVirt = FVIRTKEY | FNOINVERT;

inline constexpr int kCommandGroupCount = 14;
inline constexpr int kKeyNameGroupCount = 6;
inline constexpr int kMenuDefCount = 13;
// A packed catalogue reference (group << 8 | row) that names no command; in toolbar layouts a separator.
inline constexpr std::uint16_t kNoCommandRef = 0xFFFF;

extern const CommandGroupDef g_commandGroups[kCommandGroupCount + 1];  // ends with {null, null}
extern const KeyNameGroupDef g_keyNameGroups[kKeyNameGroupCount + 1];  // ends with {null, null}
extern const ACCEL g_defaultAccelTable[];                              // ends with an all-zero entry
extern const MenuDefRow g_defaultMenuRows[kMenuDefCount + 1];          // one popup per menu definition

// The id of the row that ref names; 0 when ref is not valid.
std::uint32_t GetCommandIdByRef(std::uint16_t ref);
// The row that ref names; null when ref is not valid.
const CommandDef* GetCommandEntryByRef(std::uint16_t ref);
// The packed reference of the first row with this id, group by group; kNoCommandRef when absent.
std::uint16_t GetCommandRef(std::uint32_t id);
// The first row with this id and its group index; null and group -1 when absent.
const CommandDef* FindCommand(std::uint16_t id, int& group);
// The first row whose name equals name byte for byte; null when absent.
const CommandDef* FindCommandByName(const char* name);
// The name of the first row with this id; null when absent.
const char* GetCommandName(std::uint32_t id);
// The name of the first key-name row with this flag and code; null when absent.
const char* FindKeyName(std::uint8_t virtFlag, std::uint16_t code);
// The key's display text: "Alt+", "Ctrl+", "Shift+" in that order, then the key's name (empty when the
// key has none).
void GetKeyName(std::uint8_t fVirt, std::uint16_t key, std::string& text);
// The first key-name row whose name equals name byte for byte; null when absent.
const KeyNameDef* FindKeyByName(const char* name);
