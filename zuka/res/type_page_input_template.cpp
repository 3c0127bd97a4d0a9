// Dialog template 105, the 入力 page of the per-type property sheet.
#include "zuka/app/sheets/type_sheet.h"

namespace {

// Lays out the page of typing aids: eight check boxes, then labelled edits for the bullet, the
// numbering prefix and suffix, the indent and the keywords. A spin with CTL_AUTOBUDDY attaches
// itself to the control just before it, so each must stay right behind its number edit. The ids do
// not show the pairing: 1023 goes with 1022, but 1026 goes with 1024, as 1025 is the keyword edit.
// CTL_NUMBER stops letters and signs from being typed, though pasted text can still bring them in.
constexpr DlgControl kTypePageInputControls[] = {
    {1028, CtlKind::Check, "\x83I\x81[\x83g\x83\x43\x83\x93\x83\x66\x83\x93\x83g(&I)" /* オートインデント(&I) */, 0, 0},
    {1029, CtlKind::Check, "\x82\xd4\x82\xe7\x89\xba\x82\xaa\x82\xe8\x83\x43\x83\x93\x83\x66\x83\x93\x83g(&B)" /* ぶら下がりインデント(&B) */, 0, 0},
    {1027, CtlKind::Check, "IME\x83q\x83X\x83g\x83\x8a\x81[(&H)" /* IMEヒストリー(&H) */, 0, 0},
    {1030, CtlKind::Check, "\x83I\x81[\x83g\x83\x65\x83L\x83X\x83g(&T)" /* オートテキスト(&T) */, 0, 0},
    {1031, CtlKind::Check, "\x8eQ\x8f\xc6\x93\xfc\x97\xcd(&R)" /* 参照入力(&R) */, 0, 0},
    {1035, CtlKind::Check, "\x83\\\x83t\x83g\x83^\x83u(&S)" /* ソフトタブ(&S) */, 0, 0},
    {1032, CtlKind::Check, "\x8cr\x90\xfc\x96\xee\x88\xf3(&Y)" /* 罫線矢印(&Y) */, 0, 0},
    {1033, CtlKind::Check, "\x83p\x83\x66\x83\x42\x83\x93\x83O\x81\x46\x94\xbc\x8ap\x8b\xf3\x94\x92(&P)" /* パディング：半角空白(&P) */, 0, 0},
    {-1, CtlKind::Static, "\x8ds\x93\xaa\x8bL\x8d\x86" /* 行頭記号 */, 0, 0},
    {1034, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\x8ds\x93\xaa\x8bL\x8d\x86\x8b\xf3\x94\x92" /* 行頭記号空白 */, 0, 0},
    {1022, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {1023, CtlKind::Spin, nullptr, 0, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x98\x41\x94\xd4\x90\xda\x93\xaa\x8e\xab" /* 連番接頭辞 */, 0, 0},
    {1036, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\x98\x41\x94\xd4\x90\xda\x94\xf6\x8e\xab" /* 連番接尾辞 */, 0, 0},
    {1037, CtlKind::Edit, nullptr, 0, 0},
    {-1, CtlKind::Static, "\x83\x43\x83\x93\x83\x66\x83\x93\x83g\x97\xca" /* インデント量 */, 0, 0},
    {1024, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {1026, CtlKind::Spin, nullptr, 0, CTL_AUTOBUDDY},
    {-1, CtlKind::Static, "\x83L\x81[\x83\x8f\x81[\x83h" /* キーワード */, 0, 0},
    {1025, CtlKind::Edit, nullptr, 0, 0},
};

}  // namespace

// A property sheet shows a page's caption on its tab unless told otherwise, so this text is kept
// short.
const DlgTemplate g_typePageInputTemplate{kTypePageInputTemplate, "\x93\xfc\x97\xcd" /* 入力 */, kTypePageInputControls};
