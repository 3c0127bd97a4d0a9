// The folder picker of the settings dialogs and the favourite-folder command.
#pragma once

#include <string>

class CWnd;

// Lets the user choose a folder, starting in the home folder; `title` (Shift-JIS) may be
// null for the usual prompt. True with `path` set to the chosen folder; false, `path` untouched, when
// the user cancelled or the choice has no path in the file system.
bool BrowseForFolder(CWnd* owner, std::string& path, const char* title);
