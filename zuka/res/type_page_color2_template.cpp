// Dialog template 219, the ｶﾗｰ2 page of the per-type property sheet.
#include "zuka/app/sheets/type_sheet.h"

namespace {

// Lays out the page that edits a list of colouring entries: keyword or regular expression, text
// colour, number of colours, the position where the entry applies, and the buttons that add,
// replace, delete and reorder. CTL_GROUP starts a new set of radio buttons that exclude one
// another, so row order matters: moving 1178 or 1303 away from the head of its set would merge or
// split the choices. The ids give no such order. The range 1177 to 1181 would take in the combo
// 1179 and the button 1180 along with the three colour-count radios.
constexpr DlgControl kTypePageColor2Controls[] = {
    {1292, CtlKind::Radio, "\xb7\xb0\xdc\xb0\xc4\xde(&K)\x81\x46" /* ｷｰﾜｰﾄﾞ(&K)： */, 0, CTL_GROUP},
    {1049, CtlKind::Radio, "\x90\xb3\x8bK\x95\\\x8c\xbb(&G)\x81\x46" /* 正規表現(&G)： */, 0, 0},
    {1179, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {1180, CtlKind::Button, "\x95\xd2\x8fW(&E)..." /* 編集(&E)... */, 0, 0},
    {1296, CtlKind::Edit, nullptr, 0, 0},
    {1020, CtlKind::Check, "&bold", 0, 0},
    {1062, CtlKind::Check, "\x91\xe5\x95\xb6\x8e\x9a\x8f\xac\x95\xb6\x8e\x9a\x93\xaf\x88\xea\x8e\x8b(&I)" /* 大文字小文字同一視(&I) */, 0, 0},
    {-1, CtlKind::Static, "\x95\xb6\x8e\x9a\x90\x46" /* 文字色 */, 0, 0},
    {1295, CtlKind::OwnerDraw, nullptr, 0, 0},
    {1900, CtlKind::GroupBox, "\x90\x46\x90\x94" /* 色数 */, 0, 0},
    {1178, CtlKind::Radio, "2&0", 1900, CTL_GROUP},
    {1177, CtlKind::Radio, "&216", 1900, 0},
    {1181, CtlKind::Radio, "\x95W\x8f\x80(&S)" /* 標準(&S) */, 1900, 0},
    {1901, CtlKind::GroupBox, "\x88\xca\x92u" /* 位置 */, 0, 0},
    {1303, CtlKind::Radio, "\x92\xca\x8f\xed(&N)" /* 通常(&N) */, 1901, CTL_GROUP},
    {1130, CtlKind::Radio, "\x95\xb6\x8e\x9a\x97\xf1\x93\xe0(&T)" /* 文字列内(&T) */, 1901, 0},
    {1131, CtlKind::Radio, "&HTML \xc0\xb8\xde\x93\xe0" /* &HTML ﾀｸﾞ内 */, 1901, 0},
    {1132, CtlKind::Radio, "<s&cript>...</script> \x93\xe0" /* <s&cript>...</script> 内 */, 1901, 0},
    {1133, CtlKind::Radio, "<&? ... ?> \x93\xe0" /* <&? ... ?> 内 */, 1901, 0},
    {1134, CtlKind::Radio, "<&% ... %> \x93\xe0" /* <&% ... %> 内 */, 1901, 0},
    {1089, CtlKind::List, nullptr, 0, 0},
    {1079, CtlKind::Button, "&Add", 0, 0},
    {1080, CtlKind::Button, "&Replace", 0, 0},
    {1081, CtlKind::Button, "&Delete", 0, 0},
    {1082, CtlKind::Button, "&Up", 0, 0},
    {1083, CtlKind::Button, "Do&wn", 0, 0},
};

}  // namespace

// The final 2 is written \x32 because a hex escape takes in every hex digit that follows: \xb02
// would be read as one value too large for a char.
const DlgTemplate g_typePageColor2Template{kTypePageColor2Template, "\xb6\xd7\xb0\x32" /* ｶﾗｰ2 */, kTypePageColor2Controls};
