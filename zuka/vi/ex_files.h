// The ex commands of substitute and global, of files and windows, and the file-name macros, as the
// handler table lists them; the seam that gives the other commands the macros.
#pragma once

#include "platform/base/osboundary.h"

#include <string>
#include <vector>

#include "zuka/vi/ex.h"

class CZukaDoc;

namespace ex {

// Substitute and global (ex_subst.cpp).
ExExit Substitute(ExCommandArgs& a);       // substitute, sg, sgc
ExExit RepeatSubstitute(ExCommandArgs& a);  // &
ExExit GlobalSubstitute(ExCommandArgs& a);  // gsubstitute
ExExit Global(ExCommandArgs& a);           // global, vglobal

// Files and windows (ex_files.cpp).
ExExit ChangeDirectory(ExCommandArgs& a);
ExExit PrintDirectory(ExCommandArgs& a);
ExExit Edit(ExCommandArgs& a);
ExExit EditReadOnly(ExCommandArgs& a);
ExExit EditElsewhere(ExCommandArgs& a);
ExExit Open(ExCommandArgs& a);
ExExit Next(ExCommandArgs& a);
ExExit Previous(ExCommandArgs& a);
ExExit File(ExCommandArgs& a);
ExExit Write(ExCommandArgs& a);
ExExit WriteAppend(ExCommandArgs& a);
ExExit Quit(ExCommandArgs& a);
ExExit Exit(ExCommandArgs& a);          // exit, wq, xit
ExExit QuitAll(ExCommandArgs& a);       // Q
ExExit WriteAll(ExCommandArgs& a);      // W
ExExit ClearOutput(ExCommandArgs& a);   // cls
ExExit Help(ExCommandArgs& a);
ExExit HelpViewer(ExCommandArgs& a);    // hh
ExExit Diff(ExCommandArgs& a);
ExExit ListedDiff(ExCommandArgs& a);   // tdiff, tvdiff
ExExit Tile(ExCommandArgs& a);          // tile, vtile, xtile
ExExit Maximize(ExCommandArgs& a);
ExExit Split(ExCommandArgs& a);
ExExit RecentFiles(ExCommandArgs& a);   // mru
ExExit OpenFiles(ExCommandArgs& a);     // ofiles

}  // namespace ex

// ":s" arguments: /pattern/replacement/flags, or flags alone after the last ones. False on a bad text.
bool ParseSubstituteArgs(const char* text, std::string* pattern, std::string* replacement, DWORD* flags);
// Sets the match bit of the logical lines first..last whose match of the pattern equals `wanted`,
// clears it on the other lines of the range; false (with the compile error in *error) when the pattern
// does not compile.
bool MarkMatchingLines(CZukaDoc* doc, bool wanted, const char* pattern, int first, int last, std::string* error);
// The words of an argument (split at blanks outside double quotes), each expanded as a wildcard
// pattern into the paths of the files it matches. False with a message for a name longer than the
// system takes.
bool ExpandFileArguments(std::vector<std::string>* out, const char* text, std::string* error);
// Whether a Shift-JIS name is there (a directory, when asked); the current folder's pair is
// platform/base's CurrentDirectorySjis and ChangeDirectorySjis.
bool PathExists(const std::string& path, bool* isDirectory = nullptr);
// Fills the file-name macro seam of the ex commands (the shell commands, read).
void InstallExFileSeams();
