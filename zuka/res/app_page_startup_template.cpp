// Dialog template 117, the 起動 page of the application property sheet.
#include "zuka/app/sheets/app_sheet.h"

namespace {

// Describes what happens at startup, the window's placement, the outline bar's look, and the home
// and script paths. Box 1900 holds drop-down lists for position, width and height, plus a button
// to take the current window's values as the saved ones. In box 1901 the number edit and its spin
// stay adjacent, with the percent label after both. The two colour controls are owner-drawn and
// have no caption, so their picture comes from drawing code. Labels share the id -1 and cannot be
// told apart by id.
constexpr DlgControl kAppPageStartupControls[] = {
    {1078, CtlKind::Check, "\x8bN\x93\xae\x8e\x9e\x82\xc9&IME\x82\xf0ON" /* 起動時に&IMEをON */, 0, 0},
    {1064, CtlKind::Check, "\x8bN\x93\xae\x8e\x9e\x81\x46\x83V\x83X\x83\x65\x83\x80\x83g\x83\x8c\x83\x43\x82\xc9\x83\x41\x83\x43\x83R\x83\x93\x82\xf0\x92\xc7\x89\xc1(&T)" /* 起動時：システムトレイにアイコンを追加(&T) */, 0, 0},
    {1065, CtlKind::Check, "Zuka\x82\xf0\x82P\x82\xc2\x82\xbe\x82\xaf\x8bN\x93\xae(&S)" /* Zukaを１つだけ起動(&S) */, 0, 0},
    {1067, CtlKind::Check, "\x8fI\x97\xb9\x8e\x9e\x82\xcc\x83t\x83@\x83\x43\x83\x8b\x82\xf0\x95\x9c\x8c\xb3(&R)" /* 終了時のファイルを復元(&R) */, 0, 0},
    {1069, CtlKind::Check, "\x90\x85\x95\xbd\x83X\x83N\x83\x8d\x81[\x83\x8b\x83o\x81[\x82\xf0\x95\\\x8e\xa6(&H)" /* 水平スクロールバーを表示(&H) */, 0, 0},
    {1070, CtlKind::Check, "\x8f\xed\x82\xc9\x8e\xe8\x91O\x82\xc9\x95\\\x8e\xa6(&M)" /* 常に手前に表示(&M) */, 0, 0},
    {1079, CtlKind::Check, "&/ \x82\xf0\xb5\xcc\xdf\xbc\xae\xdd\x8ew\x92\xe8\x8eq\x82\xc6\x82\xdd\x82\xc8\x82\xb7" /* &/ をｵﾌﾟｼｮﾝ指定子とみなす */, 0, 0},
    {1900, CtlKind::GroupBox, "\x83\x45\x83\x42\x83\x93\x83h\x83\x45" /* ウィンドウ */, 0, 0},
    {-1, CtlKind::Static, "\x88\xca\x92u" /* 位置 */, 1900, 0},
    {1229, CtlKind::Combo, nullptr, 1900, CTL_DROPDOWNLIST},
    {-1, CtlKind::Static, "\x95\x9d" /* 幅 */, 1900, 0},
    {1230, CtlKind::Combo, nullptr, 1900, CTL_DROPDOWNLIST},
    {-1, CtlKind::Static, "\x8d\x82\x82\xb3" /* 高さ */, 1900, 0},
    {1231, CtlKind::Combo, nullptr, 1900, CTL_DROPDOWNLIST},
    {1236, CtlKind::Button, "\x8c\xbb\x8d\xdd\x82\xcc\xb3\xa8\xdd\xc4\xde\xb3\x88\xca\x92u\x81\x45\xbb\xb2\xbd\xde\x82\xf0\x95\xdb\x91\xb6\x92l\x82\xc9(&W)" /* 現在のｳｨﾝﾄﾞｳ位置・ｻｲｽﾞを保存値に(&W) */, 1900, 0},
    {1901, CtlKind::GroupBox, "\xb1\xb3\xc4\xd7\xb2\xdd\xca\xde\xb0" /* ｱｳﾄﾗｲﾝﾊﾞｰ */, 0, 0},
    {-1, CtlKind::Static, "\x89\xa1\x95\x9d" /* 横幅 */, 1901, 0},
    {1253, CtlKind::Edit, nullptr, 1901, CTL_NUMBER},
    {1254, CtlKind::Spin, nullptr, 1901, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "%", 1901, 0},
    {-1, CtlKind::Static, "\x95\xb6\x8e\x9a\x90\x46" /* 文字色 */, 1901, 0},
    {1302, CtlKind::OwnerDraw, nullptr, 1901, 0},
    {-1, CtlKind::Static, "\x94w\x8ci\x90\x46" /* 背景色 */, 1901, 0},
    {1062, CtlKind::OwnerDraw, nullptr, 1901, 0},
    {-1, CtlKind::Static, "\x83z\x81[\x83\x80\x83\x66\x83\x42\x83\x8c\x83N\x83g\x83\x8a" /* ホームディレクトリ */, 0, 0},
    {1136, CtlKind::Edit, nullptr, 0, 0},
    {1256, CtlKind::Button, "\x8eQ\x8f\xc6..." /* 参照... */, 0, 0},
    {-1, CtlKind::Static, "\x83X\x83N\x83\x8a\x83v\x83g\x83\x66\x83\x42\x83\x8c\x83N\x83g\x83\x8a" /* スクリプトディレクトリ */, 0, 0},
    {1137, CtlKind::Edit, nullptr, 0, 0},
    {1257, CtlKind::Button, "\x8eQ\x8f\xc6..." /* 参照... */, 0, 0},
    {-1, CtlKind::Static, "\x8bN\x93\xae\x8e\x9e\x83X\x83N\x83\x8a\x83v\x83g" /* 起動時スクリプト */, 0, 0},
    {1138, CtlKind::Edit, nullptr, 0, 0},
    {1259, CtlKind::Button, "\x8eQ\x8f\xc6..." /* 参照... */, 0, 0},
};

}  // namespace

// Path edits and browse buttons pair as 1136 with 1256, 1137 with 1257 and 1138 with 1259; the
// distance is 120 twice, then 121, so do not compute one id from the other. An ampersand in a
// caption marks the access key, so the option-character check makes the slash its key.
const DlgTemplate g_appPageStartupTemplate{kAppPageStartupTemplate, "\x8bN\x93\xae" /* 起動 */, kAppPageStartupControls};
