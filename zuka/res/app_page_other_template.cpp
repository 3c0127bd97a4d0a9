// Dialog template 120, the その他 page of the application property sheet.
#include "zuka/app/sheets/app_sheet.h"

namespace {

// Gathers settings with no page of their own kind: title and word-break checks, status bar and
// tips font sizes, the code dump's encoding, a mail server and two helper file paths. Apart from
// the three dump radios in box 1900, the rows have parent 0. Spins are tied to edits by position
// and not by number: edit 1014 is followed by spin 1013, but edit 1015 by spin 1016. Moving a row
// between the two would break the pair.
constexpr DlgControl kAppPageOtherControls[] = {
    {1125, CtlKind::Check, "\x83t\x83@\x83\x43\x83\x8b\x96\xbc\x82\xf0\x90\xe6\x82\xc9\x95\\\x8e\xa6(&F)" /* ファイル名を先に表示(&F) */, 0, 0},
    {1123, CtlKind::Check, "\x83t\x83\x8b\x83p\x83X\x95\\\x8e\xa6(&P)" /* フルパス表示(&P) */, 0, 0},
    {1124, CtlKind::Check, "\x95\xb6\x8e\x9a\x83R\x81[\x83h\x8e\xed\x95\xca\x95\\\x8e\xa6(&C)" /* 文字コード種別表示(&C) */, 0, 0},
    {1126, CtlKind::Check, "\x82\xd0\x82\xe7\x82\xaa\x82\xc8\x82\xf0\x8cp\x91\xb1\x95\xb6\x8e\x9a\x82\xc6\x82\xb7\x82\xe9(&H)" /* ひらがなを継続文字とする(&H) */, 0, 0},
    {1127, CtlKind::Check, "\x91S\x8ap\x8bL\x8d\x86\x82\xf0\x8cp\x91\xb1\x95\xb6\x8e\x9a\x82\xc6\x82\xb7\x82\xe9(&K)" /* 全角記号を継続文字とする(&K) */, 0, 0},
    {1128, CtlKind::Check, "\x81g\x93I\x81h\x82\xf0\x92P\x8c\xea\x8b\xe6\x90\xd8\x82\xe8\x82\xc6\x82\xb7\x82\xe9(&W)" /* “的”を単語区切りとする(&W) */, 0, 0},
    {-1, CtlKind::Static, "\xbd\xc3\xb0\xc0\xbd\xca\xde\xb0\x82\xcc\xcc\xab\xdd\xc4" /* ｽﾃｰﾀｽﾊﾞｰのﾌｫﾝﾄ */, 0, 0},
    {1130, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {-1, CtlKind::Static, "\x83T\x83\x43\x83Y" /* サイズ */, 0, 0},
    {1014, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {1013, CtlKind::Spin, nullptr, 0, CTL_AUTOBUDDY},
    {1900, CtlKind::GroupBox, "\x95\xb6\x8e\x9a\x83R\x81[\x83h\x83_\x83\x93\x83v" /* 文字コードダンプ */, 0, 0},
    {1162, CtlKind::Radio, "\x83t\x83@\x83\x43\x83\x8b\x82\xcc\x83R\x81[\x83h(&O)" /* ファイルのコード(&O) */, 1900, CTL_GROUP},
    {1019, CtlKind::Radio, "SJ&IS", 1900, 0},
    {1020, CtlKind::Radio, "&EUC", 1900, 0},
    {-1, CtlKind::Static, "SMTP \xbb\xb0\xca\xde" /* SMTP ｻｰﾊﾞ */, 0, 0},
    {1017, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "Tips \xcc\xab\xdd\xc4\xbb\xb2\xbd\xde" /* Tips ﾌｫﾝﾄｻｲｽﾞ */, 0, 0},
    {1015, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {1016, CtlKind::Spin, nullptr, 0, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "tags \x83t\x83@\x83\x43\x83\x8b" /* tags ファイル */, 0, 0},
    {1235, CtlKind::Edit, nullptr, 0, 0},
    {1258, CtlKind::Button, "\x8eQ\x8f\xc6..." /* 参照... */, 0, 0},
    {-1, CtlKind::Static, "\x8aO\x95\x94 Help \x83t\x83@\x83\x43\x83\x8b" /* 外部 Help ファイル */, 0, 0},
    {1236, CtlKind::Edit, nullptr, 0, 0},
    {1257, CtlKind::Button, "\x8eQ\x8f\xc6..." /* 参照... */, 0, 0},
};

}  // namespace

// The browse buttons run against their edits: 1258 follows the tags path 1235, and 1257 follows
// the help path 1236. Control ids repeat on other pages, such as 1236, a button on the startup
// page, so look them up within this page.
const DlgTemplate g_appPageOtherTemplate{kAppPageOtherTemplate, "\x82\xbb\x82\xcc\x91\xbc" /* その他 */, kAppPageOtherControls};
