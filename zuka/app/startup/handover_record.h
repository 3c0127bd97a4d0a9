// The records one instance hands another through a named mapping: the HandOverRecord of a starting
// copy or of HandOverFile (a flags word and the quoted full paths, optionally followed by "+" and an
// ex command line), and the FileOpenQuery (one full path). Writers and reader are plain functions
// over bytes, without windows, so the forms can be checked as they stand.
//
// A path is written between double quotes, with a double quote inside it written twice, so that no
// file name can end its quotes early and turn the rest of itself into the command; a Shift-JIS trail
// byte is never 0x22. A name without a double quote is written byte for byte as it stands. The reader
// is bounded by the record's size and never looks past it for a NUL.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/types.h"

// Flags bits the receiver acts on (the option word of the command line).
inline constexpr DWORD kHandOverReadOnly = 0x40;
inline constexpr DWORD kHandOverPrint = 0x80;

struct HandOverRecord {
    DWORD flags = 0;
    std::vector<std::string> paths;  // full paths, in the order written
    bool hasCommand = false;         // a "+" followed the paths
    std::string command;             // everything after that "+"
};

// The start-up form: each path quoted and followed by a blank; then "+<line>L " when `line` is above
// 0; then "+<command>" when `command` is given. The bytes include the flags word and the final NUL.
std::string WriteStartupHandOver(DWORD flags, const std::vector<std::string>& fullPaths, int line,
                                 const std::string* command);
// HandOverFile's form: flags 0, the quoted path, and " +<line>" when `line` is not 0; with its NUL.
std::string WriteFileHandOver(const std::string& fullPath, int line);
// False for a record too short to hold its flags word (nothing is to be opened then). A path whose
// closing quote is missing ends the list there, and nothing after it is taken as a command.
bool ReadHandOverRecord(const char* data, std::size_t size, HandOverRecord& record);

// The path with its NUL: the query is exactly that long.
std::string WriteFileOpenQuery(const std::string& fullPath);
// The path up to its NUL or the end of the record; false for an empty one.
bool ReadFileOpenQuery(const char* data, std::size_t size, std::string& fullPath);
