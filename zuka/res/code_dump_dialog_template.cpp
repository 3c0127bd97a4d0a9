// Dialog template 217, the character-code dump.
#include "zuka/view/commands/code_dump_dialog.h"

namespace {

// Describes two read-only multi-line edits, the text above its character codes, closed by OK
// alone. The second label has an id of its own, so code can address it; the first, with -1, cannot
// be singled out that way.
constexpr DlgControl kCodeDumpControls[] = {
    {-1, CtlKind::Static, "\xc3\xb7\xbd\xc4\x81\x46" /* ﾃｷｽﾄ： */, 0, 0},
    {kCodeDumpTextEdit, CtlKind::Edit, nullptr, 0, CTL_MULTILINE | CTL_READONLY},
    {kCodeDumpLabel, CtlKind::Static, "\x95\xb6\x8e\x9a\xba\xb0\xc4\xde\x81\x46" /* 文字ｺｰﾄﾞ： */, 0, 0},
    {kCodeDumpEdit, CtlKind::Edit, nullptr, 0, CTL_MULTILINE | CTL_READONLY},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
};

}  // namespace

const DlgTemplate g_codeDumpDialogTemplate{kCodeDumpDialogTemplate,
                                           "\x95\xb6\x8e\x9a\xba\xb0\xc4\xde\xc0\xde\xdd\xcc\xdf" /* 文字ｺｰﾄﾞﾀﾞﾝﾌﾟ */,
                                           kCodeDumpControls};
