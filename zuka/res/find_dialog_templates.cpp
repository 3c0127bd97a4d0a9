// Templates 133 (find), 134 (replace) and 142 (the fuzzy search's detail dialog), and the entries of
// their case-mode combo.
#include "zuka/search/find_dialog.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/replace_dialog.h"

// Holds the labels and rows of three search dialogs that share their case choice: kCaseCombo
// stands in each table under the same id. The first entry tells upper and lower case apart, the
// second ignores case when lower-case letters are searched for, and the third ignores it
// throughout. A combo reports its choice by position, so the order of the entries matters.
// kCaseModeCount has to be three: a larger count would leave null pointers at the end, and a
// smaller one would not compile. Each table then goes to its own template at the bottom.
const char* const g_caseModeEntries[kCaseModeCount] = {
    "\x89\x70\x91\xe5\x95\xb6\x8e\x9a\x81\x45\x8f\xac\x95\xb6\x8e\x9a\x82\xf0\x8b\xe6\x95\xca" /* 英大文字・小文字を区別 */,
    "\x89\x70\x8f\xac\x95\xb6\x8e\x9a\x8c\x9f\x8d\xf5\x8e\x9e\x81\x46\x89\x70\x91\xe5\x8f\xac\x95\xb6\x8e\x9a"
    "\x93\xaf\x88\xea\x8e\x8b" /* 英小文字検索時：英大小文字同一視 */,
    "\x89\x70\x91\xe5\x95\xb6\x8e\x9a\x81\x45\x8f\xac\x95\xb6\x8e\x9a\x93\xaf\x88\xea\x8e\x8b" /* 英大文字・小文字同一視 */,
};

