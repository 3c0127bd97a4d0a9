// Dialog template 179, the ｶｰｿﾙ page of the application property sheet.
#include "zuka/app/sheets/app_sheet.h"

namespace {

// Lays out the page as a flat table: control id, kind, Shift-JIS caption, the group box the row
// belongs to (0 for none) and flags. Three boxes repeat the same four cursor shapes, for insert,
// vi and overwrite mode; the others cover the line cursor, blinking, scrolling and movement speed.
// The first radio of each set carries CTL_GROUP, so a new first choice must take the flag over.
// Each spin comes right after its number edit, the order that auto-buddy pairing on Windows relies
// on. The template object at the end joins the table to the page's number and title.
constexpr DlgControl kAppPageCursorControls[] = {
    {1900, CtlKind::GroupBox, "\x91}\x93\xfc\x83\x82\x81[\x83h" /* 挿入モード */, 0, 0},
    {1019, CtlKind::Radio, "\x83\x41\x83\x43\x83r\x81[\x83\x80(&I)" /* アイビーム(&I) */, 1900, CTL_GROUP},
    {1020, CtlKind::Radio, "\x83\x41\x83\x93\x83_\x81[\x83\x89\x83\x43\x83\x93(&U)" /* アンダーライン(&U) */, 1900, 0},
    {1027, CtlKind::Radio, "\x95\xb6\x8e\x9a\x82\xcc\x89\xba\x94\xbc\x95\xaa(&H)" /* 文字の下半分(&H) */, 1900, 0},
    {1028, CtlKind::Radio, "\x95\xb6\x8e\x9a\x91S\x91\xcc(&F)" /* 文字全体(&F) */, 1900, 0},
    {1901, CtlKind::GroupBox, "vi \x83\x82\x81[\x83h" /* vi モード */, 0, 0},
    {1156, CtlKind::Radio, "\x83\x41\x83\x43\x83r\x81[\x83\x80(&I)" /* アイビーム(&I) */, 1901, CTL_GROUP},
    {1022, CtlKind::Radio, "\x83\x41\x83\x93\x83_\x81[\x83\x89\x83\x43\x83\x93(&U)" /* アンダーライン(&U) */, 1901, 0},
    {1030, CtlKind::Radio, "\x95\xb6\x8e\x9a\x82\xcc\x89\xba\x94\xbc\x95\xaa(&H)" /* 文字の下半分(&H) */, 1901, 0},
    {1031, CtlKind::Radio, "\x95\xb6\x8e\x9a\x91S\x91\xcc(&F)" /* 文字全体(&F) */, 1901, 0},
    {1902, CtlKind::GroupBox, "\x8f\xe3\x8f\x91\x82\xab\x83\x82\x81[\x83h" /* 上書きモード */, 0, 0},
    {1025, CtlKind::Radio, "\x83\x41\x83\x43\x83r\x81[\x83\x80(&I)" /* アイビーム(&I) */, 1902, CTL_GROUP},
    {1026, CtlKind::Radio, "\x83\x41\x83\x93\x83_\x81[\x83\x89\x83\x43\x83\x93(&U)" /* アンダーライン(&U) */, 1902, 0},
    {1032, CtlKind::Radio, "\x95\xb6\x8e\x9a\x82\xcc\x89\xba\x94\xbc\x95\xaa(&H)" /* 文字の下半分(&H) */, 1902, 0},
    {1033, CtlKind::Radio, "\x95\xb6\x8e\x9a\x91S\x91\xcc(&F)" /* 文字全体(&F) */, 1902, 0},
    {1903, CtlKind::GroupBox, "\x83\x89\x83\x43\x83\x93\x83J\x81[\x83\\\x83\x8b" /* ラインカーソル */, 0, 0},
    {1023, CtlKind::Radio, "\x96\xb3\x82\xb5(&N)" /* 無し(&N) */, 1903, CTL_GROUP},
    {1024, CtlKind::Radio, "\x83\x41\x83\x93\x83_\x81[\x83\x89\x83\x43\x83\x93(&D)" /* アンダーライン(&D) */, 1903, 0},
    {1029, CtlKind::Radio, "\x83u\x83\x8d\x83\x62\x83N(&B)" /* ブロック(&B) */, 1903, 0},
    {1904, CtlKind::GroupBox, "\x93_\x96\xc5" /* 点滅 */, 0, 0},
    {-1, CtlKind::Static, "\x91\xac\x82\xad" /* 速く */, 1904, 0},
    {1158, CtlKind::Slider, nullptr, 1904, 0},
    {-1, CtlKind::Static, "\x92x\x82\xad" /* 遅く */, 1904, 0},
    {1123, CtlKind::Check, "\x93_\x96\xc5\x82\xb7\x82\xe9(&X)" /* 点滅する(&X) */, 1904, 0},
    {1166, CtlKind::Static, nullptr, 1904, 0},
    {1905, CtlKind::GroupBox, "\x83X\x83N\x83\x8d\x81[\x83\x8b" /* スクロール */, 0, 0},
    {1165, CtlKind::Radio, "\x82\xa2\x82\xc1\x82\xb5\x82\xe5\x82\xc9\x88\xda\x93\xae" /* いっしょに移動 */, 1905, CTL_GROUP},
    {1130, CtlKind::Radio, "\x89\xe6\x96\xca\x93\xe0\x82\xc9\x82\xc6\x82\xc7\x82\xdc\x82\xe9" /* 画面内にとどまる */, 1905, 0},
    {1131, CtlKind::Radio, "\x91\x8a\x91\xce\x88\xca\x92u\x82\xf0\x95\xdb\x8e\x9d" /* 相対位置を保持 */, 1905, 0},
    {1906, CtlKind::GroupBox, "\x88\xda\x93\xae\x91\xac\x93x" /* 移動速度 */, 0, 0},
    {1230, CtlKind::Check, "\x97L\x8c\xf8(&T)" /* 有効(&T) */, 1906, 0},
    {-1, CtlKind::Static, "\x83\x8a\x83s\x81[\x83g\x82\xdc\x82\xc5 (\x81~10 ms)" /* リピートまで (×10 ms) */, 1906, 0},
    {1221, CtlKind::Edit, nullptr, 1906, CTL_NUMBER},
    {1222, CtlKind::Spin, nullptr, 1906, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x83\x8a\x83s\x81[\x83g\x8a\xd4\x8au (\x81~10 ms)" /* リピート間隔 (×10 ms) */, 1906, 0},
    {1176, CtlKind::Edit, nullptr, 1906, CTL_NUMBER},
    {1177, CtlKind::Spin, nullptr, 1906, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x89\xc1\x91\xac\x88\xda\x93\xae" /* 加速移動 */, 1906, 0},
    {1223, CtlKind::Edit, nullptr, 1906, CTL_NUMBER},
    {1224, CtlKind::Spin, nullptr, 1906, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x8ds/\x95\xb6\x8e\x9a\x88\xda\x93\xae\x8c\xe3" /* 行/文字移動後 */, 1906, 0},
    {1225, CtlKind::Edit, nullptr, 1906, CTL_NUMBER},
    {1226, CtlKind::Spin, nullptr, 1906, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x8ds/\x95\xb6\x8e\x9a\x82\xb2\x82\xc6" /* 行/文字ごと */, 1906, 0},
};

}  // namespace

// Captions follow C++ escape rules: a hex escape swallows every hex digit after it, so the second
// byte of ア is written \x41, while that of ビ can stay a plain r, and the 0x5C in ソ needs a doubled
// backslash. Ids do not follow row order: the insert shapes run 1019, 1020, 1027, 1028, so a
// choice cannot be worked out by subtracting the first id. By their labels the two repeat times
// count tens of milliseconds: 50 means 500 ms.
const DlgTemplate g_appPageCursorTemplate{kAppPageCursorTemplate, "\xb6\xb0\xbf\xd9" /* ｶｰｿﾙ */, kAppPageCursorControls};
