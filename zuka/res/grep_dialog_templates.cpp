// Templates 135 (grep), 139 (grep progress) and 202 (the grep file-type list).
#include "zuka/search/grep_dialog.h"

namespace {

// The group box of the character codes; nothing addresses it.
constexpr int kCodeBox = 1120;

// Some labels contain a character whose second byte is 0x5c, the backslash, so it is written
// doubled: "\x95\\\x8c" in the regex row is the bytes 95 5c 8c. With one backslash fewer, the next
// escape would turn into plain text. The group-by-file and hide-errors rows have the same pair.
// The radios follow the index of kGrepCodeRadios, 0 to 5, with automatic detection last. Indexes 0
// and 3 lack CTL_SAMEROW and so begin the two rows; only index 0 has CTL_GROUP, so all six stay
// one choice.
constexpr DlgControl kGrepControls[] = {
    {kGrepPattern, CtlKind::Combo, "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1(&S)\x81\x46" /* 検索文字列(&S)： */, 0,
     CTL_DROPDOWN},
    {-1, CtlKind::Static, "\x89p\x91\xe5\x95\xb6\x8e\x9a\x81\x45\x8f\xac\x95\xb6\x8e\x9a" /* 英大文字・小文字 */, 0, 0},
    {kGrepCaseCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {kGrepMasks, CtlKind::Combo, "\x83t\x83@\x83\x43\x83\x8b\x8e\xed\x95\xca(&T)\x81\x46" /* ファイル種別(&T)： */, 0,
     CTL_DROPDOWN | CTL_NAME},
    {kGrepDirectory, CtlKind::Combo, "\x83\x66\x83\x42\x83\x8c\x83N\x83g\x83\x8a(&D)\x81\x46" /* ディレクトリ(&D)： */,
     0, CTL_DROPDOWN | CTL_NAME},
    {kGrepFolderList, CtlKind::List, "\x83t\x83H\x83\x8b\x83_" /* フォルダ */, 0, CTL_NAME},
    {kGrepDriveCombo, CtlKind::Combo, "\x83h\x83\x89\x83\x43\x83u" /* ドライブ */, 0, CTL_DROPDOWNLIST},
    {kGrepRecurse, CtlKind::Check,
     "\x83T\x83u\x83\x66\x83\x42\x83\x8c\x83N\x83g\x83\x8a\x82\xe0\x8c\x9f\x8d\xf5(&R)" /* サブディレクトリも検索(&R) */, 0,
     0},
    {kGrepFoldWidth, CtlKind::Check, "\x91S\x8ap\x81\x45\x94\xbc\x8ap\x93\xaf\x88\xea\x8e\x8b(&Z)" /* 全角・半角同一視(&Z) */,
     0, 0},
    {kGrepRegex, CtlKind::Check, "\x90\xb3\x8bK\x95\\\x8c\xbb(&E)" /* 正規表現(&E) */, 0, 0},
    {kGrepFuzzy, CtlKind::Check,
     "\x8d\x82\x93x\x82\xc8\x82\xa0\x82\xa2\x82\xdc\x82\xa2\x8c\x9f\x8d\xf5(&F)" /* 高度なあいまい検索(&F) */, 0, 0},
    {kGrepDetail, CtlKind::Button, "\x8f\xda\x8d\xd7..." /* 詳細... */, 0, 0},
    {kGrepWholeWord, CtlKind::Check, "\x89p\x92P\x8c\xea\x92P\x88\xca(&W)" /* 英単語単位(&W) */, 0, 0},
    {kGrepGroupByFile, CtlKind::Check,
     "\x83t\x83@\x83\x43\x83\x8b\x96\xbc\x82\xf0\x82\xdc\x82\xc6\x82\xdf\x82\xc4\x95\\\x8e\xa6(&M)" /* ファイル名をまとめて表示(&M) */,
     0, 0},
    {kGrepHideErrors, CtlKind::Check, "\x83G\x83\x89\x81[\x82\xf0\x94\xf1\x95\\\x8e\xa6(&N)" /* エラーを非表示(&N) */, 0, 0},
    {kGrepOpenFiles, CtlKind::Check,
     "\x8aJ\x82\xa2\x82\xc4\x82\xa2\x82\xe9\x83t\x83@\x83\x43\x83\x8b\x82\xa9\x82\xe7\x8c\x9f\x8d\xf5(&O)" /* 開いているファイルから検索(&O) */,
     0, 0},
    // The codes three to a row: the dialog fits a 1024x768 screen with its folder list whole.
    {kCodeBox, CtlKind::GroupBox, "\x95\xb6\x8e\x9a\x83R\x81[\x83h" /* 文字コード */, 0, 0},
    {kGrepCodeRadios[0], CtlKind::Radio, "SJIS(&1)", kCodeBox, CTL_GROUP},
    {kGrepCodeRadios[1], CtlKind::Radio, "EUC(&2)", kCodeBox, CTL_SAMEROW},
    {kGrepCodeRadios[2], CtlKind::Radio, "JIS(&3)", kCodeBox, CTL_SAMEROW},
    {kGrepCodeRadios[3], CtlKind::Radio, "&Unicode", kCodeBox, 0},
    {kGrepCodeRadios[4], CtlKind::Radio, "UTF-&8", kCodeBox, CTL_SAMEROW},
    {kGrepCodeRadios[5], CtlKind::Radio, "\x8e\xa9\x93\xae(&A)" /* 自動(&A) */, kCodeBox, CTL_SAMEROW},
    {IDOK, CtlKind::Button, "\x8c\x9f\x8d\xf5" /* 検索 */, 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

// The captions share -1, but the pattern and the folder have ids of their own so that their text
// can be set while the search runs. The stop button is the only button and the default, so Enter
// stops the search.
constexpr DlgControl kProgressControls[] = {
    {-1, CtlKind::Static, "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x81\x46" /* 検索文字列： */, 0, 0},
    {kGrepProgressPattern, CtlKind::Static, "", 0, 0},
    {-1, CtlKind::Static, "\xcc\xab\xd9\xc0\xde\x81\x46" /* ﾌｫﾙﾀﾞ： */, 0, 0},
    {kGrepProgressFolder, CtlKind::Static, "", 0, 0},
    {kGrepProgressStop, CtlKind::Button, "\x8c\x9f\x8d\xf5\x92\x86\x8e~" /* 検索中止 */, 0, CTL_DEFAULT},
};

// The label asks for one extension a line, which is why the edit needs CTL_MULTILINE.
constexpr DlgControl kExtListControls[] = {
    {-1, CtlKind::Static, "\x8ag\x92\xa3\x8eq (1 \x8ds\x82\xc9 1 \x82\xc2)" /* 拡張子 (1 行に 1 つ) */, 0, 0},
    {kGrepExtListEdit, CtlKind::Edit, nullptr, 0, CTL_MULTILINE},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// The i and j after \x81 are the second bytes of the full-width brackets, not letters of the
// title.
const DlgTemplate kGrepDialogTemplate{
    135, "grep \x81i\x83t\x83@\x83\x43\x83\x8b\x82\xa9\x82\xe7\x8c\x9f\x8d\xf5\x81j" /* grep （ファイルから検索） */,
    kGrepControls};
// The id is a bare number here, so a change to it must also be made wherever 139 is asked for.
const DlgTemplate kGrepProgressTemplate{139, "\x8c\x9f\x8d\xf5\x92\x86..." /* 検索中... */, kProgressControls};
// The g after \x8a is the second byte of a character; it can stand as a letter because g is no hex
// digit.
const DlgTemplate kGrepExtListTemplate{202, "grep \x8ag\x92\xa3\x8eq\x88\xea\x97\x97" /* grep 拡張子一覧 */,
                                       kExtListControls};
