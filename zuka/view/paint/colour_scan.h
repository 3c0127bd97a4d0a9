// Syntax colouring of one display row as a scan without a device context: it walks the row's bytes,
// advances the colouring state and hands the painter runs of one colour (text, or a tab, control or
// full-width-space mark). Everything a row passes on to the next row of its logical line lives in
// ColourScanState, so that a logical line coloured row by row, split anywhere on character boundaries,
// gets the same colour at every byte as the line scanned in one piece, and a paint can start at any row
// from the state kept with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/types.h"
#include "zuka/settings/option_bits.h"
#include "zuka/text/lex_state.h"

class CTypeProp;

// The type's colour numbers ("color%d"); colour N is CTypeProp::colors[N - 1].
inline constexpr int kColourText = 1;  // also control characters, inverted
inline constexpr int kColourTabMark = 7;
inline constexpr int kColourWideSpaceMark = 10;
inline constexpr int kColourHtmlTag = 11;
inline constexpr int kColourLineComment = 13;
inline constexpr int kColourBlockComment = 17;
inline constexpr int kColourLink = 23;  // URLs and [[links]]
inline constexpr int kColourDoubleQuoted = 26;
inline constexpr int kColourSingleQuoted = 27;

// What one row hands to the next row of the same logical line: the scan's carry (lex_state.h: the
// state word, the open string's quotes, the bytes of a match still to draw) and the look of that match.
// A layout row keeps a copy of the state at its start, so that a paint beginning there needs no scan of
// the rows above. At a logical line's start only the kLexLineStartBits of the state are kept.
struct ColourScanState : LexCarry {
    COLORREF tokenColour = 0;
    bool tokenBold = false;
    // Since the line's start, a decision read up to the logical line's end and could go otherwise
    // were the line longer: the state is good only while the line ends where it does, so a layout
    // row does not keep it (text added at the line's end leaves the kept states standing).
    bool readToLineEnd = false;
    // The end (a byte of the logical line) of what the scan's decisions since the line's start read:
    // an edit at or after it leaves the state as it is, unless it reads to the line's end.
    int readUpTo = 0;

    // Equal states colour alike; whether they may be kept is another matter.
    bool operator==(const ColourScanState& other) const {
        return static_cast<const LexCarry&>(*this) == other && tokenColour == other.tokenColour &&
               tokenBold == other.tokenBold;
    }
};

enum class RunKind : std::uint8_t { Text, TabMark, Control, WideSpaceMark };

// One run of cells in one colour. For Text, `text` points at the row's own bytes; for a mark at the
// mark's glyph: ">" or a blank for a tab (drawn over all its columns), the letter byte + 0x40 for a
// control byte (inverted), the box or two blanks for a full-width space. `sourceOffset` and
// `sourceLength` give the row bytes the run stands for.
struct ColourRun {
    int startColumn;
    int endColumn;
    const char* text;
    int length;
    COLORREF colour;
    bool bold;    // draw the text a second time one pixel to the right
    bool invert;  // invert the run's cells after drawing
    RunKind kind;
    int sourceOffset;
    int sourceLength;
};

class CColourRunSink {
public:
    virtual void Run(const ColourRun& run) = 0;

protected:
    ~CColourRunSink() = default;
};

// Colours one display row. `text` is the row's bytes (the last row of a logical line may end with the
// line end, which is not drawn), `bytesToLogicalEnd` how many bytes are readable from `text` to the end
// of the logical line (the scan looks ahead there for delimiters, quotes, keywords and URLs),
// `startColumn` the row's indent and `rowStartOffset` the row's byte offset in its logical line (0
// resets the state to what a line start keeps). The runs go to `sink` in column order; with a null sink
// only the state advances, which is how a paint catches up from a row above. Returns the column after
// the row's text.
int ScanLayoutLine(const CTypeProp& type, ColourScanState& st, const char* text, int length, int bytesToLogicalEnd,
                   int startColumn, int rowStartOffset, CColourRunSink* sink);
// ScanLayoutLine up to the first character that starts at or past `stopColumn`; `stopped` takes its
// offset in the row (the row's text length when the row ends first), where a scan of the rest of the
// row goes on from the state as it stands, as at a row boundary.
int ScanLayoutLineTo(const CTypeProp& type, ColourScanState& st, const char* text, int length, int bytesToLogicalEnd,
                     int startColumn, int rowStartOffset, CColourRunSink* sink, int stopColumn, int& stopped);

// The state at byte `offset` (a character boundary) of a logical line that starts in `lineStartState`
// (the line record's state): the state a row starting there begins with.
ColourScanState ColourStateAt(const CTypeProp& type, std::uint32_t lineStartState, const char* lineText,
                              int lineLength, int offset);

// The comment delimiter tests, the tag, quote, URL and link tests are lex_state.h's, shared with the
// line list's state scan; a CTypeProp is the rules they take.

// The first byte below 0x20 or full-width space in [from, end) (from on a character boundary), or null.
const char* FindControlChar(const char* from, const char* end);
// The first occurrence of the delimiter that starts on a character boundary, or null.
const char* FindSubstring(const char* from, const char* end, std::string_view delimiter, bool ignoreCase);