namespace {

// The group boxes; nothing addresses them.
constexpr int kStartBox = 1100, kDirectionBox = 1101, kLoopBox = 1102;
// The three boxes of the fuzzy dialog, in table order: kinds and shapes of characters treated as
// the same, symbols ignored, and spelling variants treated as the same.
constexpr int kKindBox = 1103, kSymbolBox = 1104, kSpellingBox = 1105;
// Used by the replace table alone. The box numbers run on from 1100 to 1106 over the three
// dialogs, so none is used twice here.
constexpr int kRangeBox = 1106;

// The pattern combo carries its label as its own text, while the case combo has none and relies on
// the static row before it. CTL_GROUP on the first radio of each box keeps three choices apart:
// where to start, which way to go, and what to do at the end of the document. Without it on
// kFindForward, for example, the direction radios would run on from the start radios. The access
// keys are all different, so a new control needs a letter that no other row has.
constexpr DlgControl kFindControls[] = {
    {kFindPattern, CtlKind::Combo,
     "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1(&S)\x81\x46" /* 検索文字列(&S)： */,
     0, CTL_DROPDOWN},
    {-1, CtlKind::Static, "\x89\x70\x91\xe5\x95\xb6\x8e\x9a\x81\x45\x8f\xac\x95\xb6\x8e\x9a" /* 英大文字・小文字 */, 0, 0},
    {kCaseCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {kStartBox, CtlKind::GroupBox, "\x8c\x9f\x8d\xf5\x8a\x4a\x8e\x6e\x88\xca\x92\x75" /* 検索開始位置 */, 0, 0},
    {kFindFromTop, CtlKind::Radio,
     "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x90\xe6\x93\xaa\x82\xa9\x82\xe7(&T)" /* ドキュメント先頭から(&T) */,
     kStartBox, CTL_GROUP},
    {kFindFromCursor, CtlKind::Radio,
     "\x83\x4a\x81\x5b\x83\x5c\x83\x8b\x88\xca\x92\x75\x82\xa9\x82\xe7(&H)" /* カーソル位置から(&H) */,
     kStartBox, 0},
    {kFindFromEnd, CtlKind::Radio,
     "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x96\x96\x94\xf6\x82\xa9\x82\xe7(&D)" /* ドキュメント末尾から(&D) */,
     kStartBox, 0},
    {kDirectionBox, CtlKind::GroupBox, "\x8c\x9f\x8d\xf5\x95\xfb\x8c\xfc" /* 検索方向 */, 0, 0},
    {kFindForward, CtlKind::Radio,
     "\x8f\x87\x95\xfb\x8c\xfc\x81\x69\x81\xab\x81\x6a (&N)" /* 順方向（↓） (&N) */,
     kDirectionBox, CTL_GROUP},
    {kFindBackward, CtlKind::Radio,
     "\x8b\x74\x95\xfb\x8c\xfc\x81\x69\x81\xaa\x81\x6a (&P)" /* 逆方向（↑） (&P) */,
     kDirectionBox, 0},
    {kLoopBox, CtlKind::GroupBox, "\x95\xb6\x8f\x91\x82\xcc\x92\x5b\x82\xc5" /* 文書の端で */, 0, 0},
    {kFindLoop, CtlKind::Radio, "\x83\x8b\x81\x5b\x83\x76(&L)" /* ループ(&L) */, kLoopBox, CTL_GROUP},
    {kFindConfirm, CtlKind::Radio, "\x8a\x6d\x94\x46(&K)" /* 確認(&K) */, kLoopBox, 0},
    {kFindStop, CtlKind::Radio, "\x8f\x49\x97\xb9(&E)" /* 終了(&E) */, kLoopBox, 0},
    {kFindFoldWidth, CtlKind::Check,
     "\x91\x53\x8a\x70\x81\x45\x94\xbc\x8a\x70\x82\xf0\x93\xaf\x88\xea\x8e\x8b(&Z)" /* 全角・半角を同一視(&Z) */,
     0, 0},
    {kFindRegex, CtlKind::Check, "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb(&R)" /* 正規表現(&R) */, 0, 0},
    {kFindWholeWord, CtlKind::Check, "\x89\x70\x92\x50\x8c\xea\x92\x50\x88\xca(&W)" /* 英単語単位(&W) */, 0, 0},
    {kFindFuzzy, CtlKind::Check,
     "\x8d\x82\x93\x78\x82\xc8\x82\xa0\x82\xa2\x82\xdc\x82\xa2\x8c\x9f\x8d\xf5(&F)" /* 高度なあいまい検索(&F) */,
     0, 0},
    {kFindDetail, CtlKind::Button, "\x8f\xda\x8d\xd7..." /* 詳細... */, 0, 0},
    {IDOK, CtlKind::Button, "\x8c\x9f\x8d\xf5" /* 検索 */, 0, CTL_DEFAULT},
    {kFindSaveSettings, CtlKind::Button, "\x90\xdd\x92\xe8\x95\xdb\x91\xb6(&X)" /* 設定保存(&X) */, 0, 0},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

// The ids do not follow the order of the rows: 1064 to 1066 are in the first box, 1073 to 1075 in
// the second and 1067 to 1072 in the third. Tell the checks apart by id, not by their place in the
// table. kFuzzyWidthBox is a check, not a group box, and sits in the first box with 1064 to 1066.
// The checks are independent of each other, so no row needs CTL_GROUP. Square brackets in a label
// list the characters meant: 1074 names five separators, 1072 five repeat marks.
constexpr DlgControl kFuzzyControls[] = {
    {-1, CtlKind::Static, "\x89\x70\x91\xe5\x95\xb6\x8e\x9a\x81\x45\x8f\xac\x95\xb6\x8e\x9a" /* 英大文字・小文字 */, 0, 0},
    {kCaseCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {kKindBox, CtlKind::GroupBox,
     "\x8e\x9a\x8e\xed\x81\x45\x8e\x9a\x91\xcc\x93\xaf\x88\xea\x8e\x8b" /* 字種・字体同一視 */,
     0, 0},
    {kFuzzyWidthBox, CtlKind::Check, "\x91\x53\x8a\x70\x81\x45\x94\xbc\x8a\x70" /* 全角・半角 */, kKindBox, 0},
    {1064, CtlKind::Check,
     "\x82\xd0\x82\xe7\x82\xaa\x82\xc8\x81\x45\x83\x4a\x83\x5e\x83\x4a\x83\x69" /* ひらがな・カタカナ */,
     kKindBox, 0},
    {1065, CtlKind::Check, "\x92\xb7\x89\xb9\x81\x45\x83\x7d\x83\x43\x83\x69\x83\x58" /* 長音・マイナス */, kKindBox, 0},
    {1066, CtlKind::Check, "\x88\xd9\x8e\x9a\x91\xcc" /* 異字体 */, kKindBox, 0},
    {kSymbolBox, CtlKind::GroupBox, "\x8b\x4c\x8d\x86\x96\xb3\x8e\x8b" /* 記号無視 */, 0, 0},
    {1073, CtlKind::Check, "\x92\xb7\x89\xb9 [\x81\x5b]" /* 長音 [ー] */, kSymbolBox, 0},
    {1074, CtlKind::Check,
     "\x8b\xe6\x90\xd8\x82\xe8\x8b\x4c\x8d\x86 [\x81\x44\x81\x7c\x81\x51\x81\x45\x81\x5e]" /* 区切り記号 [．－＿・／] */,
     kSymbolBox, 0},
    {1075, CtlKind::Check, "\x8b\xf3\x94\x92\x95\xb6\x8e\x9a" /* 空白文字 */, kSymbolBox, 0},
    {kSpellingBox, CtlKind::GroupBox,
     "\x95\x5c\x8b\x4c\x82\xcc\x82\xe4\x82\xea\x93\xaf\x88\xea\x8e\x8b" /* 表記のゆれ同一視 */,
     0, 0},
    {1067, CtlKind::Check, "\x82\xa9\x82\xc8\x8f\xac\x95\xb6\x8e\x9a" /* かな小文字 */, kSpellingBox, 0},
    {1068, CtlKind::Check, "\x82\xc0\x81\x45\x82\xb6\x81\x41\x82\xc3\x81\x45\x82\xb8" /* ぢ・じ、づ・ず */, kSpellingBox, 0},
    {1069, CtlKind::Check, "\x83\x6f\x81\x45\x83\x94\x83\x40\x8d\x73" /* バ・ヴァ行 */, kSpellingBox, 0},
    {1070, CtlKind::Check, "\x83\x63\x83\x42\x81\x45\x83\x65\x83\x42\x81\x45\x83\x60" /* ツィ・ティ・チ */, kSpellingBox, 0},
    {1071, CtlKind::Check, "\x83\x66\x83\x42\x81\x45\x83\x57" /* ディ・ジ */, kSpellingBox, 0},
    {1072, CtlKind::Check,
     "\x8c\x4a\x82\xe8\x95\xd4\x82\xb5\x8b\x4c\x8d\x86 [\x81\x52\x81\x53\x81\x54\x81\x55\x81\x56]" /* 繰り返し記号 [ヽヾゝゞ〃] */,
     kSpellingBox, 0},
    {IDOK, CtlKind::Button, "OK" /* OK */, 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

// There is no IDOK row: the default button is the downward search, so Enter looks for the next
// match and replaces nothing. IDCANCEL is labelled as the end of the work, not as a cancel. The
// regex check has the key E here but R in the find table, because R belongs to the replace button
// here and E to the stop radio there. The escape check concerns the replacement text only and is
// separate from the regex check, which has its own id.
constexpr DlgControl kReplaceControls[] = {
    {kReplacePattern, CtlKind::Combo,
     "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1(&S)\x81\x46" /* 検索文字列(&S)： */,
     0, CTL_DROPDOWN},
    {kReplaceText, CtlKind::Combo,
     "\x92\x75\x8a\xb7\x95\xb6\x8e\x9a\x97\xf1(&T)\x81\x46" /* 置換文字列(&T)： */,
     0, CTL_DROPDOWN},
    {-1, CtlKind::Static, "\x89\x70\x91\xe5\x95\xb6\x8e\x9a\x81\x45\x8f\xac\x95\xb6\x8e\x9a" /* 英大文字・小文字 */, 0, 0},
    {kCaseCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {kRangeBox, CtlKind::GroupBox, "\x92\x75\x8a\xb7\x94\xcd\x88\xcd" /* 置換範囲 */, 0, 0},
    {kReplaceWholeFile, CtlKind::Radio,
     "\x83\x74\x83\x40\x83\x43\x83\x8b\x91\x53\x91\xcc" /* ファイル全体 */,
     kRangeBox, CTL_GROUP},
    {kReplaceSelection, CtlKind::Radio, "\x91\x49\x91\xf0\x94\xcd\x88\xcd" /* 選択範囲 */, kRangeBox, 0},
    {kReplaceOpenDocuments, CtlKind::Radio,
     "\x8a\x4a\x83\x74\x83\x40\x83\x43\x83\x8b\x91\x53\x91\xcc" /* 開ファイル全体 */,
     kRangeBox, 0},
    {kReplaceFoldWidth, CtlKind::Check,
     "\x91\x53\x8a\x70\x81\x45\x94\xbc\x8a\x70\x82\xf0\x93\xaf\x88\xea\x8e\x8b(&Z)" /* 全角・半角を同一視(&Z) */,
     0, 0},
    {kReplaceRegex, CtlKind::Check, "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb(&E)" /* 正規表現(&E) */, 0, 0},
    {kReplaceWholeWord, CtlKind::Check, "\x89\x70\x92\x50\x8c\xea\x92\x50\x88\xca(&W)" /* 英単語単位(&W) */, 0, 0},
    {kReplaceFuzzy, CtlKind::Check,
     "\x8d\x82\x93\x78\x82\xc8\x82\xa0\x82\xa2\x82\xdc\x82\xa2\x8c\x9f\x8d\xf5(&F)" /* 高度なあいまい検索(&F) */,
     0, 0},
    {kReplaceDetail, CtlKind::Button, "\x8f\xda\x8d\xd7..." /* 詳細... */, 0, 0},
    {kReplaceEscapes, CtlKind::Check,
     "\x92\x75\x8a\xb7\x95\xb6\x8e\x9a\x97\xf1\x82\xc5\x83\x47\x83\x58\x83\x50\x81\x5b\x83\x76\x95\xb6\x8e\x9a"
     "\x97\x4c\x8c\xf8(&Q)" /* 置換文字列でエスケープ文字有効(&Q) */,
     0, 0},
    {kReplaceUpdateScreen, CtlKind::Check,
     "\x92\x75\x8a\xb7\x8f\x88\x97\x9d\x92\x86\x82\xc9\x89\xe6\x96\xca\x8d\x58\x90\x56(&V)" /* 置換処理中に画面更新(&V) */,
     0, 0},
    {kReplaceSearchUp, CtlKind::Button, "\x81\xaa\x8c\x9f\x8d\xf5(&P)" /* ↑検索(&P) */, 0, 0},
    {kReplaceSearchDown, CtlKind::Button, "\x81\xab\x8c\x9f\x8d\xf5(&N)" /* ↓検索(&N) */, 0, CTL_DEFAULT},
    {kReplaceOne, CtlKind::Button, "\x92\x75\x8a\xb7(&R)" /* 置換(&R) */, 0, 0},
    {kReplaceAll, CtlKind::Button, "\x82\xb7\x82\xd7\x82\xc4\x92\x75\x8a\xb7(&A)" /* すべて置換(&A) */, 0, 0},
    {kReplaceUndo, CtlKind::Button, "&undo" /* &undo */, 0, 0},
    {kReplaceRedo, CtlKind::Button, "re&do" /* re&do */, 0, 0},
    {IDCANCEL, CtlKind::Button, "\x8f\x49\x97\xb9" /* 終了 */, 0, 0},
};

}  // namespace

// Find has its own rows, not a part of the replace table, so a search option that both dialogs
// offer has to be changed in both tables.
const DlgTemplate g_findDialogTemplate{kFindDialogTemplate, "\x8c\x9f\x8d\xf5 \xc0\xde\xb2\xb1\xdb\xb8\xde" /* 検索 ﾀﾞｲｱﾛｸﾞ */,
                                       kFindControls};
// The title speaks of detail settings, in the same words as the detail buttons of the find and
// replace tables.
const DlgTemplate g_fuzzyDialogTemplate{kFuzzyDialogTemplate,
                                        "\x82\xa0\x82\xa2\x82\xdc\x82\xa2\x8c\x9f\x8d\xf5 \x8f\xda\x8d\xd7\x90\xdd\x92\xe8" /* あいまい検索 詳細設定 */,
                                        kFuzzyControls};
// The rows have static storage, so they stay valid for as long as the program can use the
// template.
const DlgTemplate g_replaceDialogTemplate{kReplaceDialogTemplate,
                                          "\x92\x75\x8a\xb7\x83\x5f\x83\x43\x83\x41\x83\x8d\x83\x4f" /* 置換ダイアログ */,
                                          kReplaceControls};
