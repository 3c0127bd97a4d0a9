// The application's table of the view's commands, asked after those of vi and search
// (zuka/shell/view_commands.h).
#pragma once

#include "zuka/shell/view_commands.h"

CViewCommandTarget& ScriptViewCommands();  // zuka/app/run/script_run.cpp
