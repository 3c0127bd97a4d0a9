// Small helpers several files of the search share and nobody outside it uses.
#pragma once

#include <string_view>

#include "platform/base/types.h"
#include "zuka/text/line_list.h"

namespace search_internal {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The length of a line's text without its line end.
inline int TextLength(std::string_view line) { return static_cast<int>(EndWithoutNewline(line) - line.data()); }

// The mode bit of the option findLoop: 1 wrap, 2 ask, 4 stop.
DWORD WrapModeBit();

}  // namespace search_internal
