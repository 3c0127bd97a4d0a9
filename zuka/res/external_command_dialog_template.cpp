// Template 181, the external-command dialog.
#include "zuka/app/run/external_command_dialog.h"

namespace {

// Lays out a prompt for one command: a label, a drop-down combo and three buttons, joined to a
// title by the template below. The combo has no text of its own, so the label with the &C key has
// to stay directly before it.
constexpr DlgControl kExternalCommandDialogControls[] = {
    {kExtCmdLabel, CtlKind::Static, "\xba\xcf\xdd\xc4\xde(&C)\x81\x46" /* ｺﾏﾝﾄﾞ(&C)： */, 0, 0},
    {kExtCmdCombo, CtlKind::Combo, nullptr, 0, CTL_DROPDOWN},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
    {kExtCmdBrowse, CtlKind::Button, "\x8e\x51\x8f\xc6..." /* 参照... */, 0, 0},
};

}  // namespace

const DlgTemplate g_externalCommandDialogTemplate{kExternalCommandDialogTemplate,
                                                  "\x8a\x4f\x95\x94\xba\xcf\xdd\xc4\xde\x8e\xc0\x8d\x73"
                                                  /* 外部ｺﾏﾝﾄﾞ実行 */,
                                                  kExternalCommandDialogControls};
