// The ex command interface that the ex interpreter (zuka/vi) and the areas with ex commands of their own
// (search's grep, tags and telnet, the application's) share: the row of the command table, what a
// handler gets, how it ends, the handler table it is dispatched through and the three exits. The
// interpreter fills its own rows of the table; an area registers its handlers into it when the
// application is made. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>

class CZukaView;

// ---- The ex-command table's row ----
struct ExCommandDef {
    const char* name;     // case-sensitive; null ends the table
    std::uint32_t id;     // 1-81, the dispatch key
    std::uint32_t flags;  // low byte: the default range; kExEdits
};
inline constexpr std::uint32_t kExRangeMask = 0xff;
inline constexpr std::uint32_t kExNoAddress = 0;
inline constexpr std::uint32_t kExCurrentLine = 1;
inline constexpr std::uint32_t kExWholeText = 2;
inline constexpr std::uint32_t kExEdits = 0x100;
inline constexpr int kExCommandIds = 82;  // numbers 0-81

// ---- How a command ended ----
enum class ExExit { kSuccess, kReport, kError };

// What a handler gets: the range as the interpreter computed it (1-based numbers, display rows in
// layout mode without logical numbering, else logical lines) and its 0-based logical lines.
struct ExCommandArgs {
    CZukaView* view = nullptr;
    const ExCommandDef* def = nullptr;
    const char* line = "";      // the whole command line
    const char* argument = "";  // the text after the command word
    bool bang = false;
    bool hasAddress = false;
    int first = 0, last = 0;
    int firstLogical = 0, lastLogical = 0;
    int* result = nullptr;      // the quit family's result
};
using ExHandler = ExExit (*)(ExCommandArgs& args);
// One entry per command number; an empty entry ends through the error exit as not built yet.
std::array<ExHandler, kExCommandIds>& ExHandlers();

// The three exits. Error and report show the message, empty the status-bar command line and reset the
// document's partial-save range; error beeps first (silent inside a global command).
ExExit ExError(CZukaView* view, const char* message);
ExExit ExReport(CZukaView* view, const char* message);
ExExit ExSuccess(CZukaView* view, bool resetPartialRange = true);
