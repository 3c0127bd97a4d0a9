// Text helpers of the editing operations that need no window: the line count of a text, the block
// of lines an indented append writes, the fitting of a string to a column in front of a box-drawing
// character, and the scans for the nearest box-drawing character on a line. Also the application
// state and option bits that insertion and deletion read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "zuka/settings/option_bits.h"
#include "zuka/text/text_pos.h"
#include "zuka/view/layout/columns.h"

// A double-byte character 0x849F-0x84BE ("─" to "╂") starts at p (two readable bytes).
inline bool IsRuleChar(const char* p) {
    return static_cast<unsigned char>(p[0]) == 0x84 && static_cast<unsigned char>(p[1]) >= 0x9F &&
           static_cast<unsigned char>(p[1]) <= 0xBE;
}

// Where a text that stood at `start` ends, for texts the line list hands out (lines joined by bare
// LF): its LFs count lines, the bytes after the last one give the offset.
TextPos EndOfText(const TextPos& start, std::string_view text);

// 1 plus the number of line ends of a NUL-terminated text; CR LF counts once, a lone CR or LF once.
int CountTextLines(const char* text);

// "\n" and then every line of the text, each after `blanks` single blanks, with its own line end.
void IndentTextLines(const char* text, int blanks, std::string& out);

// Makes s end exactly at column `target` when it starts at column `start`: its trailing blanks, tabs
// and full-width blanks are cut back or single blanks added. The first `kept` bytes and the non-blank
// text always stay, even when they alone reach beyond the target.
void FitToColumn(std::string& s, int kept, int start, int target, const ColumnRules& rules);

// From offset `from` of text[0, length): the offset of the first box-drawing character, passing over
// blanks and full-width blanks; -1 when none. Every other character passed, and every non-blank
// character of [start, from), sets *other. `start` is at most `from`.
int FindNextRuleCharInText(const char* text, int length, int from, int start, bool* other);

// Back from `offset`: the offset of the nearest box-drawing character that starts before it; -1 when
// none.
int FindPrevRuleCharInText(const char* text, int offset);
