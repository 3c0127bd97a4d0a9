// Dialog template 197, the mark dialog.
#include "zuka/vi/mark_jump_dialog.h"

namespace {

constexpr DlgControl kMarkJumpControls[] = {
    {-1, CtlKind::Static,
     "&A-Z \x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x46" /* &A-Z を指定してください： */,
     0, 0},
    {kMarkJumpCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWN},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_markJumpDialogTemplate{kMarkJumpDialogTemplate, "\x83\x7d\x81\x5b\x83\x4e" /* マーク */,
                                           kMarkJumpControls};

// The same dialog titled for the jump command.
const DlgTemplate g_markJumpJumpTemplate{
    kMarkJumpDialogTemplate,
    "\x83\x7d\x81\x5b\x83\x4e\x88\xca\x92\x75\x82\xd6\x83\x57\x83\x83\x83\x93\x83\x76" /* マーク位置へジャンプ */,
    kMarkJumpControls};
