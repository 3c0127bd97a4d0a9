// Dialog template 184, the ﾌｧｲﾙ2 page of the application property sheet.
#include "zuka/app/sheets/app_sheet.h"

namespace {

// Describes three boxes: automatic saving, periodic backup and where backup files go. The first
// two share one pattern, a check, a number edit with its spin, and a trailing label that makes the
// number an interval in minutes. The five backup radios form one set started by CTL_GROUP; 1148
// stands before the edit 1147, so ids do not give the order. Both 1146 and 1148 speak of a
// specified directory, and a single edit with a browse button follows them.
constexpr DlgControl kAppPageFile2Controls[] = {
    {1900, CtlKind::GroupBox, "\x8e\xa9\x93\xae\x95\xdb\x91\xb6(&S)" /* 自動保存(&S) */, 0, 0},
    {1170, CtlKind::Check, "\x97L\x8c\xf8" /* 有効 */, 1900, 0},
    {1171, CtlKind::Edit, nullptr, 1900, CTL_NUMBER},
    {1172, CtlKind::Spin, nullptr, 1900, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x95\xaa\x82\xa8\x82\xab" /* 分おき */, 1900, 0},
    {1901, CtlKind::GroupBox, "\x92\xe8\x8a\xfa\x83o\x83\x62\x83N\x83\x41\x83\x62\x83v(&T)" /* 定期バックアップ(&T) */, 0, 0},
    {1173, CtlKind::Check, "\x97L\x8c\xf8" /* 有効 */, 1901, 0},
    {1174, CtlKind::Edit, nullptr, 1901, CTL_NUMBER},
    {1175, CtlKind::Spin, nullptr, 1901, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x95\xaa\x82\xa8\x82\xab" /* 分おき */, 1901, 0},
    {1902, CtlKind::GroupBox, "\x83o\x83\x62\x83N\x83\x41\x83\x62\x83v\x83t\x83@\x83\x43\x83\x8b" /* バックアップファイル */, 0, 0},
    {1143, CtlKind::Radio, "\x8d\xec\x90\xac\x82\xb5\x82\xc8\x82\xa2(&N)" /* 作成しない(&N) */, 1902, CTL_GROUP},
    {1144, CtlKind::Radio, "\x83t\x83@\x83\x43\x83\x8b\x96\xbc+\".ba&k\"" /* ファイル名+".ba&k" */, 1902, 0},
    {1145, CtlKind::Radio, "\".\\back&up\" \x83\x66\x83\x42\x83\x8c\x83N\x83g\x83\x8a\x82\xc9\x8d\xec\x90\xac" /* ".\back&up" ディレクトリに作成 */, 1902, 0},
    {1146, CtlKind::Radio, "\x8ew\x92\xe8\x83\x66\x83\x42\x83\x8c\x83N\x83g\x83\x8a\x82\xc9\x8d\xec\x90\xac(&F)" /* 指定ディレクトリに作成(&F) */, 1902, 0},
    {1148, CtlKind::Radio, "\x8ew\x92\xe8\x83\x66\x83\x42\x83\x8c\x83N\x83g\x83\x8a\x82\xc9 + \".bak\" \x82\xc5\x8d\xec\x90\xac(&D)" /* 指定ディレクトリに + ".bak" で作成(&D) */, 1902, 0},
    {1147, CtlKind::Edit, nullptr, 1902, 0},
    {1256, CtlKind::Button, "\x8eQ\x8f\xc6..." /* 参照... */, 1902, 0},
};

}  // namespace

// The final 2 of the title is written \x32 because a plain 2 would be read as a third digit of
// \xd9.
const DlgTemplate g_appPageFile2Template{kAppPageFile2Template, "\xcc\xa7\xb2\xd9\x32" /* ﾌｧｲﾙ2 */, kAppPageFile2Controls};
