// The text that crosses to a shell command and back, in the command's UTF-8: a range of a document's
// lines written to the command's input file, and the command's output file read into line lists ready
// to go into a document. Both convert on several threads, a piece of lines each, as a filter of a large
// text would otherwise spend longer converting than the command itself takes; the pieces are written
// and handed back in order, so the result is the one a single pass gives.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "zuka/text/line_list.h"

// The threads a conversion may use: the processors this process may run on, at most eight.
int ConversionThreads();

// Writes lines first..last (0-based, inclusive) to fd, each as its text without its line end converted
// to UTF-8 and followed by "\n". The caller holds the list still (its lock) meanwhile. False when a
// write failed or memory ran out; the file then holds some of the lines.
bool WriteLinesAsUtf8(int fd, const CLineList& lines, int first, int last);

// A command's output as lines of Shift-JIS, in pieces in their order. Each piece is a line list whose
// last line is the text after its last line break (empty when it ends with one), as a line list read
// from a file is; every piece but the last ends with a line break, so inserting the pieces one after
// the other at the end of the one before gives the whole text.
struct CommandOutputLines {
    std::vector<std::unique_ptr<CLineList>> pieces;
    unsigned status = 0;                    // ZK_CONV_* bits of the conversion
    std::uint8_t firstLineEnd = 255;        // the code of the first line break read; 255 none
    bool failed = false;                    // the file could not be read, or memory ran out
};

// Reads the open file (from its start, by position) as UTF-8. Every line break read (CR LF, CR CR LF,
// a lone CR or LF) becomes `lineEnd` when it is not empty, else stays as read. With endOfText a 0x1A
// byte ends the text.
CommandOutputLines ReadCommandOutput(int fd, std::string_view lineEnd, bool endOfText);
