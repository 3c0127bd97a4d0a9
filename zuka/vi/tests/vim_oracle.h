// Vim as the judge of the vi commands both editors have: a text, a cursor and a list of commands run in
// `vim -u NONE -i NONE -n -N -es`, one `:normal!` line per command with the undo sequence broken
// between them, and the buffer bytes, the cursor and the registers read back.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vioracle {

// Vim's options for a type with tabs 8 wide, no automatic indent and one blank per join, as the tests
// set zuka's: no wrapping of h, l or Space over line ends, shifts of one tab, the cursor keys of vi
// (cpoptions as Vim's default, without the vi-compatible "u").
inline constexpr const char* kVimOptions =
    "set whichwrap= shiftwidth=8 tabstop=8 noexpandtab noautoindent nojoinspaces cpoptions=aABceFs";

struct VimResult {
    bool ran = false;     // Vim ran and wrote its state
    std::string error;    // why it did not
    std::string text;     // the buffer as Vim writes it (LF line ends, the final line end as the file had it)
    int line = 0, offset = 0;  // the cursor, 0-based line and byte offset
    std::array<std::string, 27> registers;  // 0 the unnamed register, 1-26 a-z
    std::array<bool, 27> lineWise{};
};

// The Vim line of one command: `exe "normal! ..."` with the keys escaped (Enter as <CR>).
std::string NormalLine(const std::string& keys);
// Runs the commands over `text` with the cursor at (line, offset) in a folder of the test's own.
VimResult RunVim(const std::string& folder, const std::string& text, int line, int offset,
                 const std::vector<std::string>& commands);
// Vim is there to judge.
bool VimAvailable();

}  // namespace vioracle
