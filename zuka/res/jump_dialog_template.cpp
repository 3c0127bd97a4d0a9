// Dialog template 137, the jump dialog.
#include "zuka/view/cursor/jump_dialog.h"

namespace {

// The box of the two radio buttons; nothing addresses it.
constexpr int kJumpKindBox = 1047;

constexpr DlgControl kJumpControls[] = {
    {-1, CtlKind::Static, "\x8d\x73\x94\xd4\x8d\x86\x81\x46" /* 行番号： */, 0, 0},
    {kJumpLineEdit, CtlKind::Edit, nullptr, 0, CTL_NUMBER},
    {kJumpKindBox, CtlKind::GroupBox, "\x8e\x77\x92\xe8" /* 指定 */, 0, 0},
    {kJumpLayoutRadio, CtlKind::Radio, "\x83\x8c\x83\x43\x83\x41\x83\x45\x83\x67" /* レイアウト */, kJumpKindBox,
     CTL_GROUP},
    {kJumpLogicalRadio, CtlKind::Radio, "\x98\x5f\x97\x9d" /* 論理 */, kJumpKindBox, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_jumpDialogTemplate{kJumpDialogTemplate, "\x83\x57\x83\x83\x83\x93\x83\x76" /* ジャンプ */,
                                       kJumpControls};

void RegisterJumpDialogTemplate() { RegisterDialogTemplate(g_jumpDialogTemplate); }
