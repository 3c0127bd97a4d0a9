// Dialog template 176, the delete-list dialog.
#include "zuka/app/commands/delete_list_dialog.h"

namespace {

// Lays out a dialog of one tree followed by three buttons, and gives the rows to a template with
// its title. Enter goes to OK, so deleting takes its own button.
constexpr DlgControl kDeleteListControls[] = {
    {kDeleteListTree, CtlKind::Tree, "Tree1", 0, 0},
    {kDeleteListDeleteButton, CtlKind::Button, "\x8d\xed\x8f\x9c(&D)" /* 削除(&D) */, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_deleteListDialogTemplate{
    kDeleteListDialogTemplate, "\x8d\xed\x8f\x9c\x83\x5f\x83\x43\x83\x41\x83\x8d\x83\x4f" /* 削除ダイアログ */,
    kDeleteListControls};
