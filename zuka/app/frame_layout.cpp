// Stand-in until the frame's placement and tray are written.
#include "zuka/app/main_frame.h"

BOOL CMainFrame::RestoreFromTray() { return FALSE; }
