/*
 * Supplies pane widths, the idle message and command texts by numeric id, from a small table and
 * the command catalogue. The status bar's methods turn an id into a pane index first, so an id
 * without a pane reads as an empty string and cannot be set.
 */
#include "zuka/app/status_bar.h"

#include "zuka/settings/command_catalogue.h"

namespace {

struct IndicatorDef {
    UINT id;
    const char* widthText;
};

constexpr IndicatorDef kIndicatorWidths[] = {
    {kIndicatorCursorPos, "            "},  // twelve blanks: "%6d,%4d" and a margin
    {kIndicatorRun, "RUN"},
    {kIndicatorMode, "\x8f\xe3\x8f\x91" /* 上書 */},
    {kIndicatorAccess, "\x8f\x91\x8b\xd6" /* 書禁 */},
};

}  // namespace

const char* GetIndicatorWidthText(UINT id) {
    for (const IndicatorDef& row : kIndicatorWidths)
        if (row.id == id) return row.widthText;
    return nullptr;
}

// Tries three sources in turn: pane width text, idle message, command name. An id in the width
// table therefore never reaches the catalogue, and text stays untouched when the result is false.
bool LoadAppMessageString(UINT id, std::string& text) {
    if (const char* width = GetIndicatorWidthText(id)) {
        text = width;
        return true;
    }
    if (id == AFX_IDS_IDLEMESSAGE) {
        text = "\x83\x8c\x83\x66\x83\x42" /* レディ */;
        return true;
    }
    // A command's prompt and tooltip: its catalogue name, until the Parts' own prompts are in.
    if (const char* name = GetCommandName(id); name && *name) {
        text = std::string(name) + "\n" + name;
        return true;
    }
    return false;
}

BOOL CCmdLineStatusBar::SetAppIndicators() { return SetIndicators(kStatusIndicators, kStatusIndicatorCount); }

std::string CCmdLineStatusBar::GetIndicatorText(UINT id) const {
    const int index = CommandToIndex(id);
    return index < 0 ? std::string() : GetPaneText(index);
}

BOOL CCmdLineStatusBar::SetIndicatorText(UINT id, const char* text) {
    const int index = CommandToIndex(id);
    if (index < 0) return FALSE;
    return SetPaneText(index, text ? text : "");
}
