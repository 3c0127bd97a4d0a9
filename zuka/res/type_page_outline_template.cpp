// Dialog template 190, the ｱｳﾄﾗｲﾝ page of the per-type property sheet.
#include "zuka/app/sheets/type_sheet.h"

namespace {

// Lays out the outline page: first how the outline behaves, then, inside group box 1900, what the
// analysis looks for. The analysis choices are check boxes, not radio buttons, so several can be
// on at once. The ids of the two parts are interleaved: 1127, 1129 and 1130 are behaviour options,
// while 1128 and 1131 belong to the analysis, so a loop over an id range would mix them. The ^
// before edit 1299 is a label, not part of the text read from the edit. The icon type's spin 1301
// follows its edit because it attaches to the control before it.
constexpr DlgControl kTypePageOutlineControls[] = {
    {1127, CtlKind::Check, "\x91I\x91\xf0\xb1\xb2\xc3\xd1\x88\xca\x92u\x82\xc9\x96{\x95\xb6\xb6\xb0\xbf\xd9\x88\xda\x93\xae(&C)" /* 選択ｱｲﾃﾑ位置に本文ｶｰｿﾙ移動(&C) */, 0, 0},
    {1130, CtlKind::Check, "\x96{\x95\xb6\xb6\xb0\xbf\xd9\x88\xca\x92u\xb1\xb2\xc3\xd1\x82\xf0\x91I\x91\xf0(&Y)" /* 本文ｶｰｿﾙ位置ｱｲﾃﾑを選択(&Y) */, 0, 0},
    {1138, CtlKind::Check, "\x94\xf1\x91I\x91\xf0\xb1\xb2\xc3\xd1\x8e\xa9\x93\xae\x90\xdc\x82\xe8\x8f\xf4\x82\xdd(&X)" /* 非選択ｱｲﾃﾑ自動折り畳み(&X) */, 0, 0},
    {1129, CtlKind::Check, "\x8ds\x93\xaa\x8bL\x8d\x86\x82\xf0\x95\\\x8e\xa6(&P)" /* 行頭記号を表示(&P) */, 0, 0},
    {1028, CtlKind::Check, "\x8a\xd6\x90\x94\x81\x45\xd2\xbf\xaf\xc4\xde\x96\xbc\x82\xcc\x82\xdd\x95\\\x8e\xa6(&K)" /* 関数・ﾒｿｯﾄﾞ名のみ表示(&K) */, 0, 0},
    {1027, CtlKind::Check, "\xb5\xb0\xcc\xdf\xdd\x8e\x9e\x82\xc9\xb1\xb3\xc4\xd7\xb2\xdd\x89\xf0\x90\xcd(&O)" /* ｵｰﾌﾟﾝ時にｱｳﾄﾗｲﾝ解析(&O) */, 0, 0},
    {1900, CtlKind::GroupBox, "\x89\xf0\x90\xcd" /* 解析 */, 0, 0},
    {1128, CtlKind::Check, "\x8ds\x93\xaa\x8bL\x8d\x86 (&B)" /* 行頭記号 (&B) */, 1900, 0},
    {1133, CtlKind::Check, "\x98\x41\x94\xd4 (&N)" /* 連番 (&N) */, 1900, 0},
    {1124, CtlKind::Check, "C/C++ \x8a\xd6\x90\x94\x81\x45\xd2\xbf\xaf\xc4\xde\x92\xe8\x8b`(&M)" /* C/C++ 関数・ﾒｿｯﾄﾞ定義(&M) */, 1900, 0},
    {1125, CtlKind::Check, "C++ \xb8\xd7\xbd\x81\x45\x8d\\\x91\xa2\x91\xcc\x92\xe8\x8b`(&S)" /* C++ ｸﾗｽ・構造体定義(&S) */, 1900, 0},
    {1126, CtlKind::Check, "\xd7\xcd\xde\xd9\x92\xe8\x8b`(&L)" /* ﾗﾍﾞﾙ定義(&L) */, 1900, 0},
    {1131, CtlKind::Check, "&Java class\x81\x45interface \x92\xe8\x8b`" /* &Java class・interface 定義 */, 1900, 0},
    {1132, CtlKind::Check, "Ja&va method \x92\xe8\x8b`" /* Ja&va method 定義 */, 1900, 0},
    {1134, CtlKind::Check, "HTML &HeadLine", 1900, 0},
    {1135, CtlKind::Check, "HTML L&ist", 1900, 0},
    {1136, CtlKind::Check, "HTML &dt", 1900, 0},
    {1137, CtlKind::Check, "HTML nam&e=", 1900, 0},
    {1049, CtlKind::Check, "\x90\xb3\x8bK\x95\\\x8c\xbb(&R)" /* 正規表現(&R) */, 1900, 0},
    {-1, CtlKind::Static, "^", 1900, 0},
    {1299, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "\xcc\xa7\xb2\xd9\xb1\xb2\xba\xdd\xc0\xb2\xcc\xdf" /* ﾌｧｲﾙｱｲｺﾝﾀｲﾌﾟ */, 0, 0},
    {1300, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {1301, CtlKind::Spin, nullptr, 0, CTL_AUTOBUDDY},
};

}  // namespace

// The 18 mnemonics on this page are all different, which is why some sit inside a word, as in
// Ja&va and nam&e; a new row needs a letter still unused.
const DlgTemplate g_typePageOutlineTemplate{kTypePageOutlineTemplate, "\xb1\xb3\xc4\xd7\xb2\xdd" /* ｱｳﾄﾗｲﾝ */, kTypePageOutlineControls};
