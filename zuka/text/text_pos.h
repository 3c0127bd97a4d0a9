// A place in a document's text: a logical line (from 0) and a byte offset into that line's stored
// text. Positions order by line, then by offset.
#pragma once

#include <compare>

struct TextPos {
    int line = 0;    // logical line
    int offset = 0;  // byte offset in the line

    friend auto operator<=>(const TextPos&, const TextPos&) = default;
};
