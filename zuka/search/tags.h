// Tag jump: the line forms it recognises, the tags-file helpers and the ex commands ":tag" and
// ":taglist".
//
// Tag jump reads a line of text (a compiler or grep message, a file-list line, an HTML link, a
// directory-listing line, a tag-list entry) and opens the file and line it names; definition jump
// looks a word up in tags files ("tag<Tab>file<Tab>search command") and walks its matches. The jumps
// are members of CZukaView and CZukaApp (tag_jump.cpp); the parsers are free functions
// (tag_parse.cpp). User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "zuka/shell/ex_command.h"

class CZukaDoc;

// ---- Line forms ----
inline constexpr std::uint32_t kTagFile = 1;
inline constexpr std::uint32_t kTagLine = 2;
inline constexpr std::uint32_t kTagAnchor = 4;
inline constexpr std::uint32_t kTagEntry = 8;

// Recognises one line (without its line end): flags kTagFile, kTagLine, kTagAnchor, kTagEntry as
// found, 0 when the line names nothing. `doc` (may be null) gives the folder HTML links are relative
// to; list mode takes a plain line as a file name.
std::uint32_t ParseTagLine(const char* text, std::string* file, int* line, std::string* anchor,
                           std::string* searchCommand, CZukaDoc* doc, bool listMode);
// The file name of a directory-listing line ("yy/mm/dd  hh:mm" columns, the name from column 39).
bool ParseDirListingLine(const char* text, std::string* file);
// The tags-file line is for the tag: "name*" matches every tag that begins with "name"; otherwise the
// tag followed directly by a Tab.
bool TagNameMatches(const char* line, const std::string& tag);
// The file can be opened for reading.
bool IsReadablePath(const std::string& path);

// The line a tags search command names in the document (0-based): a number as it stands; a pattern
// between slashes ("\/" and "\\" unescaped, "^" and "$" anchors taken off, what follows the closing
// slash ignored) as a whole line, then as a line start without comments, then cut after its "(".
// -1 when the pattern is found nowhere, -2 for a command of neither form.
int FindTagCommandLine(CZukaDoc* doc, const std::string& command);
// The text between the slashes of a pattern command, unescaped, without its anchors; false when the
// command is no pattern.
bool TagPatternText(const std::string& command, std::string* text);

// ---- ex commands ----
namespace ex {
ExExit Tag(ExCommandArgs& args);
ExExit TagList(ExCommandArgs& args);
}  // namespace ex
