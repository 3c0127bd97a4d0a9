// Dialog template 187, the reserved-word editor, and template 188, its new-set dialog. The scroll bar
// 1213 beside the rows is made by the dialog itself.
#include "zuka/app/sheets/resword_edit_dialog.h"
#include "zuka/app/sheets/settings_save_dialog.h"

namespace {

// Lays out two dialogs as constant data: the reserved-word editor and the small dialog that asks
// for the name of a new set. Each row gives a control's id, kind, text, enclosing group box (0 for
// none) and style flags, and the two templates at the end tie a dialog id and caption to its
// table. The 32 word edits run from 1181 to 1212 without a gap, so row code can reach them by
// offset: the tenth is 1181 + 9 = 1190. The run cannot grow upwards, because 1213 is already taken
// by the scroll bar.
constexpr DlgControl kResWordEditControls[] = {
    {-1, CtlKind::Static, "\xbe\xaf\xc4\x96\xbc" /* ｾｯﾄ名 */, 0, 0},
    {kRwSetCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWNLIST},
    {-1, CtlKind::Static, "rwx \xcc\xab\xd9\xc0\xde" /* rwx ﾌｫﾙﾀﾞ */, 0, 0},
    {kRwFolderEdit, CtlKind::Edit, nullptr, 0, 0},
    {kRwFolderBrowse, CtlKind::Button, "\x8e\x51\x8f\xc6..." /* 参照... */, 0, 0},
    {kRwNewSet, CtlKind::Button, "\x90\x56\x8b\x4b\xbe\xaf\xc4(&N)" /* 新規ｾｯﾄ(&N) */, 0, 0},
    {kRwDeleteSet, CtlKind::Button, "\xbe\xaf\xc4\x8d\xed\x8f\x9c(&D)" /* ｾｯﾄ削除(&D) */, 0, 0},
    {kRwLoadFile, CtlKind::Button, "\xcc\xa7\xb2\xd9\x93\xc7\x8d\x9e(&R)" /* ﾌｧｲﾙ読込(&R) */, 0, 0},
    {kRwSaveFile, CtlKind::Button, "\xcc\xa7\xb2\xd9\x95\xdb\x91\xb6(&W)" /* ﾌｧｲﾙ保存(&W) */, 0, 0},
    {kRwSort, CtlKind::Button, "\x83\x5c\x81\x5b\x83\x67(&T)" /* ソート(&T) */, 0, 0},
    {1181, CtlKind::Edit, nullptr, 0, 0},
    {1182, CtlKind::Edit, nullptr, 0, 0},
    {1183, CtlKind::Edit, nullptr, 0, 0},
    {1184, CtlKind::Edit, nullptr, 0, 0},
    {1185, CtlKind::Edit, nullptr, 0, 0},
    {1186, CtlKind::Edit, nullptr, 0, 0},
    {1187, CtlKind::Edit, nullptr, 0, 0},
    {1188, CtlKind::Edit, nullptr, 0, 0},
    {1189, CtlKind::Edit, nullptr, 0, 0},
    {1190, CtlKind::Edit, nullptr, 0, 0},
    {1191, CtlKind::Edit, nullptr, 0, 0},
    {1192, CtlKind::Edit, nullptr, 0, 0},
    {1193, CtlKind::Edit, nullptr, 0, 0},
    {1194, CtlKind::Edit, nullptr, 0, 0},
    {1195, CtlKind::Edit, nullptr, 0, 0},
    {1196, CtlKind::Edit, nullptr, 0, 0},
    {1197, CtlKind::Edit, nullptr, 0, 0},
    {1198, CtlKind::Edit, nullptr, 0, 0},
    {1199, CtlKind::Edit, nullptr, 0, 0},
    {1200, CtlKind::Edit, nullptr, 0, 0},
    {1201, CtlKind::Edit, nullptr, 0, 0},
    {1202, CtlKind::Edit, nullptr, 0, 0},
    {1203, CtlKind::Edit, nullptr, 0, 0},
    {1204, CtlKind::Edit, nullptr, 0, 0},
    {1205, CtlKind::Edit, nullptr, 0, 0},
    {1206, CtlKind::Edit, nullptr, 0, 0},
    {1207, CtlKind::Edit, nullptr, 0, 0},
    {1208, CtlKind::Edit, nullptr, 0, 0},
    {1209, CtlKind::Edit, nullptr, 0, 0},
    {1210, CtlKind::Edit, nullptr, 0, 0},
    {1211, CtlKind::Edit, nullptr, 0, 0},
    {1212, CtlKind::Edit, nullptr, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

// Enter presses OK here through CTL_DEFAULT, and Esc arrives as IDCANCEL. The label stays directly
// ahead of the edit because Windows passes a label's mnemonic, Alt+N here, on to the next control
// that can take the focus.
constexpr DlgControl kNewSetNameControls[] = {
    {-1, CtlKind::Static, "\x83\x5a\x83\x62\x83\x67\x96\xbc(&N)\x81\x46" /* セット名(&N)： */, 0, 0},
    {kNewSetNameEdit, CtlKind::Edit, nullptr, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// A const at namespace scope is local to its file unless an extern declaration was seen first, so
// the include at the top has to stay for other files to link to this template.
const DlgTemplate g_resWordEditDialogTemplate{kResWordEditTemplate, "\x97\x5c\x96\xf1\x8c\xea" /* 予約語 */,
                                              kResWordEditControls};
// Kept apart from the editor's template because both tables use IDOK and IDCANCEL; an id is unique
// only within its own dialog.
const DlgTemplate g_newSetNameDialogTemplate{kNewSetNameTemplate,
                                             "\x90\x56\x8b\x4b\x83\x5a\x83\x62\x83\x67\x8d\xec\x90\xac" /* 新規セット作成 */,
                                             kNewSetNameControls};
