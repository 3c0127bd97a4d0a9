// The cell arithmetic of ruled-line drawing, without a window: which box-drawing character a cell
// becomes when one of its arms is drawn or erased, the character of an arms byte, and the turn of the
// user string of string mode. Arms bytes are those of rule_arms.h.
#pragma once

#include <cstdint>
#include <string>

// The character of an arms byte: the blank cell for 0 (two half-width blanks with `half`, else the
// full-width blank), the table's box-drawing character, or "??" for a combination it lacks.
void ArmsToRuleChar(std::string& out, std::uint8_t arms, bool half);

// The new character of a cell whose arms are `arms` when the arm `mask` is drawn in `style` (the style
// value 1 thin or 2 thick placed in the arm's field; 0 erases). The arms across and opposite follow so
// that the result is always one of the table's characters; with `arrow` a cell without the opposite
// arm or any arm across becomes the arrow head pointing away from the arm.
void ComposeRuleChar(std::string& out, std::uint8_t arms, std::uint8_t mask, std::uint8_t style, bool arrow,
                     bool half);

// When the string has 4 bytes or more, its first two bytes move to its end.
void RotateRuleString(std::string& s);

// Blanks that fill `columns` columns: half-width ones only with `half`, else full-width blanks with
// one half-width blank first when the count is odd.
std::string RuleFillBlanks(int columns, bool half);

// The keys that move or select, and draw or erase while ruled-line mode is on: direction 0 up,
// 1 down, 2 left, 3 right. An erase key erases only when editOptions bit 0x8 is as `ctrlErases` says
// (the bit chooses whether Shift+arrows or Shift+Ctrl+arrows erase).
struct RuledLineKeyRow {
    unsigned id;
    int direction;
    bool erase;
    bool ctrlErases;
};
inline constexpr RuledLineKeyRow kRuledLineKeys[] = {
    {32933, 0, false, false},  // 上スクロール／罫線上描画
    {32934, 1, false, false},  // 下スクロール／罫線下描画
    {32868, 2, false, false},  // 単語左／罫線左描画
    {32864, 3, false, false},  // 単語右／罫線右描画
    {33224, 0, true, false},   // 上選択／罫線上消去
    {32842, 1, true, false},   // 下選択／罫線下消去
    {33092, 2, true, false},   // 左選択／罫線左消去
    {33223, 3, true, false},   // 右選択／罫線右消去
    {33063, 0, true, true},    // ／罫線上消去
    {33064, 1, true, true},    // ／罫線下消去
    {33061, 2, true, true},    // 単語左選択／罫線左消去
    {33062, 3, true, true},    // 単語右選択／罫線右消去
};
const RuledLineKeyRow* FindRuledLineKey(unsigned id);
