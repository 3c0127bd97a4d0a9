// The ex commands the frame's commands answer: "build" (the IDE bridge) and "tile", "vtile",
// "xtile" (two windows arranged by the frame).
#pragma once

#include "zuka/vi/ex.h"

ExExit ExBuildCommand(ExCommandArgs& a);
ExExit ExTileCommand(ExCommandArgs& a);
// "開発環境が起動されていないようです。": no IDE runs.
extern const char* const kNoIdeRunningMessage;
