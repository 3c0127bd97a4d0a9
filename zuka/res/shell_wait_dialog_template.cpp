// The wait dialog of a running shell command.
#include "zuka/app/run/shell_wait_dialog.h"

namespace {

constexpr DlgControl kShellWaitDialogControls[] = {
    {kShellWaitCommand, CtlKind::Static, "", 0, 0},
    {IDCANCEL, CtlKind::Button, "\x92\x86\x8e\x7e" /* 中止 */, 0, CTL_DEFAULT},
};

}  // namespace

const DlgTemplate g_shellWaitDialogTemplate{kShellWaitDialogTemplate,
                                            "\x83\x52\x83\x7d\x83\x93\x83\x68\x8e\xc0\x8d\x73\x92\x86"
                                            /* コマンド実行中 */,
                                            kShellWaitDialogControls};
