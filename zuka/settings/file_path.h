// Free functions over file paths, shared by opening documents, the listed-files walk, drag and drop,
// the command line, grep and the ex commands. Paths are Shift-JIS; they follow Linux: '/' separates,
// names are case-sensitive, there are no drive letters. None of the functions keeps state.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

class CAppSettings;

// True when the path names anything the file-status query can see (a file or a folder).
bool FileExists(const char* path);
// 1 for a folder, 0 for anything else, -1 when the status query fails (nothing there, or unreadable).
int IsDirectory(const char* path);
// The folder part as written followed by the name of the first entry that a search for the path finds
// (the last component may hold the wildcards '*' and '?'); false with `out` untouched when none matches.
bool GetTrueFileName(const char* path, std::string& out);
// GetTrueFileName when bit 0x8 of the application options word is set; otherwise false, `out` untouched.
bool FixFileNameCase(const char* path, std::string& out, DWORD appOptions);
// Appends, in the file system's order, the folder part of the pattern followed by the name of every
// entry the pattern's last component matches, except "." and "..". Folders are appended too.
void ExpandWildcards(std::vector<std::string>& list, const char* pattern);
// Removes every double quote from s.
void RemoveQuotes(std::string& s);
// The folder part of the path, up to and including its last '/'; empty when it has none.
void GetFolderPath(std::string& out, const char* path);
// The file name of the path with its extension; empty when the path ends in '/'.
void GetFileNamePart(std::string& out, const char* path);
// True when the two paths are the same byte for byte (names are case-sensitive and only '/' separates).
bool IsSamePath(const char* a, const char* b);

// The full path of the name relative to the directory. One leading "./" and then one leading "../"
// (which takes the directory's parent) are resolved; later "." and ".." components stay. An absolute
// name is taken as it stands; against an empty directory a relative name stays relative.
void MakeFullPath(std::string& out, const char* name, const char* dir);
// Appends the extension (its leading '.' optional) when the path's file name has none.
void AddDefaultExtension(std::string& path, const char* ext);
// A leading "~name" followed by '/' or the end becomes the alias's directory: the homeDir option for
// "~", the scriptDir option for "~zs", the directory alias of that name otherwise (the name itself when
// it is no alias). A folder option that is not set leaves the path alone.
void ExpandDirAlias(std::string& path, const CAppSettings& settings);
// True when the text begins with the prefix, byte for byte; true for an empty prefix.
bool HasPrefix(const char* text, const char* prefix);

// The options bit that makes opened file names take the spelling the file system stores.
inline constexpr DWORD kAppOptionTrueFileName = 0x8;
