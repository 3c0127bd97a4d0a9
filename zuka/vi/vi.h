// The free functions of the vi emulation that the interpreter and the editing commands share.
#pragma once

#include <string>

// The vi beep: the application's beep, silent while an ex global command runs.
void ViBeep();
// The status text shown at the end of most commands.
std::string& ViStatusText();
