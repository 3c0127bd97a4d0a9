// Dialog template 140, the line-head and line-end string dialog.
#include "zuka/view/edit/line_string_dialog.h"

namespace {

// Lays out a prompt for a string and a choice between line head and line end, and offers its
// template for registration.
constexpr int kLineStringBox = 1049;

// The literal is split before F because F is a hex digit: unsplit, \x81F would be one escape too
// large for a char.
constexpr DlgControl kLineStringControls[] = {
    {-1, CtlKind::Static, "\x93\xfc\x97\xcd\x95\xb6\x8e\x9a\x97\xf1\x81" "F" /* 入力文字列： */, 0, 0},
    {kLineStringEdit, CtlKind::Edit, nullptr, 0, 0},
    {kLineStringBox, CtlKind::GroupBox, nullptr, 0, 0},
    {kLineStringHeadRadio, CtlKind::Radio, "\x8ds\x93\xaa(&B)" /* 行頭(&B) */, kLineStringBox, CTL_GROUP},
    {kLineStringEndRadio, CtlKind::Radio, "\x8ds\x96\x96(&E)" /* 行末(&E) */, kLineStringBox, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\xb7\xac\xdd\xbe\xd9" /* ｷｬﾝｾﾙ */, 0, 0},
};

}  // namespace

// Split before E for the same reason.
const DlgTemplate g_lineStringDialogTemplate{kLineStringDialogTemplate, "\x8ds\x93\xaa\x81" "E\x8ds\x96\x96\x95\xb6\x8e\x9a\x97\xf1\x93\xfc\x97\xcd" /* 行頭・行末文字列入力 */,
                                             kLineStringControls};

// Registers only when called, so the caller decides the moment.
void RegisterLineStringDialogTemplate() { RegisterDialogTemplate(g_lineStringDialogTemplate); }
