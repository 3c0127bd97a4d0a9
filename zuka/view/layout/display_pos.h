// A place on a window's text as the window shows it: a display line (a row of the wrapped layout,
// from 0) and a byte offset into that row. Outside layout mode every logical line is one row, so the
// two kinds of position hold the same numbers; they stay apart all the same, so that one cannot be
// passed where the other is meant: CLayoutList converts between them (ToLogicalPos, ToLayoutPos), and
// the two functions below where no layout applies. Positions order by row, then by offset.
#pragma once

#include <compare>
#include <type_traits>

#include "zuka/text/text_pos.h"

struct DisplayPos {
    int line = 0;    // display line (row of the layout)
    int offset = 0;  // byte offset in the row

    friend auto operator<=>(const DisplayPos&, const DisplayPos&) = default;
};

// As cheap to pass and store as the logical position it stands beside.
static_assert(std::is_trivially_copyable_v<DisplayPos> && sizeof(DisplayPos) == sizeof(TextPos) &&
              alignof(DisplayPos) == alignof(TextPos));

// Outside layout mode (and over an empty table) a row is its logical line: the same numbers, crossing
// from one kind of position to the other by name.
constexpr DisplayPos UnwrappedDisplayPos(TextPos logical) { return {logical.line, logical.offset}; }
constexpr TextPos UnwrappedLogicalPos(DisplayPos display) { return {display.line, display.offset}; }
