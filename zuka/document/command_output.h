// The text that crosses to a shell command and back, in the command's UTF-8: a range of a document's
// lines written to the command's input, and the command's output read into line lists ready
// to go into a document. Both convert on several threads, a piece of lines each, as a filter of a large
// text would otherwise spend longer converting than the command itself takes; the pieces are written
// and handed back in order, so the result is the one a single pass gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "zuka/text/line_list.h"

// The threads a conversion may use: the processors this process may run on, at most eight.
int ConversionThreads();

// Where converted lines go, a piece at a time in their order; false stops the writing.
using Utf8Sink = std::function<bool(const char* data, std::size_t size)>;

// Writes lines first..last (0-based, inclusive) through `write`, each as its text without its line end
// converted to UTF-8 and followed by "\n". Lines are read only under the holds given, never across a
// write, which may wait for its reader: `hold` (the list's lock, when a delayed read may still append
// to it) and a shared hold of `quiet` (which whoever else may change the list holds alone while it
// does). Changed between two holds, the list is read as it stands then, each line within its bounds.
// False when a write failed or memory ran out; some of the lines went out then.
bool WriteLinesAsUtf8(const Utf8Sink& write, const CLineList& lines, int first, int last, CLineList::Lock* hold = nullptr,
                      std::shared_mutex* quiet = nullptr);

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

// Where a command's output comes from: up to `size` bytes into `data`, waiting for them; 0 at its end,
// negative when it cannot be read.
using Utf8Source = std::function<std::ptrdiff_t(char* data, std::size_t size)>;

// Reads the output as UTF-8 to its end, converting it on other threads as it comes. Every line break
// read (CR LF, CR CR LF, a lone CR or LF) becomes `lineEnd` when it is not empty, else stays as read.
// With endOfText a 0x1A byte ends the text. Failed when a read failed or memory ran out; the source may
// then hold more, which the caller ends (it stops the command).
CommandOutputLines ReadCommandOutput(const Utf8Source& read, std::string_view lineEnd, bool endOfText);
