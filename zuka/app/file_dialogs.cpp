// Stand-in until the open-file dialog is written.
#include "zuka/app/app.h"

CZukaDoc* CZukaApp::OpenFilesByDialog() { return nullptr; }
