// One display row as the cursor motions walk it: its bytes, where its text ends, and how much of its
// logical line follows it (a wrapped row's words run on into the next row).
#pragma once

#include "zuka/view/view.h"

struct CursorRow {
    const char* text = "";
    int length = 0;          // the row's bytes; the last row of a line with its line end
    int textLength = 0;      // without the line end (L)
    int rest = 0;            // bytes from the row's start to the end of its logical line
    int restTextLength = 0;  // the same without the line end
    int indent = 0;          // column of the row's first byte

    // The row ends its logical line: the byte after its text is CR, LF or the end of the line.
    bool EndsLine() const { return textLength >= restTextLength; }
    // The byte at i of the logical line from the row's start; 0 outside it.
    unsigned char At(int i) const { return i >= 0 && i < rest ? static_cast<unsigned char>(text[i]) : 0; }
    bool IsLineEndAt(int i) const { return At(i) == '\r' || At(i) == '\n'; }
};

inline CursorRow RowOf(const CZukaView& view, int line) {
    CursorRow row;
    int length, rest, indent;
    const char* text = view.GetDisplayLine(line, length, rest, indent);
    if (!text) return row;
    row.text = text;
    row.length = length;
    row.rest = rest;
    row.indent = indent;
    row.textLength = LengthWithoutNewline(text, length);
    row.restTextLength = LengthWithoutNewline(text, rest);
    return row;
}
