// Dialog template 180, the ruled-line string dialog.
#include "zuka/view/rules/rule_string_dialog.h"

namespace {

// Lays out the dialog that edits the ruled-line string: one edit, two buttons that shift left and
// right, and OK and Cancel. The shift buttons take < and > as their mnemonics, so Alt with that
// character presses them while the focus is in the edit.
constexpr DlgControl kRuleStringControls[] = {
    {-1, CtlKind::Static, "\x8c\x72\x90\xfc\x95\xb6\x8e\x9a\x97\xf1(&S)\x81\x46" /* 罫線文字列(&S)： */, 0, 0},
    {kRuleStringEdit, CtlKind::Edit, nullptr, 0, 0},
    {kRuleStringShiftLeft, CtlKind::Button, "\x8d\xb6\x83\x56\x83\x74\x83\x67(&<)" /* 左シフト(&<) */, 0, 0},
    {kRuleStringShiftRight, CtlKind::Button, "\x89\x45\x83\x56\x83\x74\x83\x67(&>)" /* 右シフト(&>) */, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// The bytes are what the dialog shows; the Japanese beside them is only a reading aid, so change
// both together.
const DlgTemplate g_ruleStringDialogTemplate{kRuleStringDialogTemplate,
                                             "\x95\xb6\x8e\x9a\x97\xf1\x8c\x72\x90\xfc" /* 文字列罫線 */,
                                             kRuleStringControls};
