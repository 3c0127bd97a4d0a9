// Dialog template 103, the ﾋﾞｭｰ page of the per-type property sheet.
#include "zuka/app/sheets/type_sheet.h"

namespace {

// Lays out the page of display settings: what is shown, the character code for opening, tab stops,
// the longest line and the font. The ids of the radio buttons do not follow the rows. EUC is the
// second code but its id is 1123, two above SJIS at 1121. The tab choices are 1017, 1018, 1026 and
// 1028, and that span also covers the check boxes 1021, 1022 and 1025, so they must be handled one
// by one. CTL_GROUP on 1121 and 1017 keeps the two choices apart, and each spin follows the edit
// it attaches to.
constexpr DlgControl kTypePageViewControls[] = {
    {1022, CtlKind::Check, "\x8ds\x94\xd4\x8d\x86\x82\xf0\x95\\\x8e\xa6(&N)" /* 行番号を表示(&N) */, 0, 0},
    {1021, CtlKind::Check, "\xd9\xb0\xd7\x82\xf0\x95\\\x8e\xa6(&R)" /* ﾙｰﾗを表示(&R) */, 0, 0},
    {1016, CtlKind::Check, "\x98_\x97\x9d\x8ds\x94\xd4\x8d\x86(&G)" /* 論理行番号(&G) */, 0, 0},
    {1013, CtlKind::Check, "\xc0\xcc\xde\x8bL\x8d\x86\x82\xf0\x95\\\x8e\xa6(&T)" /* ﾀﾌﾞ記号を表示(&T) */, 0, 0},
    {1014, CtlKind::Check, "\x89\xfc\x8ds\x8bL\x8d\x86\x82\xf0\x95\\\x8e\xa6(&K)" /* 改行記号を表示(&K) */, 0, 0},
    {1015, CtlKind::Check, "\x91S\x8ap\xbd\xcd\xdf\xb0\xbd\x82\xf0\x95\\\x8e\xa6(&D)" /* 全角ｽﾍﾟｰｽを表示(&D) */, 0, 0},
    {1025, CtlKind::Check, "&Bold/UnderLine \x95\\\x8e\xa6\x97L\x8c\xf8" /* &Bold/UnderLine 表示有効 */, 0, 0},
    {1029, CtlKind::Check, "\xcf\xb0\xb8\x8ds\x82\xc9\x95\xb6\x8e\x9a\x82\xf0\x95\\\x8e\xa6(&C)" /* ﾏｰｸ行に文字を表示(&C) */, 0, 0},
    {1900, CtlKind::GroupBox, "\x95\xb6\x8e\x9a\xba\xb0\xc4\xde\x81iopen, telnet\x8e\x9e\x81j" /* 文字ｺｰﾄﾞ（open, telnet時） */, 0, 0},
    {1121, CtlKind::Radio, "&SJIS", 1900, CTL_GROUP},
    {1123, CtlKind::Radio, "&EUC", 1900, 0},
    {1122, CtlKind::Radio, "&JIS", 1900, 0},
    {1125, CtlKind::Radio, "&Unicode", 1900, 0},
    {1124, CtlKind::Radio, "UT&F-8", 1900, 0},
    {1126, CtlKind::Radio, "\x8e\xa9\x93\xae(&O)" /* 自動(&O) */, 1900, 0},
    {1901, CtlKind::GroupBox, "\xc0\xcc\xde\xbd\xc4\xaf\xcc\xdf" /* ﾀﾌﾞｽﾄｯﾌﾟ */, 0, 0},
    {1017, CtlKind::Radio, "&2", 1901, CTL_GROUP},
    {1018, CtlKind::Radio, "&4", 1901, 0},
    {1026, CtlKind::Radio, "&8", 1901, 0},
    {1028, CtlKind::Radio, "\x8ew\x92\xe8\x88\xca\x92u" /* 指定位置 */, 1901, 0},
    {-1, CtlKind::Static, "\x88\xca\x92u" /* 位置 */, 1901, 0},
    {1272, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "\x82P\x8ds\x8d\xc5\x91\xe5\x95\xb6\x8e\x9a\x90\x94 (K\x95\xb6\x8e\x9a)" /* １行最大文字数 (K文字) */, 0, 0},
    {1044, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {1045, CtlKind::Spin, nullptr, 0, CTL_AUTOBUDDY},
    {1902, CtlKind::GroupBox, "\xcc\xab\xdd\xc4" /* ﾌｫﾝﾄ */, 0, 0},
    {-1, CtlKind::Static, "\xcc\xab\xdd\xc4\x96\xbc" /* ﾌｫﾝﾄ名 */, 1902, 0},
    {1234, CtlKind::Combo, nullptr, 1902, CTL_DROPDOWNLIST},
    {-1, CtlKind::Static, "\x8ds\x8a\xd4" /* 行間 */, 1902, 0},
    {1042, CtlKind::Edit, nullptr, 1902, CTL_NUMBER},
    {1043, CtlKind::Spin, nullptr, 1902, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\xbb\xb2\xbd\xde" /* ｻｲｽﾞ */, 1902, 0},
    {1040, CtlKind::Edit, nullptr, 1902, CTL_NUMBER},
    {1041, CtlKind::Spin, nullptr, 1902, CTL_AUTOBUDDY},
};

}  // namespace

// Mnemonics are unique on the page too: UTF-8 takes F because U belongs to Unicode, and the first
// three tab choices use their own digit.
const DlgTemplate g_typePageViewTemplate{kTypePageViewTemplate, "\xcb\xde\xad\xb0" /* ﾋﾞｭｰ */, kTypePageViewControls};
