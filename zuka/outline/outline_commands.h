// The outline's view commands (33115, 33147, 33209): their handlers live above the view, so the
// application offers them to this table as it does to the vi and search tables.
#pragma once

class CViewCommandTarget;

CViewCommandTarget& OutlineViewCommands();
