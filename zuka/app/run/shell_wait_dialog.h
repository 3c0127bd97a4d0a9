// The wait dialog of a running shell command: the command line and a "中止" button. It shows when a
// command has run for a moment; a press on the button or Esc stops the command.
#pragma once

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kShellWaitDialogTemplate = 251;
inline constexpr int kShellWaitCommand = 1001;

extern const DlgTemplate g_shellWaitDialogTemplate;
