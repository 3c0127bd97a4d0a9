// What the settings readers and writers share below their formats: whole-file reading and checked
// writing, registry values read whole, numbers read as the text forms write them, and "name = value"
// lines that stay one line whatever the value holds. Not part of the settings model's interface.
#pragma once

#include <map>
#include <string>

#include "platform/base/types.h"

// The message box of a settings file that cannot be opened: "can't open 'path'".
void ReportCantOpen(const std::string& path);
// The message box of a settings file that cannot be written: "can't write 'path' (reason)", the
// reason in the system's wording (errno as WriteWholeFile leaves it).
void ReportCantWrite(const std::string& path, int err);

// The whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text);
// Replaces the file by the bytes: written to a new file beside it, fsync'ed and renamed over it, so
// that a failure (a full device) leaves the old file whole. A symbolic link or a file with other hard
// links is written in place, so that the other names keep seeing it. False with errno set when any
// step failed.
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// The whole stored text, however long (registered scripts must not be lost to a fixed buffer); it ends
// at its first NUL.
bool QueryString(HKEY key, const char* name, std::string& out);
bool QueryDword(HKEY key, const char* name, DWORD& value);
// A REG_SZ with its NUL.
bool SetString(HKEY key, const char* name, const std::string& text);
bool SetDword(HKEY key, const char* name, DWORD value);

std::string NumberedName(const char* stem, int n);
// atoi's reading of a number without its overflow: blanks, a sign, digits up to the first other byte,
// taken modulo 2^32, so that every u32 written as "%d" (negative from 2^31 on) or "%u" reads back
// exactly, and "-1" means all bits.
DWORD ParseNumber(const std::string& text);

// One "name = value" line. A value holding a line end would split its line, so it is written in the
// escaped one-line form under the name with a leading '~'.
void AppendValueLine(std::string& out, const std::string& name, const std::string& value);
// The value a text form gives for name: the escaped '~' line when there is one (it is what the writer
// makes for a value with a line end), else the plain line.
bool FindStringValue(const std::map<std::string, std::string>& values, const std::string& name, std::string& out);
