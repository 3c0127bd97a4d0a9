// Dialog template 199, the window list.
#include "zuka/app/commands/window_list_dialog.h"

namespace {

// Lays out the window list as a tree with three buttons, where the default button shows the chosen
// window and a separate one closes the document.
constexpr DlgControl kWindowListControls[] = {
    {kWindowListTree, CtlKind::Tree, "", 0, 0},
    {IDOK, CtlKind::Button, "\x95\x5c\x8e\xa6" /* 表示 */, 0, CTL_DEFAULT},
    {kWindowListCloseButton, CtlKind::Button, "\x95\xb6\x8f\x91\x82\xf0\x95\xc2\x82\xb6\x82\xe9(&C)" /* 文書を閉じる(&C) */, 0, 0},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// Ties the control table to its template number and caption.
const DlgTemplate g_windowListDialogTemplate{
    kWindowListDialogTemplate, "\x83\x45\x83\x42\x83\x93\x83h\x83\x45\x88\xea\x97\x97" /* ウィンドウ一覧 */,
    kWindowListControls};
