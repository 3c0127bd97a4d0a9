// Template 171, the document information dialog.
#include "zuka/app/dialogs/doc_info_dialog.h"

namespace {

// The boxes of the two radio groups; nothing addresses them.
constexpr int kCodeBox = 1133;
// Rows put this number in their fourth value to sit in the line-end box, so it must stay unique
// within this table. Another template may use it for something else: 1134 is also the print check
// for .h in the file association dialog.
constexpr int kLineEndBox = 1134;

// The read-only edits get no text here, so whoever opens the dialog has to fill them through their
// ids; the labels share -1 and keep the text given. Only the first radio of each box has
// CTL_GROUP, which makes the five codes one choice and the four line ends another. A new code
// therefore belongs after SJIS, and a new line end after \r\n. The check for changing line ends on
// saving is separate from the radios, so picking a line end and asking for the change are two
// settings.
constexpr DlgControl kDocInfoDialogControls[] = {
    {-1, CtlKind::Static, "\xcc\xa7\xb2\xd9\x96\xbc\x81\x46" /* ﾌｧｲﾙ名： */, 0, 0},
    {kDocInfoFileName, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {-1, CtlKind::Static, "\xcc\xd9\xca\xdf\xbd\x81\x46" /* ﾌﾙﾊﾟｽ： */, 0, 0},
    {kDocInfoFullPath, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {-1, CtlKind::Static, "\x90\xdd\x92\xe8\xc0\xb2\xcc\xdf\x81\x46" /* 設定ﾀｲﾌﾟ： */, 0, 0},
    {kDocInfoTypeName, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {-1, CtlKind::Static, "\x8d\x73\x90\x94\x81\x69\x98\x5f\x97\x9d\x81\x6a\x81\x46" /* 行数（論理）： */, 0, 0},
    {kDocInfoLineCount, CtlKind::Edit, nullptr, 0, CTL_READONLY | CTL_NUMBER},
    {-1, CtlKind::Static, "\x95\xb6\x8e\x9a\x90\x94\x81\x46" /* 文字数： */, 0, 0},
    {kDocInfoCharCount, CtlKind::Edit, nullptr, 0, CTL_READONLY | CTL_NUMBER},
    {-1, CtlKind::Static, "\xca\xde\xb2\xc4\x90\x94\x81\x46" /* ﾊﾞｲﾄ数： */, 0, 0},
    {kDocInfoByteCount, CtlKind::Edit, nullptr, 0, CTL_READONLY | CTL_NUMBER},
    {-1, CtlKind::Static, "\x8d\x58\x90\x56\x93\xfa\x8e\x9e\x81\x46" /* 更新日時： */, 0, 0},
    {kDocInfoModifiedTime, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {kCodeBox, CtlKind::GroupBox,
     "\xcc\xa7\xb2\xd9\x82\xcc\x95\xb6\x8e\x9a\xba\xb0\xc4\xde\x81\x69\x95\xdb\x91\xb6\x8e\x9e\x81\x6a"
     /* ﾌｧｲﾙの文字ｺｰﾄﾞ（保存時） */,
     0, 0},
    {kDocInfoCodeSjis, CtlKind::Radio, "SJIS(&M)", kCodeBox, CTL_GROUP},
    {kDocInfoCodeEuc, CtlKind::Radio, "&EUC", kCodeBox, 0},
    {kDocInfoCodeJis, CtlKind::Radio, "&JIS", kCodeBox, 0},
    {kDocInfoCodeUnicode, CtlKind::Radio, "&Unicode", kCodeBox, 0},
    {kDocInfoCodeUtf8, CtlKind::Radio, "UTF-&8", kCodeBox, 0},
    {kDocInfoBom, CtlKind::Check, "\x26\x42\x4f\x4d\x82\xa0\x82\xe8" /* &BOMあり */, kCodeBox, 0},
    {kLineEndBox, CtlKind::GroupBox, "\x89\xfc\x8d\x73\xba\xb0\xc4\xde" /* 改行ｺｰﾄﾞ */, 0, 0},
    // The labels show the escapes as the characters backslash and letter.
    {kDocInfoLineEndCrLf, CtlKind::Radio, "\\r\\n", kLineEndBox, CTL_GROUP},
    {kDocInfoLineEndLf, CtlKind::Radio, "\\n", kLineEndBox, 0},
    {kDocInfoLineEndCrCrLf, CtlKind::Radio, "\\r\\r\\n", kLineEndBox, 0},
    {kDocInfoLineEndCr, CtlKind::Radio, "\\r", kLineEndBox, 0},
    {kDocInfoChangeLineEnd, CtlKind::Check,
     "\x95\xdb\x91\xb6\x8e\x9e\x81\x46\x89\xfc\x8d\x73\xba\xb0\xc4\xde\x95\xcf\x8d\x58" /* 保存時：改行ｺｰﾄﾞ変更 */,
     kLineEndBox, 0},
    {kDocInfoWriteProtect, CtlKind::Check, "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x8b\xd6\x8e\x7e(&R)" /* 書き込み禁止(&R) */,
     0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// The array goes in without a row count, so adding a row above needs no change here.
const DlgTemplate g_docInfoDialogTemplate{kDocInfoDialogTemplate,
                                          "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x8f\xee\x95\xf1"
                                          /* ドキュメント情報 */,
                                          kDocInfoDialogControls};
