// Dialog template 119, the 書式 page of the application property sheet.
#include "zuka/app/sheets/app_sheet.h"

namespace {

// Describes the date and time formats, the JIS escape choice and three line-breaking character
// lists. The date and time boxes are built alike: preset radios, a custom radio with its edit,
// then a read-only edit labelled as the example. In the date set the standard format, 1070, comes
// before custom, 1067, so radios must be matched by id and not by counting up. The last six rows
// have parent 0 and stand outside the boxes.
constexpr DlgControl kAppPageFormatControls[] = {
    {1900, CtlKind::GroupBox, "\x93\xfa\x95t\x8f\x91\x8e\xae" /* 日付書式 */, 0, 0},
    {1064, CtlKind::Radio, "YY/MM/DD", 1900, CTL_GROUP},
    {1065, CtlKind::Radio, "MM/DD", 1900, 0},
    {1066, CtlKind::Radio, "DD-Mon-YYYY", 1900, 0},
    {1070, CtlKind::Radio, "\x95W\x8f\x80" /* 標準 */, 1900, 0},
    {1067, CtlKind::Radio, "\x83J\x83X\x83^\x83\x80" /* カスタム */, 1900, 0},
    {1068, CtlKind::Edit, nullptr, 1900, 0},
    {-1, CtlKind::Static, "\x97\xe1" /* 例 */, 1900, 0},
    {1024, CtlKind::Edit, nullptr, 1900, CTL_READONLY},
    {1901, CtlKind::GroupBox, "\x8e\x9e\x8d\x8f\x8f\x91\x8e\xae" /* 時刻書式 */, 0, 0},
    {1069, CtlKind::Radio, "HH:MM:SS", 1901, CTL_GROUP},
    {1072, CtlKind::Radio, "HH:MM", 1901, 0},
    {1073, CtlKind::Radio, "HH\x8e\x9eMM\x95\xaa" /* HH時MM分 */, 1901, 0},
    {1074, CtlKind::Radio, "\x95W\x8f\x80" /* 標準 */, 1901, 0},
    {1075, CtlKind::Radio, "\x83J\x83X\x83^\x83\x80" /* カスタム */, 1901, 0},
    {1076, CtlKind::Edit, nullptr, 1901, 0},
    {-1, CtlKind::Static, "\x97\xe1" /* 例 */, 1901, 0},
    {1025, CtlKind::Edit, nullptr, 1901, CTL_READONLY},
    {1902, CtlKind::GroupBox, "JIS\x83R\x81[\x83h\x95\xcf\x8a\xb7 DB\x81\xa8SB" /* JISコード変換 DB→SB */, 0, 0},
    {1227, CtlKind::Radio, "JIS\x83\x8d\x81[\x83}\x8e\x9a\x81iEsc ( &J\x81j" /* JISローマ字（Esc ( &J） */, 1902, CTL_GROUP},
    {1228, CtlKind::Radio, "ASCII\x81iEsc ( &B\x81j" /* ASCII（Esc ( &B） */, 1902, 0},
    {-1, CtlKind::Static, "\x82\xd4\x82\xe7\x89\xba\x82\xb0\x95\xb6\x8e\x9a" /* ぶら下げ文字 */, 0, 0},
    {1040, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\x8ds\x93\xaa\x8b\xd6\x91\xa5\x95\xb6\x8e\x9a" /* 行頭禁則文字 */, 0, 0},
    {1037, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\x8ds\x96\x96\x8b\xd6\x91\xa5\x95\xb6\x8e\x9a" /* 行末禁則文字 */, 0, 0},
    {1038, CtlKind::Edit, nullptr, 0, 0},
};

}  // namespace

// In HH時MM分 the letters can follow the escapes directly, since M is no hex digit; a letter from A
// to F there would be taken into the escape before it.
const DlgTemplate g_appPageFormatTemplate{kAppPageFormatTemplate, "\x8f\x91\x8e\xae" /* 書式 */, kAppPageFormatControls};
