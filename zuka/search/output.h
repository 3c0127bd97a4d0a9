// The Output window's services outside the application object, and the texts of a grep run.
//
// The Output window is an ordinary document window that the application makes on demand and keeps
// (CZukaAppCore::ShowOutput and its neighbours, zuka/search/output.cpp). Other threads append to it
// through SendOutputText's queue, which the window takes a batch at a time, so all appending happens on
// the user-interface thread in send order; the grep texts below are built as whole pieces so that one
// report is never split.
#pragma once

#include <string>

#include "zuka/shell/shell_services.h"

// ---- The Output window (user-interface thread) ----
// The free forms ShowOutput and AppendOutput, through the services, are zuka/shell/shell_services.h's.

// ---- Grep result texts ----
// Each function gives one piece of the text of a grep run, exactly as it is written into the Output
// window. Paths are as the engine passes them.

// The first line of a run over a directory; for output that is not grouped it ends with an empty line.
std::string GrepDirectoryHeader(const std::string& pattern, const std::string& directory, bool subdirectories,
                                const std::string& masks, bool grouped);
// The first line of a run over the open documents.
std::string GrepDocumentsHeader(const std::string& pattern, bool grouped);
std::string GrepNotDirectoryText(const std::string& directory);
// One match: the line's bytes from lineStart up to lineEnd (its separator, not included; a CR LF line
// still ends in CR, which the appended "\n" completes). Grouped output first gives a file header when
// the path differs byte for byte from lastFile, which then becomes the path.
std::string GrepMatchText(const std::string& path, int line, const char* lineStart, const char* lineEnd, bool grouped,
                          std::string& lastFile);
std::string GrepInterruptedText();
// The line of a file grep could not open (or name), its name escaped as in the match lines.
std::string GrepCannotOpenText(const std::string& path);
// The closing lines: the count of matching lines (or that none matched) and the time taken.
std::string GrepSummaryText(int matchedLines, double seconds);

// The path of the last file that got a header in grouped output. Written only by the grep worker while
// a run lasts; BeginGrepOutput (user-interface thread) empties it before the worker starts.
extern std::string g_lastGrepFile;
// Before a run starts its worker: g_lastGrepFile emptied, and whether matches are grouped by file
// (findOptions 0x4), read by WriteGrepMatch during the run.
void BeginGrepOutput(bool grouped);
// The grep engine's match callback (grep worker): one match formatted and sent to the Output window
// with its length, so that every byte of the line arrives.
void WriteGrepMatch(const char* path, int line, const char* lineStart, const char* lineEnd);
// The grep engine's skip callback (grep worker): the line of a file it could not open, in the Output
// window among the matches, so that the run goes on and the list is complete.
void WriteGrepSkipped(const char* path);
