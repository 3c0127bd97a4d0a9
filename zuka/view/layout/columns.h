// Column arithmetic over Shift-JIS text: how many character cells each character advances. A
// single-byte character takes one cell, a double-byte character two, a tab reaches the next tab stop
// of the file type, and a backspace under the type's overstrike option steps back over the character
// before it. The layout, the view's cursor columns and the colouring all measure through here.
#pragma once

#include <cstdint>
#include <span>

#include "zuka/settings/option_bits.h"

class CTypeProp;

// What the column rules read of a file type.
struct ColumnRules {
    std::uint8_t tabStop = 8;        // 255: the explicit positions
    std::span<const int> tabPositions;  // 0-based, ascending; read by tabStop 255
    bool overstrike = false;

    // The rules of a type record (null: tab stop 8, no positions, no overstrike). The positions
    // stay the record's, valid until it changes them.
    static ColumnRules Of(const CTypeProp* type);
};

// The column a tab that starts at `column` reaches: the next multiple of the tab stop, or with tab
// stop 255 the first listed position after the column (column + 1 past the last or without a list).
int NextTabStop(const ColumnRules& rules, int column);

// The column after the character at text[offset] when it starts at `column`; *length receives its
// byte length (1 or 2; 1 for a lead byte that ends the text). A backspace at offset 0 (the start of
// what is measured) advances as any control byte does.
int ColumnAdvance(const ColumnRules& rules, const char* text, int length, int offset, int column, int* charLength);

// The column reached after the first n bytes of text[0, length) (n clamped to the length), from
// `startColumn`.
int MeasureColumns(const ColumnRules& rules, const char* text, int length, int n, int startColumn);

// A point the column walk over one text passes: a character start and the column there.
struct ColumnPoint {
    int offset = 0;
    int column = 0;
};

// MeasureColumns, reached from `known`, a point of the same walk (same text, length, rules and start
// column), instead of from the start: on towards n, or back over bytes that hold no tab (nor, under
// overstrike, a backspace). `known` becomes the point where the walk to n stops.
int MeasureColumnsFrom(const ColumnRules& rules, const char* text, int length, int n, int startColumn,
                       ColumnPoint& known);

// The byte offset where `column` falls, walking characters of text[0, length) from `startColumn`:
// when a character ends exactly at the column, the offset after it; when the column falls inside a
// character (a double-byte character or a tab), that character's offset, and `column` moves back to
// where it starts; past the end, the length, and `column` becomes the end column. The text is
// taken without a trailing CR and LF.
int OffsetAtColumn(const ColumnRules& rules, const char* text, int length, int startColumn, int& column);
