// Dialog template 175, the control-code input.
#include "zuka/view/commands/control_code_dialog.h"

namespace {

// Describes a list of codes beneath a read-only edit, with OK and Cancel. Neither the edit nor the
// list has a caption, so their content is supplied by code.
constexpr DlgControl kControlCodeControls[] = {
    {kControlCodeEdit, CtlKind::Edit, nullptr, 0, CTL_READONLY},
    {kControlCodeList, CtlKind::List, nullptr, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

const DlgTemplate g_controlCodeDialogTemplate{kControlCodeDialogTemplate,
                                              "\xba\xdd\xc4\xdb\xb0\xd9\xba\xb0\xc4\xde\x93\xfc\x97\xcd" /* ｺﾝﾄﾛｰﾙｺｰﾄﾞ入力 */,
                                              kControlCodeControls};
