// The handlers of the ex commands built in this folder, as the handler table lists them.
#pragma once

#include "zuka/vi/ex.h"

namespace ex {

// Line commands (ex_lines.cpp).
ExExit Copy(ExCommandArgs& a);
ExExit Move(ExCommandArgs& a);
ExExit Delete(ExCommandArgs& a);
ExExit Yank(ExCommandArgs& a);
ExExit Put(ExCommandArgs& a);
ExExit Join(ExCommandArgs& a);
ExExit ShiftRight(ExCommandArgs& a);
ExExit ShiftLeft(ExCommandArgs& a);
ExExit Mark(ExCommandArgs& a);
ExExit GoToLine(ExCommandArgs& a);
ExExit Print(ExCommandArgs& a);
ExExit Fill(ExCommandArgs& a);
ExExit Sort(ExCommandArgs& a);
ExExit BlockSort(ExCommandArgs& a);
ExExit Reverse(ExCommandArgs& a);
ExExit Read(ExCommandArgs& a);

// Setting commands (ex_settings.cpp).
ExExit Set(ExCommandArgs& a);
ExExit LocalSet(ExCommandArgs& a);
ExExit Type(ExCommandArgs& a);
ExExit SetType(ExCommandArgs& a);
ExExit Script(ExCommandArgs& a);
ExExit TypeScript(ExCommandArgs& a);
ExExit Map(ExCommandArgs& a);
ExExit Unmap(ExCommandArgs& a);

// A yes/no question before a line reaches the shell while a file's on-save directive runs; false
// (and the directive ends) on No.
bool ConsentToShell(const std::string& command);

}  // namespace ex
