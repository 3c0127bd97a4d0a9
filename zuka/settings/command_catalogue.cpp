// Look-ups over the constant command and key-name tables.
#include "zuka/settings/command_catalogue.h"

#include <cstring>

namespace {

// Walks constant tables whose groups end in a zero id or code, turning command ids, packed
// references and names into one another. A reference holds the group in its high byte and the row
// in its low byte, and the look-ups by id go through GetCommandRef and then back to the row.
// Searches run in table order, so the first match wins when a value occurs twice.
int RowCount(const CommandDef* rows) {
    int n = 0;
    while (rows[n].id != 0) ++n;
    return n;
}

}  // namespace

const CommandDef* GetCommandEntryByRef(std::uint16_t ref) {
    const int group = ref >> 8;
    const int row = ref & 0xFF;
    // The group is checked first, since its rows can be read only once it is known to exist.
    // kNoCommandRef gives group 255 and so ends here as null.
    if (group >= kCommandGroupCount || row >= RowCount(g_commandGroups[group].rows)) return nullptr;
    return &g_commandGroups[group].rows[row];
}

std::uint32_t GetCommandIdByRef(std::uint16_t ref) {
    const CommandDef* def = GetCommandEntryByRef(ref);
    return def ? def->id : 0;
}

std::uint16_t GetCommandRef(std::uint32_t id) {
    if (id == 0) return kNoCommandRef;  // 0 ends every group; it is no command
    for (int g = 0; g < kCommandGroupCount; ++g) {
        const CommandDef* rows = g_commandGroups[g].rows;
        for (int r = 0; rows[r].id != 0; ++r) {
            // Row 3 of group 2 packs to 0x0203.
            if (rows[r].id == id) return static_cast<std::uint16_t>(g << 8 | r);
        }
    }
    return kNoCommandRef;
}

const CommandDef* FindCommand(std::uint16_t id, int& group) {
    const std::uint16_t ref = GetCommandRef(id);
    if (ref == kNoCommandRef) {
        group = -1;
        return nullptr;
    }
    group = ref >> 8;
    return GetCommandEntryByRef(ref);
}

const CommandDef* FindCommandByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (int g = 0; g < kCommandGroupCount; ++g) {
        for (const CommandDef* row = g_commandGroups[g].rows; row->id != 0; ++row) {
            if (std::strcmp(row->name, name) == 0) return row;
        }
    }
    return nullptr;
}

const char* GetCommandName(std::uint32_t id) {
    const std::uint16_t ref = GetCommandRef(id);
    return ref == kNoCommandRef ? nullptr : GetCommandEntryByRef(ref)->name;
}

const char* FindKeyName(std::uint8_t virtFlag, std::uint16_t code) {
    for (int g = 0; g < kKeyNameGroupCount; ++g) {
        for (const KeyNameDef* row = g_keyNameGroups[g].rows; row->code != 0; ++row) {
            if (row->flag == virtFlag && row->code == code) return row->name;
        }
    }
    return nullptr;
}

void GetKeyName(std::uint8_t fVirt, std::uint16_t key, std::string& text) {
    const char* name = FindKeyName(fVirt & FVIRTKEY, key);
    text = name ? name : "";
    // Each modifier goes in front of the text so far, so the last one inserted stands first:
    // Shift, Ctrl, Alt here reads "Alt+Ctrl+Shift+", the order in which ParseKeyModifiers strips
    // them.
    if (fVirt & FSHIFT) text.insert(0, "Shift+");
    if (fVirt & FCONTROL) text.insert(0, "Ctrl+");
    if (fVirt & FALT) text.insert(0, "Alt+");
}

const KeyNameDef* FindKeyByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (int g = 0; g < kKeyNameGroupCount; ++g) {
        for (const KeyNameDef* row = g_keyNameGroups[g].rows; row->code != 0; ++row) {
            if (std::strcmp(row->name, name) == 0) return row;
        }
    }
    return nullptr;
}
